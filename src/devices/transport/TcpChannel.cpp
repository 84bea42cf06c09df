/*
 * Wraps a TCP socket as a byte channel whose waits block the calling thread. Connect reopens the
 * socket to Host:Port, Send flushes under a deadline, and ReceiveSome hands over what has arrived.
 * Failures are recorded through Fail for the ErrorType, ErrorCode and ErrorText getters.
 */
#include "devices/transport/TcpChannel.h"

#include <QDeadlineTimer>
#include <QTcpSocket>

namespace pelmar
{

TTcpChannel::TTcpChannel()
    : FSocket(std::make_unique<QTcpSocket>())
{
}

TTcpChannel::~TTcpChannel()
{
    Close();
}

bool TTcpChannel::Fail(TRQTCommErrorType aType, int aCode, const QString &aText)
{
    FErrorType = aType;
    FError = aCode;
    FErrorText = aText;
    return false;
}

bool TTcpChannel::Connect()
{
    Close();
    FErrorType = cetNone;
    FSocket->connectToHost(Host, Port);
    // A ConnectTimeoutMs of zero or less means a 30 s limit.
    if (!FSocket->waitForConnected(ConnectTimeoutMs > 0 ? ConnectTimeoutMs : 30000)) {
        const QString text = FSocket->errorString();
        FSocket->abort();
        return Fail(cetSystem, int(FSocket->error()), text);
    }
    // Commands are small and answered at once: no batching delay.
    FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    return true;
}

bool TTcpChannel::IsOpen() const
{
    return FSocket->state() == QAbstractSocket::ConnectedState;
}

void TTcpChannel::Close()
{
    if (FSocket->state() != QAbstractSocket::UnconnectedState) {
        FSocket->abort();
    }
}

bool TTcpChannel::Send(const QByteArray &aData, int aTimeoutMs)
{
    // The error type is cleared on every call, so a failure from an earlier transfer does not
    // outlive a good one.
    FErrorType = cetNone;
    if (!IsOpen())
        return Fail(cetSystem, int(QAbstractSocket::RemoteHostClosedError),
                    QStringLiteral("connection closed"));
    if (FSocket->write(aData) != aData.size())
        return Fail(cetSystem, int(FSocket->error()), FSocket->errorString());
    // A negative aTimeoutMs waits without limit, flushing in 100 ms slices. A slice that merely
    // times out keeps the loop going; any other socket error ends it.
    QDeadlineTimer deadline(aTimeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(aTimeoutMs));
    while (FSocket->bytesToWrite() > 0) {
        if (deadline.hasExpired())
            return Fail(cetTimeout, -1, QStringLiteral("write time-out"));
        const int slice = deadline.isForever() ? 100 : int(qMax(qint64(1), deadline.remainingTime()));
        if (!FSocket->waitForBytesWritten(slice) && FSocket->error() != QAbstractSocket::SocketTimeoutError)
            return Fail(cetSystem, int(FSocket->error()), FSocket->errorString());
    }
    return true;
}

bool TTcpChannel::ReceiveSome(QByteArray &aTo, int aMax, int aWaitMs)
{
    FErrorType = cetNone;
    // Waits only when nothing is buffered and aWaitMs is positive. A plain timeout returns true
    // with nothing appended, so an empty result is not an error.
    if (FSocket->bytesAvailable() == 0) {
        if (!IsOpen())
            return Fail(cetSystem, int(QAbstractSocket::RemoteHostClosedError),
                        QStringLiteral("connection closed"));
        if (aWaitMs > 0 && !FSocket->waitForReadyRead(aWaitMs) &&
            FSocket->error() != QAbstractSocket::SocketTimeoutError && FSocket->bytesAvailable() == 0)
            return Fail(cetSystem, int(FSocket->error()), FSocket->errorString());
    }
    const qint64 n = qMin(qint64(aMax), FSocket->bytesAvailable());
    if (n > 0)
        aTo += FSocket->read(n);
    return true;
}

void TTcpChannel::Purge()
{
    if (!IsOpen())
        return;
    // The zero-length wait takes in what has already arrived, so readAll discards that as well.
    FSocket->waitForReadyRead(0);
    FSocket->readAll();
}

} // namespace pelmar
