// Unit uDailyReportExtractor: the day's report read from the end of its file.
//
// A daily-report file holds the day's printouts and, last, the daily report itself; the parse
// reads the lines from the report's date line (§) on, and from a rate change printed that day.
// The rest of the file is searched as raw bytes but never split into lines.
#include "core/analysis/DailyReportExtractor.h"

#include "core/analysis/ByteSearch.h"
#include "core/analysis/LineWindow.h"
#include "core/common/Errors.h"
#include "core/common/FileBytes.h"

#include <algorithm>
#include <cstring>

namespace pelmar
{

namespace
{

// The start of the line that holds the bytes [aPos, aPos + aLength) within the part the line
// filter keeps of it (its prefix dropped, no longer than the first line); -1 when the bytes
// lie outside that part.
qsizetype lineHolding(const TLineWindow &aCut, QByteArrayView aData, qsizetype aPos, qsizetype aLength)
{
    const qsizetype start = TLineWindow::LineStart(aData, aPos);
    const QByteArrayView kept = aCut.Cut(start, TLineWindow::LineEnd(aData, aPos));
    const qsizetype from = kept.data() - aData.data();
    return aPos >= from && aPos + aLength <= from + kept.size() ? start : -1;
}

// The start of the last line that holds aChar in its kept part, -1 when none does.
qsizetype lastLineHolding(const TLineWindow &aCut, QByteArrayView aData, char aChar)
{
    const char *begin = aData.data();
    for (const char *end = begin + aData.size(); end != begin;) {
        const void *at = ::memrchr(begin, aChar, static_cast<size_t>(end - begin));
        if (!at)
            return -1;
        const qsizetype pos = static_cast<const char *>(at) - begin;
        const qsizetype line = lineHolding(aCut, aData, pos, 1);
        if (line >= 0)
            return line;
        end = begin + pos;
    }
    return -1;
}

// The start of the first line that holds aFinder's needle in its kept part, -1 when none does.
qsizetype firstLineHolding(const TLineWindow &aCut, QByteArrayView aData, const TByteFinder &aFinder)
{
    for (qsizetype from = 0;;) {
        const qsizetype m = aFinder.IndexIn(aData, from);
        if (m < 0)
            return -1;
        const qsizetype line = lineHolding(aCut, aData, m, aFinder.Needle().size());
        if (line >= 0)
            return line;
        from = m + 1;
    }
}

} // namespace

bool TDailyReportExtractor::parseTail(const QString &aFileName, bool aFirstFile, RFMRecord &aResult)
{
    thread_local TFileBytes file;
    try {
        file.Load(aFileName);
    } catch (const EPelmarError &) {
        FLoaded = false;
        FLines = TPrintoutLines();
        return false; // the whole read says why
    }
    return parseTailData(file.Bytes(), aFirstFile, aResult);
}

RFMRecord TDailyReportExtractor::ParseData(const QString &aFileName, const QByteArray &aData, bool aFirstFile)
{
    RFMRecord result;
    FTailOnly = parseTailData(aData, aFirstFile, result);
    if (FTailOnly)
        return result;
    // The whole image split into lines, as ParseWhole would read it from the file.
    SetLines(aFileName, FilterECopyData(aData, false));
    return parseLines(aFirstFile);
}

bool TDailyReportExtractor::parseTailData(const QByteArray &aBytes, bool aFirstFile, RFMRecord &aResult)
{
    // FLines is about to hold a part of a file only.
    FLoaded = false;
    FLines = TPrintoutLines();
    const QByteArrayView data = aBytes;
    const bool prefix = !data.isEmpty() && HasECopyLinePrefix(aBytes);
    const qsizetype keep = TLineWindow::LineEnd(data, 0);
    const TLineWindow cut(data, prefix ? 8 : 0, keep);

    // The same lines Parse looks for in the whole file: the last that holds §, and the first
    // that holds the title of a rate change (read after the first file only).
    qsizetype start = lastLineHolding(cut, data, mk::Paragraph);
    if (start < 0)
        return false;
    qsizetype changeLine = -1; // its index among the lines kept, when known
    if (!aFirstFile) {
        static const TByteFinder rateChange =
            TByteFinder::Exact(QByteArrayLiteral("Z M I A N A   S T A W E K   P T U"));
        const qsizetype change = firstLineHolding(cut, data, rateChange);
        if (change >= 0 && change <= start) {
            start = change;
            changeLine = 0;
        } else if (change >= 0) {
            changeLine = kFindRateChange; // after the report's line: found again among the lines
        }
    }
    FLines = TPrintoutLines::FromData(QByteArray(data.data() + start, data.size() - start));
    if (prefix)
        FLines.CutPrefix(8, keep);
    // The parse never reads before these lines; it reads the last eight for the line width.
    if (FLines.Count() < 10)
        return false;

    // Records wait until the parse has gone through: a file it cannot read is read whole, and
    // the errors (which name lines by their number in the file) come from that reading.
    std::vector<RFMRecord> held;
    FHeldRecords = &held;
    try {
        aResult = parseLines(aFirstFile, changeLine);
    } catch (const std::exception &) {
        FHeldRecords = nullptr;
        FLines = TPrintoutLines();
        return false;
    }
    FHeldRecords = nullptr;
    for (RFMRecord &r : held)
        addRecord(std::move(r));
    return true;
}

} // namespace pelmar
