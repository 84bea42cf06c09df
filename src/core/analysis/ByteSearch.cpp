// Unit uDailyReportExtractor: finding texts and counting lines in a file's raw bytes.
#include "core/analysis/ByteSearch.h"

#include "core/analysis/ECopyTexts.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#define PELMAR_SSE2 1
#endif

namespace pelmar
{

namespace
{

struct TFoldTable {
    std::array<unsigned char, 256> Upper{};
    TFoldTable()
    {
        for (int c = 0; c < 256; ++c)
            Upper[static_cast<size_t>(c)] = static_cast<unsigned char>(UpperCp1250(static_cast<char>(c)));
    }
};

const TFoldTable &foldTable()
{
    static const TFoldTable t;
    return t;
}

} // namespace

namespace
{

// Every byte whose capital is aUpper, at most two of them; false when there are none or more.
bool foldForms(char aUpper, char &aA, char &aB)
{
    const auto &upper = foldTable().Upper;
    int forms = 0;
    for (int c = 0; c < 256; ++c) {
        if (upper[static_cast<size_t>(c)] != static_cast<unsigned char>(aUpper))
            continue;
        if (++forms == 1)
            aA = aB = static_cast<char>(c);
        else
            aB = static_cast<char>(c);
    }
    return forms == 1 || forms == 2;
}

} // namespace

TByteFinder TByteFinder::Exact(const QByteArray &aNeedle)
{
    TByteFinder f;
    f.FNeedle = aNeedle;
    f.FVector = true;
    const qsizetype n = aNeedle.size();
    if (n == 0)
        return f;
    TProbes &p = f.FProbes;
    const qsizetype offsets[3] = {0, n - 1, n / 2};
    for (size_t k = 0; k < 3; ++k)
        p.At[k] = {offsets[k], aNeedle[offsets[k]], aNeedle[offsets[k]]};
    p.Count = 3;
    for (qsizetype k = 1; k < n - 1 && p.Count < MaxProbes; ++k) {
        if (k != n / 2)
            p.At[static_cast<size_t>(p.Count++)] = {k, aNeedle[k], aNeedle[k]};
    }
    if (n >= 2)
        f.FTuning = std::make_shared<TTuning>();
    return f;
}

TByteFinder TByteFinder::IgnoringCase(const QByteArray &aUpperNeedle)
{
    TByteFinder f = Exact(aUpperNeedle);
    f.FFold = true;
    // The vector filter takes two forms of a byte: the three probes must have them (a needle
    // byte that is no capital, or one of many forms, leaves the search to bytes alone); any
    // further probe without them is left out.
    TProbes &probes = f.FProbes;
    int kept = 0;
    for (int k = 0; k < probes.Count; ++k) {
        TProbe p = probes.At[static_cast<size_t>(k)];
        const bool two = foldForms(p.A, p.A, p.B);
        if (k < 3 && !two)
            f.FVector = false;
        if (k < 3 || two)
            probes.At[static_cast<size_t>(kept++)] = p;
    }
    probes.Count = kept;
    return f;
}

namespace
{

// Data of this size or more is searched with probes chosen by the bytes in its middle.
constexpr qsizetype kTuningSample = 16 * 1024;
constexpr qsizetype kTuningSampleMax = 64 * 1024;

} // namespace

TByteFinder::TProbes TByteFinder::tunedProbes(QByteArrayView aSample) const
{
    std::array<quint32, 256> counts{};
    for (const char c : aSample)
        ++counts[static_cast<unsigned char>(c)];
    // Every byte of the needle that the vectors can take, with how often it (in either form)
    // occurred.
    struct TCandidate {
        TProbe Probe;
        quint64 Count = 0;
    };
    std::vector<TCandidate> candidates;
    for (qsizetype k = 0; k < FNeedle.size(); ++k) {
        TProbe p{k, FNeedle[k], FNeedle[k]};
        if (FFold && !foldForms(p.A, p.A, p.B))
            continue;
        const quint64 count = counts[static_cast<unsigned char>(p.A)] +
                              (p.B != p.A ? counts[static_cast<unsigned char>(p.B)] : 0);
        candidates.push_back({p, count});
    }
    // Whole blocks of 128 starts at which the whole needle lies inside the sample.
    const qsizetype blocks = (aSample.size() - FNeedle.size() + 1) / 128;
    if (candidates.size() < 3 || blocks < 1)
        return FProbes;
    // Rarest first; the rarest few are tried together.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const TCandidate &a, const TCandidate &b) { return a.Count < b.Count; });
    constexpr size_t kTried = 8;
    const size_t tried = std::min(candidates.size(), kTried);
    // For each pair and each three of them, the blocks in which they agreed at some start.
    std::array<std::array<qsizetype, kTried>, kTried> pairs{};
    std::array<std::array<std::array<qsizetype, kTried>, kTried>, kTried> threes{};
    for (qsizetype block = 0; block < blocks; ++block) {
        // The starts of the block at which each candidate agrees, one bit a start.
        std::array<std::array<quint64, 2>, kTried> agrees{};
        for (size_t c = 0; c < tried; ++c) {
            const TProbe &p = candidates[c].Probe;
            const char *at = aSample.data() + block * 128 + p.Offset;
            int i = 0;
#ifdef PELMAR_SSE2
            const __m128i a = _mm_set1_epi8(p.A);
            const __m128i b = _mm_set1_epi8(p.B);
            for (; i < 128; i += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at + i));
                const auto mask = static_cast<quint64>(static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b)))));
                agrees[c][static_cast<size_t>(i / 64)] |= mask << (i % 64);
            }
#endif
            for (; i < 128; ++i) {
                if (at[i] == p.A || at[i] == p.B)
                    agrees[c][static_cast<size_t>(i / 64)] |= quint64(1) << (i % 64);
            }
        }
        for (size_t a = 0; a < tried; ++a) {
            for (size_t b = a + 1; b < tried; ++b) {
                const quint64 lo = agrees[a][0] & agrees[b][0];
                const quint64 hi = agrees[a][1] & agrees[b][1];
                if ((lo | hi) == 0)
                    continue;
                ++pairs[a][b];
                for (size_t c = 0; c < tried; ++c)
                    threes[a][b][c] += ((lo & agrees[c][0]) | (hi & agrees[c][1])) != 0;
            }
        }
    }
    const auto blocksAgreeing = [&](size_t a, size_t b, std::ptrdiff_t c) {
        return c < 0 ? pairs[a][b] : threes[a][b][static_cast<size_t>(c)];
    };
    // The pair that agreed in the fewest blocks (the farther apart the better when that ties).
    size_t first = 0;
    size_t second = 1;
    qsizetype best = blocksAgreeing(0, 1, -1);
    for (size_t a = 0; a < tried; ++a) {
        for (size_t b = a + 1; b < tried; ++b) {
            const qsizetype n = blocksAgreeing(a, b, -1);
            const auto span = [&](size_t i, size_t j) {
                return std::abs(candidates[i].Probe.Offset - candidates[j].Probe.Offset);
            };
            if (n < best || (n == best && span(a, b) > span(first, second))) {
                best = n;
                first = a;
                second = b;
            }
        }
    }
    // A third byte in the filter costs about what 2 % of the blocks passing it cost (measured on
    // printouts); it is taken where it passes over 1.5 % more (a sample's pairs agree less often
    // than the whole archive's).
    std::ptrdiff_t third = -1;
    qsizetype bestThird = best;
    for (size_t c = 0; c < tried; ++c) {
        if (c == first || c == second)
            continue;
        const qsizetype n = blocksAgreeing(first, second, static_cast<std::ptrdiff_t>(c));
        if (n < bestThird) {
            bestThird = n;
            third = static_cast<std::ptrdiff_t>(c);
        }
    }
    TProbes p;
    p.At[0] = candidates[first].Probe;
    p.At[1] = candidates[second].Probe;
    p.Count = 2;
    if (third >= 0 && (best - bestThird) * 200 > blocks * 3) {
        p.At[2] = candidates[static_cast<size_t>(third)].Probe;
        p.Count = 3;
        p.Filter = 3;
    }
    for (size_t k = 0; k < candidates.size() && p.Count < MaxProbes; ++k) {
        if (k != first && k != second && static_cast<std::ptrdiff_t>(k) != (p.Filter == 3 ? third : -1))
            p.At[static_cast<size_t>(p.Count++)] = candidates[k].Probe;
    }
    return p;
}

const TByteFinder::TProbes &TByteFinder::probesFor(QByteArrayView aData) const
{
    if (!FTuning)
        return FProbes;
    TTuning &t = *FTuning;
    if (!t.Ready.load(std::memory_order_acquire) && aData.size() >= kTuningSample) {
        std::call_once(t.Once, [&] {
            // From the middle: a file's first bytes are its header.
            const qsizetype size = std::min(aData.size(), kTuningSampleMax);
            t.Probes = tunedProbes(aData.sliced((aData.size() - size) / 2, size));
            t.Ready.store(true, std::memory_order_release);
        });
    }
    return t.Ready.load(std::memory_order_acquire) ? t.Probes : FProbes;
}

bool TByteFinder::matchesAt(const char *aAt) const
{
    const qsizetype n = FNeedle.size();
    if (!FFold)
        return std::memcmp(aAt, FNeedle.constData(), static_cast<size_t>(n)) == 0;
    const auto &upper = foldTable().Upper;
    const auto *needle = reinterpret_cast<const unsigned char *>(FNeedle.constData());
    const auto *at = reinterpret_cast<const unsigned char *>(aAt);
    for (qsizetype k = 0; k < n; ++k) {
        if (upper[at[k]] != needle[k])
            return false;
    }
    return true;
}

#ifdef PELMAR_SSE2
namespace
{

// The candidates of one block: the starts at which every probe's byte is one of its two forms.
// Fold = false compares with one form only.
template <bool Fold>
inline unsigned candidates16(const char *aAt, const __m128i *aA, const __m128i *aB, const qsizetype *aOffsets)
{
    __m128i all = _mm_set1_epi8(-1);
    for (int k = 0; k < 3; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(aAt + aOffsets[k]));
        __m128i eq = _mm_cmpeq_epi8(v, aA[k]);
        if constexpr (Fold)
            eq = _mm_or_si128(eq, _mm_cmpeq_epi8(v, aB[k]));
        all = _mm_and_si128(all, eq);
    }
    return static_cast<unsigned>(_mm_movemask_epi8(all));
}

#if defined(__GNUC__) && defined(__x86_64__)
#define PELMAR_AVX2 1
// The bytes of a block that are one of a probe's two forms (Fold = false: its one form).
template <bool Fold>
__attribute__((target("avx2"))) inline __m256i equal32(const char *aAt, __m256i aA, __m256i aB)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(aAt));
    __m256i eq = _mm256_cmpeq_epi8(v, aA);
    if constexpr (Fold)
        eq = _mm256_or_si256(eq, _mm256_cmpeq_epi8(v, aB));
    return eq;
}

template <bool Fold>
__attribute__((target("avx2"))) inline unsigned candidates32(const char *aAt, const __m256i *aA,
                                                             const __m256i *aB, const qsizetype *aOffsets)
{
    __m256i all = equal32<Fold>(aAt + aOffsets[0], aA[0], aB[0]);
    all = _mm256_and_si256(all, equal32<Fold>(aAt + aOffsets[1], aA[1], aB[1]));
    all = _mm256_and_si256(all, equal32<Fold>(aAt + aOffsets[2], aA[2], aB[2]));
    return static_cast<unsigned>(_mm256_movemask_epi8(all));
}

// A needle's probes as vectors: each probe's byte (and its other form) in every lane.
struct TProbeVectors {
    __m256i A[8];
    __m256i B[8];
    qsizetype Offsets[8];
    int Count;
    int Filter; // the probes aPair below was made of
};

// The first start of a block of 128 (from aI on) where every probe agrees and aMatches holds,
// given where the filter's probes agree (aPair, one vector per 32 starts); -1 when none. Kept
// out of the scan's loop, which then holds all it needs in registers.
template <bool Fold, typename TMatches>
__attribute__((target("avx2"), noinline)) qsizetype
blockHit(const char *aBase, qsizetype aI, const __m256i (&aPair)[4], const TProbeVectors &aProbes,
         const TMatches &aMatches)
{
    for (int q = 0; q < 4; ++q) {
        const char *at = aBase + aI + 32 * q;
        __m256i all = aPair[q];
        for (int k = aProbes.Filter; k < aProbes.Count && !_mm256_testz_si256(all, all); ++k)
            all = _mm256_and_si256(all, equal32<Fold>(at + aProbes.Offsets[k], aProbes.A[k], aProbes.B[k]));
        for (auto mask = static_cast<unsigned>(_mm256_movemask_epi8(all)); mask != 0; mask &= mask - 1) {
            const qsizetype start = aI + 32 * q + __builtin_ctz(mask);
            if (aMatches(aBase + start))
                return start;
        }
    }
    return -1;
}

// The starts among the 32 at aAt where the filter's probes (at the offsets aO0-aO2, with their
// forms) agree: the first two, and the third when Three.
template <bool Fold, bool Three>
__attribute__((target("avx2"), always_inline)) inline __m256i
agree32(const char *aAt, qsizetype aO0, qsizetype aO1, qsizetype aO2, __m256i aA0, __m256i aB0, __m256i aA1,
        __m256i aB1, __m256i aA2, __m256i aB2)
{
    const __m256i two =
        _mm256_and_si256(equal32<Fold>(aAt + aO0, aA0, aB0), equal32<Fold>(aAt + aO1, aA1, aB1));
    if constexpr (Three)
        return _mm256_and_si256(two, equal32<Fold>(aAt + aO2, aA2, aB2));
    return two;
}

// The first start from aI on (while the whole needle lies before aLastStart + its length) whose
// probes agree and where aMatches holds; -1 when none, aI then where it stopped. Blocks of 128
// starts are passed over on the filter's probes alone (two, or three when Three), the cheapest
// test that almost always fails; the other probes are compared only in a block where those agree.
template <bool Fold, bool Three, typename TMatches>
__attribute__((target("avx2"))) qsizetype scanBlocks(const char *aBase, qsizetype &aI, qsizetype aLastStart,
                                                     const TProbeVectors &aProbes, const TMatches &aMatches)
{
    const TProbeVectors &probes = aProbes;
    // Held in registers through the loop.
    const qsizetype o0 = probes.Offsets[0];
    const qsizetype o1 = probes.Offsets[1];
    const qsizetype o2 = probes.Offsets[2];
    const __m256i a0 = probes.A[0];
    const __m256i b0 = probes.B[0];
    const __m256i a1 = probes.A[1];
    const __m256i b1 = probes.B[1];
    const __m256i a2 = probes.A[2];
    const __m256i b2 = probes.B[2];
    qsizetype i = aI;
    for (; i + 127 <= aLastStart; i += 128) {
        const char *at = aBase + i;
        // The starts among each 32 where the filter's probes agree.
        const __m256i pair[4] = {agree32<Fold, Three>(at, o0, o1, o2, a0, b0, a1, b1, a2, b2),
                                 agree32<Fold, Three>(at + 32, o0, o1, o2, a0, b0, a1, b1, a2, b2),
                                 agree32<Fold, Three>(at + 64, o0, o1, o2, a0, b0, a1, b1, a2, b2),
                                 agree32<Fold, Three>(at + 96, o0, o1, o2, a0, b0, a1, b1, a2, b2)};
        const __m256i any =
            _mm256_or_si256(_mm256_or_si256(pair[0], pair[1]), _mm256_or_si256(pair[2], pair[3]));
        if (_mm256_testz_si256(any, any))
            continue;
        const qsizetype hit = blockHit<Fold>(aBase, i, pair, probes, aMatches);
        if (hit >= 0) {
            aI = i;
            return hit;
        }
    }
    for (; i + 31 <= aLastStart; i += 32) {
        for (unsigned mask = candidates32<Fold>(aBase + i, probes.A, probes.B, probes.Offsets); mask != 0;
             mask &= mask - 1) {
            const int bit = __builtin_ctz(mask);
            if (aMatches(aBase + i + bit)) {
                aI = i;
                return i + bit;
            }
        }
    }
    aI = i;
    return -1;
}

// scanBlocks with the probes' vectors made from their bytes (aForms[1]: the other forms) and
// offsets; aFilter of them filter the blocks.
template <bool Fold, typename TMatches>
__attribute__((target("avx2"))) qsizetype scan32(const char *aBase, qsizetype &aI, qsizetype aLastStart,
                                                 const char (&aForms)[2][8], const qsizetype (&aOffsets)[8],
                                                 int aProbes, int aFilter, const TMatches &aMatches)
{
    TProbeVectors probes{};
    probes.Count = aProbes;
    probes.Filter = aFilter;
    for (int k = 0; k < aProbes; ++k) {
        probes.A[k] = _mm256_set1_epi8(aForms[0][k]);
        probes.B[k] = _mm256_set1_epi8(aForms[1][k]);
        probes.Offsets[k] = aOffsets[k];
    }
    return aFilter == 3 ? scanBlocks<Fold, true>(aBase, aI, aLastStart, probes, aMatches)
                        : scanBlocks<Fold, false>(aBase, aI, aLastStart, probes, aMatches);
}

// The line ends of the 32 bytes at aAt (all bits of a byte set), the byte after them read: a CR
// counts unless an LF follows it, when the LF counts instead.
__attribute__((target("avx2"))) inline __m256i lineEnds32(const char *aAt, __m256i aLf, __m256i aCr)
{
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(aAt));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(aAt + 1));
    const __m256i loneCr = _mm256_andnot_si256(_mm256_cmpeq_epi8(next, aLf), _mm256_cmpeq_epi8(v, aCr));
    return _mm256_or_si256(_mm256_cmpeq_epi8(v, aLf), loneCr);
}

// Line ends of 32-byte blocks from aI on while a block and the byte after it lie before aTo
// and inside the data; aI moves past them. Two blocks a round, each counted into byte counters
// of its own that are summed before they could overflow.
__attribute__((target("avx2"))) qsizetype countLineEnds32(const char *d, qsizetype aSize, qsizetype &aI,
                                                          qsizetype aTo)
{
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i zero = _mm256_setzero_si256();
    // A block's next byte must lie inside the data.
    const qsizetype end = std::min(aTo, aSize - 1);
    qsizetype count = 0;
    qsizetype i = aI;
    while (i + 32 <= end) {
        const qsizetype blocks = std::min<qsizetype>((end - i) / 32, 2 * 255);
        __m256i acc0 = zero;
        __m256i acc1 = zero;
        qsizetype b = 0;
        for (; b + 2 <= blocks; b += 2, i += 64) {
            acc0 = _mm256_sub_epi8(acc0, lineEnds32(d + i, lf, cr));
            acc1 = _mm256_sub_epi8(acc1, lineEnds32(d + i + 32, lf, cr));
        }
        if (b < blocks) {
            acc0 = _mm256_sub_epi8(acc0, lineEnds32(d + i, lf, cr));
            i += 32;
        }
        const __m256i sums = _mm256_add_epi64(_mm256_sad_epu8(acc0, zero), _mm256_sad_epu8(acc1, zero));
        count += _mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                 _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3);
    }
    aI = i;
    return count;
}

bool &avx2Enabled()
{
    static bool enabled = __builtin_cpu_supports("avx2");
    return enabled;
}

bool hasAvx2()
{
    return avx2Enabled();
}
#endif

} // namespace
#endif

template <bool Fold>
qsizetype TByteFinder::vectorScan(const TProbes &aProbes, const char *aBase, qsizetype &aI,
                                  qsizetype aLastStart) const
{
#ifdef PELMAR_SSE2
    qsizetype offsets[MaxProbes] = {};
    char forms[2][MaxProbes] = {};
    for (int k = 0; k < aProbes.Count; ++k) {
        const TProbe &p = aProbes.At[static_cast<size_t>(k)];
        offsets[k] = p.Offset;
        forms[0][k] = p.A;
        forms[1][k] = p.B;
    }
    qsizetype i = aI;
#ifdef PELMAR_AVX2
    if (hasAvx2()) {
        const qsizetype hit =
            scan32<Fold>(aBase, i, aLastStart, forms, offsets, aProbes.Count, aProbes.Filter,
                         [this](const char *aAt) { return matchesAt(aAt); });
        if (hit >= 0) {
            aI = i;
            return hit;
        }
    }
#endif
    const __m128i a[3] = {_mm_set1_epi8(forms[0][0]), _mm_set1_epi8(forms[0][1]), _mm_set1_epi8(forms[0][2])};
    const __m128i b[3] = {_mm_set1_epi8(forms[1][0]), _mm_set1_epi8(forms[1][1]), _mm_set1_epi8(forms[1][2])};
    for (; i + 15 <= aLastStart; i += 16) {
        for (unsigned mask = candidates16<Fold>(aBase + i, a, b, offsets); mask != 0; mask &= mask - 1) {
            const int bit = __builtin_ctz(mask);
            if (matchesAt(aBase + i + bit)) {
                aI = i;
                return i + bit;
            }
        }
    }
    aI = i;
#else
    Q_UNUSED(aBase);
    Q_UNUSED(aLastStart);
#endif
    return -1;
}

qsizetype TByteFinder::IndexIn(QByteArrayView aData, qsizetype aFrom) const
{
    const qsizetype n = FNeedle.size();
    if (aFrom < 0)
        aFrom = 0;
    if (n == 0)
        return aFrom <= aData.size() ? aFrom : -1;
    if (aData.size() - aFrom < n)
        return -1;
    const char *base = aData.data();
    const qsizetype lastStart = aData.size() - n; // the last position a match can start at
    qsizetype i = aFrom;
    if (FVector) {
        const TProbes &probes = probesFor(aData);
        const qsizetype hit = FFold ? vectorScan<true>(probes, base, i, lastStart)
                                    : vectorScan<false>(probes, base, i, lastStart);
        if (hit >= 0)
            return hit;
    }
    // The rest (or everything without vectors) one start at a time.
    if (!FFold) {
        const char first = FNeedle[0];
        while (i <= lastStart) {
            const void *hit = std::memchr(base + i, first, static_cast<size_t>(lastStart - i + 1));
            if (!hit)
                return -1;
            i = static_cast<const char *>(hit) - base;
            if (matchesAt(base + i))
                return i;
            ++i;
        }
        return -1;
    }
    for (; i <= lastStart; ++i) {
        if (matchesAt(base + i))
            return i;
    }
    return -1;
}

qsizetype CountLineEnds(QByteArrayView aData, qsizetype aFrom, qsizetype aTo)
{
    const char *d = aData.data();
    const qsizetype size = aData.size();
    if (aTo > size)
        aTo = size;
    qsizetype count = 0;
    qsizetype i = aFrom;
    // A CR counts unless an LF follows it (then the LF counts): LF + lone CR, one per line end.
#ifdef PELMAR_AVX2
    if (hasAvx2())
        count += countLineEnds32(d, size, i, aTo);
#endif
#ifdef PELMAR_SSE2
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    // The next byte is read as well, so a block stops one byte short of the data's end.
    while (i + 16 < size && i + 16 <= aTo) {
        __m128i acc = zero;
        int rounds = 0;
        // Byte counters of at most 255 before they are summed.
        for (; rounds < 255 && i + 16 < size && i + 16 <= aTo; ++rounds, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i *>(d + i + 1));
            const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(v, cr));
            acc = _mm_sub_epi8(acc, _mm_or_si128(_mm_cmpeq_epi8(v, lf), loneCr));
        }
        const __m128i sums = _mm_sad_epu8(acc, zero);
        count += _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
    }
#endif
    for (; i < aTo; ++i) {
        if (d[i] == '\n' || (d[i] == '\r' && (i + 1 >= size || d[i + 1] != '\n')))
            ++count;
    }
    return count;
}

bool UseWideVectors(bool aOn)
{
#ifdef PELMAR_AVX2
    bool &enabled = avx2Enabled();
    const bool was = enabled;
    enabled = aOn && __builtin_cpu_supports("avx2");
    return was;
#else
    Q_UNUSED(aOn);
    return false;
#endif
}

} // namespace pelmar
