// Unit uDailyReportExtractor: the printout lines of a stretch of a file.
#include "core/analysis/LineWindow.h"

#include "core/analysis/ECopyTexts.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#define PELMAR_SSE2 1
#endif

namespace pelmar
{

namespace
{

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

#ifdef PELMAR_SSE2
// Bit k set when byte k of the sixteen at aAt is a CR or an LF.
inline unsigned lineEnds16(const char *aAt)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(aAt));
    const __m128i hit =
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
    return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
#endif

} // namespace

TLineWindow::TLineWindow(QByteArrayView aData, qsizetype aPrefix, qsizetype aKeep)
    : FData(aData)
    , FPrefix(aPrefix)
    , FKeep(std::max<qsizetype>(aKeep, 0))
{
    FLines.reserve(64);
}

qsizetype TLineWindow::LineStart(QByteArrayView aData, qsizetype aPos)
{
    qsizetype b = aPos;
#ifdef PELMAR_SSE2
    // Sixteen bytes before b at a time; the last line end among them ends the line before.
    for (; b >= 16; b -= 16) {
        const unsigned m = lineEnds16(aData.data() + b - 16);
        if (m != 0)
            return b - 16 + (31 - __builtin_clz(m)) + 1;
    }
#endif
    while (b > 0 && !isLineEnd(aData[b - 1]))
        --b;
    return b;
}

qsizetype TLineWindow::PreviousLineStart(QByteArrayView aData, qsizetype aStart)
{
    // The end of the previous line: a CR LF counts as one.
    qsizetype e = aStart - 1;
    if (e > 0 && aData[e] == '\n' && aData[e - 1] == '\r')
        --e;
    return LineStart(aData, e);
}

qsizetype TLineWindow::LineEnd(QByteArrayView aData, qsizetype aStart)
{
    const qsizetype n = aData.size();
    qsizetype e = aStart;
#ifdef PELMAR_SSE2
    for (; e + 16 <= n; e += 16) {
        const unsigned m = lineEnds16(aData.data() + e);
        if (m != 0)
            return e + __builtin_ctz(m);
    }
#endif
    while (e < n && !isLineEnd(aData[e]))
        ++e;
    return e;
}

TLineWindow::TRaw TLineWindow::rawAt(qsizetype aStart) const
{
    const qsizetype e = LineEnd(FData, aStart);
    qsizetype next = e + 1;
    if (e + 1 < FData.size() && FData[e] == '\r' && FData[e + 1] == '\n')
        next = e + 2;
    return {aStart, e, std::min(next, FData.size())};
}

QByteArrayView TLineWindow::Cut(qsizetype aStart, qsizetype aEnd) const
{
    const qsizetype length = aEnd - aStart;
    if (FPrefix == 0)
        return FData.sliced(aStart, length);
    if (length <= FPrefix)
        return FData.sliced(aStart, 0);
    return FData.sliced(aStart + FPrefix, std::min(length - FPrefix, FKeep));
}

void TLineWindow::MoveTo(qsizetype aStart, qsizetype aIndex)
{
    FLines.clear();
    FFirst = aIndex;
    FLowest = aIndex - 2;
    FStart = aStart;
    if (aStart < FData.size())
        FLines.push_back(rawAt(aStart));
}

bool TLineWindow::extendBackTo(qsizetype aIndex) const
{
    // The lines before the window's start, read as they are asked for: a scan that reads one
    // line here and one there rarely needs them.
    while (FFirst > aIndex) {
        const qsizetype start = FLines.empty() ? FStart : FLines.front().Start;
        if (start <= 0 || FFirst <= FLowest)
            return false;
        FLines.insert(FLines.begin(), rawAt(PreviousLineStart(FData, start)));
        --FFirst;
    }
    return true;
}

bool TLineWindow::extendTo(qsizetype aIndex) const
{
    if (aIndex < FFirst)
        return extendBackTo(aIndex);
    while (FFirst + static_cast<qsizetype>(FLines.size()) <= aIndex) {
        if (FLines.empty())
            return false; // the window starts at the data's end
        const qsizetype next = FLines.back().Next;
        // A line ends before the data's end, or the data ends without a line end after it.
        if (next >= FData.size() || FLines.back().End >= FData.size())
            return false;
        FLines.push_back(rawAt(next));
    }
    return true;
}

bool TLineWindow::Has(qsizetype aIndex) const
{
    return aIndex >= FFirst && extendTo(aIndex);
}

QByteArrayView TLineWindow::operator[](qsizetype aIndex) const
{
    extendTo(aIndex);
    const TRaw &r = FLines[static_cast<size_t>(aIndex - FFirst)];
    return Cut(r.Start, r.End);
}

QByteArrayView TLineWindow::At(qsizetype aIndex) const
{
    if (!Has(aIndex))
        throw EListError(QStringLiteral("Numer wiersza poza zakresem (%1)").arg(aIndex));
    return (*this)[aIndex];
}

qsizetype TLineWindow::StartOf(qsizetype aIndex) const
{
    return extendTo(aIndex) ? FLines[static_cast<size_t>(aIndex - FFirst)].Start : FData.size();
}

qsizetype TLineWindow::NextStart(qsizetype aIndex) const
{
    extendTo(aIndex);
    return FLines[static_cast<size_t>(aIndex - FFirst)].Next;
}

} // namespace pelmar
