/*
 * Test-side clients that talk raw bytes to a served simulator, either over loopback TCP or through
 * a pseudo-terminal path. Both implement write and a time-limited read. The base class builds
 * frame reads and request–answer exchanges on top of these, so tests can stay the same for either
 * transport. Reads poll in slices of at most 50 ms until a deadline, or until the bytes gathered
 * end with a given terminator.
 */
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QTcpSocket>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <memory>

namespace pelmar::sim::test
{

// A bare host for the simulator's tests: raw bytes over loopback TCP or a pseudo-terminal.
class TLineClient
{
public:
    virtual ~TLineClient() = default;
    virtual bool write(const QByteArray &aBytes) = 0;
    // Whatever arrives within aMs (returns early once aUntil is seen at the end).
    virtual QByteArray read(int aMs, const QByteArray &aUntil = {}) = 0;

    // One answer frame (up to ESC backslash), empty after aMs.
    QByteArray readFrame(int aMs = 3000) { return read(aMs, QByteArray("\x1b\\")); }
    // Sends one request and waits for the answer frame; the result of write is not checked, so a
    // failed send shows up as an empty answer after aMs.
    QByteArray ask(const QByteArray &aFrame, int aMs = 3000)
    {
        write(aFrame);
        return readFrame(aMs);
    }
};

class TTcpClient : public TLineClient
{
public:
    // Blocks up to 5 s for the connection; the constructor does not fail, so callers check
    // connected() before relying on the client.
    explicit TTcpClient(quint16 aPort)
    {
        FSocket.connectToHost(QStringLiteral("127.0.0.1"), aPort);
        FSocket.waitForConnected(5000);
        // Small requests go out at once (a status byte after a packet would wait for an ACK).
        FSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }
    bool connected() const { return FSocket.state() == QAbstractSocket::ConnectedState; }
    bool write(const QByteArray &aBytes) override
    {
        // True only if the socket took every byte; the wait up to 2 s then pushes them out before
        // the caller starts reading.
        const bool ok = FSocket.write(aBytes) == aBytes.size();
        FSocket.waitForBytesWritten(2000);
        return ok;
    }
    QByteArray read(int aMs, const QByteArray &aUntil = {}) override
    {
        QByteArray out;
        QDeadlineTimer deadline(aMs);
        // Gathers in slices: each wait is the remaining time capped at 50 ms and at least 1 ms
        // (remaining 30 ms waits 30, remaining 200 ms waits 50).
        while (!deadline.hasExpired()) {
            out += FSocket.readAll();
            if (!aUntil.isEmpty() && out.endsWith(aUntil))
                break;
            // Once the peer has closed and nothing is buffered, waiting on is pointless, so the
            // read ends early with what it has.
            if (FSocket.state() != QAbstractSocket::ConnectedState && FSocket.bytesAvailable() == 0)
                break;
            FSocket.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(50, deadline.remainingTime()))));
        }
        // Picks up bytes that arrived during the last wait before the deadline ran out.
        out += FSocket.readAll();
        return out;
    }
    QTcpSocket &socket() { return FSocket; }

private:
    QTcpSocket FSocket;
};

class TPtyClient : public TLineClient
{
public:
    explicit TPtyClient(const QString &aPath)
    {
        // O_NOCTTY keeps the terminal from becoming the test's controlling terminal, and
        // O_NONBLOCK keeps reads from hanging. On failure FFd stays -1, which callers check
        // through opened().
        FFd = ::open(aPath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    }
    ~TPtyClient() override
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    bool opened() const { return FFd >= 0; }
    bool write(const QByteArray &aBytes) override
    {
        return ::write(FFd, aBytes.constData(), size_t(aBytes.size())) == aBytes.size();
    }
    QByteArray read(int aMs, const QByteArray &aUntil = {}) override
    {
        QByteArray out;
        QDeadlineTimer deadline(aMs);
        while (!deadline.hasExpired()) {
            // Polls for at most 50 ms (at least 1) per round, then drains up to 4096 bytes. A read
            // of zero or an error adds nothing and the loop goes on to the deadline.
            pollfd p{FFd, POLLIN, 0};
            if (::poll(&p, 1, int(qMax<qint64>(1, qMin<qint64>(50, deadline.remainingTime())))) > 0) {
                char buf[4096];
                const ssize_t n = ::read(FFd, buf, sizeof buf);
                if (n > 0)
                    out.append(buf, qsizetype(n));
            }
            if (!aUntil.isEmpty() && out.endsWith(aUntil))
                break;
        }
        return out;
    }

private:
    int FFd = -1;
};

} // namespace pelmar::sim::test
