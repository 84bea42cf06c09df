// OpenPort, the cash register's side: the register's line from the communication settings.
#pragma once

#include "devices/PortPreparation.h"

#include <QString>

namespace pelmar
{

class TQ5Device;

// TCP/IP settings: the register gets the configured host and port and the result is false, as
// no line is opened here. A port name that is empty or "Brak": false, nothing prepared.
// A hub port name ("ZELCOMMHUB ..."): that channel of the hub service aHubServer. Otherwise the
// serial port (device path or port name) at aBaudRate. The line is probed by Open.
bool OpenCashPort(TQ5Device &aDevice, const QString &aPortName, const TPortSettings &aSettings,
                  int aBaudRate = 9600, const QString &aHubServer = QStringLiteral("ZELCommHub"));

} // namespace pelmar
