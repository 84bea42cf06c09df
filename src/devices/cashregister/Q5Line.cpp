// Unit Q5Devices: serial and TCP lines of the cash register driver.
#include "devices/cashregister/Q5Line.h"

#include "devices/transport/HubChannel.h"

#include <QSerialPort>
#include <QTcpSocket>
#include <QThread>

namespace pelmar
{

namespace
{

// Wraps a QSerialPort held by reference, so it must not outlive that port. In TSerialLine the port
// is declared before this member, so the port already exists when the reference is taken.
class TSerialControl : public IQ5LineControl
{
public:
    explicit TSerialControl(QSerialPort &aPort)
        : FPort(aPort)
    {
    }
    void SetDtr(bool aOn) override { FPort.setDataTerminalReady(aOn); }
    void SetRts(bool aOn) override { FPort.setRequestToSend(aOn); }
    // Each pinout signal adds its bit. For example, CTS and carrier detect both up give 1 | 8 = 9.
    // All other pinout signals are dropped.
    int ModemStatus() override
    {
        const QSerialPort::PinoutSignals s = FPort.pinoutSignals();
        int v = 0;
        if (s & QSerialPort::ClearToSendSignal)
            v |= 1;
        if (s & QSerialPort::DataSetReadySignal)
            v |= 2;
        if (s & QSerialPort::RingIndicatorSignal)
            v |= 4;
        if (s & QSerialPort::DataCarrierDetectSignal)
            v |= 8;
        return v;
    }
    // Turning this on raises DTR and RTS. Turning it off leaves both lines as they are, so SetDtr
    // and SetRts decide their level from then on.
    void SetLineHandshake(bool aOn) override
    {
        if (aOn) {
            FPort.setDataTerminalReady(true);
            FPort.setRequestToSend(true);
        }
    }
    // Switches the port between QSerialPort hardware flow control and none. A later Open of a
    // closed port resets this to none.
    void SetOutputFlowControl(bool aOn) override
    {
        FPort.setFlowControl(aOn ? QSerialPort::HardwareControl : QSerialPort::NoFlowControl);
    }
    // Blocks the calling thread for aMs milliseconds.
    void Wait(int aMs) override { QThread::msleep(aMs); }

private:
    QSerialPort &FPort;
};

class TSerialLine : public IQ5Line
{
public:
    // Only stores the name and baud rate; nothing touches the device until Open.
    TSerialLine(const QString &aName, int aBaud)
        : FControl(FPort)
    {
        FPort.setPortName(aName);
        FPort.setBaudRate(aBaud);
    }
    TQ5LineKind Kind() const override { return TQ5LineKind::Serial; }
    // An already open port returns true without applying the framing again. On a fresh open the
    // port is set to 8 data bits, no parity, one stop bit and no flow control.
    bool Open(QString &aError) override
    {
        if (FPort.isOpen())
            return true;
        if (!FPort.open(QIODevice::ReadWrite)) {
            aError =
                QStringLiteral("Nie można otworzyć portu %1: %2").arg(FPort.portName(), FPort.errorString());
            return false;
        }
        FPort.setDataBits(QSerialPort::Data8);
        FPort.setParity(QSerialPort::NoParity);
        FPort.setStopBits(QSerialPort::OneStop);
        FPort.setFlowControl(QSerialPort::NoFlowControl);
        return true;
    }
    void Close() override { FPort.close(); }
    bool IsOpen() const override { return FPort.isOpen(); }
    // A short write counts as failure. Then the call blocks until the output buffer drains, giving
    // each wait up to 6000 ms, and returns false as soon as one wait times out.
    bool Write(const QByteArray &aData) override
    {
        if (!FPort.isOpen() || FPort.write(aData) != aData.size())
            return false;
        while (FPort.bytesToWrite() > 0)
            if (!FPort.waitForBytesWritten(6000))
                return false;
        return true;
    }
    // Waits only when nothing is buffered yet. Bytes already held by Qt are returned at once, up
    // to aMax.
    QByteArray Read(int aMax, int aTimeoutMs) override
    {
        if (!FPort.isOpen())
            return {};
        if (FPort.bytesAvailable() == 0 && !FPort.waitForReadyRead(aTimeoutMs))
            return {};
        return FPort.read(aMax);
    }
    qint64 BytesWaiting() override { return FPort.isOpen() ? FPort.bytesAvailable() : 0; }
    // waitForReadyRead(0) pulls what the system already holds into Qt's buffer without blocking.
    // readAll then discards it, and clear drops whatever is still queued in the driver.
    void Purge() override
    {
        if (!FPort.isOpen())
            return;
        FPort.waitForReadyRead(0);
        FPort.readAll();
        FPort.clear(QSerialPort::Input);
    }
    // Points at the member, so the pointer is valid only as long as this line object.
    IQ5LineControl *LineControl() override { return &FControl; }

private:
    QSerialPort FPort;
    TSerialControl FControl;
};

// Has no line control, so LineControl gives the base class's nullptr. Purge drops nothing, and
// bytes already received stay readable.
class TTcpLine : public IQ5Line
{
public:
    TTcpLine(const QString &aHost, quint16 aPort)
        : FHost(aHost)
        , FPort(aPort)
    {
    }
    TQ5LineKind Kind() const override { return TQ5LineKind::Tcp; }
    // Already connected returns true. Otherwise abort discards any stale or half-open socket
    // before the new attempt, which may take up to 4000 ms. A failed attempt is aborted as well,
    // so the next Open starts from the unconnected state. LowDelayOption disables Nagle's
    // algorithm, so short frames go out without delay.
    bool Open(QString &aError) override
    {
        if (FSocket.state() == QAbstractSocket::ConnectedState)
            return true;
        FSocket.abort();
        FSocket.connectToHost(FHost, FPort);
        if (!FSocket.waitForConnected(4000)) {
            aError = QStringLiteral("Nie można połączyć z %1:%2: %3")
                         .arg(FHost)
                         .arg(FPort)
                         .arg(FSocket.errorString());
            FSocket.abort();
            return false;
        }
        FSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        return true;
    }
    // Tries a graceful disconnect, waiting up to 1000 ms when it does not finish at once. The
    // final abort leaves the socket unconnected either way.
    void Close() override
    {
        FSocket.disconnectFromHost();
        if (FSocket.state() != QAbstractSocket::UnconnectedState)
            FSocket.waitForDisconnected(1000);
        FSocket.abort();
    }
    bool IsOpen() const override { return FSocket.state() == QAbstractSocket::ConnectedState; }
    bool Write(const QByteArray &aData) override
    {
        if (!IsOpen() || FSocket.write(aData) != aData.size())
            return false;
        while (FSocket.bytesToWrite() > 0)
            if (!FSocket.waitForBytesWritten(6000))
                return false;
        return true;
    }
    // Buffered bytes are handed out even after the connection has dropped, so data that arrived
    // before a close is not lost. Only an empty buffer on a closed socket gives an empty result.
    QByteArray Read(int aMax, int aTimeoutMs) override
    {
        if (FSocket.bytesAvailable() == 0) {
            if (!IsOpen() || !FSocket.waitForReadyRead(aTimeoutMs))
                return {};
        }
        return FSocket.read(aMax);
    }
    // Reports Qt's buffered count whatever the socket state is.
    qint64 BytesWaiting() override { return FSocket.bytesAvailable(); }
    void Purge() override {}

private:
    QString FHost;
    quint16 FPort;
    QTcpSocket FSocket;
};

// A channel of the communication hub service, through the same client the printer driver uses.
class THubLine : public IQ5Line
{
public:
    THubLine(const QString &aServer, const THubChannelInfo &aInfo)
        : FServer(aServer)
        , FInfo(aInfo)
    {
    }
    TQ5LineKind Kind() const override { return TQ5LineKind::Hub; }
    // FPending is cleared before connecting, so bytes left over from an earlier session are never
    // handed to the driver.
    bool Open(QString &aError) override
    {
        if (FHub.IsOpen())
            return true;
        FPending.clear();
        if (!FHub.Connect(FServer, FInfo)) {
            aError = QStringLiteral("Nie można połączyć z kanałem %1 koncentratora %2: %3")
                         .arg(FInfo.ChannelID)
                         .arg(FServer, FHub.ErrorText());
            return false;
        }
        return true;
    }
    void Close() override
    {
        FHub.Close();
        FPending.clear();
    }
    bool IsOpen() const override { return FHub.IsOpen(); }
    // A closed channel fails at once. Otherwise the result is THubChannel::Send's, with 6000 ms as
    // its time limit.
    bool Write(const QByteArray &aData) override { return FHub.IsOpen() && FHub.Send(aData, 6000); }
    // The service is asked for data only when FPending is empty. At most aMax bytes are then taken
    // from the front and the rest kept for the next Read or BytesWaiting. For example, with 10
    // bytes pending and aMax 4, four are returned and six stay.
    QByteArray Read(int aMax, int aTimeoutMs) override
    {
        if (FPending.isEmpty() && FHub.IsOpen())
            FHub.ReceiveSome(FPending, aMax, aTimeoutMs);
        QByteArray out = FPending.left(aMax);
        FPending.remove(0, out.size());
        return out;
    }
    // May itself pull up to 4096 bytes from the service, with a zero time-out, into FPending. The
    // count it returns covers FPending only.
    qint64 BytesWaiting() override
    {
        if (FPending.isEmpty() && FHub.IsOpen())
            FHub.ReceiveSome(FPending, 4096, 0);
        return FPending.size();
    }
    // Clears the local buffer first, then the service side too when the channel is open.
    void Purge() override
    {
        FPending.clear();
        if (FHub.IsOpen())
            FHub.Purge();
    }

private:
    QString FServer;
    THubChannelInfo FInfo;
    THubChannel FHub;
    QByteArray FPending; // taken from the service, not yet read by the driver
};

} // namespace

// Each factory returns a new line that is not yet opened; the caller owns it and must call Open.
std::unique_ptr<IQ5Line> MakeQ5HubLine(const QString &aServer, const THubChannelInfo &aChannel)
{
    return std::make_unique<THubLine>(aServer, aChannel);
}

std::unique_ptr<IQ5Line> MakeQ5SerialLine(const QString &aPortName, int aBaudRate)
{
    return std::make_unique<TSerialLine>(aPortName, aBaudRate);
}

std::unique_ptr<IQ5Line> MakeQ5TcpLine(const QString &aHost, quint16 aPort)
{
    return std::make_unique<TTcpLine>(aHost, aPort);
}

} // namespace pelmar
