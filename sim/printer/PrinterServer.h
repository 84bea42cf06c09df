#pragma once

#include "printer/PrinterDevice.h"
#include "printer/PrinterFrame.h"

#include <QHash>
#include <QMap>

#include <functional>
#include <memory>
#include <vector>

namespace pelmar::sim
{

class TSimLine;
class TPrinterServer;

// A group of commands with the conversation state they share (a fiscal-memory position, a
// file being sent, a document being verified).
class TCommandGroup
{
public:
    virtual ~TCommandGroup() = default;
    // A new peer: forget what the last one was doing.
    virtual void reset() {}
};

// Packet sizes and transfer faults of the electronic copy.
struct TECopyOptions {
    int SmallPacket = 512;            // decoded bytes per packet
    int BigPacket = 32768;            // small enough that its hex form stays under the host's 81920 limit
    bool HexBoundariesDiffer = false; // the hex pass cuts packets elsewhere (a faulty printer)
    // Answers spoiled on purpose, by target ("search", "id", "idhist", "report", "cache"): "silent"
    // (none), "checksum" (a wrong checksum) or "malformed" (a frame that is no @EP answer).
    QMap<QByteArray, QByteArray> Faults;
};

// The printer's side of the conversation: cuts the host's bytes into commands and hands each to
// the handler registered for its code.
class TPrinterServer
{
public:
    using THandler = std::function<void(const TPrinterCommand &)>;

    TPrinterServer(TPrinterDevice &aDevice, TSimLine &aLine, const TECopyOptions &aECopy);
    ~TPrinterServer();

    void registerCommand(const QByteArray &aCode, THandler aHandler);
    void onEnq(std::function<void()> aHandler) { FEnq = std::move(aHandler); }
    template <class T> T *addGroup(std::unique_ptr<T> aGroup)
    {
        T *p = aGroup.get();
        FGroups.push_back(std::move(aGroup));
        return p;
    }

    // Feeds bytes from the host (also used by the hub's channels).
    void input(const QByteArray &aBytes);
    void peerChanged();

    void answerFrame(const QByteArray &aBody);
    void answerByte(char aByte);
    void answerRaw(const QByteArray &aBytes);
    void note(const QByteArray &aText);

    TPrinterDevice &device() { return FDevice; }
    const TECopyOptions &ecopyOptions() const { return FECopy; }
    int errorMode() const { return FErrorMode; }
    void setErrorMode(int aMode) { FErrorMode = aMode; }

private:
    void dispatch(const QByteArray &aBody);

    TPrinterDevice &FDevice;
    TSimLine &FLine;
    TECopyOptions FECopy;
    TFrameSplitter FSplitter;
    QHash<QByteArray, THandler> FHandlers;
    std::function<void()> FEnq;
    std::vector<std::unique_ptr<TCommandGroup>> FGroups;
    int FErrorMode = 0;
};

// The command groups; each registers its handlers on the server.
void registerIdentityCommands(TPrinterServer &aServer);
void registerFiscalMemoryCommands(TPrinterServer &aServer);
void registerECopyCommands(TPrinterServer &aServer);
void registerVerifyCommands(TPrinterServer &aServer);

} // namespace pelmar::sim
