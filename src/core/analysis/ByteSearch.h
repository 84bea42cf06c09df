// Unit uDailyReportExtractor: finding texts and counting lines in a file's raw bytes.
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>

namespace pelmar
{

// Finds a needle in raw bytes with a vectorised filter: three of the needle's bytes (the first,
// one in the middle and the last) are compared with many candidate positions at once, and only
// the positions where all three agree are looked at further. Case-insensitive finders
// compare Windows-1250 letters by their capitals (Polish letters included).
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
    bool matchesAt(const char *aAt) const;
    // The vector filter from aI on; aI is left where it stopped. -1 when it found nothing.
    template <bool Fold> qsizetype vectorScan(const char *aBase, qsizetype &aI, qsizetype aLastStart) const;

    struct TProbe {
        qsizetype Offset = 0;
        char A = 0; // the byte, and the other byte that folds to it (the same when none)
        char B = 0;
    };
    QByteArray FNeedle;
    bool FFold = false;
    bool FVector = false; // every probed byte has at most two forms
    // The first, middle and last byte; then up to five more of the first bytes (those of at
    // most two forms), compared with vectors where the three agree before a start is compared
    // in full: a short needle of common bytes (an amount) is then rarely compared in full.
    static constexpr int MaxProbes = 8;
    std::array<TProbe, MaxProbes> FProbes{};
    int FProbeCount = 0;
};

// The number of line ends in aData from aFrom up to aTo (exclusive), as TPrintoutLines splits
// lines: LF, CR LF (one end) and a CR alone. aFrom and aTo are the starts of lines, or the end.
qsizetype CountLineEnds(QByteArrayView aData, qsizetype aFrom, qsizetype aTo);

// Whether the searches above use 32-byte vectors where the processor has them (the default);
// returns the setting before. Tests turn them off to compare the 16-byte path.
bool UseWideVectors(bool aOn);

} // namespace pelmar
