/*
 * Serves a simulated cash register on a pseudoterminal or a loopback TCP port, injecting faults on
 * request. run opens the line and loops over sessions; session waits for ENQ, and exchange reads
 * the program's frames up to EOT. Then errorPacket or answer sends the register's frames from
 * TCashDevice. All input passes through readByte and its FPending buffer, and all output through
 * write, which paces, logs and may cut the line. TLineCut returns control to run, while TStdinEnd
 * ends serving.
 */
#include "SimCashServer.h"

#include "SimCashFrame.h"
#include "serve/ServeOptions.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <random>
#include <stdexcept>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace pelmar::sim::cash
{

namespace
{

// Thrown by readByte, rawWrite and write; run catches it, closes the line and serves again.
struct TLineCut {
}; // the line was cut on purpose or by the peer
// Thrown by checkStdin; it leaves run's outer loop, so run returns 0.
struct TStdinEnd {
}; // standard input ended: stop serving

class TServer
{
public:
    // The seed makes the random faults repeat from run to run.
    TServer(const TCashOptions &aDevice, const TServeOptions &aServe)
        : FDevice(aDevice)
        , FOpt(aServe)
        , FRandom(aServe.Seed)
    {
        if (!FOpt.Transcript.isEmpty()) {
            FTranscript.setFileName(FOpt.Transcript);
            if (!FTranscript.open(QIODevice::WriteOnly | QIODevice::Truncate))
                throw std::runtime_error("Nie można zapisać zapisu transmisji");
        }
    }

    // The first output line is the slave path or the port. In pty mode a closed line is not
    // reopened, so after a cut the loop only waits for a stop.
    int run(QTextStream &aOut)
    {
        if (FOpt.Pty) {
            openPty();
            aOut << FSlavePath << Qt::endl;
        } else {
            openListener();
            aOut << FListenPort << Qt::endl;
        }
        aOut.flush();
        try {
            for (;;) {
                if (!FOpt.Pty && FFd < 0)
                    acceptClient();
                if (FFd < 0) {
                    waitForever();
                    continue;
                }
                try {
                    session();
                } catch (const TLineCut &) {
                    closeLine();
                }
            }
        } catch (const TStdinEnd &) {
        }
        return 0;
    }

private:
    void openPty()
    {
        FFd = posix_openpt(O_RDWR | O_NOCTTY);
        if (FFd < 0 || grantpt(FFd) != 0 || unlockpt(FFd) != 0)
            throw std::runtime_error("Nie można otworzyć pseudoterminala");
        FSlavePath = QString::fromLocal8Bit(ptsname(FFd));
        // Our own slave descriptor keeps the line raw and alive while the program reopens it.
        FSlave = ::open(ptsname(FFd), O_RDWR | O_NOCTTY);
        // Both ends are set raw so control bytes such as ETX or EOT pass through without line
        // editing or echo.
        termios t{};
        tcgetattr(FSlave, &t);
        cfmakeraw(&t);
        tcsetattr(FSlave, TCSANOW, &t);
        tcgetattr(FFd, &t);
        cfmakeraw(&t);
        tcsetattr(FFd, TCSANOW, &t);
    }

    void openListener()
    {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // Only loopback is bound; a TcpPort of 0 lets the system choose a port, which getsockname
        // reads back and run prints.
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(quint16(FOpt.TcpPort));
        if (::bind(FListen, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(FListen, 1) != 0)
            throw std::runtime_error("Nie można nasłuchiwać na porcie TCP");
        socklen_t len = sizeof a;
        getsockname(FListen, reinterpret_cast<sockaddr *>(&a), &len);
        FListenPort = ntohs(a.sin_port);
    }

    void acceptClient()
    {
        pollfd p[3] = {{FListen, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}, {stopSignalDescriptor(), POLLIN, 0}};
        ::poll(p, 3, -1);
        checkStdin(p[1], p[2]);
        if (p[0].revents & POLLIN) {
            FFd = ::accept(FListen, nullptr, nullptr);
            int one = 1;
            setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        }
    }

    void waitForever()
    {
        pollfd p[2] = {{STDIN_FILENO, POLLIN, 0}, {stopSignalDescriptor(), POLLIN, 0}};
        ::poll(p, 2, -1);
        checkStdin(p[0], p[1]);
    }

    // Standard input ended, or SIGTERM/SIGINT came: serving ends.
    static void checkStdin(const pollfd &aPoll, const pollfd &aStop)
    {
        if (aStop.revents & POLLIN)
            throw TStdinEnd();
        if (aPoll.revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[256];
            if (::read(STDIN_FILENO, buf, sizeof buf) <= 0)
                throw TStdinEnd();
        }
    }

    void closeLine()
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
        if (FOpt.Pty && FSlave >= 0) {
            ::close(FSlave);
            FSlave = -1;
        }
    }

    void log(char aDir, const QByteArray &aData)
    {
        if (FTranscript.isOpen()) {
            // A direction sign, '<' for read or '>' for written, then the bytes in hex; each line
            // is flushed so the transcript survives a kill.
            FTranscript.write(QByteArray(1, aDir) + ' ' + aData.toHex(' ') + '\n');
            FTranscript.flush();
        }
    }

    // One byte within aMs (-1 forever); -1 on time-out.
    int readByte(int aMs)
    {
        // A read takes up to 4096 bytes, logged as one chunk, which later calls hand out without
        // polling. Polling stdin and the stop descriptor lets a stop end even a wait of -1.
        if (FPending.isEmpty()) {
            pollfd p[3] = {{FFd, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}, {stopSignalDescriptor(), POLLIN, 0}};
            const int n = ::poll(p, 3, aMs);
            checkStdin(p[1], p[2]);
            if (n <= 0 || !(p[0].revents & (POLLIN | POLLHUP | POLLERR)))
                return -1;
            char buf[4096];
            const ssize_t got = ::read(FFd, buf, sizeof buf);
            if (got <= 0) {
                // End of file or a read error cuts the line; only EAGAIN on a pty counts as a
                // time-out.
                if (FOpt.Pty && got < 0 && errno == EAGAIN)
                    return -1;
                throw TLineCut();
            }
            FPending = QByteArray(buf, int(got));
            log('<', FPending);
        }
        const int b = quint8(FPending[0]);
        FPending.remove(0, 1);
        return b;
    }

    void rawWrite(const char *aData, qsizetype aSize)
    {
        qsizetype done = 0;
        while (done < aSize) {
            const ssize_t n = ::write(FFd, aData + done, size_t(aSize - done));
            if (n <= 0)
                throw TLineCut();
            done += n;
        }
    }

    void write(const QByteArray &aData)
    {
        QByteArray data = aData;
        bool cut = false;
        // Example: CutAfter 100, with 90 bytes already written and 20 to write, sends 10 and then
        // throws TLineCut.
        if (FOpt.CutAfter >= 0 && FWritten + data.size() > FOpt.CutAfter) {
            data.truncate(qMax<qint64>(0, FOpt.CutAfter - FWritten));
            cut = true;
        }
        log('>', data);
        const int chunk = FOpt.ByteByByte ? 1 : 64;
        for (qsizetype i = 0; i < data.size(); i += chunk) {
            const qsizetype n = qMin<qsizetype>(chunk, data.size() - i);
            if (FOpt.Baud > 0) {
                if (!FPace.isValid())
                    FPace.start();
                // Ten bit times per byte: at 9600 baud, byte 960 is due one second after the first
                // paced write.
                const qint64 dueNs = FPacedBytes * 10LL * 1000000000LL / FOpt.Baud;
                const qint64 nowNs = FPace.nsecsElapsed();
                if (dueNs > nowNs)
                    std::this_thread::sleep_for(std::chrono::nanoseconds(dueNs - nowNs));
                else if (nowNs - dueNs > 50000000)
                    FPacedBytes = nowNs * FOpt.Baud / 10 / 1000000000LL; // idle time is not credit
                FPacedBytes += n;
            }
            rawWrite(data.constData() + i, n);
        }
        FWritten += data.size();
        if (cut) {
            FOpt.CutAfter = -1; // once: a program that connects again is served
            throw TLineCut();
        }
    }

    bool chance(double aShare)
    {
        // A share of zero draws no number, so faults left off do not shift the random sequence of
        // those that are set.
        if (aShare <= 0)
            return false;
        return std::uniform_real_distribution<double>(0, 1)(FRandom) < aShare;
    }

    QByteArray readFrame(char aFirst)
    {
        QByteArray f(1, aFirst);
        // Reading stops at a done frame, after 1101 bytes, or after 2 s of silence; an incomplete
        // result fails frameValid and is answered with NAK.
        while (!frameDone(f) && f.size() <= 1100) {
            const int b = readByte(2000);
            if (b < 0)
                return f;
            f += char(b);
        }
        return f;
    }

    void session()
    {
        for (;;) {
            const int b = readByte(-1);
            if (b == cENQ)
                exchange();
            // anything else out of an exchange (a closing EOT, noise) is ignored
        }
    }

    // ENQ and each valid frame get ACK, a bad frame gets NAK, and EOT ends the program's turn. A
    // start frame, meaning a body beginning with 'S', first gets Waits HT bytes, then '@' if the
    // device does not know it. 5 s of silence drops the exchange unanswered. The last known start
    // frame is answered, unless any start frame was refused.
    void exchange()
    {
        write(QByteArray(1, cACK));
        QByteArray request;
        bool refused = false;
        QByteArray refusedTask;
        for (;;) {
            const int b = readByte(5000);
            if (b < 0)
                return;
            if (b == cEOT)
                break;
            if (b == cENQ) { // the program starts over
                write(QByteArray(1, cACK));
                continue;
            }
            if (b != cSTX)
                continue;
            const QByteArray f = readFrame(char(b));
            if (!frameValid(f)) {
                write(QByteArray(1, cNAK));
                continue;
            }
            const QByteArray body = frameBody(f);
            if (body.startsWith('S')) {
                // The start frame gets no reply at all, not even ACK, and the count drops by one.
                if (FOpt.NoStartAnswer > 0) {
                    --FOpt.NoStartAnswer;
                    continue;
                }
                for (int i = 0; i < FOpt.Waits; ++i)
                    write(QByteArray(1, cHT));
                if (!FDevice.knows(body)) {
                    write(QByteArray(1, '@'));
                    refused = true;
                    refusedTask = body.mid(1, 1);
                    continue;
                }
                request = body;
            }
            write(QByteArray(1, cACK));
        }
        if (refused)
            errorPacket(refusedTask);
        else if (!request.isEmpty())
            answer(request);
    }

    // Each HT restarts the 3 s wait; any other byte or a time-out counts as no acknowledgement.
    bool awaitAck()
    {
        for (;;) {
            const int b = readByte(3000);
            if (b == cACK)
                return true;
            if (b == cHT)
                continue;
            return false;
        }
    }

    void errorPacket(const QByteArray &aTask)
    {
        write(QByteArray(1, cENQ));
        if (!awaitAck())
            return;
        // Example: task '#' and code "01" give the body "E# 01" followed by 36 spaces.
        write(frame("E" + aTask + ' ' + FOpt.ErrorCode + QByteArray(36, ' ')));
        if (!awaitAck())
            return;
        write(QByteArray(1, cEOT));
    }

    // Sends one frame until it is acknowledged; false when the program gave up.
    bool sendFrame(const QByteArray &aBody)
    {
        // Up to 12 tries. Garbage sends a 0x7F byte first, Corrupt flips the last checksum digit
        // between '0' and '1' (any other digit becomes '0'), and Drop skips the write but still
        // waits for a reply.
        for (int attempt = 0; attempt < 12; ++attempt) {
            if (chance(FOpt.Late))
                std::this_thread::sleep_for(std::chrono::milliseconds(FOpt.LateMs));
            if (chance(FOpt.Garbage))
                write(QByteArray(1, char(0x7F)));
            QByteArray f = frame(aBody);
            if (chance(FOpt.Corrupt))
                f[f.size() - 1] = f[f.size() - 1] == '0' ? '1' : '0';
            if (!chance(FOpt.Drop))
                write(f);
            const int b = readByte(3000);
            if (b == cACK) {
                if (chance(FOpt.Duplicate)) {
                    // as if our side had missed the acknowledgement
                    write(frame(aBody));
                    if (readByte(3000) != cACK)
                        return false;
                }
                return true;
            }
            // EOT means the program gave up; a NAK, any other byte or a time-out clears the
            // buffered input and tries again.
            if (b == cEOT)
                return false;
            // NAK or nothing: send it again
            FPending.clear();
        }
        return false;
    }

    void answer(const QByteArray &aRequest)
    {
        const QList<QByteArrayList> files = FDevice.answer(aRequest);
        // The device answer is built before any fault is applied; BadStartByte sends 'X' in place
        // of ENQ and ends the exchange.
        if (FOpt.BadStartByte) {
            write("X");
            return;
        }
        write(QByteArray(1, cENQ));
        if (!awaitAck())
            return;
        // The gap and mid-file EOT faults hit only printout requests. Each fires once, on the
        // first file with enough packets: more than two for the gap, more than one for the EOT.
        const bool printouts = aRequest.startsWith("S@#01") || aRequest.startsWith("S@#02");
        for (const QByteArrayList &file : files) {
            for (int i = 0; i < file.size(); ++i) {
                if (FOpt.PacketGap && printouts && file.size() > 2 && i == 1) {
                    FOpt.PacketGap = false;
                    continue;
                }
                if (FOpt.EotMidFile && printouts && file.size() > 1 && i == 1) {
                    FOpt.EotMidFile = false;
                    write(QByteArray(1, cEOT));
                    return;
                }
                if (!sendFrame(file[i]))
                    return;
            }
        }
        write(QByteArray(1, cEOT));
    }

    TCashDevice FDevice;
    // A copy, so one-shot faults can clear their flags and NoStartAnswer can count down.
    TServeOptions FOpt;
    std::mt19937_64 FRandom;
    QFile FTranscript;
    int FFd = -1;
    int FSlave = -1;
    int FListen = -1;
    int FListenPort = 0;
    QString FSlavePath;
    // Bytes read but not yet handed out by readByte; sendFrame clears it before a retry.
    QByteArray FPending;
    qint64 FWritten = 0;
    QElapsedTimer FPace;
    qint64 FPacedBytes = 0;
};

} // namespace

// Errors in setting up the line or the transcript are printed to aErr with status 1; otherwise run
// returns 0 once serving ends.
int serveCash(const TCashOptions &aDevice, const TServeOptions &aServe, QTextStream &aOut, QTextStream &aErr)
{
    try {
        TServer server(aDevice, aServe);
        return server.run(aOut);
    } catch (const std::exception &e) {
        aErr << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}

} // namespace pelmar::sim::cash
