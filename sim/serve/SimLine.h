#pragma once

#include "serve/SimFaults.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

namespace pelmar::sim
{

// Every byte both ways, with the time since the start and notes about injected faults.
class TTranscript
{
public:
    bool open(const QString &aPath, QString &aError);
    void bytes(const char *aWho, QByteArrayView aData);
    void note(const QByteArray &aText);
    bool isOpen() const { return FFile.isOpen(); }

private:
    QFile FFile;
    QElapsedTimer FClock;
};

struct TLineOptions {
    int Baud = 0; // 0: as fast as the line takes it
    QString Transcript;
    TFaultOptions Faults;
};

// One served line (a pseudo-terminal or a TCP port): input reaches the callback, answers go
// out through the fault injector and the pacing.
class TSimLine
{
public:
    using TInput = std::function<void(const QByteArray &)>;
    using TPeer = std::function<void()>;

    virtual ~TSimLine();
    TSimLine(const TSimLine &) = delete;
    TSimLine &operator=(const TSimLine &) = delete;

    // A pseudo-terminal, raw, with its slave kept open by us; the endpoint is the slave path.
    static std::unique_ptr<TSimLine> openPty(const TLineOptions &aOptions, QString &aError);
    // 127.0.0.1:aPort (0 = any); the endpoint is the port number.
    static std::unique_ptr<TSimLine> listenTcp(quint16 aPort, const TLineOptions &aOptions, QString &aError);

    virtual QString endpoint() const = 0;
    void onInput(TInput aInput) { FInput = std::move(aInput); }
    // Called when a new peer connects (its stale input must not be mixed with the last one's).
    void onPeer(TPeer aPeer) { FPeer = std::move(aPeer); }

    // One answer: faults by the seed, then the paced queue.
    void answer(const QByteArray &aAnswer);
    // Bytes without faults (still paced and counted for the cut).
    void send(const QByteArray &aBytes);
    TTranscript &transcript() { return FTranscript; }

protected:
    explicit TSimLine(const TLineOptions &aOptions);
    bool openTranscript(QString &aError);
    // Writes what the line takes now: bytes written, 0 when it takes nothing now.
    virtual qint64 writeLine(const char *aData, qint64 aSize) = 0;
    // The peer is gone: TCP closes the connection, a pseudo-terminal falls silent.
    virtual void cutLine() = 0;
    virtual bool hasPeer() const = 0;
    void received(const QByteArray &aBytes);
    void peerChanged();
    void pump();

    TLineOptions FOpt;
    TFaultInjector FFaults;
    TTranscript FTranscript;
    TInput FInput;
    TPeer FPeer;
    QByteArray FOut;
    QTimer *FPump = nullptr;
    QElapsedTimer FPaceClock;
    qint64 FPaceSent = 0;
    qint64 FTotalSent = 0;
    bool FCutDone = false;
    bool FSilent = false;
    quint64 FGeneration = 0; // answers scheduled for a previous peer are dropped
};

// A line inside this process (a hub channel): what the device sends goes to aWrite, what the
// host sends comes in through feed().
class TChannelLine : public TSimLine
{
public:
    using TWrite = std::function<qint64(const char *, qint64)>;
    TChannelLine(const TLineOptions &aOptions, TWrite aWrite, QString aName);
    bool open(QString &aError) { return openTranscript(aError); }
    QString endpoint() const override { return FName; }
    void feed(const QByteArray &aBytes) { received(aBytes); }
    // A new link took the channel.
    void newPeer() { peerChanged(); }

protected:
    qint64 writeLine(const char *aData, qint64 aSize) override { return FWrite(aData, aSize); }
    void cutLine() override { FSilent = true; }
    bool hasPeer() const override { return true; }

private:
    TWrite FWrite;
    QString FName;
};

} // namespace pelmar::sim
