#include "devices/PortPreparation.h"

#include "core/config/Config.h"
#include "devices/printer/FiscalPrinter.h"

namespace pelmar
{

TPortSettings PortSettingsFromConfig()
{
    TPortSettings s;
    s.PortTypeID = Config().PortTypeID;
    s.TCPHost = Config().TCPHost;
    s.TCPPort = Config().TCPPort;
    return s;
}

bool OpenPort(TFPrinter &aPrinter, const QString &aPortName, const TPortSettings &aSettings)
{
    aPrinter.Close();
    aPrinter.SetUseTCPConnection(false);
    if (aSettings.PortTypeID == 1) {
        aPrinter.IP = aSettings.TCPHost;
        aPrinter.TCPPort = quint16(aSettings.TCPPort);
        aPrinter.SetUseTCPConnection(true);
        return false;
    }
    const QString name = aPortName.trimmed();
    if (name.isEmpty() || name.compare(QStringLiteral("Brak"), Qt::CaseInsensitive) == 0)
        return false;
    const bool opened = aPrinter.Open(aPortName);
    aPrinter.COMPort().RdTimeout = 6000;
    aPrinter.COMPort().RdByteTimeout = 6000;
    return opened;
}

} // namespace pelmar
