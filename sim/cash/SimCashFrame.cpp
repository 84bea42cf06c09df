/*
 * Builds and checks the register's frames: STX, body, an ETX or ETB terminator, then four hex
 * digits of a checksum over body and terminator. frameDone only looks for a terminator five bytes
 * from the end, frameValid adds the STX and checksum checks, and frameBody assumes a done frame.
 */
#include "SimCashFrame.h"

namespace pelmar::sim::cash
{

// Example: "AB" gives 0x41 ^ (0x42 << 1) = 0xC5, sent as "00C5".
QByteArray checksum(const QByteArray &aText)
{
    unsigned value = 0;
    int shift = 0;
    for (unsigned char c : aText) {
        value ^= (unsigned(c) << shift) & 0xFFFFu;
        shift = shift == 8 ? 0 : shift + 1;
    }
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out(4, '0');
    for (int i = 3; i >= 0; --i) {
        out[i] = digits[value & 0xF];
        value >>= 4;
    }
    return out;
}

QByteArray frame(const QByteArray &aBody, char aTerminator)
{
    const QByteArray covered = aBody + aTerminator;
    return QByteArray(1, cSTX) + covered + checksum(covered);
}

bool frameDone(const QByteArray &aFrame)
{
    return aFrame.size() >= 6 &&
           (aFrame.at(aFrame.size() - 5) == cETX || aFrame.at(aFrame.size() - 5) == cETB);
}

bool frameValid(const QByteArray &aFrame)
{
    if (!frameDone(aFrame) || aFrame.at(0) != cSTX)
        return false;
    return checksum(aFrame.mid(1, aFrame.size() - 5)) == aFrame.right(4).toUpper();
}

QByteArray frameBody(const QByteArray &aFrame)
{
    return aFrame.mid(1, aFrame.size() - 6);
}

} // namespace pelmar::sim::cash
