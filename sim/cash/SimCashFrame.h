#pragma once

#include <QByteArray>

namespace pelmar::sim::cash
{

enum : char {
    cSTX = 0x02,
    cETX = 0x03,
    cEOT = 0x04,
    cENQ = 0x05,
    cACK = 0x06,
    cHT = 0x09,
    cNAK = 0x15,
    cETB = 0x17,
};

// The register's own checksum: byte i shifted left by i mod 9 within 16 bits, XORed together.
QByteArray checksum(const QByteArray &aText);
// STX body terminator checksum.
QByteArray frame(const QByteArray &aBody, char aTerminator = cETX);
// The body of a received frame when its checksum holds, else an empty array.
bool frameDone(const QByteArray &aFrame);
bool frameValid(const QByteArray &aFrame);
QByteArray frameBody(const QByteArray &aFrame);

} // namespace pelmar::sim::cash
