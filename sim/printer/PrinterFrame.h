#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

namespace pelmar::sim
{

// The printer's link bytes, written out here rather than shared with the program's driver.
constexpr char kEsc = 0x1B;
constexpr char kEnq = 0x05;
constexpr char kAck = 0x06;
constexpr char kCr = 0x0D;
constexpr char kXon = 0x11;
constexpr char kXoff = 0x13;
constexpr char kPacketEscape = char(0x86);

// XOR of every byte starting from 0xFF.
quint8 frameChecksum(QByteArrayView aBody);
// The checksum as two upper-case hexadecimal digits.
QByteArray checksumText(QByteArrayView aBody);
// ESC P body [checksum] ESC backslash.
QByteArray buildFrame(QByteArrayView aBody, bool aWithChecksum = true);
// True when the last two bytes of aBody are the upper-case checksum of the bytes before them.
bool hasValidChecksum(QByteArrayView aBody);

// A command as the host sent it: leading parameters, a command code, the rest.
struct TPrinterCommand {
    QByteArray Body;           // between ESC P and ESC backslash, as received
    QList<QByteArray> Leading; // ";"-separated parameters before the code
    QByteArray Code;           // "#u", "$i", "@EP", ...
    QByteArray Trailing;       // everything after the code, checksum digits included
    bool ChecksumOk = false;   // the body ends in its own checksum
    // Trailing without the checksum digits (when they check).
    QByteArray trailingUnsigned() const { return ChecksumOk ? Trailing.chopped(2) : Trailing; }
};

// Splits a frame body into its parts; false when no command code is found.
bool parseCommand(const QByteArray &aBody, TPrinterCommand &aOut);

// Cuts the host's byte stream into ENQ bytes and command frames; bytes between frames other
// than ENQ are dropped (a host sends XON after a reset, for instance).
class TFrameSplitter
{
public:
    struct TUnit {
        bool Enq = false;
        QByteArray Body; // the frame body when not Enq
    };
    void feed(QByteArrayView aBytes);
    bool next(TUnit &aUnit);
    void clear();

private:
    QByteArray FBuf;
    qsizetype FPos = 0;
};

} // namespace pelmar::sim
