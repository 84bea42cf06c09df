#pragma once

#include "devices/transport/ByteChannel.h"

#include <memory>

class QLocalSocket;

namespace pelmar
{

// The channel a hub port name stands for.
struct THubChannelInfo {
    int ChannelID = 1;
    QString ChannelName;
    QString LinkName;
    bool AsMaster = true;
};

// Hub port names begin with "Z"; false for any other name.
bool LookupHubChannel(const QString &aPortName, THubChannelInfo &aInfo);

// Operation and status codes of the hub's wire protocol (docs/hub-protocol.md).
namespace hub
{
enum TOp : quint8 { opConnect = 1, opReset = 2, opWrite = 3, opReadByte = 4, opDisconnect = 5, opRead = 6 };
enum TStatus : quint8 {
    stOk = 0,
    stNotConnected = 1,
    stNoChannel = 2,
    stBusy = 3,
    stDeviceFailure = 4,
    stBadRequest = 5
};
constexpr quint32 MaxPayload = 1u << 20;
} // namespace hub

// A link to one channel of the local communication hub service.
class THubChannel : public IByteChannel
{
public:
    THubChannel();
    ~THubChannel() override;

    // Each request is answered at once by the service; this bounds a service that hangs.
    int RequestTimeoutMs = 3000;

    // Connects to service aServer and the channel aInfo; false with ErrorText() on failure.
    bool Connect(const QString &aServer, const THubChannelInfo &aInfo);
    const THubChannelInfo &Channel() const { return FInfo; }

    bool IsOpen() const override;
    void Close() override; // DISCONNECT; failures ignored
    bool Send(const QByteArray &aData, int aTimeoutMs) override;
    bool ReceiveSome(QByteArray &aTo, int aMax, int aWaitMs) override;
    void Purge() override; // the link's RESET
    TRQTCommErrorType ErrorType() const override { return FErrorType; }
    int ErrorCode() const override { return FError; }
    QString ErrorText() const override { return FErrorText; }

    // One request and its reply; false on a transport failure or a non-zero status.
    bool Request(quint8 aOp, const QByteArray &aPayload, QByteArray &aReply, int aTimeoutMs);

private:
    bool Fail(TRQTCommErrorType aType, int aCode, const QString &aText);
    bool ReadExactly(QByteArray &aTo, qint64 aCount, int aTimeoutMs);
    std::unique_ptr<QLocalSocket> FSocket;
    THubChannelInfo FInfo;
    bool FConnected = false;
    TRQTCommErrorType FErrorType = cetNone;
    int FError = 0;
    QString FErrorText;
};

} // namespace pelmar
