// Unit uDailyReportExtractor: the receipt scan around the places a searched text occurs.
#include "core/analysis/ReceiptHits.h"

#include "core/analysis/LineWindow.h"
#include "core/analysis/ReceiptScan.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#define PELMAR_SSE2 1
#endif

namespace pelmar
{

using namespace receiptscan;

// ---------------------------------------------------------------------------------------------
// The scan around the hits

namespace
{

// The next place at or after a byte where any of the signature's texts occurs.
class THitCursor
{
public:
    // aFirst: where each text first occurs, when that is known already.
    THitCursor(const std::vector<TByteFinder> &aFinders, QByteArrayView aData,
               const std::vector<qsizetype> *aFirst = nullptr)
        : FFinders(aFinders)
        , FData(aData)
        , FNext(aFirst && aFirst->size() == aFinders.size() ? *aFirst
                                                            : std::vector<qsizetype>(aFinders.size(), -2))
    {
    }
    qsizetype Next(qsizetype aFrom)
    {
        qsizetype best = -1;
        for (size_t k = 0; k < FFinders.size(); ++k) {
            qsizetype &n = FNext[k];
            if (n == -1)
                continue; // no more
            if (n < aFrom)
                n = FFinders[k].IndexIn(FData, aFrom);
            if (n >= 0 && (best < 0 || n < best))
                best = n;
        }
        return best;
    }

private:
    const std::vector<TByteFinder> &FFinders;
    QByteArrayView FData;
    std::vector<qsizetype> FNext; // -2: not looked for yet, -1: none left
};

// Whether a line may start a printout, of any type (a superset of what the scan starts on).
bool mayStart(QByteArrayView s, unsigned m)
{
    return (m & (bReceipt | bPharmacy)) || ((m & bK) && containsBytes(s, QByteArrayView("F A K T U R A")));
}

bool bytesAt(QByteArrayView aData, qsizetype aAt, QByteArrayView aText)
{
    return aAt >= 0 && aAt + aText.size() <= aData.size() &&
           std::memcmp(aData.data() + aAt, aText.data(), static_cast<size_t>(aText.size())) == 0;
}

#ifdef PELMAR_SSE2
inline __m128i load16(const char *aAt)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(aAt));
}

inline __m128i eq(__m128i v, char c)
{
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#define PELMAR_AVX2_MARKS 1
bool avx2Marks()
{
    static const bool enabled = __builtin_cpu_supports("avx2");
    return enabled;
}

__attribute__((target("avx2"))) inline __m256i set(char c)
{
    return _mm256_set1_epi8(c);
}

__attribute__((target("avx2"))) inline __m256i load(const char *aAt)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(aAt));
}
#endif

// The bytes a line must hold to matter to a scan, found sixteen at a time. A character that also
// occurs in ordinary text counts only as part of the text it is looked for in: a 'K' in
// "F A K T U R A", a '#' opening "## STORNO ##", a ':' closing "Data wystawienia". Every line
// that holds none of them reads the same as a line of blanks.
class TRelevantBytes
{
public:
    // Which of a lean scan's bytes: all, or only those that matter outside every printout (the
    // starts), or only those that matter inside one (the rest). The parts are exact only in the
    // 32-byte pass; the other loops take all, which reads lines that change nothing, as the scan
    // of the whole file does.
    enum TPart { kAll, kStarts, kBody };

    // aForJump: the bytes the proof of a jump reads (ends, body marks, starts); else the bytes a
    // lean scan reads, with aItems the items' marks too.
    TRelevantBytes(QByteArrayView aData, bool aForJump, bool aItems, TPart aPart = kAll)
        : FData(aData)
        , FJump(aForJump)
        , FItems(aItems)
        , FPart(aForJump ? kAll : aPart)
    {
    }

    // The first such byte at or after aFrom; the data's size when there is none.
    qsizetype Next(qsizetype aFrom) const
    {
        const char *d = FData.data();
        const qsizetype n = FData.size();
        qsizetype i = aFrom;
#ifdef PELMAR_AVX2_MARKS
        if (avx2Marks()) {
            for (; i < std::min<qsizetype>(n, 16); ++i) {
                if (isCandidate(d[i]) && relevant(i))
                    return i;
            }
            const qsizetype at =
                FJump              ? next32<true, false, kAll>(i)
                : FPart == kStarts ? next32<false, false, kStarts>(i)
                : FPart == kBody   ? (FItems ? next32<false, true, kBody>(i) : next32<false, false, kBody>(i))
                : FItems           ? next32<false, true, kAll>(i)
                                   : next32<false, false, kAll>(i);
            if (at >= 0)
                return at;
        }
#endif
#ifdef PELMAR_SSE2
        for (; i + 16 <= n; i += 16) {
            for (unsigned c = candidates(load16(d + i)); c != 0; c &= c - 1) {
                const qsizetype at = i + __builtin_ctz(c);
                if (relevant(at))
                    return at;
            }
        }
#endif
        for (; i < n; ++i) {
            if (isCandidate(d[i]) && relevant(i))
                return i;
        }
        return n;
    }

    // The last such byte before aBefore and at or after aFrom; -1 when there is none.
    qsizetype Previous(qsizetype aFrom, qsizetype aBefore) const
    {
        const char *d = FData.data();
        qsizetype i = aBefore;
#ifdef PELMAR_AVX2_MARKS
        if (FJump && avx2Marks()) {
            const qsizetype at = previous32(aFrom, i);
            if (at >= 0)
                return at;
        }
#endif
#ifdef PELMAR_SSE2
        for (; i - 16 >= aFrom; i -= 16) {
            for (unsigned c = candidates(load16(d + i - 16)); c != 0; c &= ~(1u << (31 - __builtin_clz(c)))) {
                const qsizetype at = i - 16 + (31 - __builtin_clz(c));
                if (relevant(at))
                    return at;
            }
        }
#endif
        for (--i; i >= aFrom; --i) {
            if (isCandidate(d[i]) && relevant(i))
                return i;
        }
        return -1;
    }

private:
#ifdef PELMAR_AVX2_MARKS
    // Thirty-two bytes at a time from aI on, which is left where it stopped; -1 when it found none.
    // A 'K', '#' or ':' counts only with the bytes around it that its text has ("F A K T", "## S",
    // "Da...a:"), compared in the same pass: those characters are frequent in ordinary lines
    // ("Kasjer", "#1", "PTU A 22,00%:", times), and each of them would cost a mispredicted branch.
    // The loads reach 16 bytes before and 3 after the block: the caller reads the first 16 bytes
    // itself, and the last bytes after this stops.
    template <bool Jump, bool Items, TPart Part>
    __attribute__((target("avx2"))) qsizetype next32(qsizetype &aI) const
    {
        const char *d = FData.data();
        const qsizetype n = FData.size();
        const __m256i end = set(mk::EndMark), body = set(mk::UniqueNo), receipt = set(mk::Receipt),
                      pharmacy = set(mk::Pharmacy), k = set('K'), f = set('F'), t = set('T'),
                      time = set(mk::Time), hash = set('#'), s = set('S'), colon = set(':'), a = set('a'),
                      capitalD = set('D'), noBreak = set(mk::NoBreak), itemTotal = set(mk::ItemTotal);
        for (; aI + 35 <= n; aI += 32) {
            const char *at = d + aI;
            const __m256i v = load(at);
            __m256i m = _mm256_setzero_si256();
            if constexpr (Part != kBody) {
                const __m256i invoice = _mm256_and_si256(
                    _mm256_cmpeq_epi8(v, k),
                    _mm256_and_si256(_mm256_cmpeq_epi8(load(at - 4), f), _mm256_cmpeq_epi8(load(at + 2), t)));
                m = _mm256_or_si256(
                    _mm256_or_si256(_mm256_cmpeq_epi8(v, receipt), _mm256_cmpeq_epi8(v, pharmacy)), invoice);
            }
            if constexpr (Part != kStarts) {
                m = _mm256_or_si256(m,
                                    _mm256_or_si256(_mm256_cmpeq_epi8(v, end), _mm256_cmpeq_epi8(v, body)));
            }
            if constexpr (!Jump && Part != kStarts) {
                const __m256i storno = _mm256_and_si256(
                    _mm256_cmpeq_epi8(v, hash), _mm256_and_si256(_mm256_cmpeq_epi8(load(at + 1), hash),
                                                                 _mm256_cmpeq_epi8(load(at + 3), s)));
                const __m256i issued =
                    _mm256_and_si256(_mm256_cmpeq_epi8(v, colon),
                                     _mm256_and_si256(_mm256_cmpeq_epi8(load(at - 1), a),
                                                      _mm256_cmpeq_epi8(load(at - 16), capitalD)));
                m = _mm256_or_si256(
                    m, _mm256_or_si256(_mm256_cmpeq_epi8(v, time), _mm256_or_si256(storno, issued)));
            }
            if constexpr (Items && Part != kStarts) {
                m = _mm256_or_si256(
                    m, _mm256_or_si256(_mm256_cmpeq_epi8(v, noBreak), _mm256_cmpeq_epi8(v, itemTotal)));
            }
            for (auto c = static_cast<unsigned>(_mm256_movemask_epi8(m)); c != 0; c &= c - 1) {
                const qsizetype found = aI + __builtin_ctz(c);
                if (relevant(found))
                    return found;
            }
        }
        return -1;
    }

    // The last byte of the ends, body marks and starts before aBefore and at or after aFrom,
    // thirty-two bytes at a time; aI is left where it stopped (the blocks before it are still
    // to be read), -1 when it found none. The loads reach 4 bytes before and 3 after a block.
    __attribute__((target("avx2"))) qsizetype previous32(qsizetype aFrom, qsizetype &aI) const
    {
        const char *d = FData.data();
        const qsizetype n = FData.size();
        const __m256i end = set(mk::EndMark), body = set(mk::UniqueNo), receipt = set(mk::Receipt),
                      pharmacy = set(mk::Pharmacy), k = set('K'), f = set('F'), t = set('T');
        for (; aI - 32 >= aFrom && aI - 36 >= 0 && aI + 3 <= n; aI -= 32) {
            const char *at = d + aI - 32;
            const __m256i v = load(at);
            __m256i m = _mm256_or_si256(
                _mm256_or_si256(_mm256_cmpeq_epi8(v, end), _mm256_cmpeq_epi8(v, body)),
                _mm256_or_si256(_mm256_cmpeq_epi8(v, receipt), _mm256_cmpeq_epi8(v, pharmacy)));
            m = _mm256_or_si256(m, _mm256_and_si256(_mm256_cmpeq_epi8(v, k),
                                                    _mm256_and_si256(_mm256_cmpeq_epi8(load(at - 4), f),
                                                                     _mm256_cmpeq_epi8(load(at + 2), t))));
            for (auto c = static_cast<unsigned>(_mm256_movemask_epi8(m)); c != 0;
                 c &= ~(1u << (31 - __builtin_clz(c)))) {
                const qsizetype found = aI - 32 + (31 - __builtin_clz(c));
                if (relevant(found))
                    return found;
            }
        }
        return -1;
    }
#endif

#ifdef PELMAR_SSE2
    unsigned candidates(__m128i v) const
    {
        __m128i m = _mm_or_si128(_mm_or_si128(eq(v, mk::EndMark), eq(v, mk::UniqueNo)),
                                 _mm_or_si128(eq(v, mk::Receipt), eq(v, mk::Pharmacy)));
        m = _mm_or_si128(m, eq(v, 'K'));
        if (!FJump) {
            m = _mm_or_si128(m, _mm_or_si128(eq(v, mk::Time), _mm_or_si128(eq(v, '#'), eq(v, ':'))));
            if (FItems)
                m = _mm_or_si128(m, _mm_or_si128(eq(v, mk::NoBreak), eq(v, mk::ItemTotal)));
        }
        return static_cast<unsigned>(_mm_movemask_epi8(m));
    }
#endif

    bool isCandidate(char c) const
    {
        if (c == mk::EndMark || c == mk::UniqueNo || c == mk::Receipt || c == mk::Pharmacy || c == 'K')
            return true;
        if (FJump)
            return false;
        if (c == mk::Time || c == '#' || c == ':')
            return true;
        return FItems && (c == mk::NoBreak || c == mk::ItemTotal);
    }

    bool relevant(qsizetype aAt) const
    {
        switch (FData[aAt]) {
        case 'K':
            return bytesAt(FData, aAt - 4, QByteArrayView("F A K T U R A"));
        case '#':
            return bytesAt(FData, aAt, QByteArrayView("## STORNO ##"));
        case ':':
            return bytesAt(FData, aAt - 16, QByteArrayView("Data wystawienia:"));
        default:
            return true;
        }
    }

    QByteArrayView FData;
    bool FJump;
    bool FItems;
    TPart FPart;
};

// The line where a scan standing outside every printout at aFrom may jump to for a hit on the
// line that starts at aHitLine, with nothing of the whole-file scan lost: the line after an
// end (‡) that the whole-file scan is known to leave outside every printout. That holds for
// an end line that starts nothing itself when the nearest line before it that either sets a
// printout's body (») or may start one sets the body: whatever printout was open then had its
// body, and so closed at the end line at the latest, and nothing started after. Lines of ten or
// fewer characters are never read by the scan, nor lines without an end, a body mark or a start
// (aMarks finds the others). aFrom when no such end lies between.
qsizetype jumpTarget(const TLineWindow &W, const TRelevantBytes &aMarks, QByteArrayView aData,
                     qsizetype aFrom, qsizetype aHitLine)
{
    bool proving = false;
    qsizetype afterEnd = aFrom;
    for (qsizetype b = aHitLine; b > aFrom;) {
        const qsizetype mark = aMarks.Previous(aFrom, b);
        if (mark < 0)
            break;
        const qsizetype p = TLineWindow::LineStart(aData, mark);
        const qsizetype e = TLineWindow::LineEnd(aData, p);
        const QByteArrayView s = W.Cut(p, e);
        if (s.size() > 10) {
            const unsigned m = lineMask(s);
            const bool start = mayStart(s, m);
            if (!proving) {
                if ((m & bEnd) && !start) {
                    proving = true;
                    // The start of the line after the end line.
                    afterEnd =
                        e + 1 < aData.size() && aData[e] == '\r' && aData[e + 1] == '\n' ? e + 2 : e + 1;
                }
            } else if (start) {
                proving = false;
            } else if (m & bUniqueNo) {
                return afterEnd;
            }
        }
        b = p;
    }
    // Back at the scan's own place: nothing between it and the end line may start a printout.
    return proving ? afterEnd : aFrom;
}

// Only goods named on receipts are searched for, each name perhaps in a rate of its own (no rate
// for every item), and the signature holds every name (with every name required, only the
// longest is in it).
bool namedGoodsOnReceipts(const TReceiptCriteria &C)
{
    return C.Text.isEmpty() && C.PTU.isEmpty() && !C.Wanted.empty() && (C.DocType & dtAnyReceipt) &&
           (!C.AllItems || C.Wanted.size() == 1) &&
           std::all_of(C.Wanted.begin(), C.Wanted.end(),
                       [](const TReceiptCriteria::TWanted &w) { return !w.Name.isEmpty(); });
}

} // namespace

std::vector<TByteFinder> ReceiptSignature(const TReceiptCriteria &aCriteria)
{
    const TReceiptCriteria &C = aCriteria;
    std::vector<TByteFinder> s;
    const bool namedGoods = !C.Wanted.empty() && std::none_of(C.Wanted.begin(), C.Wanted.end(),
                                                              [](const auto &w) { return w.Name.isEmpty(); });
    if (!C.Text.isEmpty()) {
        s.push_back(TByteFinder::Exact(C.Text));
    } else if (namedGoods && C.AllItems) {
        // Every name must occur: the longest occurs least often.
        const auto longest =
            std::max_element(C.Wanted.begin(), C.Wanted.end(),
                             [](const auto &a, const auto &b) { return a.Name.size() < b.Name.size(); });
        s.push_back(TByteFinder::IgnoringCase(longest->Name));
    } else if (namedGoods) {
        for (const TReceiptCriteria::TWanted &w : C.Wanted)
            s.push_back(TByteFinder::IgnoringCase(w.Name));
    } else if (C.HasStorno) {
        s.push_back(TByteFinder::Exact(QByteArrayLiteral("## STORNO ##")));
    }
    return s;
}

bool ScanReceiptsAroundHits(const TReceiptCriteria &aCriteria, const std::vector<TByteFinder> &aSignature,
                            QByteArrayView aData, qsizetype aPrefix, qsizetype aKeep,
                            const QString &aFileName, TReceipt &aReceipt, const TAddRcpData &aAddRcpData,
                            const TAddRcpSummary &aAddRcpSummary, const std::vector<qsizetype> *aFirstHits)
{
    TLineWindow W(aData, aPrefix, aKeep);
    TReceiptScan<TLineWindow> scan(aCriteria, W, aFileName, nullptr, aReceipt, aAddRcpData, aAddRcpSummary);
    scan.Begin();
    if (aSignature.empty() || aCriteria.OneDocMode) {
        W.MoveTo(0, 0);
        for (qsizetype i = 0; W.Has(i); ++i) {
            if (scan.Step(i))
                return true;
        }
        return scan.Delivered();
    }
    THitCursor hits(aSignature, aData, aFirstHits);
    const TRelevantBytes marks(aData, true, false);
    const qsizetype size = aData.size();
    // A lean scan reads only the lines that may change it: those with a relevant byte, and for
    // a text the lines that hold it, which the signature finds when it is that text.
    const bool sparse =
        scan.Lean() && (aCriteria.Text.isEmpty() ||
                        (aSignature.size() == 1 && aSignature.front().Needle() == aCriteria.Text));
    // Item names searched on receipts, with no rate asked for every item: an item line matters only
    // when it holds one of the names, and the signature finds every place of every name (in the
    // same capitals), so the lean scan need not read the other item lines. A name line passed
    // over leaves nothing behind: an item named there can give no hit whatever its rate, its
    // figures (and rate) on the next line belong to no other item, and on receipts no item waits
    // beyond the next line. A named item's rate is read where it is printed: on its name line,
    // which is read, or on the next line, which a name waiting for its figures has read too.
    const bool namesOnly = sparse && scan.LeanItems() && namedGoodsOnReceipts(aCriteria) &&
                           aSignature.size() == (aCriteria.AllItems ? size_t{1} : aCriteria.Wanted.size());
    // Outside every printout only a start changes the scan; inside one, only the rest.
    const bool items = scan.LeanItems() && !namesOnly;
    const TRelevantBytes starts(aData, false, items, TRelevantBytes::kStarts);
    const TRelevantBytes body(aData, false, items, TRelevantBytes::kBody);
    // The next place of the signature at or after aFrom that may lie in a line (a text that
    // starts with a line end lies in none).
    const auto nextPlace = [&](qsizetype aFrom) {
        qsizetype h = hits.Next(aFrom);
        while (h >= 0 && (aData[h] == '\r' || aData[h] == '\n'))
            h = hits.Next(h + 1);
        return h;
    };
    // The scan has read every line before line `line`, which starts at byte `at`, and stands
    // outside every printout there.
    qsizetype at = 0;
    qsizetype line = 0;
    // The relevant byte found last in each part: the first at or after any place from where it
    // was looked for up to itself, so a line visited for a place of the signature before it does
    // not make the bytes up to it be read again.
    struct TMark {
        qsizetype From;
        qsizetype At;
    };
    TMark startMark{size + 1, -1};
    TMark bodyMark{size + 1, -1};
    for (qsizetype hit = hits.Next(0); hit >= 0; hit = hits.Next(at)) {
        const qsizetype from = jumpTarget(W, marks, aData, at, TLineWindow::LineStart(aData, hit));
        qsizetype i = line + CountLineEnds(aData, at, from);
        if (!sparse) {
            W.MoveTo(from, i);
            // Through the hit's line, and on until the printout open there has closed.
            for (;;) {
                if (!W.Has(i))
                    return scan.Delivered();
                scan.Step(i);
                ++i;
                if (!scan.Inside() && W.NextStart(i - 1) > hit)
                    break;
            }
            at = W.StartOf(i);
            line = i;
        } else {
            // Only the lines that hold a relevant byte or a place of the signature are read;
            // the others change nothing.
            qsizetype pos = from;
            for (;;) {
                qsizetype next = pos;
                if (!scan.WantsNextLine()) {
                    const bool inside = scan.Inside();
                    TMark &mark = inside ? bodyMark : startMark;
                    if (pos < mark.From || mark.At < pos)
                        mark = {pos, (inside ? body : starts).Next(pos)};
                    next = mark.At;
                    const qsizetype h = nextPlace(pos);
                    if (h >= 0 && h < next)
                        next = h;
                }
                const qsizetype start = next < size ? TLineWindow::LineStart(aData, next) : size;
                if (!scan.Inside() && start > hit) {
                    // Past the hit's line and outside every printout: the next hit is looked
                    // for from here.
                    at = start;
                    line = i + (start < size ? CountLineEnds(aData, pos, start) : 0);
                    break;
                }
                if (start >= size)
                    return scan.Delivered(); // a printout that never ends
                i += CountLineEnds(aData, pos, start);
                W.MoveTo(start, i);
                scan.Step(i);
                pos = W.NextStart(i);
                ++i;
                if (pos >= size)
                    return scan.Delivered();
            }
        }
        if (at >= size)
            break;
    }
    return scan.Delivered();
}

} // namespace pelmar
