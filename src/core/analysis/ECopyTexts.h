// Unit uECopyTexts: printout lines, markers and their text helpers.
#pragma once

#include "core/common/Errors.h"
#include "core/common/PelmarTypes.h"
#include "core/common/TextValues.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>

#include <vector>

namespace pelmar
{

// Reading a line that is not in the list.
PELMAR_DECLARE_ERROR(EListError, EPelmarError)

// Marker bytes of printout text (Windows-1250).
namespace mk
{
constexpr char Paragraph = '\xA7'; // § precedes the date-and-number line of a daily report
constexpr char Receipt = '\xA4';   // ¤ start of a receipt
constexpr char Pharmacy = '\x86';  // † start of a pharmacy receipt
constexpr char UniqueNo = '\xBB';  // » unique number, start of the printout body
constexpr char EndMark = '\x87';   // ‡ end of a printout
constexpr char NoBreak = '\xA0';   // ends an item name
constexpr char ItemTotal = '\xA8'; // ¨ precedes an item's total
constexpr char RateTax = '\x91';   // ‘ per-rate tax line of a receipt
constexpr char TaxTotal = '\xB4';  // ´ tax total line
constexpr char Ellipsis = '\x85';  // … total line
constexpr char MiddleDot = '\xB7'; // · total line
constexpr char CtrlCode = '\xAC';  // ¬ ends the control code
constexpr char Time = '\xA1';      // ˇ precedes the time
constexpr char RcpNoEnd = '\xA6';  // ¦ ends the receipt number
constexpr char Graphics = '\x94';  // ” one row of a graphic in hexadecimal
} // namespace mk

// The printout lines of one file, kept as one buffer and the extent of every line in it, so
// that loading a large file costs one allocation and a line is read without copying.
class TPrintoutLines
{
public:
    TPrintoutLines() = default;
    // Lines end at CR LF, LF or CR; a final line end adds no empty line.
    static TPrintoutLines FromData(QByteArray aData);
    static TPrintoutLines FromList(const QByteArrayList &aLines);
    // Reads a file into this list, reusing its buffers when nothing else shares them, so that a
    // scan over many files does not allocate a new buffer for each. EInOutError when unreadable.
    void LoadFile(const QString &aFileName);
    // The buffer the lines lie in (the whole file as loaded).
    const QByteArray &Data() const { return FData; }

    qsizetype Count() const { return static_cast<qsizetype>(FSpans.size()); }
    bool IsEmpty() const { return FSpans.empty(); }
    // Unchecked: the caller keeps 0 <= aIndex < Count().
    QByteArrayView operator[](qsizetype aIndex) const
    {
        const TSpan &s = FSpans[static_cast<size_t>(aIndex)];
        return QByteArrayView(FData.constData() + s.Offset, s.Length);
    }
    // Checked: EListError outside the list.
    QByteArrayView At(qsizetype aIndex) const;
    QByteArray Line(qsizetype aIndex) const { return At(aIndex).toByteArray(); }
    QByteArrayList ToList() const;

    // The first line from aFrom on that contains aNeedle, -1 when none.
    qsizetype IndexOfLineContaining(QByteArrayView aNeedle, qsizetype aFrom = 0) const;
    // The last line that contains aChar, -1 when none.
    qsizetype LastIndexOfLineContaining(char aChar) const;

    // Drops the first aPrefix characters of every line and keeps at most aKeep of the rest.
    void CutPrefix(qsizetype aPrefix, qsizetype aKeep);
    // Passes every line through BlankMarkers.
    void BlankAllMarkers();

private:
    void split();

    struct TSpan {
        qsizetype Offset;
        qsizetype Length;
    };
    QByteArray FData;
    std::vector<TSpan> FSpans;
};

// Windows-1250 capitals, Polish letters included.
char UpperCp1250(char aChar);
QByteArray UpperCaseCp1250(QByteArrayView aText);
// Case-insensitive containment (Windows-1250 letters); aNeedle in capitals.
bool ContainsUpper(QByteArrayView aText, QByteArrayView aUpperNeedle);

// Replaces the markers by blanks for display; a line with ‡ after its first character becomes
// blank altogether. Same length in and out.
void BlankMarkersInPlace(char *aData, qsizetype aLength);
QByteArray BlankMarkers(QByteArrayView aLine);

// Consecutive graphic rows become one line "#!#%$" + width (3 digits) + blank + all the data.
QByteArrayList CollapseGraphics(const QByteArrayList &aLines);

// A monochrome picture: Rows holds Height rows of (Width + 7) / 8 bytes, bit 7 leftmost,
// a set bit black.
struct TMonoBitmap {
    int Width = 0;
    int Height = 0;
    QByteArray Rows;

    bool IsEmpty() const { return Width == 0 || Height == 0; }
    int BytesPerRow() const { return (Width + 7) / 8; }
    bool Pixel(int aX, int aY) const;
    // The picture as a PBM (P4) stream, empty for an empty picture.
    QByteArray ToStream() const;
};
// The picture of a collapsed graphic line; empty when the line carries none.
TMonoBitmap DecodeGraphicsLine(QByteArrayView aLine);

// After every title of a fiscal document inserts a centred "K O P I A" line.
QByteArrayList AddCopyMarks(const QByteArrayList &aLines);

} // namespace pelmar
