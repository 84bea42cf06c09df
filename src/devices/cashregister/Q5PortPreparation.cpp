// OpenPort, the cash register's side.
#include "devices/cashregister/Q5PortPreparation.h"

#include "devices/cashregister/Q5Device.h"

namespace pelmar
{

bool OpenCashPort(TQ5Device &aDevice, const QString &aPortName, const TPortSettings &aSettings, int aBaudRate)
{
    aDevice.CloseComPort();
    if (aSettings.PortTypeID == 1) {
        aDevice.SetLine(MakeQ5TcpLine(aSettings.TCPHost, quint16(aSettings.TCPPort)));
        return false;
    }
    const QString name = aPortName.trimmed();
    if (name.isEmpty() || name == QStringLiteral("Brak"))
        return false;
    aDevice.SetLine(MakeQ5SerialLine(name, aBaudRate));
    return aDevice.Open();
}

} // namespace pelmar
