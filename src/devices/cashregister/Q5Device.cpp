// Unit Q5Devices: the cash register driver TQ5Device.
#include "devices/cashregister/Q5Device.h"

#include "core/common/Interaction.h"
#include "core/common/Logger.h"
#include "devices/cashregister/Q5Fields.h"
#include "devices/transport/CommDevice.h"
#include "devices/transport/TcpChannel.h"

#include <QThread>

namespace pelmar
{

using q5::ECommError;

namespace
{

const QString kUserBreak = QStringLiteral("Błędna komunikacja z kasą przerwana przez użytkownika");
const QString kBadComm = QStringLiteral("Błędna komunikacja z kasą");
const QString kReadError = QStringLiteral("Błąd odczytu.");
const QString kWriteError = QStringLiteral("Błąd zapisu.");
const QString kAbortQuestion = QStringLiteral("Czy przerwać komunikację ?");

// Two uppercase hex digits of the low byte; for example, 21 gives "15" and -1 gives "FF".
QString hex2(int aByte)
{
    return QString::number(aByte & 0xFF, 16).toUpper().rightJustified(2, u'0');
}

void showError(const QString &aText)
{
    Interaction().message(CommErrorCaption(), aText, TMsgIcon::Error);
}

// True only when the user answers Yes; aDefault is the answer offered first.
bool askYes(const QString &aText, TAnswer aDefault)
{
    return Interaction().question(QStringLiteral("Błąd"), aText, aDefault) == TAnswer::Yes;
}

} // namespace

// Each transport is created once and kept. line() picks the one in use from the device type,
// unless a channel was injected through SetChannel.
TQ5Device::TQ5Device()
    : FComm(std::make_unique<TRQTCommDevice>())
    , FTcp(std::make_unique<TTcpChannel>())
    , FHub(std::make_unique<THubChannel>())
{
    // 8 data bits, no parity, one stop bit, DTR and RTS on, no flow control: the protocol's
    // control bytes must pass untouched.
    FComm->SetDCBFlags(dcbBit(dcbBinary) | dcbBit(dcbDtrEnable) | dcbBit(dcbRtsEnable));
    FClock.start();
}

TQ5Device::~TQ5Device()
{
    CloseComPort();
}

// Closes the current line when the type changes or an injected channel was in use. It then drops
// any injected channel and its opener and switches the multiplexer off. Each Set*Line call passes
// through here first.
void TQ5Device::SetDeviceType(TQ5DeviceType aType)
{
    if (aType != FDeviceType || FOwnChannel)
        CloseComPort();
    FOwnChannel.reset();
    FOwnOpen = nullptr;
    FDeviceType = aType;
    UseMultiplexer = false;
}

void TQ5Device::SetSerialLine(const QString &aPortName, int aBaudRate)
{
    SetDeviceType(dtSerialPort);
    FPortName = aPortName.trimmed();
    // The name is set while the port is inactive. openLine later refuses to open unless the port's
    // name equals FPortName.
    FComm->SetActive(false);
    FComm->SetPortName(FPortName);
    FComm->SetBaudRate(aBaudRate);
}

void TQ5Device::SetTcpLine(const QString &aHost, quint16 aPort)
{
    SetDeviceType(dtTcpConnection);
    Ip = aHost;
    RemotePort = aPort;
}

void TQ5Device::SetHubLine(const QString &aServer, const THubChannelInfo &aChannel)
{
    SetDeviceType(dtConnectionHub);
    HubServer = aServer;
    Channel = aChannel;
}

// An injected channel takes precedence in line() and openLine. aOpen, when given, opens it;
// without aOpen the channel must already be open.
void TQ5Device::SetChannel(std::unique_ptr<IByteChannel> aChannel, TQ5DeviceType aType,
                           std::function<bool(QString &)> aOpen)
{
    SetDeviceType(aType);
    FOwnChannel = std::move(aChannel);
    FOwnOpen = std::move(aOpen);
}

IByteChannel *TQ5Device::line() const
{
    if (FOwnChannel)
        return FOwnChannel.get();
    switch (FDeviceType) {
    case dtSerialPort:
        return FComm.get();
    case dtTcpConnection:
        return FTcp.get();
    case dtConnectionHub:
        return FHub.get();
    default:
        return nullptr;
    }
}

bool TQ5Device::lineOpen() const
{
    const IByteChannel *l = line();
    return l && l->IsOpen();
}

bool TQ5Device::openLine(QString &aError)
{
    // Clearing the buffer first keeps bytes from an earlier exchange from being read as answers. A
    // line that is already open is kept as it is.
    FNetworkBuffer.Clear();
    if (FOwnChannel) {
        if (FOwnOpen)
            return FOwnOpen(aError);
        if (!FOwnChannel->IsOpen())
            aError = QStringLiteral("Połączenie z kasą jest zamknięte");
        return FOwnChannel->IsOpen();
    }
    switch (FDeviceType) {
    case dtSerialPort:
        if (FPortName.isEmpty() || FComm->PortName() != FPortName) {
            aError = QStringLiteral("Nieprawidłowa nazwa portu: %1").arg(FPortName);
            return false;
        }
        if (FComm->Active())
            return true;
        if (!FComm->SetActive(true)) {
            aError = QStringLiteral("Nie można otworzyć portu %1: %2").arg(FPortName, FComm->OpenErrorText());
            return false;
        }
        return true;
    case dtTcpConnection:
        if (FTcp->IsOpen())
            return true;
        FTcp->Host = Ip;
        FTcp->Port = quint16(RemotePort);
        // Each TCP connect attempt waits at most 4000 ms.
        FTcp->ConnectTimeoutMs = 4000;
        if (!FTcp->Connect()) {
            aError = QStringLiteral("Nie można połączyć z %1:%2: %3")
                         .arg(Ip)
                         .arg(RemotePort)
                         .arg(FTcp->ErrorText());
            return false;
        }
        return true;
    case dtConnectionHub:
        if (FHub->IsOpen())
            return true;
        if (!FHub->Connect(HubServer, Channel)) {
            aError = QStringLiteral("Nie można połączyć z kanałem %1 koncentratora %2: %3")
                         .arg(Channel.ChannelID)
                         .arg(HubServer, FHub->ErrorText());
            return false;
        }
        return true;
    default:
        aError = QStringLiteral("Ten rodzaj połączenia z kasą nie jest obsługiwany");
        return false;
    }
}

// Asks for at most the buffer's free room and waits up to aWaitMs. A full buffer returns true
// without reading. False means there is no open line or the receive failed.
bool TQ5Device::fill(int aWaitMs)
{
    IByteChannel *l = line();
    if (!l || !l->IsOpen())
        return false;
    const int room = FNetworkBuffer.FreeSize();
    if (room == 0)
        return true;
    QByteArray got;
    if (!l->ReceiveSome(got, room, aWaitMs))
        return false;
    if (!got.isEmpty())
        FNetworkBuffer.Add(got.constData(), int(got.size()));
    return true;
}

// Refills only when the buffer is empty, so a buffered byte comes back without waiting. The result
// may be shorter than aMax, or empty.
QByteArray TQ5Device::take(int aMax, int aWaitMs)
{
    if (FNetworkBuffer.GetCount() == 0)
        fill(aWaitMs);
    QByteArray out(qMin(aMax, FNetworkBuffer.GetCount()), Qt::Uninitialized);
    FNetworkBuffer.Get(out.data(), int(out.size()));
    return out;
}

void TQ5Device::purgeLine()
{
    FNetworkBuffer.Clear();
    if (IByteChannel *l = line(); l && l->IsOpen())
        l->Purge();
}

void TQ5Device::SetTimeout(int aMs)
{
    // Held to at least 1 ms. An explicit value overrides the per-type defaults of receiveTimeout
    // and packetTimeout.
    FTimeout = qMax(1, aMs);
    FTimeoutSet = true;
}

int TQ5Device::receiveTimeout() const
{
    // DisableTimeout is checked first, so it overrides even an explicit SetTimeout value.
    if (DisableTimeout)
        return 360000;
    if (FTimeoutSet)
        return FTimeout;
    switch (FDeviceType) {
    case dtTcpConnection:
        return 12000;
    case dtUdpConnection:
        return 3000;
    case dtConnectionHub:
        return 60000;
    default:
        return 56000;
    }
}

int TQ5Device::packetTimeout() const
{
    // DisableTimeout has no effect here, unlike in receiveTimeout.
    if (FTimeoutSet)
        return FTimeout;
    return FDeviceType == dtSerialPort ? 5000 : 60000;
}

void TQ5Device::startPhase()
{
    // Every wait is bounded on its own; the whole phase is bounded too, so that a register that
    // keeps answering with waits or refusals cannot hold the program.
    const qint64 limit = FTimeoutSet ? qMax<qint64>(20LL * FTimeout, 2000) : 20LL * 60 * 1000;
    FPhaseDeadline.setRemainingTime(DisableTimeout ? 360000LL * 4 : limit);
}

void TQ5Device::checkDeadline() const
{
    if (FPhaseDeadline.hasExpired())
        throw ECommError(QStringLiteral("Kasa nie odpowiada"));
}

void TQ5Device::keepAlive()
{
    Interaction().keepAlive();
    checkBreak();
}

void TQ5Device::checkBreak()
{
    // An EOT is sent first, so the register leaves the exchange before the exception is raised.
    if (Interaction().escapePressed()) {
        if (lineOpen())
            line()->Send(QByteArray(1, q5::EOT), 1000);
        throw ECommError(kUserBreak);
    }
}

// Tests the line by opening and closing it. An EPelmarError from either step makes the result
// false.
bool TQ5Device::Open()
{
    try {
        setActive(true);
        setActive(false);
        return true;
    } catch (const EPelmarError &) {
        return false;
    }
}

void TQ5Device::setActive(bool aValue)
{
    if (!line())
        throw ECommError(QStringLiteral("Nie wybrano połączenia z kasą"));
    if (aValue) {
        QString error;
        if (!openLine(error))
            throw ECommError(error);
        FIsActive = true;
    } else {
        // Closing drops buffered bytes as well, so a reopened line starts empty.
        line()->Close();
        FNetworkBuffer.Clear();
        FIsActive = false;
    }
}

void TQ5Device::reopen()
{
    // A socket cannot be reopened without losing the register's side of the exchange.
    if (FDeviceType == dtSerialPort) {
        setActive(false);
        setActive(true);
    }
}

void TQ5Device::CloseComPort()
{
    // Also clears FNoClosePort, so the next exchange closes its line at its end again.
    FNoClosePort = false;
    if (IByteChannel *l = line())
        l->Close();
    FNetworkBuffer.Clear();
    FIsActive = false;
}

bool TQ5Device::tryWrite(const QByteArray &aData)
{
    // Logged before the line is checked, so the log also shows writes that were never sent. A user
    // break during the 6000 ms send throws; any other failure returns false.
    Logger().LogWrite(aData);
    IByteChannel *l = line();
    if (!l || !l->IsOpen())
        return false;
    if (l->Send(aData, 6000))
        return true;
    if (l->ErrorType() == cetUserBreak)
        throw ECommError(kUserBreak);
    return false;
}

void TQ5Device::writeData(const QByteArray &aData)
{
    if (!tryWrite(aData))
        throw ECommError(kWriteError);
}

int TQ5Device::readByte(int aTimeoutMs)
{
    QDeadlineTimer deadline(aTimeoutMs);
    for (;;) {
        keepAlive();
        // Waits in slices of at most 50 ms, so keepAlive and the Esc check run on each pass. For
        // example, 120 ms gives slices of 50, 50 and 20, then -1. A closed line throws instead.
        const int slice = int(qMin<qint64>(50, qMax<qint64>(0, deadline.remainingTime())));
        const QByteArray b = take(1, slice);
        if (!b.isEmpty()) {
            Logger().LogRead(b);
            return quint8(b[0]);
        }
        if (!lineOpen())
            throw ECommError(kReadError);
        if (deadline.hasExpired())
            return -1;
    }
}

QByteArray TQ5Device::readBytes(int aCount)
{
    QByteArray out;
    // Bounded by FTimeout as a whole, not by receiveTimeout. Running out of time throws rather
    // than returning a short result.
    QDeadlineTimer deadline(FTimeout);
    while (out.size() < aCount) {
        keepAlive();
        const QByteArray b = take(aCount - int(out.size()), 50);
        if (!b.isEmpty()) {
            Logger().LogRead(b);
            out += b;
            continue;
        }
        if (!lineOpen() || deadline.hasExpired())
            throw ECommError(kReadError);
    }
    return out;
}

QByteArray TQ5Device::readPacket(char aFirst)
{
    // The frame starts with the byte already read by the caller. FrameComplete decides where it
    // ends. More than 1024 bytes, or the packet time-out, gives an empty result.
    QByteArray frame(1, aFirst);
    QDeadlineTimer deadline(packetTimeout());
    while (!FrameComplete(frame)) {
        if (frame.size() > 1024)
            return {};
        keepAlive();
        // Byte by byte from the receive buffer: whatever follows the frame stays there.
        const QByteArray b = take(1, 50);
        if (!b.isEmpty()) {
            Logger().LogRead(b);
            frame += b;
            continue;
        }
        if (!lineOpen())
            throw ECommError(kReadError);
        if (deadline.hasExpired())
            return {};
    }
    return frame;
}

void TQ5Device::resetLink()
{
    // Drops buffered and pending bytes, then selects the multiplexer channel again when one is in
    // use.
    purgeLine();
    if (UseMultiplexer)
        InitMultiplexer();
}

void TQ5Device::handshake(bool aShowDlg)
{
    // Each attempt sends ENQ and waits through up to MaxWaits HT bytes; ACK ends the handshake.
    // Silence throws at once. Any other byte is a refusal: the user may abort, and otherwise the
    // attempt is repeated until MaxHandshakes attempts have been made.
    for (int attempt = 0;; ++attempt) {
        checkDeadline();
        resetLink();
        if (!tryWrite(QByteArray(1, q5::ENQ)))
            throw ECommError(kWriteError);
        int b = -1;
        for (int waits = 0;; ++waits) {
            b = readByte(FTimeout);
            if (b != q5::HT)
                break;
            ++FStatistics.Counters.WACK;
            if (waits >= MaxWaits)
                throw ECommError(QStringLiteral("Kasa nie odpowiada"));
        }
        if (b < 0)
            throw ECommError(kReadError);
        if (b == q5::ACK)
            return;
        if (aShowDlg &&
            askYes(QStringLiteral("Kasa Q5 odmówiła komunikacji! Kod %1h. %2").arg(hex2(b), kAbortQuestion),
                   TAnswer::No))
            throw ECommError(kUserBreak);
        if (attempt + 1 >= MaxHandshakes)
            throw ECommError(kBadComm);
    }
}

void TQ5Device::updateStatistic(TStatistic &aStatistic, qint64 aStart) const
{
    // Times are in nanoseconds of FClock. A min_time of 0 counts as unset, so the first sample
    // always sets it.
    const qint64 elapsed = FClock.nsecsElapsed() - aStart;
    if (elapsed < aStatistic.min_time || aStatistic.min_time == 0)
        aStatistic.min_time = elapsed;
    if (elapsed > aStatistic.max_time)
        aStatistic.max_time = elapsed;
    aStatistic.total += elapsed;
    ++aStatistic.count;
}

bool TQ5Device::InitMultiplexer()
{
    // A hub connection is refused with an exception, not with a false result.
    if (FDeviceType == dtConnectionHub)
        throw ECommError(
            QStringLiteral("Obecnie wybrany tryb połączenia nie dopuszcza użycia multipleksera."));
    const TRQTDCBFlags outputFlow = dcbBit(dcbOutxCtsFlow) | dcbBit(dcbOutxDsrFlow);
    const QByteArray type = MuxType.toUpper();
    // The channel is chosen by writing "$$$" and the channel byte. Output flow control is off for
    // that write, so CTS or DSR cannot hold it back; the saved flags are restored afterwards.
    if (type == "RQT-4S") {
        const TRQTDCBFlags saved = FComm->DCBFlags();
        FComm->SetDCBFlags(saved & ~outputFlow);
        const bool ok = tryWrite(QByteArray("$$$") + char(MuxChannel));
        QThread::msleep(4);
        FComm->SetDCBFlags(saved);
        return ok;
    }
    // The other two are switched by the modem lines, which only a serial port has; a port
    // without them (a pseudo-terminal, an adapter without the wires) fails rather than pretends.
    if (FDeviceType != dtSerialPort)
        return false;
    IModemLines &lines = FComm->ModemLines();
    // Steps through channels by pulsing DTR and reads the status after each step, up to 32 times,
    // until it equals MuxChannel. DTR and RTS handshaking are switched on at the end whether or
    // not the channel was found.
    if (type == "FALWI") {
        lines.SetDTR(true);
        lines.SetRTS(true);
        QThread::msleep(4);
        lines.SetRTS(false);
        bool found = false;
        for (int i = 0; i < 32; ++i) {
            QThread::msleep(4);
            quint32 status = 0;
            if (!lines.ReadStatus(status))
                break;
            if (int(status) == MuxChannel) {
                found = true;
                break;
            }
            lines.SetDTR(false);
            QThread::msleep(4);
            lines.SetDTR(true);
        }
        lines.SetDTR(true);
        lines.SetRTS(true);
        QThread::msleep(4);
        FComm->SetDCBFlags(FComm->DCBFlags() | dcbBit(dcbDtrHandshake) | dcbBit(dcbRtsHandshake));
        return found;
    }
    if (type == "ELZAB") {
        FComm->SetDCBFlags(FComm->DCBFlags() & ~outputFlow);
        bool ok = lines.SetRTS(false);
        ok = lines.SetDTR(false) && ok;
        // Maps channels 1 to 4 onto 0 to 3 and wraps other values; for example, 5 gives 0 and 0
        // gives 3. Channel 2 gives 1, which sets both RTS and DTR; channel 3 gives 2, which leaves
        // both off.
        const int ch = ((MuxChannel - 1) % 4 + 4) % 4;
        if ((ch & 2) == 0)
            ok = lines.SetRTS(true) && ok;
        if ((ch & 1) == 1)
            ok = lines.SetDTR(true) && ok;
        QThread::msleep(4);
        return ok;
    }
    return false;
}

void TQ5Device::AddStartPacket(char aTask, int aTransType, const QByteArray &aBegNo, const QByteArray &aEndNo,
                               int aSubType)
{
    FTxPackets.append(StartPacketBody(aTask, aTransType, aBegNo, aEndNo, aSubType));
    // The process name is kept beside each packet; copies inserted on resends take the start
    // packet's name.
    FTxPacketsInfo.append(FProcessName);
}

bool TQ5Device::SendPackets(bool aShowDlg, bool aShowError, bool aStepMode)
{
    bool result = true;
    FSendEOT = true;
    startPhase();
    for (QByteArray &p : FTxPackets)
        p = BuildFrame(p, GenerateCRCErrors);

    // Closes the line on every exit, exceptions included, unless in step mode or FNoClosePort is
    // set.
    struct TCloser {
        TQ5Device &D;
        bool Keep;
        ~TCloser()
        {
            if (!Keep && !D.FNoClosePort && D.line())
                D.setActive(false);
        }
    } closer{*this, aStepMode};

    setActive(true);
    if (UseMultiplexer) {
        // Handshaking is switched off before the channel is selected; the FALWI selection switches
        // it back on.
        FComm->SetDCBFlags(FComm->DCBFlags() & ~(dcbBit(dcbDtrHandshake) | dcbBit(dcbRtsHandshake)));
        if (!InitMultiplexer()) {
            Interaction().message(
                QStringLiteral("Błąd"),
                QStringLiteral(
                    "Nie można wybrać podanego kanału multipleksera %1. Być może multiplekser nie jest "
                    "właściwie podłączony, wybrano nie istniejący kanał multipleksera, bądź multiplekser "
                    "nie działa prawidłowo.")
                    .arg(QString::fromLatin1(MuxType)),
                TMsgIcon::Error);
            throw ECommError(
                QStringLiteral("Błąd inicjacji multipleksera %1").arg(QString::fromLatin1(MuxType)));
        }
    }
    handshake(aShowDlg);

    // A start packet sent again after no answer is the same request, not one more packet.
    const qsizetype requested = FTxPackets.size();
    int startResends = 0;
    int refusals = 0;
    for (int i = 0; i < FTxPackets.size(); ++i) {
        keepAlive();
        int answer = -1;
        // Each packet gets up to MaxTransmissions tries. NAK sends it again, ACK moves on, and EOT
        // stops the tries with the packet not accepted.
        for (int t = 0; t < MaxTransmissions; ++t) {
            checkDeadline();
            if (!tryWrite(FTxPackets[i]))
                showError(kWriteError);
            const qint64 start = FClock.nsecsElapsed();
            answer = readByte(FTimeout);
            for (int waits = 0; answer == q5::HT; ++waits) {
                ++FStatistics.Counters.WACK;
                if (waits >= MaxWaits)
                    throw ECommError(QStringLiteral("Kasa nie odpowiada"));
                checkDeadline();
                answer = readByte(FTimeout);
            }
            if (answer < 0) {
                // No answer at all: start the exchange again once, from the start packet.
                ++FStatistics.Counters.Retransmissions;
                if (++startResends > MaxStartResends)
                    throw ECommError(QStringLiteral("Kasa nie odpowiada"));
                if (FNoClosePort)
                    resetLink();
                else
                    reopen();
                tryWrite(QByteArray(1, q5::EOT));
                // The wait is at most 3000 ms; for example, FTimeout 1000 gives 1000. Whatever
                // comes back is discarded.
                readByte(qMin(3000, FTimeoutSet ? FTimeout : 3000));
                // The copy of the start packet goes right after the current packet. After a new
                // handshake it is sent next, with ACK standing in for the answer. Only
                // MaxStartResends such restarts are allowed per call.
                FTxPackets.insert(i + 1, FTxPackets[0]);
                FTxPacketsInfo.insert(i + 1, FTxPacketsInfo.value(0));
                handshake(aShowDlg);
                answer = q5::ACK;
                break;
            }
            if (answer == q5::ACK) {
                updateStatistic(FStatistics.HandshakeDelay, start);
                break;
            }
            if (answer == q5::NAK) {
                ++FStatistics.Counters.NAK;
                continue;
            }
            // The register reports an error. Without a dialog, the error packet is read only when
            // aShowError is set, and false is returned. With a dialog, the user may abort, and
            // more than MaxRefusals refusals throw.
            if (answer == q5::RVI) {
                ++FStatistics.Counters.RVI;
                if (!aShowDlg) {
                    if (aShowError)
                        GetErrorPacket();
                    return false;
                }
                const QString text = GetErrorPacket();
                if (askYes(text + u'\n' + QStringLiteral("Wysyłano: ") + u'\n' +
                               GetPacketInfo(FTxPackets[i]) + u'\n' + kAbortQuestion,
                           TAnswer::No))
                    throw ECommError(kUserBreak);
                if (++refusals > MaxRefusals)
                    throw ECommError(kBadComm);
                // A refused start packet, or the only packet after it, restarts the whole list
                // from index 0. A refused last packet is fatal. Otherwise a start packet is
                // inserted before packet i and i is stepped back, so the start copy goes next,
                // followed by packet i again.
                if (i == 0 || (i == 1 && FTxPackets.size() == 2)) {
                    i = -1;
                } else if (i == FTxPackets.size() - 1) {
                    throw ECommError(kBadComm);
                } else {
                    FTxPackets.insert(i, FTxPackets[0]);
                    FTxPacketsInfo.insert(i, FTxPacketsInfo.value(0));
                    --i;
                }
                handshake(aShowDlg);
                // -2 marks a resumed exchange, so the not-accepted handling below is skipped.
                answer = -2; // resumed
                break;
            }
            if (answer == q5::EOT)
                break;
            if (aShowDlg)
                Interaction().message(
                    CommErrorCaption(),
                    QStringLiteral(
                        "Kasa odesłała błędny kod (%1h) po wysłaniu pakietu nr %2. Komunikacja zostanie "
                        "przerwana!")
                        .arg(hex2(answer))
                        .arg(i),
                    TMsgIcon::Error);
            throw ECommError(kBadComm);
        }
        if (answer == -2)
            continue;
        // Only reached after MaxTransmissions NAKs or an EOT. Without aShowError the exchange ends
        // with EOT and false. Otherwise the user may abort, and if the user does not, the next
        // packet follows.
        if (answer != q5::ACK) {
            if (!aShowError) {
                tryWrite(QByteArray(1, q5::EOT));
                return false;
            }
            if (askYes(QStringLiteral("Kasa nie przyjęła pakietu nr %1. Kod: %2h. %3")
                           .arg(i)
                           .arg(hex2(answer))
                           .arg(kAbortQuestion),
                       TAnswer::No)) {
                tryWrite(QByteArray(1, q5::EOT));
                throw ECommError(kUserBreak);
            }
            // Nothing was accepted: the register has nothing to answer.
            if (FTxPackets.size() == 1) {
                tryWrite(QByteArray(1, q5::EOT));
                throw ECommError(
                    QStringLiteral("Kasa nie przyjęła pakietu nr %1. Kod: %2h.").arg(i).arg(hex2(answer)));
            }
        }
    }
    writeData(QByteArray(1, q5::EOT));
    // Set so that the next GetPackets in step mode first waits for the register's ENQ.
    FStepModeFirstPacket = true;
    // With more than one packet sent, only an EOT is expected back. With a single start packet,
    // the answer is collected here unless in step mode, where the caller collects it.
    if (requested > 1) {
        const int b = readByte(FTimeout);
        if (b < 0)
            showError(QStringLiteral("Kasa nie odpowiada"));
        else if (b != q5::EOT)
            showError(QStringLiteral("Kasa źle zakończyła transmisję! Kod: %1 !").arg(hex2(b)));
    } else if (!aStepMode) {
        result = GetPackets(false);
        result = true;
    }
    return result;
}

// Follows an RVI answer: sends EOT, expects ENQ, then reads the error frame in parts of 4, 2 and
// 41 bytes and keeps only the 2-byte code. With no ENQ, the offered answer aborts, and otherwise
// "Nieznany błąd" is returned.
QString TQ5Device::GetErrorPacket()
{
    QString result = QStringLiteral("Nieznany błąd");
    writeData(QByteArray(1, q5::EOT));
    int b = readByte(FTimeout);
    for (int waits = 0; b == q5::HT; ++waits) {
        if (waits >= MaxWaits)
            throw ECommError(QStringLiteral("Kasa nie odpowiada"));
        b = readByte(FTimeout);
    }
    if (b < 0)
        throw ECommError(kReadError);
    if (b != q5::ENQ) {
        if (askYes(QStringLiteral("Kasa nie rozpoczęła wysyłania pakietu błędu, który zgłosiła! Kod %1h. %2")
                       .arg(hex2(b), kAbortQuestion),
                   TAnswer::Yes))
            throw ECommError(kBadComm);
        tryWrite(QByteArray(1, q5::EOT));
        return result;
    }
    writeData(QByteArray(1, q5::ACK));
    readBytes(4);
    const QByteArray code = readBytes(2);
    readBytes(41);
    writeData(QByteArray(1, q5::ACK));
    b = readByte(FTimeout);
    if (b != q5::EOT &&
        askYes(QStringLiteral(
                   "Kasa źle zakończyła wysyłanie pakietu błędu %1! Kod: %2h. Komunikacja będzie przerwana !")
                   .arg(QString::fromLatin1(code), hex2(b)),
               TAnswer::No))
        throw ECommError(kBadComm);
    tryWrite(QByteArray(1, q5::EOT));
    return ErrorPacketMessage(code);
}

bool TQ5Device::GetPackets(bool aStepMode)
{
    bool result = false;
    FSendEOT = true;
    startPhase();
    struct TCloser {
        TQ5Device &D;
        bool Keep;
        ~TCloser()
        {
            if (!Keep && !D.FNoClosePort && D.line())
                D.setActive(false);
        }
    } closer{*this, aStepMode};
    // The line must already be open, because the request was sent by SendPackets.
    if (!lineOpen())
        throw ECommError(kReadError);
    const int timeout = receiveTimeout();

    // Outside step mode, or on the first step, waits for ENQ, skipping up to MaxWaits HT bytes.
    // EOT means there is nothing to send, so false is returned. Only ENQ is answered with ACK.
    if (!aStepMode || FStepModeFirstPacket) {
        FStepModeFirstPacket = false;
        if (!aStepMode)
            FRxPackets.clear();
        for (int waits = 0;; ++waits) {
            checkDeadline();
            const int b = readByte(timeout);
            if (b < 0)
                throw ECommError(kReadError);
            if (b == q5::HT) {
                ++FStatistics.Counters.WACK;
                if (waits >= MaxWaits)
                    throw ECommError(QStringLiteral("Kasa nie odpowiada"));
                continue;
            }
            if (b == q5::EOT)
                return false;
            if (b == q5::ENQ) {
                writeData(QByteArray(1, q5::ACK));
                FLastAck = FClock.nsecsElapsed();
                break;
            }
            // Reported as a failure, not as an empty answer, so that no caller takes it for the end.
            throw ECommError(
                QStringLiteral("Kasa błędnie rozpoczęła transmisję. Komunikacja będzie przerwana !"));
        }
    }
    if (!aStepMode)
        FResultPacketsType = kptNone;

    // Counts silences; the third in a row without a good frame throws. It is reset by each stored
    // frame, as are badFrames and waits.
    int retries = 3;
    int badFrames = 0;
    int waits = 0;
    // After silence the register is asked to send again; when the frame was only late, it comes
    // twice: the late one and the one sent again. A repeated frame is never stored twice.
    bool resendAsked = false;
    QByteArray takenAfterResend;
    for (;;) {
        checkDeadline();
        int b = readByte(timeout);
        // HT and NAK both count as waits against one counter for the whole run of frames.
        while (b == q5::HT || b == q5::NAK) {
            if (b == q5::HT)
                ++FStatistics.Counters.WACK;
            if (++waits > MaxWaits)
                throw ECommError(QStringLiteral("Kasa nie odpowiada"));
            checkDeadline();
            b = readByte(timeout);
        }
        if (b < 0) {
            if (--retries <= 0)
                throw ECommError(kReadError);
            // Only a serial line is reopened. The NAK asks the register to send the missing frame
            // again.
            reopen();
            writeData(QByteArray(1, q5::NAK));
            resendAsked = true;
            continue;
        }
        if (b == q5::EOT) {
            if (FSendEOT)
                tryWrite(QByteArray(1, q5::EOT));
            // In step mode false marks the end; otherwise the result tells whether any frame was
            // stored.
            return aStepMode ? false : result;
        }
        if (b == q5::STX)
            updateStatistic(FStatistics.TransmitDelay, FLastAck);
        const QByteArray frame = readPacket(char(b));
        bool good = !frame.isEmpty() && CrcCheck.Check(frame);
        // SendNak turns even a good frame into one answered with NAK.
        if (good && SendNak)
            good = false;
        if (!good) {
            // A cut or damaged frame is asked for again, a bounded number of times.
            if (++badFrames >= MaxTransmissions)
                throw ECommError(QStringLiteral("Błąd odczytu pakietu: błędna suma kontrolna"));
            // An empty result, from an oversized or unfinished frame, also purges the line, so
            // stray bytes cannot start the next frame.
            if (frame.isEmpty())
                purgeLine();
            writeData(QByteArray(1, q5::NAK));
            continue;
        }
        // Serial only: bytes already waiting after a good frame are drained and dropped. Ending
        // with EOT means the register stopped the transmission.
        if (FDeviceType == dtSerialPort && fill(0) && FNetworkBuffer.GetCount() > 0) {
            const QByteArray extra = take(TFIFOBuffer::Capacity, 0);
            if (extra.endsWith(q5::EOT))
                throw ECommError(
                    QStringLiteral("Kasa zakończyła transmisję z powodu przekroczenia czasu oczekiwania."));
        }
        if (!FRxPackets.isEmpty() && frame == FRxPackets.constLast()) {
            // The same frame again: the register's repeat, sent when our acknowledgement did not
            // reach it (it waits for another one) or after our NAK for its silence when the late
            // frame came too (our acknowledgement of that one answered the repeat already).
            if (frame != takenAfterResend)
                writeData(QByteArray(1, q5::ACK));
            takenAfterResend.clear();
            continue;
        }
        // Remembered only for a frame taken after a resend request, so just its first repeat goes
        // unacknowledged.
        takenAfterResend = resendAsked ? frame : QByteArray();
        resendAsked = false;
        writeData(QByteArray(1, q5::ACK));
        FLastAck = FClock.nsecsElapsed();
        FRxPackets.append(frame);
        result = true;
        retries = 3;
        badFrames = 0;
        waits = 0;
        if (aStepMode)
            return true;
    }
}

int TQ5Device::LoadPackets(TQ5PacketType aPacketType, const QByteArray &aFirst, const QByteArray &aLast,
                           bool aReset, bool aShowDlg, bool aStepMode)
{
    const QByteArray tag = Q5PacketTag(aPacketType);
    if (tag.isEmpty())
        throw EPelmarError(QStringLiteral("Nieznany bądź nieobsługiwany typ pakietu"));
    FTxPackets.clear();
    FTxPacketsInfo.clear();
    FRxPackets.clear();
    // A reset request is transaction type 2; any other request is type 0.
    const int transType = aReset ? 2 : 0;
    // A tag longer than one character gives its third and fourth characters as a number; for
    // example, "07" gives 7. A one-character tag gives -1.
    const int subType = tag.size() > 1 ? tag.mid(2, 2).toInt() : -1;
    FProcessName = tag;
    AddStartPacket(tag[0], transType, aFirst, aLast, subType);
    SendPackets(aShowDlg, true, aStepMode);
    // The count of received frames is returned, whatever SendPackets returned.
    FResultPacketsType = Q5AnswerType(aPacketType);
    return int(FRxPackets.size());
}

QByteArray TQ5Device::GetResultPacketField(TQ5PacketType aPacketType, int aPacketNo, TQ5DBField aField,
                                           int aItemIndex)
{
    // The index must name a received frame of the last LoadPackets or GetPackets; otherwise
    // EPelmarError is thrown.
    if (aPacketNo < 0 || aPacketNo >= FRxPackets.size())
        throw EPelmarError(QStringLiteral("Błędny index odebranego pakietu"));
    return Q5ResultField(FRxPackets[aPacketNo], aPacketType, aField, aItemIndex);
}

std::optional<TDateTime> TQ5Device::GetResultPacketDate(TQ5PacketType aPacketType, int aPacketNo,
                                                        TQ5DBField aField)
{
    if (aPacketNo < 0 || aPacketNo >= FRxPackets.size())
        throw EPelmarError(QStringLiteral("Błędny index odebranego pakietu"));
    return Q5FieldDate(FRxPackets[aPacketNo], aPacketType, aField);
}

} // namespace pelmar
