// Unit Q5Devices: the byte stream the cash register driver talks over.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace pelmar
{

struct THubChannelInfo;

// The modem lines of a serial port, which a multiplexer is switched with. A pseudo-terminal and
// a socket have none; a test hands in its own.
class IQ5LineControl
{
public:
    virtual ~IQ5LineControl() = default;
    virtual void SetDtr(bool aOn) = 0;
    virtual void SetRts(bool aOn) = 0;
    // CTS 1, DSR 2, RING 4, RLSD 8.
    virtual int ModemStatus() = 0;
    // The port drives DTR and RTS itself (handshake) or leaves them to SetDtr/SetRts.
    virtual void SetLineHandshake(bool aOn) = 0;
    // Output waits for CTS and DSR.
    virtual void SetOutputFlowControl(bool aOn) = 0;
    virtual void Wait(int aMs) = 0;
};

enum class TQ5LineKind { Serial, Hub, Tcp };

class IQ5Line
{
public:
    virtual ~IQ5Line() = default;
    virtual TQ5LineKind Kind() const = 0;
    // False with a Polish message when the line cannot be opened.
    virtual bool Open(QString &aError) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual bool Write(const QByteArray &aData) = 0;
    // What has arrived, at most aMax bytes, waiting up to aTimeoutMs for the first; empty on
    // time-out or when the line was closed (then IsOpen() turns false).
    virtual QByteArray Read(int aMax, int aTimeoutMs) = 0;
    virtual qint64 BytesWaiting() = 0;
    // Drops pending input.
    virtual void Purge() = 0;
    virtual IQ5LineControl *LineControl() { return nullptr; }
};

// A serial port (a device path or a port name); baud rate 9600 unless given.
std::unique_ptr<IQ5Line> MakeQ5SerialLine(const QString &aPortName, int aBaudRate = 9600);
// A TCP connection; 4000 ms to connect.
std::unique_ptr<IQ5Line> MakeQ5TcpLine(const QString &aHost, quint16 aPort);
// A channel of the communication hub service aServer.
std::unique_ptr<IQ5Line> MakeQ5HubLine(const QString &aServer, const THubChannelInfo &aChannel);

} // namespace pelmar
