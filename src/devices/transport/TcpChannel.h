#pragma once

#include "devices/transport/ByteChannel.h"

#include <memory>

class QTcpSocket;

namespace pelmar
{

// A device reached over TCP (the printer itself or a serial-to-network converter in front of
// it). Bytes pass unchanged in both directions.
class TTcpChannel : public IByteChannel
{
public:
    TTcpChannel();
    ~TTcpChannel() override;

    QString Host;
    quint16 Port = 5001;
    int ConnectTimeoutMs = 3000;

    // Drops a connection in force and connects afresh; false with ErrorText() on failure.
    bool Connect();

    bool IsOpen() const override;
    void Close() override;
    bool Send(const QByteArray &aData, int aTimeoutMs) override;
    bool ReceiveSome(QByteArray &aTo, int aMax, int aWaitMs) override;
    void Purge() override;
    TRQTCommErrorType ErrorType() const override { return FErrorType; }
    int ErrorCode() const override { return FError; }
    QString ErrorText() const override { return FErrorText; }

private:
    bool Fail(TRQTCommErrorType aType, int aCode, const QString &aText);
    std::unique_ptr<QTcpSocket> FSocket;
    TRQTCommErrorType FErrorType = cetNone;
    int FError = 0;
    QString FErrorText;
};

} // namespace pelmar
