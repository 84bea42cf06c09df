/*
 * Both functions return a new array and keep no state. Escaping adds one byte for each special
 * byte: ESC 0x1B becomes 0x86 0x3B. Hex output is always twice the input length.
 */
#include "printer/PacketCodec.h"

namespace pelmar::sim
{

QByteArray escapePacketData(QByteArrayView aData)
{
    QByteArray out;
    // The reserve guesses one escape per 16 bytes; append still grows the array past that when
    // more bytes need escaping.
    out.reserve(aData.size() + aData.size() / 16);
    for (char c : aData) {
        if (c == 0x1B || c == char(0x86) || c == 0x11 || c == 0x13) {
            out.append(char(0x86));
            out.append(char(c ^ 0x20));
        } else {
            out.append(c);
        }
    }
    return out;
}

QByteArray hexPacketData(QByteArrayView aData)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out(aData.size() * 2, Qt::Uninitialized);
    char *p = out.data();
    for (char c : aData) {
        *p++ = hex[quint8(c) >> 4];
        *p++ = hex[quint8(c) & 15];
    }
    return out;
}

} // namespace pelmar::sim
