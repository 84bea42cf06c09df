// Unit uDailyReportExtractor: finding texts and counting lines in a file's raw bytes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

namespace pelmar
{

// Finds a needle in raw bytes with a vectorised filter: two (or three) of the needle's bytes are
// compared with 128 candidate positions at once, a few more only where those agree, and a
// position is compared in full only where all of them agree. The bytes start as the first, the
// last and one in the middle; from the first data of some size searched on, they are the bytes
// that agreed together least often in it (the digits of an amount are each rare, but occur
// together in every price). Case-insensitive finders compare Windows-1250 letters by their
// capitals (Polish letters included).
class TByteFinder
{
public:
    TByteFinder() = default;
    static TByteFinder Exact(const QByteArray &aNeedle);
    // aUpperNeedle in capitals, as UpperCaseCp1250 gives them.
    static TByteFinder IgnoringCase(const QByteArray &aUpperNeedle);

    const QByteArray &Needle() const { return FNeedle; }
    // The first occurrence that starts at or after aFrom, -1 when none. An empty needle is
    // found at aFrom.
    qsizetype IndexIn(QByteArrayView aData, qsizetype aFrom = 0) const;

private:
    struct TProbe {
        qsizetype Offset = 0;
        char A = 0; // the byte, and the other byte that folds to it (the same when none)
        char B = 0;
    };
    // The first, last and middle byte; then up to five more of the first bytes (those of at
    // most two forms), compared with vectors where the three agree before a start is compared
    // in full: a short needle of common bytes (an amount) is then rarely compared in full.
    static constexpr int MaxProbes = 8;
    struct TProbes {
        std::array<TProbe, MaxProbes> At{};
        int Count = 0;
        int Filter = 2; // the first probes, that pass over blocks of 128 starts: 2 or 3
    };
    // Probes chosen again by the first data of some size that is searched: the pair (or, where
    // every pair agrees often, the three) that agreed in the fewest blocks filter the blocks, the
    // rarest of the other bytes follow. Made once, shared by the copies of a finder (the worker
    // threads of a search).
    struct TTuning {
        std::once_flag Once;
        std::atomic<bool> Ready{false};
        TProbes Probes;
    };

    bool matchesAt(const char *aAt) const;
    const TProbes &probesFor(QByteArrayView aData) const;
    TProbes tunedProbes(QByteArrayView aSample) const;
    // The vector filter from aI on; aI is left where it stopped. -1 when it found nothing.
    template <bool Fold>
    qsizetype vectorScan(const TProbes &aProbes, const char *aBase, qsizetype &aI,
                         qsizetype aLastStart) const;

    QByteArray FNeedle;
    bool FFold = false;
    bool FVector = false; // every probed byte has at most two forms
    TProbes FProbes;
    std::shared_ptr<TTuning> FTuning;
};

// The number of line ends in aData from aFrom up to aTo (exclusive), as TPrintoutLines splits
// lines: LF, CR LF (one end) and a CR alone. aFrom and aTo are the starts of lines, or the end.
qsizetype CountLineEnds(QByteArrayView aData, qsizetype aFrom, qsizetype aTo);

// Whether the searches above use 32-byte vectors where the processor has them (the default);
// returns the setting before. Tests turn them off to compare the 16-byte path.
bool UseWideVectors(bool aOn);

} // namespace pelmar
