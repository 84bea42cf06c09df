// OpenPort: preparing the printer driver's line from the communication settings.
#pragma once

#include <QString>

namespace pelmar
{

class TFPrinter;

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
