#pragma once

#include "printer/PrinterMode.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <map>
#include <memory>
#include <vector>

namespace pelmar::sim
{

// The communication hub: simulated printers on numbered channels, reached by links over a
// local socket (one connection per link; the wire protocol is in docs/hub-protocol.md).
class THubServer
{
public:
    THubServer();
    ~THubServer();
    THubServer(const THubServer &) = delete;
    THubServer &operator=(const THubServer &) = delete;

    // Adds a printer on channel aId; false with a Polish message.
    bool addPrinter(quint32 aId, const TPrinterConfig &aConfig, QString &aError);
    // Adds a channel whose device listens on 127.0.0.1:aPort (a register or meter simulator
    // served with --tcp): the hub passes bytes both ways, as a hub does with its lines.
    bool addRemote(quint32 aId, quint16 aPort, QString &aError);
    bool listen(const QString &aName, QString &aError);

private:
    struct TChannel;
    struct TLink;
    void accept();
    void process(TLink *aLink);
    void handle(TLink *aLink, quint8 aOp, const QByteArray &aPayload);
    void reply(TLink *aLink, quint8 aStatus, const QByteArray &aPayload = {});
    void drop(TLink *aLink);
    TLink *receiverOf(TChannel *aChannel) const;

    QLocalServer FServer;
    std::map<quint32, std::unique_ptr<TChannel>> FChannels;
    std::vector<std::unique_ptr<TLink>> FLinks;
};

} // namespace pelmar::sim
