#pragma once

#include <QtGlobal>

namespace pelmar::sim
{

// xoshiro256** seeded through splitmix64: the same seed gives the same stream on every
// platform and compiler, which the standard distributions do not promise.
class TSimRandom
{
public:
    explicit TSimRandom(quint64 aSeed)
    {
        for (auto &s : FState) {
            aSeed += 0x9E3779B97F4A7C15ULL;
            quint64 z = aSeed;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
            s = z ^ (z >> 31);
        }
    }

    quint64 next()
    {
        const quint64 result = rotl(FState[1] * 5, 7) * 9;
        const quint64 t = FState[1] << 17;
        FState[2] ^= FState[0];
        FState[3] ^= FState[1];
        FState[1] ^= FState[2];
        FState[0] ^= FState[3];
        FState[2] ^= t;
        FState[3] = rotl(FState[3], 45);
        return result;
    }

    // 0 .. aCount - 1 (0 when aCount is not positive).
    int below(int aCount) { return aCount > 0 ? int((next() >> 33) % quint64(aCount)) : 0; }
    int range(int aFrom, int aTo) { return aFrom + below(aTo - aFrom + 1); }
    bool chance(int aPermille) { return below(1000) < aPermille; }

private:
    static quint64 rotl(quint64 x, int k) { return (x << k) | (x >> (64 - k)); }
    quint64 FState[4];
};

} // namespace pelmar::sim
