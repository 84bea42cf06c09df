#pragma once

// The far end of a real pseudo-terminal or a real loopback TCP connection, scripted byte by
// byte by a test: for the transport's own cases (pieces, silence, noise, stalls) that a
// simulated device does not produce on demand.

#include <QByteArray>
#include <QList>
#include <QString>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <stdlib.h>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace pelmar::test
{

class TRawPeer
{
public:
    virtual ~TRawPeer() = default;
    // Everything that arrives within aMs (stops early once aUntil bytes are there).
    QByteArray receive(int aMs, int aUntil = 1 << 20)
    {
        QByteArray got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(aMs);
        while (got.size() < aUntil) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now())
                    .count();
            if (left <= 0)
                break;
            pollfd p{fd(), POLLIN, 0};
            if (::poll(&p, 1, int(left)) <= 0)
                break;
            char buf[4096];
            const ssize_t n = ::read(fd(), buf, sizeof buf);
            if (n <= 0)
                break;
            got.append(buf, n);
        }
        return got;
    }
    void send(const QByteArray &aData)
    {
        qsizetype at = 0;
        while (at < aData.size()) {
            const ssize_t n = ::write(fd(), aData.constData() + at, size_t(aData.size() - at));
            if (n <= 0)
                throw std::runtime_error("peer write failed");
            at += n;
        }
    }
    // Sends the pieces from another thread, aGapMs apart, starting after aFirstMs.
    std::thread sendLater(QList<QByteArray> aPieces, int aFirstMs, int aGapMs)
    {
        return std::thread([this, aPieces, aFirstMs, aGapMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(aFirstMs));
            for (const QByteArray &p : aPieces) {
                send(p);
                std::this_thread::sleep_for(std::chrono::milliseconds(aGapMs));
            }
        });
    }

protected:
    virtual int fd() const = 0;
};

class TPtyPeer : public TRawPeer
{
public:
    TPtyPeer()
    {
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0)
            throw std::runtime_error("no pseudo-terminal");
        FPath = QString::fromLocal8Bit(::ptsname(FMaster));
        // Our own slave descriptor keeps the line up while the driver closes and reopens it.
        FSlave = ::open(::ptsname(FMaster), O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(FSlave, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(FSlave, TCSANOW, &t);
    }
    ~TPtyPeer() override
    {
        ::close(FSlave);
        ::close(FMaster);
    }
    QString path() const { return FPath; }

protected:
    int fd() const override { return FMaster; }

private:
    int FMaster = -1;
    int FSlave = -1;
    QString FPath;
};

// Listens on 127.0.0.1 (any free port); accept() takes the driver's connection.
class TTcpPeer : public TRawPeer
{
public:
    TTcpPeer()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(FListen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(FListen, 1) != 0)
            throw std::runtime_error("no loopback socket");
        socklen_t len = sizeof a;
        ::getsockname(FListen, reinterpret_cast<sockaddr *>(&a), &len);
        FPort = ntohs(a.sin_port);
    }
    ~TTcpPeer() override
    {
        if (FConn >= 0)
            ::close(FConn);
        ::close(FListen);
    }
    quint16 port() const { return FPort; }
    bool accept(int aMs = 3000)
    {
        pollfd p{FListen, POLLIN, 0};
        if (::poll(&p, 1, aMs) <= 0)
            return false;
        FConn = ::accept(FListen, nullptr, nullptr);
        return FConn >= 0;
    }

protected:
    int fd() const override { return FConn; }

private:
    int FListen = -1;
    int FConn = -1;
    quint16 FPort = 0;
};

} // namespace pelmar::test
