/*
 * Cuts the host's bytes into units with a frame splitter: an ENQ unit goes to the single ENQ
 * callback, and every other unit is parsed as a command and passed to the handler registered under
 * its code. The constructor lets each command group register its handlers here. Answers go back
 * through the line as a framed body, raw bytes or one byte, so they pass the line's fault
 * injection and pacing. peerChanged drops half-received input and resets the conversation state of
 * every group.
 */
#include "printer/PrinterServer.h"

#include "serve/SimLine.h"

namespace pelmar::sim
{

TPrinterServer::TPrinterServer(TPrinterDevice &aDevice, TSimLine &aLine, const TECopyOptions &aECopy)
    : FDevice(aDevice)
    , FLine(aLine)
    , FECopy(aECopy)
{
    registerIdentityCommands(*this);
    registerFiscalMemoryCommands(*this);
    registerECopyCommands(*this);
    registerVerifyCommands(*this);
}

TPrinterServer::~TPrinterServer() = default;

void TPrinterServer::registerCommand(const QByteArray &aCode, THandler aHandler)
{
    // QHash::insert replaces any handler already registered under the same code, so the last
    // registration for a code wins.
    FHandlers.insert(aCode, std::move(aHandler));
}

void TPrinterServer::input(const QByteArray &aBytes)
{
    FSplitter.feed(aBytes);
    TFrameSplitter::TUnit unit;
    while (FSplitter.next(unit)) {
        if (unit.Enq) {
            if (FEnq)
                FEnq();
        } else {
            // Unparsable frames and unknown codes only leave a transcript note; the host gets no
            // answer for them.
            dispatch(unit.Body);
        }
    }
}

void TPrinterServer::peerChanged()
{
    FSplitter.clear();
    // Each group learns of the new peer here, so no group carries a half-sent document or transfer
    // over to the next host.
    for (auto &g : FGroups)
        g->reset();
}

void TPrinterServer::dispatch(const QByteArray &aBody)
{
    TPrinterCommand cmd;
    if (!parseCommand(aBody, cmd)) {
        note("no command in the frame");
        return;
    }
    const auto it = FHandlers.constFind(cmd.Code);
    if (it == FHandlers.constEnd()) {
        note("unknown command " + cmd.Code);
        return;
    }
    (*it)(cmd);
}

void TPrinterServer::answerFrame(const QByteArray &aBody)
{
    FLine.answer(buildFrame(aBody));
}

void TPrinterServer::answerRaw(const QByteArray &aBytes)
{
    FLine.answer(aBytes);
}

void TPrinterServer::answerByte(char aByte)
{
    FLine.answer(QByteArray(1, aByte));
}

void TPrinterServer::note(const QByteArray &aText)
{
    FLine.transcript().note(aText);
}

} // namespace pelmar::sim
