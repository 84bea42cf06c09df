#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace pelmar::sim
{

// Electronic-copy payloads. Escaped: 0x86 announces a byte XORed with 0x20; ESC (it would end the
// frame early), XON and XOFF (they would stop a host under software flow control) and 0x86 itself
// are sent that way. Hexadecimal: two upper-case digits per byte.
QByteArray escapePacketData(QByteArrayView aData);
QByteArray hexPacketData(QByteArrayView aData);

} // namespace pelmar::sim
