/*
 * Runs a request/reply protocol with a local hub service over a local socket. Each Request sends
 * an opcode, a big-endian payload length and the payload, then reads a status byte, a length and a
 * body. Connect opens the socket and registers the channel with opConnect. Send, ReceiveSome and
 * Purge map onto opWrite, opRead and opReset, and Close sends opDisconnect. Every failure goes
 * through Fail, which records the type, code and text that the error getters return, and yields
 * false.
 */
#include "devices/transport/HubChannel.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QThread>
#include <QtEndian>

namespace pelmar
{

bool LookupHubChannel(const QString &aPortName, THubChannelInfo &aInfo)
{
    // The name is trimmed and upper-cased before matching, so " zelcommhub eft" finds its row. Any
    // other name starting with Z still succeeds, on channel 1 with the printer channel and link
    // names.
    const QString name = aPortName.trimmed().toUpper();
    if (!name.startsWith(QLatin1Char('Z')))
        return false;
    struct TRow {
        const char *Port;
        int ID;
        const char16_t *Channel;
        bool Master;
    };
    static const TRow rows[] = {
        {"ZELCOMMHUB BRAVEN", 1, u"Przeglądarka - drukarka", true},
        {"ZELCOMMHUB FOXEN", 2, u"Przeglądarka - Kasa", true},
        {"ZELCOMMHUB AUX 1", 10, u"AUX 1", true},
        {"ZELCOMMHUB AUX 2", 11, u"AUX 2", true},
        {"ZELCOMMHUB PC2", 12, u"PC2", true},
        {"ZELCOMMHUB VOLT", 3, u"Volt", false},
        {"ZELCOMMHUB SCANNER3", 9, u"Scanner3", true},
        {"ZELCOMMHUB EFT", 13, u"EFT", true},
    };
    for (const TRow &r : rows) {
        if (name == QLatin1String(r.Port)) {
            aInfo.ChannelID = r.ID;
            aInfo.ChannelName = QString::fromUtf16(r.Channel);
            aInfo.LinkName = aInfo.ChannelName;
            aInfo.AsMaster = r.Master;
            return true;
        }
    }
    aInfo.ChannelID = 1;
    aInfo.ChannelName = QStringLiteral("PRNChannel1");
    aInfo.LinkName = QStringLiteral("PRNLink1");
    aInfo.AsMaster = true;
    return true;
}

THubChannel::THubChannel()
    : FSocket(std::make_unique<QLocalSocket>())
{
}

THubChannel::~THubChannel()
{
    Close();
}

bool THubChannel::Fail(TRQTCommErrorType aType, int aCode, const QString &aText)
{
    FErrorType = aType;
    FError = aCode;
    FErrorText = aText;
    return false;
}

bool THubChannel::IsOpen() const
{
    return FConnected && FSocket->state() == QLocalSocket::ConnectedState;
}

bool THubChannel::Connect(const QString &aServer, const THubChannelInfo &aInfo)
{
    // Closing first means a repeated Connect disconnects the old channel before it opens the new
    // one.
    Close();
    FErrorType = cetNone;
    FSocket->connectToServer(aServer);
    if (!FSocket->waitForConnected(RequestTimeoutMs)) {
        const QString text = FSocket->errorString();
        FSocket->abort();
        return Fail(cetSystem, int(FSocket->error()), text);
    }
    FInfo = aInfo;
    // The payload holds the 4-byte big-endian ID, one byte that is 1 for master, and then each
    // name as a 2-byte big-endian length followed by its UTF-8 bytes. ID 2 starts 00 00 00 02.
    const QByteArray channel = aInfo.ChannelName.toUtf8();
    const QByteArray link = aInfo.LinkName.toUtf8();
    QByteArray payload;
    char id[4];
    qToBigEndian<quint32>(quint32(aInfo.ChannelID), id);
    payload.append(id, 4);
    payload.append(char(aInfo.AsMaster ? 1 : 0));
    char len[2];
    qToBigEndian<quint16>(quint16(channel.size()), len);
    payload.append(len, 2).append(channel);
    qToBigEndian<quint16>(quint16(link.size()), len);
    payload.append(len, 2).append(link);
    QByteArray reply;
    // FConnected is set only after the hub accepts the channel, so IsOpen stays false after a
    // refused connect. Request itself checks only the socket state, so it can run before this
    // point.
    if (!Request(hub::opConnect, payload, reply, RequestTimeoutMs)) {
        FSocket->abort();
        return false;
    }
    FConnected = true;
    return true;
}

void THubChannel::Close()
{
    // The disconnect goes out only on a registered link, with a short 500 ms limit, and its result
    // is ignored. The socket is aborted either way.
    if (FConnected && FSocket->state() == QLocalSocket::ConnectedState) {
        QByteArray reply;
        Request(hub::opDisconnect, {}, reply, 500);
    }
    FConnected = false;
    if (FSocket->state() != QLocalSocket::UnconnectedState)
        FSocket->abort();
}

bool THubChannel::ReadExactly(QByteArray &aTo, qint64 aCount, int aTimeoutMs)
{
    QDeadlineTimer deadline(aTimeoutMs);
    // Waits in slices of the remaining time until aCount bytes are buffered. A link that drops
    // with too few bytes is a system error; an expired deadline is a timeout with code -1.
    while (FSocket->bytesAvailable() < aCount) {
        if (FSocket->state() != QLocalSocket::ConnectedState && FSocket->bytesAvailable() < aCount)
            return Fail(cetSystem, int(QLocalSocket::PeerClosedError), QStringLiteral("hub closed the link"));
        if (deadline.hasExpired())
            return Fail(cetTimeout, -1, QStringLiteral("hub did not answer"));
        FSocket->waitForReadyRead(int(qMax(qint64(1), deadline.remainingTime())));
    }
    aTo = FSocket->read(aCount);
    return true;
}

bool THubChannel::Request(quint8 aOp, const QByteArray &aPayload, QByteArray &aReply, int aTimeoutMs)
{
    FErrorType = cetNone;
    aReply.clear();
    if (FSocket->state() != QLocalSocket::ConnectedState)
        return Fail(cetSystem, int(QLocalSocket::PeerClosedError), QStringLiteral("hub link closed"));
    QByteArray message(5, '\0');
    message[0] = char(aOp);
    qToBigEndian<quint32>(quint32(aPayload.size()), message.data() + 1);
    message += aPayload;
    if (FSocket->write(message) != message.size())
        return Fail(cetSystem, int(FSocket->error()), FSocket->errorString());
    // A single deadline covers flushing the request and reading the whole reply, so the reply
    // reads get only the time the write left over.
    QDeadlineTimer deadline(aTimeoutMs);
    while (FSocket->bytesToWrite() > 0) {
        if (deadline.hasExpired())
            return Fail(cetTimeout, -1, QStringLiteral("hub did not take the request"));
        if (!FSocket->waitForBytesWritten(int(qMax(qint64(1), deadline.remainingTime()))) &&
            FSocket->state() != QLocalSocket::ConnectedState)
            return Fail(cetSystem, int(FSocket->error()), FSocket->errorString());
    }
    QByteArray header;
    if (!ReadExactly(header, 5, int(qMax(qint64(1), deadline.remainingTime()))))
        return false;
    const quint8 status = quint8(header[0]);
    const quint32 length = qFromBigEndian<quint32>(header.constData() + 1);
    // A length above MaxPayload is not read. The socket is aborted instead, so no unread body
    // stays in the stream for the next request.
    if (length > hub::MaxPayload) {
        FSocket->abort();
        return Fail(cetSystem, hub::stBadRequest, QStringLiteral("hub reply too long"));
    }
    if (length > 0 && !ReadExactly(aReply, length, int(qMax(qint64(1), deadline.remainingTime()))))
        return false;
    // A non-zero status turns the reply body into error text. Device failure maps to cetDevice and
    // every other status to cetSystem, with the status kept as the code.
    if (status != hub::stOk) {
        const QString text = QStringLiteral("hub status %1: ").arg(status) + QString::fromUtf8(aReply);
        aReply.clear();
        return Fail(status == hub::stDeviceFailure ? cetDevice : cetSystem, status, text);
    }
    return true;
}

bool THubChannel::Send(const QByteArray &aData, int aTimeoutMs)
{
    if (!IsOpen())
        return Fail(cetSystem, int(QLocalSocket::PeerClosedError), QStringLiteral("hub link closed"));
    QByteArray reply;
    // The data goes out in MaxPayload chunks, each its own opWrite; empty data sends nothing and
    // succeeds. Each chunk gets aTimeoutMs capped at RequestTimeoutMs, or RequestTimeoutMs when
    // aTimeoutMs is negative.
    for (qsizetype at = 0; at < aData.size(); at += hub::MaxPayload) {
        if (!Request(hub::opWrite, aData.mid(at, hub::MaxPayload), reply,
                     aTimeoutMs < 0 ? RequestTimeoutMs : qMin(aTimeoutMs, RequestTimeoutMs)))
            return false;
    }
    return true;
}

bool THubChannel::ReceiveSome(QByteArray &aTo, int aMax, int aWaitMs)
{
    if (!IsOpen())
        return Fail(cetSystem, int(QLocalSocket::PeerClosedError), QStringLiteral("hub link closed"));
    QDeadlineTimer deadline(qMax(0, aWaitMs));
    char want[4];
    qToBigEndian<quint32>(quint32(qBound(qint64(1), qint64(aMax), qint64(hub::MaxPayload))), want);
    const QByteArray payload(want, 4);
    // Asks with opRead for 1..MaxPayload bytes until the hub returns some or the wait runs out. A
    // wait that runs out returns true with nothing appended, and an aWaitMs of zero or less makes
    // just one request.
    for (;;) {
        QByteArray reply;
        if (!Request(hub::opRead, payload, reply, RequestTimeoutMs))
            return false;
        if (!reply.isEmpty()) {
            aTo += reply.left(aMax);
            return true;
        }
        if (deadline.hasExpired())
            return true;
        // The service has nothing to push us; ask again shortly.
        QThread::msleep(quint32(qMin(qint64(2), qMax(qint64(1), deadline.remainingTime()))));
    }
}

void THubChannel::Purge()
{
    // The reset's result is ignored, and a closed link is left untouched.
    if (IsOpen()) {
        QByteArray reply;
        Request(hub::opReset, {}, reply, RequestTimeoutMs);
    }
}

} // namespace pelmar
