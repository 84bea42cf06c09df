// pelmar-sim hub: the wire protocol of the hub service, with a simulated printer on a channel.
#include "SimServer.h"
#include "printer/PrinterFrame.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

using namespace pelmar::sim;
using pelmar::test::TSimServer;

namespace
{

// Test-side client of the hub. Each request is a one-byte opcode, a 4-byte big-endian payload
// length, then the payload. Each reply has the same layout, with a status byte where the opcode
// was.
class THubClient
{
public:
    explicit THubClient(const QString &aName)
    {
        // A failed connect is not reported here. Callers check connected() before relying on the
        // link.
        FSocket.connectToServer(aName);
        FSocket.waitForConnected(5000);
    }
    bool connected() const { return FSocket.state() == QLocalSocket::ConnectedState; }

    // One request; the reply's status and payload (status -1 when none came).
    std::pair<int, QByteArray> call(quint8 aOp, const QByteArray &aPayload = {})
    {
        char head[5];
        head[0] = char(aOp);
        // Example: opcode 3 with payload "x" sends the header bytes 03 00 00 00 01, then the
        // single payload byte.
        qToBigEndian<quint32>(quint32(aPayload.size()), head + 1);
        FSocket.write(head, 5);
        FSocket.write(aPayload);
        FSocket.flush();
        QDeadlineTimer deadline(5000);
        while (!deadline.hasExpired()) {
            // FIn keeps its bytes between calls. Bytes of a later reply that arrive early stay
            // buffered for the next call instead of being lost.
            FIn += FSocket.readAll();
            if (FIn.size() >= 5) {
                const quint32 n = qFromBigEndian<quint32>(FIn.constData() + 1);
                // A reply is taken only once its whole payload is buffered. With n = 3, FIn needs
                // at least 8 bytes.
                if (FIn.size() >= 5 + qsizetype(n)) {
                    const int status = quint8(FIn[0]);
                    const QByteArray payload = FIn.mid(5, n);
                    // Only this reply's bytes are removed, so anything after them stays for the
                    // next call.
                    FIn.remove(0, 5 + n);
                    return {status, payload};
                }
            }
            // Stop waiting once the peer has closed and nothing is left unread. The caller then
            // gets status -1 without waiting out the deadline.
            if (FSocket.state() != QLocalSocket::ConnectedState && FSocket.bytesAvailable() == 0)
                break;
            // Short waits keep the 5 s deadline checked between reads.
            FSocket.waitForReadyRead(50);
        }
        return {-1, {}};
    }

    // CONNECT payload: a 4-byte big-endian channel, a master flag byte (1 or 0), then the same
    // name twice, each with a 2-byte big-endian length.
    static QByteArray connectPayload(quint32 aChannel, bool aMaster)
    {
        const QByteArray name = QStringLiteral("Przeglądarka - drukarka").toUtf8();
        QByteArray p(4, '\0');
        qToBigEndian<quint32>(aChannel, p.data());
        p += char(aMaster ? 1 : 0);
        for (int k = 0; k < 2; ++k) {
            char len[2];
            // The length counts UTF-8 bytes, not characters, so the non-ASCII letter in the name
            // adds two.
            qToBigEndian<quint16>(quint16(name.size()), len);
            p.append(len, 2);
            p += name;
        }
        return p;
    }

    // Polls READ_BYTE until aUntil ends the collected bytes or aMs pass.
    QByteArray readBytes(int aMs, const QByteArray &aUntil)
    {
        QByteArray out;
        QDeadlineTimer deadline(aMs);
        while (!deadline.hasExpired() && !out.endsWith(aUntil)) {
            // Opcode 4 returns at most one byte per call. Any non-zero status ends the loop,
            // including -1 when no reply came.
            const auto [status, b] = call(4);
            if (status != 0)
                break;
            out += b;
        }
        return out;
    }

    QLocalSocket FSocket;
    QByteArray FIn;
};

// Builds a 4-byte big-endian number, used here as the byte limit of opcode 6.
QByteArray u32(quint32 v)
{
    QByteArray p(4, '\0');
    qToBigEndian<quint32>(v, p.data());
    return p;
}

} // namespace

TEST(SimHub, ServesAPrinterOnItsChannel)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("hub"));
    // The --channel value puts a printer on channel 1, with the printer's own options after the
    // colon.
    TSimServer hub({QStringLiteral("hub"), QStringLiteral("--name"), name, QStringLiteral("--channel"),
                    QStringLiteral("1=printer:--reports,2,--unique-no,QWE11223344")});
    ASSERT_TRUE(hub.ok()) << hub.error().toStdString();
    EXPECT_EQ(hub.hubName(), name);

    THubClient c(name);
    ASSERT_TRUE(c.connected());
    // Order matters: a write (opcode 3) sent before CONNECT is answered with status 1.
    EXPECT_EQ(c.call(3, "x").first, 1) << "nothing before CONNECT";
    EXPECT_EQ(c.call(1, THubClient::connectPayload(9, true)).first, 2) << "no channel 9";
    ASSERT_EQ(c.call(1, THubClient::connectPayload(1, true)).first, 0);

    THubClient second(name);
    // The second link is refused with 3 while c still holds channel 1 as master.
    EXPECT_EQ(second.call(1, THubClient::connectPayload(1, true)).first, 3) << "one master per channel";

    ASSERT_EQ(c.call(3, QByteArray(1, kEnq)).first, 0);
    // The printer's one-byte answer to kEnq is collected one READ_BYTE call at a time.
    EXPECT_EQ(c.readBytes(3000, QByteArray(1, char(0x6D))), QByteArray(1, char(0x6D)));

    ASSERT_EQ(c.call(3, buildFrame("#u", false)).first, 0);
    // Bytes are collected until the closing two-byte frame marker arrives.
    const QByteArray u = c.readBytes(3000, "\x1b\\");
    EXPECT_TRUE(u.startsWith("\x1bP1#U") && u.contains("/QWE11223344")) << u.toStdString();

    // READ takes several bytes at once; RESET drops what was not read.
    ASSERT_EQ(c.call(3, buildFrame("#v", false)).first, 0);
    QByteArray v;
    QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired() && !v.endsWith("\x1b\\"))
        v += c.call(6, u32(1000)).second;
    EXPECT_TRUE(v.startsWith("\x1bP1#R")) << v.toStdString();
    // The answer's first byte shows it is waiting at the hub; RESET must drop the rest of it.
    ASSERT_EQ(c.call(3, buildFrame("#v", false)).first, 0);
    QByteArray first;
    QDeadlineTimer arrived(3000);
    while (!arrived.hasExpired() && first.isEmpty())
        first = c.call(4).second;
    ASSERT_EQ(first, QByteArray("\x1b"));
    // Opcode 2 (RESET) must discard the held remainder, so the following READ returns nothing.
    EXPECT_EQ(c.call(2).first, 0);
    EXPECT_TRUE(c.call(6, u32(1000)).second.isEmpty());
    // Nothing of the dropped answer comes later: the next answer starts clean.
    ASSERT_EQ(c.call(3, buildFrame("#v", false)).first, 0);
    QByteArray again;
    QDeadlineTimer next(3000);
    while (!next.hasExpired() && !again.endsWith("\x1b\\"))
        again += c.call(6, u32(1000)).second;
    EXPECT_TRUE(again.startsWith("\x1bP1#R")) << again.toStdString();

    // Opcode 5 gives up the channel. A fresh link can then connect as master on channel 1 while
    // the earlier refused link is still open.
    EXPECT_EQ(c.call(5).first, 0);
    // The master left: the second link may now take the channel.
    THubClient third(name);
    EXPECT_EQ(third.call(1, THubClient::connectPayload(1, true)).first, 0);
}

TEST(SimHub, BadRequestsCloseTheLink)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("hub"));
    TSimServer hub({QStringLiteral("hub"), QStringLiteral("--name"), name, QStringLiteral("--channel"),
                    QStringLiteral("1=printer:--reports,1")});
    ASSERT_TRUE(hub.ok());
    THubClient c(name);
    ASSERT_EQ(c.call(1, THubClient::connectPayload(1, false)).first, 0);
    // An unknown opcode gets status 5, and the hub then closes the link, which the wait below
    // observes.
    EXPECT_EQ(c.call(0x7F).first, 5);
    c.FSocket.waitForDisconnected(3000);
    EXPECT_FALSE(c.connected());
}
