/*
 * Runs a local-socket service that lets clients reach channels, each either a simulated printer
 * line or a TCP connection to a device served elsewhere. A request is an operation byte, a
 * big-endian 32-bit length and that many payload bytes; a reply has the same shape with a status
 * byte first. A client must CONNECT before other operations. Device output goes to one receiving
 * link per channel and is buffered in that link's FromDevice until READ or READ_BYTE.
 */
#include "hub/HubServer.h"

#include <QTcpSocket>

#include <QtEndian>

namespace pelmar::sim
{

namespace
{

enum : quint8 { opConnect = 1, opReset = 2, opWrite = 3, opReadByte = 4, opDisconnect = 5, opRead = 6 };
enum : quint8 { stOk = 0, stNotConnected = 1, stNoChannel = 2, stBusy = 3, stDevice = 4, stBadRequest = 5 };
// Caps a request payload, and the bytes returned by one READ, at 1 MiB.
constexpr quint32 kMaxPayload = 1u << 20;

} // namespace

// Either Line, for a simulated printer, or Remote is set. Line does not own its object, which
// serve takes over; the channel lives on the heap, so the callbacks may keep its address.
struct THubServer::TChannel {
    quint32 Id = 0;
    TPrinterInstance Printer;
    TChannelLine *Line = nullptr;       // a simulated printer's line, or
    std::unique_ptr<QTcpSocket> Remote; // the connection to a device served elsewhere
};

// One client connection. In keeps the bytes of an incomplete request and Channel is set by
// CONNECT. A Closing link gets no device output, and its remaining requests are not handled.
struct THubServer::TLink {
    QLocalSocket *Socket = nullptr;
    QByteArray In;
    QByteArray FromDevice; // bytes of the device not yet read by this link
    TChannel *Channel = nullptr;
    bool Master = false;
    bool Closing = false;
};

THubServer::THubServer()
{
    QObject::connect(&FServer, &QLocalServer::newConnection, [this] { accept(); });
}

THubServer::~THubServer()
{
    for (auto &l : FLinks)
        if (l->Socket) {
            l->Socket->abort();
            delete l->Socket;
        }
}

bool THubServer::addPrinter(quint32 aId, const TPrinterConfig &aConfig, QString &aError)
{
    if (FChannels.count(aId)) {
        aError = QStringLiteral("Kanał %1 podano dwa razy").arg(aId);
        return false;
    }
    auto channel = std::make_unique<TChannel>();
    channel->Id = aId;
    // A failure here or in open returns before the channel is stored, so the number stays free.
    if (!channel->Printer.prepare(aConfig, aError))
        return false;
    TChannel *c = channel.get();
    auto line = std::make_unique<TChannelLine>(
        aConfig.Line,
        [this, c](const char *aData, qint64 aSize) {
            if (TLink *l = receiverOf(c))
                l->FromDevice.append(aData, aSize);
            return aSize; // with nobody listening the bytes are lost, as on a real line
        },
        QStringLiteral("kanał %1").arg(aId));
    if (!line->open(aError))
        return false;
    c->Line = line.get();
    c->Printer.serve(std::move(line));
    FChannels[aId] = std::move(channel);
    return true;
}

bool THubServer::addRemote(quint32 aId, quint16 aPort, QString &aError)
{
    if (FChannels.count(aId)) {
        aError = QStringLiteral("Kanał %1 podano dwa razy").arg(aId);
        return false;
    }
    auto channel = std::make_unique<TChannel>();
    channel->Id = aId;
    channel->Remote = std::make_unique<QTcpSocket>();
    channel->Remote->connectToHost(QStringLiteral("127.0.0.1"), aPort);
    if (!channel->Remote->waitForConnected(5000)) {
        aError = QStringLiteral("Kanał %1: brak urządzenia na porcie %2: %3")
                     .arg(aId)
                     .arg(aPort)
                     .arg(channel->Remote->errorString());
        return false;
    }
    channel->Remote->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    TChannel *c = channel.get();
    QObject::connect(c->Remote.get(), &QTcpSocket::readyRead, [this, c] {
        const QByteArray data = c->Remote->readAll();
        if (TLink *l = receiverOf(c))
            l->FromDevice += data; // with nobody listening the bytes are lost, as on a real line
    });
    FChannels[aId] = std::move(channel);
    return true;
}

bool THubServer::listen(const QString &aName, QString &aError)
{
    // UserAccessOption limits the socket to the current user. After a first failure, the name is
    // removed and listening is tried once more.
    FServer.setSocketOptions(QLocalServer::UserAccessOption);
    if (!FServer.listen(aName)) {
        // A socket left behind by a killed service.
        QLocalServer::removeServer(aName);
        if (!FServer.listen(aName)) {
            aError = QStringLiteral("Nie można uruchomić usługi %1: %2").arg(aName, FServer.errorString());
            return false;
        }
    }
    return true;
}

void THubServer::accept()
{
    // Drains every pending connection; the link's address stays valid in the lambdas until drop
    // erases it.
    while (QLocalSocket *s = FServer.nextPendingConnection()) {
        auto link = std::make_unique<TLink>();
        link->Socket = s;
        TLink *l = link.get();
        FLinks.push_back(std::move(link));
        QObject::connect(s, &QLocalSocket::readyRead, [this, l] { process(l); });
        QObject::connect(s, &QLocalSocket::disconnected, [this, l] { drop(l); });
    }
}

// A master link wins wherever it is in the list; otherwise the earliest connected link does.
// Example: with links A, then B as master, on one channel, B receives; once B is dropped, A does.
THubServer::TLink *THubServer::receiverOf(TChannel *aChannel) const
{
    TLink *first = nullptr;
    for (const auto &l : FLinks) {
        if (l->Channel != aChannel || l->Closing)
            continue;
        if (l->Master)
            return l.get();
        if (!first)
            first = l.get();
    }
    return first;
}

void THubServer::process(TLink *aLink)
{
    if (!aLink->Socket)
        return;
    aLink->In += aLink->Socket->readAll();
    // Each request needs a 5-byte head, and an incomplete request stays in In until the next
    // readyRead. Example: 03 00 00 00 02 'a' 'b' is a WRITE of "ab".
    while (!aLink->Closing && aLink->In.size() >= 5) {
        const auto op = quint8(aLink->In[0]);
        const quint32 n = qFromBigEndian<quint32>(aLink->In.constData() + 1);
        if (n > kMaxPayload) {
            reply(aLink, stBadRequest, "payload too large");
            aLink->Closing = true;
            break;
        }
        if (aLink->In.size() < 5 + qsizetype(n))
            return;
        const QByteArray payload = aLink->In.mid(5, n);
        aLink->In.remove(0, 5 + n);
        handle(aLink, op, payload);
    }
    if (aLink->Closing && aLink->Socket)
        aLink->Socket->disconnectFromServer();
}

void THubServer::handle(TLink *aLink, quint8 aOp, const QByteArray &aPayload)
{
    auto bad = [&](const QByteArray &aWhy) {
        reply(aLink, stBadRequest, aWhy);
        aLink->Closing = true;
    };
    if (aOp == opConnect) {
        if (aLink->Channel)
            return bad("second CONNECT");
        if (aPayload.size() < 9)
            return bad("short CONNECT");
        // CONNECT payload: the channel number (4 bytes), the master flag (1 byte), then two names,
        // each a big-endian 16-bit length and its bytes. Example: names of 3 and 0 bytes need
        // exactly 12 bytes.
        const quint32 id = qFromBigEndian<quint32>(aPayload.constData());
        const bool master = aPayload[4] != 0;
        const quint16 l1 = qFromBigEndian<quint16>(aPayload.constData() + 5);
        if (aPayload.size() < 7 + l1 + 2)
            return bad("short CONNECT");
        const quint16 l2 = qFromBigEndian<quint16>(aPayload.constData() + 7 + l1);
        if (aPayload.size() != 9 + l1 + l2)
            return bad("CONNECT names do not fit");
        const auto it = FChannels.find(id);
        // An unknown or busy channel is refused without closing the link, so the client may try
        // again; malformed requests close it.
        if (it == FChannels.end())
            return reply(aLink, stNoChannel, "no such channel");
        TChannel *c = it->second.get();
        // Only one live master is allowed per channel; non-master links are not limited.
        if (master)
            for (const auto &l : FLinks)
                if (l.get() != aLink && l->Channel == c && l->Master && !l->Closing)
                    return reply(aLink, stBusy, "channel busy");
        aLink->Channel = c;
        aLink->Master = master;
        // newPeer is called only on simulated lines, and only when this link becomes the receiver.
        if (receiverOf(c) == aLink && c->Line)
            c->Line->newPeer();
        return reply(aLink, stOk);
    }
    // The operation is checked before the connection, so an unknown operation closes even an
    // unconnected link.
    if (aOp < opConnect || aOp > opRead)
        return bad("unknown operation");
    if (!aLink->Channel)
        return reply(aLink, stNotConnected, "not connected");
    switch (aOp) {
    case opReset:
        if (!aPayload.isEmpty())
            return bad("RESET takes no payload");
        aLink->FromDevice.clear();
        return reply(aLink, stOk);
    case opWrite:
        if (aPayload.isEmpty())
            return bad("empty WRITE");
        if (aLink->Channel->Line) {
            aLink->Channel->Line->feed(aPayload);
        } else {
            aLink->Channel->Remote->write(aPayload);
            aLink->Channel->Remote->flush();
        }
        return reply(aLink, stOk);
    case opReadByte: {
        if (!aPayload.isEmpty())
            return bad("READ_BYTE takes no payload");
        // With nothing buffered, the reply is stOk with an empty payload, not an error.
        const QByteArray b = aLink->FromDevice.left(1);
        aLink->FromDevice.remove(0, b.size());
        return reply(aLink, stOk, b);
    }
    case opRead: {
        if (aPayload.size() != 4)
            return bad("READ takes a count");
        const quint32 m = qFromBigEndian<quint32>(aPayload.constData());
        if (m < 1)
            return bad("READ of nothing");
        // Returns up to the count, possibly nothing, and never more than kMaxPayload.
        const QByteArray b = aLink->FromDevice.left(qsizetype(qMin<quint32>(m, kMaxPayload)));
        aLink->FromDevice.remove(0, b.size());
        return reply(aLink, stOk, b);
    }
    case opDisconnect:
        reply(aLink, stOk);
        aLink->Closing = true;
        return;
    default:
        return bad("unknown operation");
    }
}

void THubServer::reply(TLink *aLink, quint8 aStatus, const QByteArray &aPayload)
{
    if (!aLink->Socket)
        return;
    char head[5];
    head[0] = char(aStatus);
    // Example: stOk with the payload "ab" sends 00 00 00 00 02 'a' 'b'.
    qToBigEndian<quint32>(quint32(aPayload.size()), head + 1);
    aLink->Socket->write(head, 5);
    aLink->Socket->write(aPayload);
    aLink->Socket->flush();
}

void THubServer::drop(TLink *aLink)
{
    for (auto it = FLinks.begin(); it != FLinks.end(); ++it)
        if (it->get() == aLink) {
            // The socket is cleared before deleteLater because drop runs from that socket's own
            // disconnected signal. Erasing the link discards its unread bytes and lets receiverOf
            // choose another link.
            QLocalSocket *s = aLink->Socket;
            aLink->Socket = nullptr;
            if (s)
                s->deleteLater();
            FLinks.erase(it);
            return;
        }
}

} // namespace pelmar::sim
