// Unit md5: MD5 digests.
#include "core/common/Md5.h"

#include <cstring>

namespace pelmar
{

namespace
{

// The additive constant for each of the 64 steps, indexed by step in Transform.
constexpr std::uint32_t K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// The left rotation for each step; all values lie between 4 and 23.
constexpr int S[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                       14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                       4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};

inline std::uint32_t rotl(std::uint32_t x, int c)
{
    // c is always from S, so neither shift is 0 or 32, and both stay defined for 32-bit values.
    return (x << c) | (x >> (32 - c));
}

} // namespace

TMD5::TMD5()
    : FState{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}
{
}

void TMD5::Transform(const std::uint8_t *aBlock)
{
    std::uint32_t m[16];
    // Each 4-byte group is read as a little-endian word, regardless of the machine's byte order.
    for (int i = 0; i < 16; ++i)
        m[i] = std::uint32_t(aBlock[i * 4]) | (std::uint32_t(aBlock[i * 4 + 1]) << 8) |
               (std::uint32_t(aBlock[i * 4 + 2]) << 16) | (std::uint32_t(aBlock[i * 4 + 3]) << 24);
    std::uint32_t a = FState[0], b = FState[1], c = FState[2], d = FState[3];
    // Four rounds of 16 steps, each with its own mixing function f and word order g; e.g. step 17
    // uses word (5*17+1)%16 = 6, and step 33 uses word (3*33+5)%16 = 8.
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f = 0;
        int g = 0;
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The four registers rotate: a takes d, d takes c, c takes b, and b takes the newly mixed
        // value.
        const std::uint32_t tmp = d;
        d = c;
        c = b;
        b = b + rotl(a + f + K[i] + m[g], S[i]);
        a = tmp;
    }
    // The block's result is added to the running state, not stored over it.
    FState[0] += a;
    FState[1] += b;
    FState[2] += c;
    FState[3] += d;
}

void TMD5::Update(const char *aData, qsizetype aSize)
{
    const auto *p = reinterpret_cast<const std::uint8_t *>(aData);
    // used is how many bytes of an incomplete block are waiting in FBuffer from earlier calls.
    std::size_t used = FLength % 64;
    FLength += static_cast<std::uint64_t>(aSize);
    std::size_t n = static_cast<std::size_t>(aSize);
    // The waiting block is completed first; e.g. 60 waiting and 10 new give 4 taken, one Transform
    // and 6 left to store at the start.
    if (used) {
        const std::size_t take = std::min(n, 64 - used);
        std::memcpy(FBuffer.data() + used, p, take);
        used += take;
        p += take;
        n -= take;
        if (used < 64)
            return;
        Transform(FBuffer.data());
    }
    // Whole blocks are hashed straight from the input, without copying them into FBuffer.
    for (; n >= 64; n -= 64, p += 64)
        Transform(p);
    if (n)
        std::memcpy(FBuffer.data(), p, n);
}

std::array<std::uint8_t, 16> TMD5::Final()
{
    // The bit length is taken before padding, because the Update calls below also add to FLength.
    const std::uint64_t bits = FLength * 8;
    static const char pad[64] = {char(0x80)};
    const std::size_t used = FLength % 64;
    // The 0x80 byte and zeros bring the length to 56 modulo 64, so the 8 length bytes end a block;
    // e.g. used 10 takes 46 pad bytes, used 60 takes 60.
    Update(pad, static_cast<qsizetype>(used < 56 ? 56 - used : 120 - used));
    char len[8];
    // The bit count is appended least significant byte first.
    for (int i = 0; i < 8; ++i)
        len[i] = static_cast<char>(bits >> (8 * i));
    Update(len, 8);
    std::array<std::uint8_t, 16> out{};
    // Each state word is emitted least significant byte first.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            out[i * 4 + j] = static_cast<std::uint8_t>(FState[i] >> (8 * j));
    return out;
}

QByteArray MD5Hex(const QByteArray &aData)
{
    TMD5 md5;
    md5.Update(aData);
    const auto digest = md5.Final();
    // Digits come out in upper case, two per byte, high nibble first.
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out(32, Qt::Uninitialized);
    for (int i = 0; i < 16; ++i) {
        out[2 * i] = hex[digest[i] >> 4];
        out[2 * i + 1] = hex[digest[i] & 15];
    }
    return out;
}

} // namespace pelmar
