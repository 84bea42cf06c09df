// Unit md5: MD5 digests.
#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

namespace pelmar
{

// MD5 as published in RFC 1321.
class TMD5
{
public:
    TMD5();
    void Update(const char *aData, qsizetype aSize);
    void Update(const QByteArray &aData) { Update(aData.constData(), aData.size()); }
    std::array<std::uint8_t, 16> Final();

private:
    void Transform(const std::uint8_t *aBlock);

    std::array<std::uint32_t, 4> FState;
    std::uint64_t FLength = 0;
    std::array<std::uint8_t, 64> FBuffer{};
};

// The digest of an 8-bit string as 32 upper-case hexadecimal digits.
QByteArray MD5Hex(const QByteArray &aData);

} // namespace pelmar
