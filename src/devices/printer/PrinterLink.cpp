/*
 * Drives the printer's line: one of three byte channels (serial port, TCP or hub service), picked
 * by Line() with hub first, then TCP, then serial. Writing frames a body and sends it in one go.
 * Reading pumps received bytes into FPending, then takes either a fixed count of bytes or one ESC
 * "P" … ESC "\" frame. FPending and its scan mark FFrameScan are shared by every read and are
 * cleared whenever the line is opened, switched or reset, so stale bytes never pass for a new
 * answer. Failures reset the line and raise EPQ470CommError, showing a message box only where the
 * mode asks for one.
 */
#include "devices/printer/FiscalPrinter.h"

#include "core/common/Interaction.h"
#include "core/common/Logger.h"
#include "core/common/TextCodecs.h"
#include "devices/transport/HubChannel.h"
#include "devices/transport/TcpChannel.h"

#include <QDeadlineTimer>
#include <QThread>

namespace pelmar
{

namespace
{

const QString &caption()
{
    static const QString s = QStringLiteral("Pelmar");
    return s;
}

// Indexed by TRQTCommErrorType in FailLine, so the order must follow that enum's values.
const char *const kindNames[] = {"None", "UserBreak", "Timeout", "System", "Device"};

// One line per set bit: a mask of 6 gives two lines, for bits 2 and 4.
QString portErrorLines(int aMask)
{
    static const struct {
        int Bit;
        const char *Text;
    } bits[] = {{1, "Receive Queue overflow (1)"},
                {2, "Receive Overrun Error (2)"},
                {4, "Receive Parity Error (4)"},
                {8, "Receive Framing error (8)"},
                {16, "Break Detected (16)"},
                {256, "TX Queue is full (256)"},
                {512, "LPTx Timeout (512)"},
                {1024, "LPTx I/O Error (1024)"},
                {2048, "LPTx Device not selected (2048)"},
                {4096, "LPTx Out-Of-Paper (4096)"},
                {32768, "Requested mode unsupported (32768)"}};
    QString text;
    for (const auto &b : bits)
        if (aMask & b.Bit)
            text += QStringLiteral("\r\n") + QLatin1String(b.Text);
    return text;
}

bool isBrak(const QString &aName)
{
    return aName.compare(QLatin1String("brak"), Qt::CaseInsensitive) == 0;
}

// The frame limit used when Read gets no length: 16 MiB.
constexpr int UnlimitedFrame = 1 << 24;

const QByteArray &frameStart()
{
    static const QByteArray s("\x1bP", 2);
    return s;
}

const QByteArray &frameEnd()
{
    static const QByteArray s("\x1b\\", 2);
    return s;
}

} // namespace

TFPrinter::TFPrinter(IInteraction *aInteraction)
    : FInteraction(aInteraction)
    , FCOMPort(std::make_unique<TRQTCommDevice>(aInteraction))
    , FTcp(std::make_unique<TTcpChannel>())
    , FHub(std::make_unique<THubChannel>())
{
    // 9600 baud, binary, with XON/XOFF flow control in both directions.
    FCOMPort->SetDCBFlags(dcbBit(dcbBinary) | dcbBit(dcbOutX) | dcbBit(dcbInX));
    FCOMPort->SetBaudRate(9600);
    // What the main window sets after opening; the write limit bounds an XOFF stall.
    FCOMPort->RdTimeout = 6000;
    FCOMPort->WrTimeout = 6000;
    FCOMPort->UseRdTimeouts = true;
    FCOMPort->UseWrTimeouts = true;
    FCOMPort->OnUserBreak = [this](bool &aCancel) {
        aCancel = Ui().question(caption(), QStringLiteral("Czy rzeczywiście chcesz przerwać transmisję?"),
                                TAnswer::Yes) == TAnswer::Yes;
    };
}

TFPrinter::~TFPrinter()
{
    Close();
}

IInteraction &TFPrinter::Ui() const
{
    // Without an injected interaction, the program-wide one is used.
    return FInteraction ? *FInteraction : Interaction();
}

IByteChannel *TFPrinter::Line() const
{
    if (FHubMode)
        return FHub.get();
    if (FUseTCPConnection)
        return FTcp.get();
    return FCOMPort.get();
}

bool TFPrinter::IsOpen() const
{
    return Line()->IsOpen();
}

// Both read the hub channel whether or not the hub is the current line.
int TFPrinter::ChannelID() const
{
    return FHub->Channel().ChannelID;
}

QString TFPrinter::ChannelName() const
{
    return FHub->Channel().ChannelName;
}

void TFPrinter::SetAllTimeouts(int aMs)
{
    FCOMPort->RdTimeout = aMs;
    FCOMPort->WrTimeout = aMs;
    HubStandardTimeout = HubTestTimeOut = HubTimeOut = aMs;
    TcpFrameTimeout = TcpReadTimeout = TcpWriteTimeout = aMs;
    // The connect time-out is clamped to 500…3000 ms: 100 gives 500, 10000 gives 3000.
    FTcp->ConnectTimeoutMs = qMin(3000, qMax(aMs, 500));
}

int TFPrinter::FrameTimeout() const
{
    if (FHubMode)
        return HubTimeOut;
    if (FUseTCPConnection)
        return TcpFrameTimeout;
    // -1 lets Pump wait without a deadline when the serial port's read time-outs are switched off.
    return FCOMPort->UseRdTimeouts ? FCOMPort->RdTimeout : -1;
}

int TFPrinter::FixedTimeout() const
{
    if (FHubMode)
        return HubTimeOut;
    if (FUseTCPConnection)
        return TcpReadTimeout;
    // Differs from FrameTimeout only on TCP, where a fixed-length read uses TcpReadTimeout.
    return FCOMPort->UseRdTimeouts ? FCOMPort->RdTimeout : -1;
}

// --- opening and closing

bool TFPrinter::Open(const QString &aPort, bool aPC2)
{
    // Returns without touching any state.
    if (aPC2)
        return false; // the second line is never used by this program
    FBreak = false;
    QString port = aPort.trimmed();
    if (port.isEmpty())
        port = QStringLiteral("brak");
    // The old line is closed first, so a failed open leaves no line open. FPortName takes the new
    // name even for "brak", for which false is returned without a message.
    Close();
    const QString old = FPortName;
    FPortName = port;
    FHubMode = false;
    if (isBrak(port))
        return false;
    const QString failed =
        QStringLiteral("Nie można otworzyć portu ") + port + QStringLiteral(". Zmień port !");
    // TCP ignores the port name; a failed connection is shown and gives false, and the new name
    // stays in FPortName.
    if (FUseTCPConnection) {
        try {
            Connect();
        } catch (const EPQ470CommError &e) {
            Ui().message(caption(), e.message(), TMsgIcon::Error);
            return false;
        }
        return true;
    }
    THubChannelInfo info;
    // A name found as a hub channel never falls through to the serial port; when the hub refuses
    // it, the previous port name is restored.
    if (LookupHubChannel(port, info)) {
        if (FHub->Connect(HubServer, info)) {
            FHubMode = true;
            FPending.clear();
            FFrameScan = 0;
            return true;
        }
        Logger().Log(QStringLiteral("TFPrinter"), QStringLiteral("hub: ") + FHub->ErrorText());
        Ui().message(caption(), failed, TMsgIcon::Error);
        FPortName = old;
        return false;
    }
    // A name the port refuses must not leave the line open on the previous port.
    if (!FCOMPort->SetPortName(port) || !FCOMPort->SetActive(true)) {
        Logger().Log(QStringLiteral("TFPrinter"), FCOMPort->OpenErrorText());
        // A port that opens but refuses the chosen settings is told as such: another port is
        // not the remedy.
        const QString shown = FCOMPort->RefusedSettings().isEmpty() ? failed : FCOMPort->OpenErrorText();
        // Deactivated explicitly, because a port whose name was accepted may still be partly open.
        FCOMPort->SetActive(false);
        Ui().message(caption(), shown, TMsgIcon::Error);
        FPortName = old;
        return false;
    }
    FPending.clear();
    FFrameScan = 0;
    return true;
}

void TFPrinter::Close(bool aPC2)
{
    if (aPC2)
        return;
    // The TCP connection is left as it is here; SetUseTCPConnection closes it.
    if (FHubMode)
        FHub->Close();
    FHubMode = false;
    FCOMPort->SetActive(false);
    FPending.clear();
    FFrameScan = 0;
}

bool TFPrinter::Reopen()
{
    // After a failed Open, FPortName holds the previous name again, except in TCP mode and for
    // "brak".
    return Open(FPortName);
}

void TFPrinter::SetUseTCPConnection(bool aOn)
{
    FBreak = false;
    // Switching either way drops the current TCP connection and anything pending; switching on
    // connects again and may raise.
    FUseTCPConnection = aOn;
    FTcp->Close();
    FPending.clear();
    FFrameScan = 0;
    if (aOn)
        Connect();
}

void TFPrinter::Connect()
{
    FTcp->Host = IP;
    FTcp->Port = TCPPort;
    FPending.clear();
    FFrameScan = 0;
    if (!FTcp->Connect())
        throw EPQ470CommError(QStringLiteral("Nie można połączyć się z drukarką %1:%2 (%3)")
                                  .arg(IP)
                                  .arg(TCPPort)
                                  .arg(FTcp->ErrorText()));
}

void TFPrinter::ResetCommunication()
{
    FPending.clear();
    FFrameScan = 0;
    // Only the channel currently in use is purged.
    if (FHubMode)
        FHub->Purge();
    else if (FUseTCPConnection)
        FTcp->Purge();
    else
        FCOMPort->Reset();
}

// --- frames

QByteArray TFPrinter::Checksum(const QByteArray &aBody)
{
    // Starts at 0xFF, so an empty body gives "FF", and body "A" (0x41) gives 0xFF ^ 0x41 = 0xBE,
    // which is "BE".
    quint8 sum = 0xFF;
    for (char c : aBody)
        sum ^= quint8(c);
    static const char digits[] = "0123456789ABCDEF";
    const char pair[2] = {digits[sum >> 4], digits[sum & 15]};
    return QByteArray(pair, 2);
}

QByteArray TFPrinter::Frame(const QByteArray &aBody, int aMode)
{
    QByteArray text = aBody;
    if (aMode & 1)
        text += Checksum(aBody);
    // Mode 3 on "#u" gives ESC "P" "#u" plus the two checksum digits plus ESC "\".
    if (aMode & 2)
        text = frameStart() + text + frameEnd();
    return text;
}

bool TFPrinter::CheckPacketCRC(const QByteArray &aPacket)
{
    if (aPacket.size() < 7)
        return false;
    // The layout is ESC "P", body, two checksum digits, ESC "\"; at least 7 bytes means a body of
    // at least one byte. In a 9-byte packet the body is bytes 2–4 and the checksum bytes 5–6.
    const QByteArray body = aPacket.mid(2, aPacket.size() - 6);
    return Checksum(body) == aPacket.mid(aPacket.size() - 4, 2);
}

QByteArray TFPrinter::StrPQ470(const QByteArray &aText) const
{
    // Text is converted from Windows-1250 into the printer's code page; csWINDOWS passes it
    // unchanged.
    switch (CharacterSet) {
    case csMAZOVIA:
        return ConvertCharset(aText, csrWindows1250, csrMazovia);
    case csIBM_LATIN2:
        return ConvertCharset(aText, csrWindows1250, csrCP852);
    case csISO_LATIN:
        return ConvertCharset(aText, csrWindows1250, csrISO88592);
    default:
        return aText;
    }
}

// --- failures

void TFPrinter::FailLine(TRQTCommErrorType aType, int aCode, const QString &aDetail)
{
    ResetCommunication();
    if (!aDetail.isEmpty())
        Logger().Log(QStringLiteral("TFPrinter"), aDetail);
    // A serial line with error boxes attached (not inside ReadTimeOut) shows the box and raises
    // one general message. Every other case raises a message by error type, with no box.
    if (!FHubMode && !FUseTCPConnection && FOnErrorAttached) {
        Ui().message(caption(),
                     QStringLiteral("Wystąpił błąd podczas komunikacji przez port szeregowy. (") +
                         QLatin1String(kindNames[aType]) + QStringLiteral(": ") + QString::number(aCode) +
                         QStringLiteral(")"),
                     TMsgIcon::Error);
        throw EPQ470CommError(QStringLiteral("Komunikacja została przerwana."));
    }
    switch (aType) {
    case cetTimeout:
        throw EPQ470CommError(QStringLiteral("Przekroczony został maksymalny czas transferu danych."));
    case cetDevice:
        throw EPQ470CommError(QStringLiteral("Wykryto błąd portu: ") + portErrorLines(aCode));
    case cetUserBreak:
        throw EPQ470CommError(QStringLiteral("Komunikacja została przerwana przez użytkownika."));
    default:
        throw EPQ470CommError(QStringLiteral("System zgłosił błąd nr ") + QString::number(aCode));
    }
}

void TFPrinter::FailTimeout(bool aMsgBox)
{
    // A hub time-out has its own message and a box only when asked for; every other channel
    // reports it through FailLine with code -1.
    if (FHubMode) {
        ResetCommunication();
        const QString text = QStringLiteral("Przekroczony został limit czasu oczekiwania na odpowiedź...");
        if (aMsgBox)
            Ui().message(caption(), text, TMsgIcon::Warning);
        throw EPQ470CommError(text);
    }
    FailLine(cetTimeout, -1, {});
}

void TFPrinter::FailBreak()
{
    ResetCommunication();
    // The flag is what makes ReadTimeOut raise again instead of returning false, and what
    // IECopyLine reports as a cancellation.
    FUserCancel = true;
    if (FUseTCPConnection && !FHubMode) {
        const QString text = QStringLiteral("Błędna komunikacja z drukarką przerwana przez użytkownika");
        Ui().message(QStringLiteral("Błąd komunikacji z drukarką"), text, TMsgIcon::Error);
        throw ECommError(text);
    }
    throw EPQ470CommError(QStringLiteral("Komunikacja została przerwana przez użytkownika."));
}

// --- writing

void TFPrinter::Write(const QByteArray &aBuffer, int aMode, bool aPC2)
{
    if (aPC2)
        return;
    // Without a chosen port nothing is sent, a warning is shown and FSentSequence keeps the
    // previous command.
    if (!FUseTCPConnection && isBrak(FPortName)) {
        Ui().message(caption(), QStringLiteral("Wybierz port"), TMsgIcon::Warning);
        return;
    }
    // Kept for DoWrite and for SentSequence().
    FSentSequence = Frame(aBuffer, aMode);
    DoWrite();
}

void TFPrinter::DoWrite(bool aPC2)
{
    if (aPC2)
        return;
    IByteChannel *line = Line();
    int timeout = -1;
    if (FHubMode)
        timeout = HubTimeOut;
    else if (FUseTCPConnection)
        timeout = TcpWriteTimeout;
    else if (FCOMPort->UseWrTimeouts)
        timeout = FCOMPort->WrTimeout;
    const bool ok = line->IsOpen() && line->Send(FSentSequence, timeout);
    // Logged even when sending failed; FLastTransferOK records the outcome for the caller.
    Logger().LogWrite(FSentSequence);
    FLastTransferOK = ok;
    if (!ok) {
        // A line that is not open is reported as a system error with code -1.
        const TRQTCommErrorType type = line->IsOpen() ? line->ErrorType() : cetSystem;
        if (type == cetUserBreak)
            FailBreak();
        FailLine(type == cetNone ? cetSystem : type, line->IsOpen() ? line->ErrorCode() : -1,
                 QStringLiteral("write: ") + line->ErrorText());
    }
}

// --- reading

void TFPrinter::ReceiveLogged(QByteArray &aTo, int aMax, int aWaitMs, bool &aOk)
{
    // Only the bytes appended by this call are logged.
    const qsizetype before = aTo.size();
    aOk = Line()->ReceiveSome(aTo, aMax, aWaitMs);
    if (aTo.size() > before)
        Logger().LogRead(aTo.mid(before));
}

TFPrinter::TWaitEnd TFPrinter::Pump(const std::function<bool()> &aDone, int aTimeoutMs)
{
    // A negative time-out waits without a deadline.
    QDeadlineTimer deadline(aTimeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(aTimeoutMs));
    IByteChannel *line = Line();
    for (;;) {
        if (aDone())
            return TWaitEnd::Done;
        if (deadline.hasExpired())
            return TWaitEnd::Timeout;
        if (!line->IsOpen())
            return TWaitEnd::LineError;
        // Each wait lasts at most PollSliceMs and never outlasts the deadline: with 30 ms left and
        // a 50 ms slice it waits 30.
        const int slice =
            deadline.isForever()
                ? FCOMPort->PollSliceMs
                : int(qBound<qint64>(qint64(0), deadline.remainingTime(), qint64(FCOMPort->PollSliceMs)));
        bool ok = true;
        const qsizetype before = FPending.size();
        ReceiveLogged(FPending, 1 << 16, slice, ok);
        if (!ok)
            return TWaitEnd::LineError;
        // A slow line hands over a few bytes per wake-up: let some gather before looking again,
        // so a long answer costs a few hundred wake-ups a second, not one per byte.
        if (FPending.size() > before) {
            if (aDone()) // asked once: a frame taken here is not looked for again
                return TWaitEnd::Done;
            if (!deadline.hasExpired())
                QThread::msleep(2);
        }
        Ui().keepAlive();
        if (Ui().escapePressed()) {
            // On TCP, Escape breaks at once; on the other lines the user is asked to confirm
            // first.
            if (FUseTCPConnection && !FHubMode)
                return TWaitEnd::Break;
            if (Ui().question(caption(), QStringLiteral("Czy rzeczywiście chcesz przerwać transmisję?"),
                              TAnswer::Yes) == TAnswer::Yes)
                return TWaitEnd::Break;
        }
    }
}

int TFPrinter::TakeFrameFrom(QByteArray &aPending, qsizetype &aScanned, QByteArray &aFrame, int aLimit)
{
    const QByteArray &start = frameStart();
    const QByteArray &end = frameEnd();
    // The search for ESC "P" runs over the whole buffer on each call; only the search for the end
    // resumes.
    const qsizetype at = aPending.indexOf(start);
    if (at < 0) {
        // Noise before a frame: keep only an ESC that may begin the next one.
        if (!aPending.isEmpty())
            aPending = aPending.endsWith(ESC) ? QByteArray(1, ESC) : QByteArray();
        aScanned = 0;
        return 0;
    }
    if (at > 0) {
        // Noise before the frame is dropped, and the scan mark with it, since positions have
        // shifted. "xx" followed by a frame leaves the frame at position 0.
        aPending.remove(0, at);
        aScanned = 0;
    }
    // Look for the end only in what came since the last look (a scan mark past what is pending
    // belongs to bytes dropped since).
    if (aScanned > aPending.size())
        aScanned = 0;
    // The end search starts one byte before the scan mark, so an ESC that arrived last and a "\"
    // that came with the next read are still found. It never starts before position 2, so the
    // start's ESC is never taken for the end.
    const qsizetype stop = aPending.indexOf(end, qMax(qsizetype(2), aScanned - 1));
    if (stop < 0) {
        aScanned = aPending.size();
        // Too long only once the bytes pending without an end exceed aLimit; until then the call
        // means "wait for more".
        return aPending.size() > aLimit ? -1 : 0;
    }
    aScanned = 0;
    // The whole frame, both markers included, must fit in aLimit. Bytes after the end stay pending
    // for the next frame.
    if (stop + 2 > aLimit)
        return -1;
    aFrame = aPending.left(stop + 2);
    aPending.remove(0, stop + 2);
    return 1;
}

int TFPrinter::TakeFrame(QByteArray &aFrame, int aLimit)
{
    return TakeFrameFrom(FPending, FFrameScan, aFrame, aLimit);
}

void TFPrinter::Read(QByteArray &aBuffer, int aLen, bool aMsgBox, bool aPC2)
{
    if (aPC2)
        return;
    if (!FUseTCPConnection && isBrak(FPortName)) {
        Ui().message(caption(), QStringLiteral("Wybierz port"), TMsgIcon::Warning);
        return;
    }
    // The buffer's initial content only chooses the mode and is then cleared. A fixed read of zero
    // or fewer bytes returns at once with an empty buffer.
    const bool fixed = aBuffer.isEmpty() || (aBuffer.size() == 1 && aBuffer.at(0) == '\0');
    aBuffer.clear();
    if (fixed && aLen <= 0)
        return;
    IByteChannel *line = Line();
    if (fixed) {
        // The read waits until at least aLen bytes are pending and takes exactly aLen; any extra
        // stays in FPending for the next read.
        switch (Pump([&] { return FPending.size() >= aLen; }, FixedTimeout())) {
        case TWaitEnd::Done:
            aBuffer = FPending.left(aLen);
            FPending.remove(0, aLen);
            return;
        case TWaitEnd::Break:
            // FailBreak, FailLine and FailTimeout never return, so no case falls into the next.
            FailBreak();
        case TWaitEnd::LineError:
            FailLine(line->ErrorType() == cetNone ? cetSystem : line->ErrorType(), line->ErrorCode(),
                     QStringLiteral("read: ") + line->ErrorText());
        case TWaitEnd::Timeout:
            FailTimeout(aMsgBox);
        }
    }
    const int limit = aLen > 0 ? aLen : UnlimitedFrame;
    // The scan restarts at 0 so the pending bytes are searched from their start for this read.
    FFrameScan = 0;
    QByteArray frame;
    int taken = 0;
    switch (Pump(
        [&] {
            taken = TakeFrame(frame, limit);
            return taken != 0;
        },
        FrameTimeout())) {
    case TWaitEnd::Done:
        // Done with -1 means the frame outgrew the limit; the line is reset so its remainder is
        // not read as the next answer.
        if (taken < 0) {
            ResetCommunication();
            throw EPQ470CommError(QStringLiteral("Odpowiedź drukarki jest dłuższa niż oczekiwano."));
        }
        aBuffer = frame;
        return;
    case TWaitEnd::Break:
        FailBreak();
    case TWaitEnd::LineError:
        FailLine(line->ErrorType() == cetNone ? cetSystem : line->ErrorType(), line->ErrorCode(),
                 QStringLiteral("read: ") + line->ErrorText());
    case TWaitEnd::Timeout:
        break;
    }
    // A frame begun and not ended is a broken answer, never a short one.
    if (FPending.startsWith(frameStart()))
        FailTimeout(aMsgBox);
    FPending.clear();
    FFrameScan = 0;
    if (FHubMode && aMsgBox)
        Ui().message(caption(), QStringLiteral("Przekroczony został limit czasu oczekiwania na odpowiedź..."),
                     TMsgIcon::Warning);
}

bool TFPrinter::ReadTimeOut(QByteArray &aBuffer, int aLen, int aTimeOut)
{
    // All time-outs are set to aTimeOut for this read, and FOnErrorAttached is cleared so FailLine
    // raises without a box. A communication error gives false, except a user cancellation, which
    // is raised again after the settings are restored. Silence gives true with an empty buffer.
    FUserCancel = false;
    const int hub = HubTimeOut;
    const int rd = FCOMPort->RdTimeout;
    const int tcpFrame = TcpFrameTimeout;
    const int tcpRead = TcpReadTimeout;
    HubTimeOut = FCOMPort->RdTimeout = FCOMPort->WrTimeout = TcpFrameTimeout = TcpReadTimeout = aTimeOut;
    FOnErrorAttached = false;
    auto restore = [&] {
        HubTimeOut = hub;
        FCOMPort->RdTimeout = rd;
        FCOMPort->WrTimeout = rd;
        TcpFrameTimeout = tcpFrame;
        TcpReadTimeout = tcpRead;
        FOnErrorAttached = true;
    };
    bool ok = true;
    try {
        Read(aBuffer, aLen, false);
    } catch (const EPQ470CommError &) {
        if (FUserCancel) {
            restore();
            throw;
        }
        ok = false;
    }
    restore();
    return ok;
}

bool TFPrinter::ReadTimeOutEx(QByteArray &aBuffer, int aLen, char aEOF, int aTimeOut)
{
    FUserCancel = false;
    aBuffer.clear();
    // No length means nothing to read: an empty buffer and true.
    if (aLen <= 0)
        return true;
    qsizetype take = 0;
    const TWaitEnd end = Pump(
        [&] {
            // Takes up to and including aEOF when it appears within the first aLen bytes, else
            // aLen bytes once that many are pending. With pending "AB\rC", aEOF '\r' and aLen 10,
            // "AB\r" is taken and "C" stays.
            const qsizetype at = FPending.left(aLen).indexOf(aEOF);
            take = at >= 0 ? at + 1 : (FPending.size() >= aLen ? aLen : 0);
            return take > 0;
        },
        aTimeOut < 0 ? 0 : aTimeOut);
    if (end == TWaitEnd::Break)
        FailBreak();
    // On a time-out or line error, whatever arrived (at most aLen bytes) is still returned, with
    // false.
    if (end != TWaitEnd::Done)
        take = qMin<qsizetype>(aLen, FPending.size());
    aBuffer = FPending.left(take);
    FPending.remove(0, take);
    return end == TWaitEnd::Done;
}

void TFPrinter::ReadStatusByte(char aCommand, quint8 &aStatusByte)
{
    // Bytes of an answer that came too late must not pass for the status.
    ResetCommunication();
    // The status command goes out as one raw byte, with no checksum or frame.
    FSentSequence = QByteArray(1, aCommand);
    DoWrite();
    // A single NUL selects the fixed mode, reading exactly one byte.
    QByteArray answer(1, '\0');
    Read(answer, 1, true);
    if (answer.size() != 1) // a hub line or "brak" can come back empty
        FailTimeout(false);
    aStatusByte = quint8(answer.at(0));
}

void TFPrinter::SetErrorMode(int aMode)
{
    int n = 0;
    // Modes 1, 2 and 5 all send "1#e" and differ only in the flags kept here. Mode 0 leaves
    // FLongStatus as it was. An unknown mode changes nothing and sends nothing.
    switch (aMode) {
    case 0:
        FDiagnostic = false;
        FAutoAnswer = false;
        FDLEStatus = false;
        n = 0;
        break;
    case 1:
        FDiagnostic = true;
        FLongStatus = true;
        FAutoAnswer = false;
        FDLEStatus = false;
        n = 1;
        break;
    case 2:
        FDiagnostic = true;
        FLongStatus = false;
        FAutoAnswer = false;
        FDLEStatus = false;
        n = 1;
        break;
    case 3:
        FDiagnostic = false;
        FAutoAnswer = true;
        FDLEStatus = false;
        n = 2;
        break;
    case 4:
        FDiagnostic = false;
        FAutoAnswer = true;
        FDLEStatus = false;
        n = 3;
        break;
    case 5:
        FDiagnostic = true;
        FLongStatus = false;
        FAutoAnswer = false;
        FDLEStatus = true;
        n = 1;
        break;
    default:
        return;
    }
    // Mode 3 adds the checksum and the frame: mode 4 sends the body "3#e".
    Write(QByteArray::number(n) + "#e", 3);
}

QByteArray TFPrinter::ReadAnswerBody(int aLimit)
{
    // A non-empty initial buffer selects frame mode.
    QByteArray answer("\\");
    Read(answer, aLimit, true);
    // Silence gives an empty body, without a checksum check and without an error.
    if (answer.isEmpty())
        return {};
    if (!CheckPacketCRC(answer)) {
        ResetCommunication();
        Logger().Log(QByteArray("TFPrinter"), QByteArray("bad checksum: ") + answer);
        throw EPQ470CommError(QStringLiteral("Błędna suma kontrolna odpowiedzi drukarki."));
    }
    // The start marker, the two checksum digits and the end marker are cut off.
    return answer.mid(2, answer.size() - 6);
}

} // namespace pelmar
