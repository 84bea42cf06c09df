// OpenPort: preparing the printer driver's line from the communication settings.
#pragma once

#include "devices/transport/CommDevice.h"

#include <QString>

namespace pelmar
{

class TConfig;
class TFPrinter;

// The rates the configuration keeps (PortSpeed).
bool IsPortSpeed(int aSpeed);
// The printer line's options the configuration holds, over aCurrent: a rate it does not keep
// leaves aCurrent's.
TRQTCommLineOptions LineOptionsFromConfig(const TConfig &aConfig, const TRQTCommLineOptions &aCurrent);
// Into the configuration; a rate it does not keep leaves PortSpeed as it is.
void StoreLineOptions(const TRQTCommLineOptions &aOptions, TConfig &aConfig);

// The communication settings OpenPort follows (PortTypeID 1 is TCP/IP).
struct TPortSettings {
    int PortTypeID = 0;
    QString TCPHost;
    int TCPPort = 0;
};
TPortSettings PortSettingsFromConfig();

// Closes the printer's line and prepares the one the settings name. TCP: the driver's address
// and TCP use are set (it connects) and the result is false, as no line is opened here. A port
// name that is empty or "Brak": false. Otherwise the printer's Open with both read time-outs at
// 6000 ms; its result.
bool OpenPort(TFPrinter &aPrinter, const QString &aPortName, const TPortSettings &aSettings);

} // namespace pelmar
