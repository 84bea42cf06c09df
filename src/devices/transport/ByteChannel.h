#pragma once

#include <QByteArray>
#include <QString>

namespace pelmar
{

enum TRQTCommErrorType { cetNone, cetUserBreak, cetTimeout, cetSystem, cetDevice };

// One line to a device (serial port, TCP connection, hub channel) as the drivers poll it: the
// caller's thread waits in short slices so it can keep the window alive and watch Esc.
class IByteChannel
{
public:
    virtual ~IByteChannel() = default;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;
    // Sends every byte within aTimeoutMs (< 0: no limit); false when the line refused them.
    virtual bool Send(const QByteArray &aData, int aTimeoutMs) = 0;
    // Waits at most aWaitMs for bytes and appends up to aMax of those waiting to aTo.
    // False on a line failure (not for "nothing arrived").
    virtual bool ReceiveSome(QByteArray &aTo, int aMax, int aWaitMs) = 0;
    // Discards what was received and not yet taken, and what waits to be sent.
    virtual void Purge() = 0;
    // The failure of the last call, for the log and the messages.
    virtual TRQTCommErrorType ErrorType() const = 0;
    virtual int ErrorCode() const = 0;
    virtual QString ErrorText() const = 0;
};

} // namespace pelmar
