// OpenPort, the cash register's side.
#include "devices/cashregister/Q5PortPreparation.h"

#include "devices/cashregister/Q5Device.h"
#include "devices/transport/HubChannel.h"

namespace pelmar
{

bool OpenCashPort(TQ5Device &aDevice, const QString &aPortName, const TPortSettings &aSettings, int aBaudRate,
                  const QString &aHubServer)
{
    aDevice.CloseComPort();
    if (aSettings.PortTypeID == 1) {
        aDevice.SetTcpLine(aSettings.TCPHost, quint16(aSettings.TCPPort));
        return false;
    }
    const QString name = aPortName.trimmed();
    if (name.isEmpty() || name == QStringLiteral("Brak"))
        return false;
    // A hub port name stands for a channel of the communication hub, as for the printer.
    THubChannelInfo channel;
    if (LookupHubChannel(name, channel))
        aDevice.SetHubLine(aHubServer, channel);
    else
        aDevice.SetSerialLine(name, aBaudRate);
    return aDevice.Open();
}

} // namespace pelmar
