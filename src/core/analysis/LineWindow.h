// Unit uDailyReportExtractor: the printout lines of a stretch of a file.
#pragma once

#include <QByteArrayView>

#include <vector>

namespace pelmar
{

// The printout lines of a stretch of a data file's raw bytes, split and cut the way
// TPrintoutLines and the extractor's line filter treat the whole file (lines end at CR LF, LF or
// a CR alone; a line prefix of aPrefix characters is dropped and at most aKeep characters of the
// rest are kept), and numbered as in the whole file. Lines are split only when asked for, so a
// scan that reads a few printouts of a large file splits only those.
class TLineWindow
{
public:
    // aPrefix 0 for files whose lines carry no prefix.
    TLineWindow(QByteArrayView aData, qsizetype aPrefix, qsizetype aKeep);

    // Starts the window at the line that begins at byte aStart, the line numbered aIndex in the
    // whole file; the two lines before it stay readable.
    void MoveTo(qsizetype aStart, qsizetype aIndex);

    // Whether line aIndex (at or after the window's start) exists.
    bool Has(qsizetype aIndex) const;
    // Line aIndex, which the caller knows to exist (Has, or a line before one read already).
    QByteArrayView operator[](qsizetype aIndex) const;
    // EListError as TPrintoutLines::At when the line does not exist.
    QByteArrayView At(qsizetype aIndex) const;
    // The byte where line aIndex begins, and the byte where the line after it begins.
    qsizetype StartOf(qsizetype aIndex) const;
    qsizetype NextStart(qsizetype aIndex) const;

    // Raw lines around a byte, for walks outside the window.
    static qsizetype LineStart(QByteArrayView aData, qsizetype aPos); // the line holding aPos
    static qsizetype PreviousLineStart(QByteArrayView aData, qsizetype aStart);
    static qsizetype LineEnd(QByteArrayView aData, qsizetype aStart); // its first CR or LF
    // The line from aStart to aEnd as the scanner sees it.
    QByteArrayView Cut(qsizetype aStart, qsizetype aEnd) const;

private:
    struct TRaw {
        qsizetype Start;
        qsizetype End;  // the line end (first CR or LF), or the data's end
        qsizetype Next; // the start of the next line
    };
    TRaw rawAt(qsizetype aStart) const;
    bool extendTo(qsizetype aIndex) const;
    bool extendBackTo(qsizetype aIndex) const;

    QByteArrayView FData;
    qsizetype FPrefix;
    qsizetype FKeep;
    mutable qsizetype FFirst = 0;     // the number of FLines[0]
    qsizetype FLowest = 0;            // the first line that may be read
    qsizetype FStart = 0;             // where the window was started
    mutable std::vector<TRaw> FLines; // split as they are read
};

} // namespace pelmar
