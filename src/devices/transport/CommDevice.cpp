/*
 * A serial line on QSerialPort: TRQTCommDevice opens a named port, applies the chosen baud rate,
 * data bits, parity, stop bits and flow control, raises DTR/RTS when the flags ask for it, and
 * then writes and reads by polling in short slices so the window stays alive and Esc can break a
 * wait. A setting changed while the port is open is applied at once; each setting the port refuses
 * is named in FRefused and reported through OnSetupError. Write and the reads record their outcome
 * with SetError and call OnError on failure, while Send and ReceiveSome give the same line with a
 * caller-set time-out and no OnError. Modem lines go through an IModemLines object, by default
 * TSerialModemLines, which SetModemLines can replace.
 */
#include "devices/transport/CommDevice.h"

#include "core/common/Interaction.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QThread>

#ifdef Q_OS_UNIX
#include <termios.h>
#endif

namespace pelmar
{

namespace
{

// DTR/RTS/status through QSerialPort; every call may fail (a pseudo-terminal has no lines).
class TSerialModemLines : public IModemLines
{
public:
    explicit TSerialModemLines(QSerialPort &aPort)
        : FPort(aPort)
    {
    }
    bool SetDTR(bool aOn) override { return Settle(FPort.isOpen() && FPort.setDataTerminalReady(aOn)); }
    bool SetRTS(bool aOn) override { return Settle(FPort.isOpen() && FPort.setRequestToSend(aOn)); }
    // Packs the input lines into bits: CTS 1, DSR 2, RI 4, DCD 8, so CTS and DCD on give 9; a
    // closed port leaves 0 and returns false.
    bool ReadStatus(quint32 &aStatus) override
    {
        aStatus = 0;
        if (!FPort.isOpen())
            return false;
        const QSerialPort::PinoutSignals s = FPort.pinoutSignals();
        // Reading the pins can itself fail; the port's error is checked instead of trusting the
        // returned signals.
        if (FPort.error() != QSerialPort::NoError)
            return Settle(false);
        if (s & QSerialPort::ClearToSendSignal)
            aStatus |= 1;
        if (s & QSerialPort::DataSetReadySignal)
            aStatus |= 2;
        if (s & QSerialPort::RingIndicatorSignal)
            aStatus |= 4;
        if (s & QSerialPort::DataCarrierDetectSignal)
            aStatus |= 8;
        return true;
    }

private:
    // A refused line call must not leave an error on the port for the next transfer to find.
    bool Settle(bool aOk)
    {
        if (!aOk)
            FPort.clearError();
        return aOk;
    }
    QSerialPort &FPort;
};

// Gives the write or read limit in ms, -1 for no limit. For example, a time-out of 1000, a byte
// time-out of 10 and 50 bytes give a total of 1500, which the time-out cuts to 1000; a negative
// time-out gives 0, an already expired deadline.
qint64 deadlineFor(bool aUse, int aTimeout, int aByteTimeout, int aLen)
{
    if (!aUse)
        return -1;
    // The total limit is the time-out plus the per-byte share, but the caller's own loop stops
    // at the time-out: the smaller wins.
    const qint64 total = qint64(aTimeout) + qint64(aLen) * qMax(0, aByteTimeout);
    return qMax(qint64(0), qMin(total, qint64(aTimeout)));
}

} // namespace

// The port starts closed; on Windows the name defaults to COM1, elsewhere it stays empty and
// SetActive refuses to open until SetPortName gives one.
TRQTCommDevice::TRQTCommDevice(IInteraction *aInteraction)
    : FInteraction(aInteraction)
    , FPort(std::make_unique<QSerialPort>())
{
    FModemLines = std::make_unique<TSerialModemLines>(*FPort);
#ifdef Q_OS_WIN
    FPortName = QStringLiteral("COM1");
#endif
}

TRQTCommDevice::~TRQTCommDevice()
{
    SetActive(false);
}

// Falls back to the shared Interaction() when no interaction object was passed in.
IInteraction &TRQTCommDevice::Ui()
{
    return FInteraction ? *FInteraction : Interaction();
}

// On Windows only COM or LPT followed by a positive number, four or five characters in all,
// passes: "COM1" and "COM99" do, "COM0" and "COM100" do not. Elsewhere an absolute path is
// accepted as it stands, and any other name must match an enumerated port by name or by system
// location.
bool TRQTCommDevice::IsValidPortName(const QString &aName)
{
    const QString name = aName.trimmed();
#ifdef Q_OS_WIN
    const QString up = name.toUpper();
    if (up.size() > 5 || up.size() < 4)
        return false;
    if (!up.startsWith(QStringLiteral("COM")) && !up.startsWith(QStringLiteral("LPT")))
        return false;
    bool ok = false;
    const int n = up.mid(3).toInt(&ok);
    return ok && n > 0;
#else
    if (name.isEmpty())
        return false;
    if (QFileInfo(name).isAbsolute())
        return true;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &p : ports)
        if (p.portName() == name || p.systemLocation() == name)
            return true;
    return false;
#endif
}

QStringList TRQTCommDevice::AvailablePorts()
{
    QStringList names;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &p : ports) {
#ifdef Q_OS_WIN
        names << p.portName();
#else
        names << p.systemLocation();
#endif
    }
    // Sorting first lets removeDuplicates drop entries that two adapters report under the same
    // name.
    names.sort();
    names.removeDuplicates();
    return names;
}

// An unchanged name returns true before validation. A new valid name closes the port, stores the
// name and reopens the port only if it was open. An LPT name gets type 2, which SetActive refuses,
// so such a name is kept but never opens.
bool TRQTCommDevice::SetPortName(const QString &aName)
{
    QString name = aName.trimmed();
#ifdef Q_OS_WIN
    name = name.toUpper();
#endif
    if (name == FPortName)
        return true;
    if (!IsValidPortName(name)) {
        // Cleared so refused settings from an earlier open do not show up with this error.
        FRefused.clear();
        SetError(cetSystem, -1, QStringLiteral("Invalid port name : ") + name);
        if (OnSetupError)
            OnSetupError();
        return false;
    }
    const bool wasActive = Active();
    SetActive(false);
    FPortName = name;
    FPortType = name.toUpper().startsWith(QStringLiteral("LPT")) ? 2 : 1;
    return wasActive ? SetActive(true) : true;
}

bool TRQTCommDevice::Active() const
{
    return FPort->isOpen();
}

// Closing always succeeds. A port that is not open, has an empty name or is of a type other than 1
// fails with only FOpenError set and no SetError.
bool TRQTCommDevice::SetActive(bool aActive)
{
    if (!aActive) {
        if (FPort->isOpen())
            FPort->close();
        return true;
    }
    if (FPort->isOpen())
        return true;
    FOpenError.clear();
    FRefused.clear();
    if (FPortName.isEmpty() || FPortType != 1) {
        FOpenError = QStringLiteral("Can't open ") + FPortName + QStringLiteral(" port!");
        return false;
    }
    FPort->setPortName(FPortName);
    // A permission failure gets a hint appended naming the group that grants access to serial
    // ports.
    if (!FPort->open(QIODevice::ReadWrite)) {
        FOpenError = QStringLiteral("Can't open ") + FPortName + QStringLiteral(" port! (") +
                     FPort->errorString() + QStringLiteral(")");
        if (FPort->error() == QSerialPort::PermissionError)
            FOpenError += QStringLiteral(" Brak uprawnień do portu: dodaj użytkownika do grupy dialout "
                                         "(sudo adduser UŻYTKOWNIK dialout) i zaloguj się ponownie.");
        FPort->clearError();
        return false;
    }
    FPort->clearError();
    if (!ApplySettings()) {
        // Going on would talk to the device on other settings than the user chose.
        FPort->clearError();
        FPort->close();
        FOpenError = RefusedSettingsText(FPortName, FRefused);
        SetError(cetSystem, -1, FOpenError);
        if (OnSetupError)
            OnSetupError();
        return false;
    }
    // Lines that do not exist on this port (pseudo-terminals, some adapters) are not a reason
    // to refuse it.
    if (FDCBFlags & dcbBit(dcbDtrEnable))
        FModemLines->SetDTR(true);
    if (FDCBFlags & dcbBit(dcbRtsEnable))
        FModemLines->SetRTS(true);
    // Clears anything left on the port by the line calls above, so the first transfer starts
    // clean.
    FPort->clearError();
    SetError(cetNone, 0);
    return true;
}

// On a closed port the values are only stored and true is returned. Every setter is tried even
// after one fails, so FRefused names all refused settings. Data bits are stored as 4 to 8 but sent
// clamped to 5 to 8, so a stored 4 goes to the port as 5.
bool TRQTCommDevice::ApplySettings()
{
    FRefused.clear();
    if (!FPort->isOpen())
        return true;
    const auto take = [this](bool aTaken, const char *aName) {
        if (!aTaken)
            FRefused << QString::fromUtf8(aName);
    };
    take(FPort->setBaudRate(FBaudRate), "liczba bitów na sekundę");
    take(FPort->setDataBits(QSerialPort::DataBits(qBound(5, FDataBits, 8))), "bity danych");
    static const QSerialPort::Parity parities[] = {QSerialPort::NoParity, QSerialPort::OddParity,
                                                   QSerialPort::EvenParity, QSerialPort::MarkParity,
                                                   QSerialPort::SpaceParity};
    // Indexed by the parity value: cprNone through cprSpace must follow the order of this table.
    take(FPort->setParity(parities[FParity]), "parzystość");
    static const QSerialPort::StopBits stops[] = {QSerialPort::OneStop, QSerialPort::OneAndHalfStop,
                                                  QSerialPort::TwoStop};
    take(FPort->setStopBits(stops[FStopBits]), "bity stopu");
    static const QSerialPort::FlowControl flows[] = {QSerialPort::NoFlowControl, QSerialPort::HardwareControl,
                                                     QSerialPort::SoftwareControl};
    take(FPort->setFlowControl(flows[FlowControlOf(FDCBFlags)]), "sterowanie przepływem");
    return FRefused.isEmpty();
}

// With names listed, for example: "Port COM3 nie przyjął wszystkich wybranych ustawień (bity
// danych, parzystość)."
QString RefusedSettingsText(const QString &aPortName, const QStringList &aRefused)
{
    if (aRefused.isEmpty())
        return QStringLiteral("Port %1 nie przyjął wszystkich wybranych ustawień.").arg(aPortName);
    return QStringLiteral("Port %1 nie przyjął wszystkich wybranych ustawień (%2).")
        .arg(aPortName, aRefused.join(QStringLiteral(", ")));
}

// XON/XOFF wins when both kinds of flags are set; DSR or DTR handshaking alone counts as no flow
// control.
TRQTCommFlowControl FlowControlOf(TRQTDCBFlags aFlags)
{
    if (aFlags & (dcbBit(dcbOutX) | dcbBit(dcbInX)))
        return cfcXonXoff;
    if (aFlags & (dcbBit(dcbOutxCtsFlow) | dcbBit(dcbRtsHandshake)))
        return cfcHardware;
    return cfcNone;
}

// When the mode changes, all six flow bits are cleared and only those of the new mode are set:
// flags with OutX and a DSR watch, switched to cfcHardware, keep neither and get CTS and the RTS
// handshake.
TRQTDCBFlags WithFlowControl(TRQTDCBFlags aFlags, TRQTCommFlowControl aFlow)
{
    constexpr TRQTDCBFlags flowFlags = dcbBit(dcbOutX) | dcbBit(dcbInX) | dcbBit(dcbOutxCtsFlow) |
                                       dcbBit(dcbOutxDsrFlow) | dcbBit(dcbDtrHandshake) |
                                       dcbBit(dcbRtsHandshake);
    // Already so: the flags stay exactly as they are (a DSR watch beside XON/XOFF, say).
    if (FlowControlOf(aFlags) == aFlow)
        return aFlags;
    aFlags &= TRQTDCBFlags(~flowFlags);
    if (aFlow == cfcXonXoff)
        aFlags |= dcbBit(dcbOutX) | dcbBit(dcbInX);
    else if (aFlow == cfcHardware)
        aFlags |= dcbBit(dcbOutxCtsFlow) | dcbBit(dcbRtsHandshake);
    return aFlags;
}

TRQTCommLineOptions TRQTCommDevice::LineOptions() const
{
    return {FBaudRate, FDataBits, FParity, FStopBits, FlowControlOf(FDCBFlags)};
}

// Out-of-range values are clamped rather than refused: data bits 9 become 8, and parity and stop
// bits are held to their enum ranges.
void TRQTCommDevice::SetLineOptions(const TRQTCommLineOptions &aOptions)
{
    FBaudRate = aOptions.BaudRate;
    FDataBits = qBound(4, aOptions.DataBits, 8);
    FParity = TRQTCommParity(qBound(int(cprNone), int(aOptions.Parity), int(cprSpace)));
    FStopBits = TRQTCommStopBits(qBound(int(csb1), int(aOptions.StopBits), int(csb2)));
    FDCBFlags = WithFlowControl(FDCBFlags, aOptions.FlowControl);
    if (Active() && !ApplySettings() && OnSetupError)
        OnSetupError();
}

void TRQTCommDevice::SetBaudRate(int aBaud)
{
    FBaudRate = aBaud;
    if (Active() && !ApplySettings() && OnSetupError)
        OnSetupError();
}

void TRQTCommDevice::SetDCBFlags(TRQTDCBFlags aFlags)
{
    FDCBFlags = aFlags;
    if (Active() && !ApplySettings() && OnSetupError)
        OnSetupError();
}

void TRQTCommDevice::SetParity(TRQTCommParity aParity)
{
    FParity = aParity;
    if (Active() && !ApplySettings() && OnSetupError)
        OnSetupError();
}

void TRQTCommDevice::SetStopBits(TRQTCommStopBits aStopBits)
{
    FStopBits = aStopBits;
    if (Active() && !ApplySettings() && OnSetupError)
        OnSetupError();
}

void TRQTCommDevice::SetDataBits(int aBits)
{
    FDataBits = qBound(4, aBits, 8);
    if (Active() && !ApplySettings() && OnSetupError)
        OnSetupError();
}

void TRQTCommDevice::SetModemLines(std::unique_ptr<IModemLines> aLines)
{
    if (aLines)
        FModemLines = std::move(aLines);
}

void TRQTCommDevice::SetError(TRQTCommErrorType aType, int aCode, const QString &aText)
{
    FErrorType = aType;
    FError = aCode;
    FErrorText = aText;
}

// A time-out is not a line failure, since the polling loops time out by design; the port's error
// is cleared either way so the next call starts clean.
bool TRQTCommDevice::LineFailed()
{
    const QSerialPort::SerialPortError e = FPort->error();
    if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError) {
        FPort->clearError();
        return false;
    }
    SetError(cetSystem, int(e), FPort->errorString());
    FPort->clearError();
    return true;
}

// Keeps the window alive on every poll; OnUserBreak may set cancel to false so that an Esc does
// not break this wait.
bool TRQTCommDevice::UserCancelled()
{
    Ui().keepAlive();
    if (!Ui().escapePressed())
        return false;
    bool cancel = true;
    if (OnUserBreak)
        OnUserBreak(cancel);
    return cancel;
}

// The whole buffer is queued at once, then the loop waits until the port has sent it. A time-out,
// a line failure or Esc throws away what is still queued, so no stale bytes go out with the next
// write.
bool TRQTCommDevice::Write(const QByteArray &aBuffer)
{
    if (!Active()) {
        SetError(cetSystem, -1, QStringLiteral("port not open"));
        return false;
    }
    SetError(cetNone, 0);
    const qint64 limit = deadlineFor(UseWrTimeouts, WrTimeout, WrByteTimeout, int(aBuffer.size()));
    QDeadlineTimer deadline(limit < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(limit));
    bool ok = true;
    if (FPort->write(aBuffer) != aBuffer.size()) {
        ok = false;
        if (!LineFailed())
            SetError(cetSystem, -1, FPort->errorString());
    }
    while (ok && FPort->bytesToWrite() > 0) {
        if (deadline.hasExpired()) {
            FPort->clear(QSerialPort::Output);
            SetError(cetTimeout, -1);
            ok = false;
            break;
        }
        // A slice is at most PollSliceMs and never past the deadline; at least 1 ms, so an almost
        // expired deadline still waits briefly.
        const int slice =
            deadline.isForever() ? PollSliceMs : int(qMin(qint64(PollSliceMs), deadline.remainingTime()));
        FPort->waitForBytesWritten(qMax(1, slice));
        if (LineFailed()) {
            FPort->clear(QSerialPort::Output);
            ok = false;
            break;
        }
        if (UserCancelled()) {
            FPort->clear(QSerialPort::Output);
            SetError(cetUserBreak, -1);
            ok = false;
        }
    }
    if (!ok && OnError)
        OnError();
    return ok;
}

bool TRQTCommDevice::Read(QByteArray &aBuffer, int aLen, const QByteArray &aEOF)
{
    return ReadImpl(aBuffer, aLen, aEOF, cotSyncRead);
}

bool TRQTCommDevice::ReadPacket(QByteArray &aBuffer, int aLen, const QByteArray &aEOF)
{
    return ReadImpl(aBuffer, aLen, aEOF, cotSyncPacketRead);
}

// aLen caps the read. A packet read treats aEOF as a set of end bytes, any one of which ends it,
// while a plain read needs aEOF as a whole at the end: with aEOF "\r\n", "OK\r\n" ends a plain
// read; with aEOF holding 0x03 and 0x04, a packet read ends at the first of those bytes. aLen of
// zero or less succeeds at once with an empty buffer.
bool TRQTCommDevice::ReadImpl(QByteArray &aBuffer, int aLen, const QByteArray &aEOF,
                              TRQTCommOperationType aType)
{
    if (!Active() || FPortType != 1) {
        SetError(cetSystem, -1, QStringLiteral("port not open"));
        return false;
    }
    SetError(cetNone, 0);
    const qint64 limit = deadlineFor(UseRdTimeouts, RdTimeout, RdByteTimeout, aLen);
    QDeadlineTimer deadline(limit < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(limit));
    QByteArray got;
    auto finished = [&]() {
        if (got.size() >= aLen)
            return true;
        if (aEOF.isEmpty() || got.isEmpty())
            return false;
        if (aType == cotSyncPacketRead)
            return aEOF.contains(got.back());
        return got.endsWith(aEOF);
    };
    bool ok = aLen <= 0;
    while (!ok) {
        // Byte by byte with an end marker, so what follows it stays for the next read.
        while (!finished() && FPort->bytesAvailable() > 0) {
            // Without an end marker, all still missing bytes are asked for in one read.
            const qint64 want = aEOF.isEmpty() ? aLen - got.size() : 1;
            got += FPort->read(want);
        }
        if (finished()) {
            ok = true;
            break;
        }
        if (deadline.hasExpired()) {
            SetError(cetTimeout, -1);
            break;
        }
        const int slice =
            deadline.isForever() ? PollSliceMs : int(qMin(qint64(PollSliceMs), deadline.remainingTime()));
        // When bytes came but too few for a fixed-length read, a 2 ms pause lets more gather
        // before the next check.
        if (FPort->waitForReadyRead(qMax(1, slice)) && aEOF.isEmpty() &&
            FPort->bytesAvailable() < aLen - got.size())
            QThread::msleep(2); // let a slow line gather bytes instead of waking per byte
        if (LineFailed())
            break;
        if (UserCancelled()) {
            SetError(cetUserBreak, -1);
            break;
        }
    }
    // A failed fixed-length read delivers nothing (its partial bytes are gone, as after a
    // purge); a read with an end marker keeps what came.
    aBuffer = ok || !aEOF.isEmpty() ? got : QByteArray();
    if (!ok && OnError)
        OnError();
    return ok;
}

// Drops both received and not yet sent bytes; on a closed port it does nothing.
void TRQTCommDevice::Purge()
{
    if (!Active())
        return;
    FPort->clear(QSerialPort::AllDirections);
    FPort->clearError();
}

// Settings are applied again after the purge; their result is not checked here, and the error
// state is cleared at the end whatever it was.
void TRQTCommDevice::Reset()
{
    if (!Active())
        return;
    Purge();
    ApplySettings();
#ifdef Q_OS_UNIX
    // Resume our output if the device stopped it with XOFF: only switching IXON off and on
    // again lifts such a stop on every kind of line (tcflow does not on a pseudo-terminal).
    const int fd = int(FPort->handle());
    termios t{};
    if (fd >= 0 && ::tcgetattr(fd, &t) == 0) {
        if (t.c_iflag & IXON) {
            termios off = t;
            off.c_iflag &= ~tcflag_t(IXON);
            ::tcsetattr(fd, TCSANOW, &off);
            ::tcsetattr(fd, TCSANOW, &t);
        }
        ::tcflow(fd, TCOON);
    }
#endif
    FPort->clearError();
    SetError(cetNone, 0);
}

int TRQTCommDevice::InQueue()
{
    if (!Active())
        return 0;
    // A zero wait lets the port take in what the system already holds, so the count is current;
    // the time-out error this may leave is cleared.
    FPort->waitForReadyRead(0);
    FPort->clearError();
    return int(FPort->bytesAvailable());
}

int TRQTCommDevice::OutQueue() const
{
    return Active() ? int(FPort->bytesToWrite()) : 0;
}

// Changes the write limit and OnError only for this call and restores them after it, so a failure
// here never reaches OnError. A negative aTimeoutMs means no limit; Send(data, 500) gives Write a
// 500 ms deadline.
bool TRQTCommDevice::Send(const QByteArray &aData, int aTimeoutMs)
{
    const bool use = UseWrTimeouts;
    const int t = WrTimeout;
    UseWrTimeouts = aTimeoutMs >= 0;
    WrTimeout = aTimeoutMs;
    auto onError = std::move(OnError);
    OnError = nullptr;
    const bool ok = Write(aData);
    OnError = std::move(onError);
    UseWrTimeouts = use;
    WrTimeout = t;
    return ok;
}

// Waits only when nothing is buffered and aWaitMs is positive; takes at most aMax of the bytes
// waiting and returns true even when none came, false only on a closed port or a line failure.
bool TRQTCommDevice::ReceiveSome(QByteArray &aTo, int aMax, int aWaitMs)
{
    if (!Active()) {
        SetError(cetSystem, -1, QStringLiteral("port not open"));
        return false;
    }
    if (FPort->bytesAvailable() == 0 && aWaitMs > 0)
        FPort->waitForReadyRead(aWaitMs);
    if (LineFailed())
        return false;
    const qint64 n = qMin(qint64(aMax), FPort->bytesAvailable());
    if (n > 0)
        aTo += FPort->read(n);
    return true;
}

} // namespace pelmar
