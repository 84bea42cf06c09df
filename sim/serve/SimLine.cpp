/*
 * Serves one line. Incoming bytes are logged and handed to the input callback. Answers get a fault
 * plan and are queued in FOut, which pump writes out at the baud rate, cutting the line after
 * CutAfter bytes, with a 1 ms timer driving it while bytes remain. The pseudo-terminal, the
 * localhost TCP server that serves one client at a time, and the in-process channel differ only in
 * writeLine, cutLine and hasPeer. A generation counter, raised for each new peer, keeps late
 * answers meant for an old peer from reaching a new one.
 */
#include "serve/SimLine.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace pelmar::sim
{

// ---- transcript ----------------------------------------------------------------------------

bool TTranscript::open(const QString &aPath, QString &aError)
{
    FFile.setFileName(aPath);
    // Unbuffered, so each record reaches the file as soon as it is written.
    if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        aError = QStringLiteral("Nie można zapisać pliku %1: %2").arg(aPath, FFile.errorString());
        return false;
    }
    FClock.start();
    return true;
}

void TTranscript::bytes(const char *aWho, QByteArrayView aData)
{
    if (!FFile.isOpen() || aData.isEmpty())
        return;
    static const char hex[] = "0123456789ABCDEF";
    // Example: 1.5 s after opening, "A" then CR from the host gives "    1.500 host 41 0D  |A.|".
    // The time is padded to 9 characters, and non-printable bytes show as '.'.
    QByteArray line = QByteArray::number(double(FClock.nsecsElapsed()) / 1e9, 'f', 3).rightJustified(9);
    line += ' ';
    line += aWho;
    QByteArray text;
    for (char c : aData) {
        const auto u = quint8(c);
        line += ' ';
        line += hex[u >> 4];
        line += hex[u & 15];
        text += (u >= 32 && u < 127) ? c : '.';
    }
    line += "  |" + text + "|\n";
    FFile.write(line);
}

void TTranscript::note(const QByteArray &aText)
{
    if (!FFile.isOpen())
        return;
    // A note line has the same time column, with "note" in place of the side.
    FFile.write(QByteArray::number(double(FClock.nsecsElapsed()) / 1e9, 'f', 3).rightJustified(9) + " note " +
                aText + '\n');
}

// ---- the line ------------------------------------------------------------------------------

TSimLine::TSimLine(const TLineOptions &aOptions)
    : FOpt(aOptions)
    , FFaults(aOptions.Faults)
{
    // The timer has no parent and is deleted in the destructor. It also serves as the context of
    // late answers, so Qt discards pending late answers when the line is destroyed.
    FPump = new QTimer();
    FPump->setTimerType(Qt::PreciseTimer);
    FPump->setInterval(1);
    QObject::connect(FPump, &QTimer::timeout, [this] { pump(); });
}

TSimLine::~TSimLine()
{
    delete FPump;
}

bool TSimLine::openTranscript(QString &aError)
{
    return FOpt.Transcript.isEmpty() || FTranscript.open(FOpt.Transcript, aError);
}

void TSimLine::received(const QByteArray &aBytes)
{
    // A silent line drops input before it is logged or passed on.
    if (FSilent)
        return;
    FTranscript.bytes("host", aBytes);
    if (FInput)
        FInput(aBytes);
}

void TSimLine::peerChanged()
{
    // Queued output and pacing are cleared for the new peer. FTotalSent is kept, so the cut counts
    // bytes over the whole run.
    ++FGeneration;
    FOut.clear();
    FPaceSent = 0;
    FTranscript.note("peer connected");
    if (FPeer)
        FPeer();
}

void TSimLine::answer(const QByteArray &aAnswer)
{
    // The plan is drawn before the drop is checked, so a dropped answer uses up the same random
    // values as any other.
    const TFaultPlan plan = FFaults.plan(aAnswer);
    if (plan.Drop) {
        FTranscript.note("answer dropped");
        return;
    }
    QByteArray out = TFaultInjector::apply(plan, aAnswer);
    if (plan.CorruptAt >= 0)
        FTranscript.note("answer corrupted at byte " + QByteArray::number(plan.CorruptAt));
    if (!plan.Garbage.isEmpty())
        FTranscript.note("garbage before the answer");
    if (plan.Duplicate) {
        FTranscript.note("answer duplicated");
        // The copy appended is the clean answer, without the corruption or the garbage.
        out += aAnswer;
    }
    if (plan.Late) {
        FTranscript.note("answer late by " + QByteArray::number(FOpt.Faults.LateMs) + " ms");
        const quint64 generation = FGeneration;
        QTimer::singleShot(FOpt.Faults.LateMs, FPump, [this, out, generation] {
            // An answer delayed past a new peer's arrival carries an old generation and is thrown
            // away.
            if (generation == FGeneration)
                send(out);
        });
        return;
    }
    send(out);
}

void TSimLine::send(const QByteArray &aBytes)
{
    if (FSilent || aBytes.isEmpty())
        return;
    // The pace clock restarts when the queue is empty, so idle time does not save up budget for a
    // later burst.
    if (FOut.isEmpty()) {
        FPaceClock.start();
        FPaceSent = 0;
    }
    FOut += aBytes;
    pump();
}

void TSimLine::pump()
{
    if (FSilent || !hasPeer()) {
        FOut.clear();
    }
    if (FOut.isEmpty()) {
        FPump->stop();
        return;
    }
    qint64 budget = FOut.size();
    if (FOpt.Baud > 0) {
        // Allowed bytes = elapsed µs * (Baud/10) / 1e6 + 1. For Baud 9600 after 10 ms:
        // 10000*960/1e6 = 9, plus 1 = 10 bytes, minus those already sent. The +1 lets the first
        // byte go at once.
        const qint64 allowed = FPaceClock.nsecsElapsed() / 1000 * (FOpt.Baud / 10) / 1000000 + 1;
        budget = qMin(budget, allowed - FPaceSent);
    }
    const qint64 cut = FOpt.Faults.CutAfter;
    const bool cutting = cut >= 0 && !FCutDone && FTotalSent + budget >= cut;
    // Budget is clipped to land exactly on the cut. For CutAfter 100 with 95 sent and 20 queued,
    // only 5 are written. CutAfter 0 cuts before any byte is sent.
    if (cutting)
        budget = cut - FTotalSent;
    qint64 written = 0;
    if (budget > 0) {
        written = writeLine(FOut.constData(), budget);
        if (written > 0) {
            FTranscript.bytes("sim ", QByteArrayView(FOut.constData(), written));
            FOut.remove(0, written);
            FPaceSent += written;
            FTotalSent += written;
        }
    }
    if (cutting && FTotalSent >= cut) {
        FCutDone = true;
        FOut.clear();
        FTranscript.note("line cut after " + QByteArray::number(FTotalSent) + " bytes");
        cutLine();
    }
    // The timer runs only while bytes wait, retrying every millisecond for what pacing or a full
    // line held back.
    if (FOut.isEmpty())
        FPump->stop();
    else if (!FPump->isActive())
        FPump->start();
}

namespace
{

// ---- pseudo-terminal -------------------------------------------------------------------------

class TPtyLine : public TSimLine
{
public:
    explicit TPtyLine(const TLineOptions &aOptions)
        : TSimLine(aOptions)
    {
    }
    ~TPtyLine() override
    {
        delete FNotifier;
        if (FMaster >= 0)
            ::close(FMaster);
        if (FSlave >= 0)
            ::close(FSlave);
    }

    bool open(QString &aError)
    {
        if (!openTranscript(aError))
            return false;
        FMaster = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (FMaster < 0 || ::grantpt(FMaster) != 0 || ::unlockpt(FMaster) != 0) {
            aError = QStringLiteral("Nie można otworzyć pseudoterminala: %1")
                         .arg(QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        const char *name = ::ptsname(FMaster);
        if (!name) {
            aError = QStringLiteral("Nie można odczytać nazwy pseudoterminala");
            return false;
        }
        FPath = QString::fromLocal8Bit(name);
        // Our own slave descriptor: without it the host's close hangs the line up, and the raw
        // mode set now would be lost before the host opens it.
        FSlave = ::open(name, O_RDWR | O_NOCTTY);
        if (FSlave < 0) {
            aError = QStringLiteral("Nie można otworzyć %1: %2")
                         .arg(FPath, QString::fromLocal8Bit(strerror(errno)));
            return false;
        }
        // Raw mode: no echo, line editing or CR translation. VMIN 1 with VTIME 0 lets a read
        // return as soon as one byte arrives.
        termios t{};
        if (::tcgetattr(FSlave, &t) == 0) {
            ::cfmakeraw(&t);
            t.c_cc[VMIN] = 1;
            t.c_cc[VTIME] = 0;
            ::tcsetattr(FSlave, TCSANOW, &t);
        }
        ::fcntl(FMaster, F_SETFL, ::fcntl(FMaster, F_GETFL) | O_NONBLOCK);
        FNotifier = new QSocketNotifier(FMaster, QSocketNotifier::Read);
        QObject::connect(FNotifier, &QSocketNotifier::activated, [this] { readMaster(); });
        return true;
    }

    QString endpoint() const override { return FPath; }

protected:
    qint64 writeLine(const char *aData, qint64 aSize) override
    {
        const ssize_t n = ::write(FMaster, aData, size_t(aSize));
        // An error or a full buffer counts as nothing written; pump tries again on the next tick.
        return n > 0 ? qint64(n) : 0;
    }
    void cutLine() override
    {
        // A pseudo-terminal cannot be unplugged without losing it: the line falls silent.
        FSilent = true;
    }
    // The line counts as connected while the master is open, whether or not a host has opened the
    // slave.
    bool hasPeer() const override { return FMaster >= 0; }

private:
    void readMaster()
    {
        char buf[4096];
        for (;;) {
            // The loop drains everything available, since the notifier fires once for a batch of
            // data.
            const ssize_t n = ::read(FMaster, buf, sizeof buf);
            if (n > 0) {
                received(QByteArray(buf, qsizetype(n)));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            break; // EAGAIN, or EIO while nobody has the slave open
        }
    }

    int FMaster = -1;
    int FSlave = -1;
    QString FPath;
    QSocketNotifier *FNotifier = nullptr;
};

// ---- TCP ---------------------------------------------------------------------------------------

class TTcpLine : public TSimLine
{
public:
    explicit TTcpLine(const TLineOptions &aOptions)
        : TSimLine(aOptions)
    {
    }
    ~TTcpLine() override
    {
        if (FSocket)
            FSocket->abort();
        delete FSocket;
        delete FServer;
    }

    bool listen(quint16 aPort, QString &aError)
    {
        if (!openTranscript(aError))
            return false;
        FServer = new QTcpServer();
        // Listens only on the loopback address. With port 0 the system chooses the port, which
        // endpoint() then reports.
        if (!FServer->listen(QHostAddress::LocalHost, aPort)) {
            aError = QStringLiteral("Nie można nasłuchiwać na 127.0.0.1:%1: %2")
                         .arg(aPort)
                         .arg(FServer->errorString());
            return false;
        }
        QObject::connect(FServer, &QTcpServer::newConnection, [this] { takeNext(); });
        return true;
    }

    QString endpoint() const override { return QString::number(FServer->serverPort()); }

protected:
    qint64 writeLine(const char *aData, qint64 aSize) override
    {
        if (!FSocket)
            return 0;
        const qint64 n = FSocket->write(aData, aSize);
        // flush pushes the bytes out now instead of waiting for the event loop; together with
        // LowDelay, pacing reaches the wire as planned.
        FSocket->flush();
        return qMax<qint64>(0, n);
    }
    void cutLine() override
    {
        if (FSocket)
            FSocket->abort(); // the disconnected handler takes the next peer
    }
    bool hasPeer() const override { return FSocket != nullptr; }

private:
    // One peer at a time; the others wait in the backlog until it leaves.
    void takeNext()
    {
        if (FSocket || !FServer->hasPendingConnections())
            return;
        FSocket = FServer->nextPendingConnection();
        // Without a parent, the socket's lifetime is handled here: deleteLater on disconnect,
        // delete in the destructor.
        FSocket->setParent(nullptr);
        FSocket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(FSocket, &QTcpSocket::readyRead, [this] {
            if (FSocket)
                received(FSocket->readAll());
        });
        QObject::connect(FSocket, &QTcpSocket::disconnected, [this] {
            // FSocket is cleared first, so hasPeer is false and pump discards the queue.
            // deleteLater is used because the socket is still emitting this signal.
            QTcpSocket *s = FSocket;
            FSocket = nullptr;
            if (s)
                s->deleteLater();
            FTranscript.note("peer disconnected");
            takeNext();
        });
        // The generation is raised before any of the new peer's input is handled, so its bytes
        // never mix with the last peer's state.
        peerChanged();
        // Data that arrived before the handlers were connected would get no further readyRead, so
        // it is read here.
        if (FSocket && FSocket->bytesAvailable() > 0)
            received(FSocket->readAll());
    }

    QTcpServer *FServer = nullptr;
    QTcpSocket *FSocket = nullptr;
};

} // namespace

TChannelLine::TChannelLine(const TLineOptions &aOptions, TWrite aWrite, QString aName)
    : TSimLine(aOptions)
    , FWrite(std::move(aWrite))
    , FName(std::move(aName))
{
}

std::unique_ptr<TSimLine> TSimLine::openPty(const TLineOptions &aOptions, QString &aError)
{
    auto line = std::make_unique<TPtyLine>(aOptions);
    // On failure the partly opened line is destroyed, closing its descriptors, and null is
    // returned with aError set.
    if (!line->open(aError))
        return nullptr;
    return line;
}

std::unique_ptr<TSimLine> TSimLine::listenTcp(quint16 aPort, const TLineOptions &aOptions, QString &aError)
{
    auto line = std::make_unique<TTcpLine>(aOptions);
    if (!line->listen(aPort, aError))
        return nullptr;
    return line;
}

} // namespace pelmar::sim
