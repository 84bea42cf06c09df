// The hub client against a scripted service on a real local socket (the far end speaks the wire
// protocol of docs/hub-protocol.md byte by byte; the product's client is the real one).
#include "core/common/Interaction.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/transport/HubChannel.h"

#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace pelmar;

namespace
{

// One-connection hub service run by a thread: answers READ from a queue of chunks, records
// what was written, and fails writes while told to.
class TScriptedHub
{
public:
    // Listens on a socket file inside a fresh temporary directory, so each test gets its own hub.
    // The serving thread starts only after bind and listen have succeeded.
    TScriptedHub()
    {
        FPath = FDir.path() + QStringLiteral("/hub");
        FListen = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        const QByteArray p = FPath.toLocal8Bit();
        std::memcpy(a.sun_path, p.constData(), size_t(p.size()));
        if (::bind(FListen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(FListen, 1) != 0)
            throw std::runtime_error("no local socket");
        FThread = std::thread([this] { serve(); });
    }
    ~TScriptedHub()
    {
        // serve() and readAll() poll in 50 ms steps and check FStop each time, so join returns
        // shortly after this.
        FStop = true;
        FThread.join();
        ::close(FListen);
    }
    QString name() const { return FPath; }
    void queue(const QByteArray &aChunk)
    {
        std::lock_guard<std::mutex> g(FLock);
        FChunks.push_back(aChunk);
    }
    QByteArray written()
    {
        std::lock_guard<std::mutex> g(FLock);
        return FWritten;
    }
    QByteArray connectPayload()
    {
        std::lock_guard<std::mutex> g(FLock);
        return FConnect;
    }
    std::atomic<bool> FailWrites{false};
    std::atomic<int> Resets{0};

private:
    // Blocks until exactly aCount bytes arrive. It returns false on stop, on a poll error, or when
    // the peer closes: POLLHUP lets read return 0.
    bool readAll(int aFd, char *aTo, size_t aCount)
    {
        size_t got = 0;
        while (got < aCount) {
            pollfd p{aFd, POLLIN, 0};
            if (FStop || ::poll(&p, 1, 50) < 0)
                return false;
            if (!(p.revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t n = ::read(aFd, aTo + got, aCount - got);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    }
    // Answers in the same layout as requests: one status byte, a four-byte big-endian payload
    // length, then the payload.
    void reply(int aFd, quint8 aStatus, const QByteArray &aPayload)
    {
        QByteArray m(5, '\0');
        m[0] = char(aStatus);
        qToBigEndian<quint32>(quint32(aPayload.size()), m.data() + 1);
        m += aPayload;
        [[maybe_unused]] ssize_t n = ::write(aFd, m.constData(), size_t(m.size()));
    }
    void serve()
    {
        int fd = -1;
        // Accepts one client only. After a disconnect fd becomes -1 and the read loop ends.
        while (!FStop && fd < 0) {
            pollfd p{FListen, POLLIN, 0};
            if (::poll(&p, 1, 50) > 0)
                fd = ::accept(FListen, nullptr, nullptr);
        }
        for (;;) {
            char head[5];
            if (fd < 0 || !readAll(fd, head, 5))
                break;
            const quint32 len = qFromBigEndian<quint32>(head + 1);
            QByteArray payload(qsizetype(len), '\0');
            if (len > 0 && !readAll(fd, payload.data(), len))
                break;
            // The lock is held while replying, so queue(), written() and connectPayload() see each
            // request completely handled or not at all.
            std::lock_guard<std::mutex> g(FLock);
            switch (quint8(head[0])) {
            case hub::opConnect:
                FConnect = payload;
                reply(fd, hub::stOk, {});
                break;
            case hub::opReset:
                ++Resets;
                // A reset drops any queued answer bytes, just as a line flush would.
                FChunks.clear();
                reply(fd, hub::stOk, {});
                break;
            case hub::opWrite:
                if (FailWrites) {
                    reply(fd, hub::stDeviceFailure, "device gone");
                } else {
                    FWritten += payload;
                    reply(fd, hub::stOk, {});
                }
                break;
            case hub::opReadByte:
            case hub::opRead: {
                QByteArray out;
                if (!FChunks.empty()) {
                    // For opRead the first four payload bytes give the most to return, while
                    // opReadByte returns at most one. With a chunk "abcdef" and max 4, the reply
                    // is "abcd" and "ef" stays queued for the next read.
                    const quint32 max =
                        quint8(head[0]) == hub::opRead ? qFromBigEndian<quint32>(payload.constData()) : 1;
                    out = FChunks.front().left(max);
                    FChunks.front().remove(0, out.size());
                    if (FChunks.front().isEmpty())
                        FChunks.pop_front();
                }
                // An empty queue still answers OK with an empty payload, and the client has to
                // treat that as no data yet.
                reply(fd, hub::stOk, out);
                break;
            }
            case hub::opDisconnect:
                reply(fd, hub::stOk, {});
                ::close(fd);
                fd = -1;
                break;
            default:
                reply(fd, hub::stBadRequest, {});
            }
        }
        if (fd >= 0)
            ::close(fd);
    }

    QTemporaryDir FDir;
    QString FPath;
    int FListen = -1;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::mutex FLock;
    std::deque<QByteArray> FChunks;
    QByteArray FWritten;
    QByteArray FConnect;
};

QByteArray frame(const QByteArray &aBody)
{
    return TFPrinter::Frame(aBody, 3);
}

} // namespace

TEST(HubClient, ConnectsTheChannelOfTheName)
{
    TScriptedHub hub;
    TRecordingInteraction ui;
    TFPrinter p(&ui);
    p.HubServer = hub.name();
    // The lower-case device name must still pick the hub channel. Any messages shown are added to
    // the failure output.
    ASSERT_TRUE(p.Open(QStringLiteral("zelcommhub volt"))) << qPrintable(ui.messageTexts().join(u'|'));
    EXPECT_TRUE(p.HubMode());
    EXPECT_EQ(p.ChannelID(), 3);
    EXPECT_EQ(p.ChannelName(), QStringLiteral("Volt"));
    const QByteArray c = hub.connectPayload();
    // Seventeen bytes: channel 3 as four big-endian bytes, a zero byte, then "Volt" twice, each
    // preceded by a two-byte length of 4.
    const QByteArray expected = QByteArray("\x00\x00\x00\x03\x00\x00\x04Volt\x00\x04Volt", 17);
    EXPECT_EQ(c, expected);
}

TEST(HubClient, FrameWithBackslashInsideIsReadWholeInPieces)
{
    TScriptedHub hub;
    TRecordingInteraction ui;
    TFPrinter p(&ui);
    p.HubServer = hub.name();
    p.SetAllTimeouts(1000);
    ASSERT_TRUE(p.Open(QStringLiteral("ZELCOMMHUB BRAVEN")));
    const QByteArray f = frame("1#RA\\B/\\C");
    // The split falls right after a backslash. The client has to keep reading across chunks, and
    // the second frame queued behind must stay for the next Read.
    hub.queue(f.left(6)); // ends with the lone backslash
    hub.queue(f.mid(6) + frame("1#Rnext"));
    QByteArray a("\\");
    p.Read(a, 256);
    EXPECT_EQ(a, f);
    QByteArray b("\\");
    p.Read(b, 256);
    EXPECT_EQ(b, frame("1#Rnext"));
}

TEST(HubClient, BinaryBytesPassBothWays)
{
    TScriptedHub hub;
    TFPrinter p;
    p.HubServer = hub.name();
    p.SetAllTimeouts(1000);
    ASSERT_TRUE(p.Open(QStringLiteral("ZELCOMMHUB BRAVEN")));
    QByteArray all;
    // All 256 byte values, so no byte may be escaped, dropped or treated as text in either
    // direction.
    for (int i = 0; i < 256; ++i)
        all += char(i);
    p.Write(all, 0);
    EXPECT_EQ(hub.written(), all);
    hub.queue(all);
    QByteArray got;
    EXPECT_TRUE(p.ReadTimeOut(got, 256, 1000));
    EXPECT_EQ(got, all);
}

TEST(HubClient, FailedWriteIsAnError)
{
    TScriptedHub hub;
    TFPrinter p;
    p.HubServer = hub.name();
    p.SetAllTimeouts(500);
    ASSERT_TRUE(p.Open(QStringLiteral("ZELCOMMHUB BRAVEN")));
    hub.FailWrites = true;
    // The hub's device-failure status on a write must surface as a communication exception and
    // mark the transfer failed.
    EXPECT_THROW(p.SetErrorMode(1), EPQ470CommError);
    EXPECT_FALSE(p.LastTransferOK());
}

TEST(HubClient, TimeOutShowsTheHubTextAndPartialFrameFails)
{
    TScriptedHub hub;
    TRecordingInteraction ui;
    TFPrinter p(&ui);
    p.HubServer = hub.name();
    p.SetAllTimeouts(200);
    ASSERT_TRUE(p.Open(QStringLiteral("ZELCOMMHUB BRAVEN")));
    QByteArray a("\\");
    // With nothing queued, the default Read does not throw. It returns empty and shows the
    // time-out text to the user.
    p.Read(a, 256);
    EXPECT_TRUE(a.isEmpty());
    ASSERT_FALSE(ui.Messages.isEmpty());
    EXPECT_EQ(ui.Messages.last().Text,
              QStringLiteral("Przekroczony został limit czasu oczekiwania na odpowiedź..."));
    // Only the first nine bytes of a frame arrive. With the third argument false, Read has to
    // throw instead of returning a partial frame.
    hub.queue(frame("1#U/ABC12345678").left(9));
    QByteArray b("\\");
    EXPECT_THROW(p.Read(b, 256, false), EPQ470CommError);
    quint8 s = 0;
    // Nothing is left queued, so the status-byte read also ends in an exception.
    EXPECT_THROW(p.ReadStatusByte(TFPrinter::ENQ, s), EPQ470CommError);
}
