// Unit Q5Devices: the cash register driver TQ5Device.
#include "devices/cashregister/Q5Device.h"

#include "core/common/Interaction.h"
#include "core/common/Logger.h"
#include "devices/cashregister/Q5Fields.h"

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

QString hex2(int aByte)
{
    return QString::number(aByte & 0xFF, 16).toUpper().rightJustified(2, u'0');
}

void showError(const QString &aText)
{
    Interaction().message(CommErrorCaption(), aText, TMsgIcon::Error);
}

bool askYes(const QString &aText, TAnswer aDefault)
{
    return Interaction().question(QStringLiteral("Błąd"), aText, aDefault) == TAnswer::Yes;
}

} // namespace

TQ5Device::TQ5Device()
{
    FClock.start();
}

TQ5Device::~TQ5Device()
{
    if (FLine)
        FLine->Close();
}

void TQ5Device::SetLine(std::unique_ptr<IQ5Line> aLine)
{
    if (FLine)
        FLine->Close();
    FIsActive = false;
    FLine = std::move(aLine);
    if (FLine) {
        switch (FLine->Kind()) {
        case TQ5LineKind::Serial:
            FDeviceType = dtSerialPort;
            break;
        case TQ5LineKind::Hub:
            FDeviceType = dtConnectionHub;
            break;
        case TQ5LineKind::Tcp:
            FDeviceType = dtTcpConnection;
            break;
        }
    }
    UseMultiplexer = false;
}

void TQ5Device::SetTimeout(int aMs)
{
    FTimeout = qMax(1, aMs);
    FTimeoutSet = true;
}

int TQ5Device::receiveTimeout() const
{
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
    if (Interaction().escapePressed()) {
        if (FLine && FLine->IsOpen())
            FLine->Write(QByteArray(1, q5::EOT));
        throw ECommError(kUserBreak);
    }
}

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
    if (!FLine)
        throw ECommError(QStringLiteral("Nie wybrano połączenia z kasą"));
    if (aValue) {
        QString error;
        if (!FLine->Open(error))
            throw ECommError(error);
        FIsActive = true;
    } else {
        FLine->Close();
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
    FNoClosePort = false;
    if (FLine)
        FLine->Close();
    FIsActive = false;
}

bool TQ5Device::tryWrite(const QByteArray &aData)
{
    Logger().LogWrite(aData);
    return FLine && FLine->Write(aData);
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
        const int slice = int(qMin<qint64>(50, qMax<qint64>(0, deadline.remainingTime())));
        const QByteArray b = FLine->Read(1, slice);
        if (!b.isEmpty()) {
            Logger().LogRead(b);
            return quint8(b[0]);
        }
        if (!FLine->IsOpen())
            throw ECommError(kReadError);
        if (deadline.hasExpired())
            return -1;
    }
}

QByteArray TQ5Device::readBytes(int aCount)
{
    QByteArray out;
    QDeadlineTimer deadline(FTimeout);
    while (out.size() < aCount) {
        keepAlive();
        const QByteArray b = FLine->Read(aCount - int(out.size()), 50);
        if (!b.isEmpty()) {
            Logger().LogRead(b);
            out += b;
            continue;
        }
        if (!FLine->IsOpen() || deadline.hasExpired())
            throw ECommError(kReadError);
    }
    return out;
}

QByteArray TQ5Device::readPacket(char aFirst)
{
    QByteArray frame(1, aFirst);
    QDeadlineTimer deadline(packetTimeout());
    while (!FrameComplete(frame)) {
        if (frame.size() > 1024)
            return {};
        keepAlive();
        // Byte by byte from the line's buffer: whatever follows the frame stays unread.
        const QByteArray b = FLine->Read(1, 50);
        if (!b.isEmpty()) {
            Logger().LogRead(b);
            frame += b;
            continue;
        }
        if (!FLine->IsOpen())
            throw ECommError(kReadError);
        if (deadline.hasExpired())
            return {};
    }
    return frame;
}

void TQ5Device::resetLink()
{
    if (FLine)
        FLine->Purge();
    if (UseMultiplexer)
        InitMultiplexer();
}

void TQ5Device::handshake(bool aShowDlg)
{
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
    if (FDeviceType == dtConnectionHub)
        throw ECommError(
            QStringLiteral("Obecnie wybrany tryb połączenia nie dopuszcza użycia multipleksera."));
    IQ5LineControl *c = FLine ? FLine->LineControl() : nullptr;
    const QByteArray type = MuxType.toUpper();
    if (type == "RQT-4S") {
        if (c)
            c->SetOutputFlowControl(false);
        const bool ok = tryWrite(QByteArray("$$$") + char(MuxChannel));
        if (c)
            c->Wait(4);
        else
            QThread::msleep(4);
        return ok;
    }
    // The other two are switched by the modem lines, which only a real serial port has.
    if (!c)
        return false;
    if (type == "FALWI") {
        c->SetDtr(true);
        c->SetRts(true);
        c->Wait(4);
        c->SetRts(false);
        bool found = false;
        for (int i = 0; i < 32; ++i) {
            c->Wait(4);
            if (c->ModemStatus() == MuxChannel) {
                found = true;
                break;
            }
            c->SetDtr(false);
            c->Wait(4);
            c->SetDtr(true);
        }
        c->SetDtr(true);
        c->SetRts(true);
        c->Wait(4);
        c->SetLineHandshake(true);
        return found;
    }
    if (type == "ELZAB") {
        c->SetOutputFlowControl(false);
        c->SetRts(false);
        c->SetDtr(false);
        const int ch = ((MuxChannel - 1) % 4 + 4) % 4;
        if ((ch & 2) == 0)
            c->SetRts(true);
        if ((ch & 1) == 1)
            c->SetDtr(true);
        c->Wait(4);
        return true;
    }
    return false;
}

void TQ5Device::AddStartPacket(char aTask, int aTransType, const QByteArray &aBegNo, const QByteArray &aEndNo,
                               int aSubType)
{
    FTxPackets.append(StartPacketBody(aTask, aTransType, aBegNo, aEndNo, aSubType));
    FTxPacketsInfo.append(FProcessName);
}

bool TQ5Device::SendPackets(bool aShowDlg, bool aShowError, bool aStepMode)
{
    bool result = true;
    FSendEOT = true;
    startPhase();
    for (QByteArray &p : FTxPackets)
        p = BuildFrame(p, GenerateCRCErrors);

    struct TCloser {
        TQ5Device &D;
        bool Keep;
        ~TCloser()
        {
            if (!Keep && !D.FNoClosePort && D.FLine)
                D.setActive(false);
        }
    } closer{*this, aStepMode};

    setActive(true);
    if (UseMultiplexer) {
        if (FLine->LineControl())
            FLine->LineControl()->SetLineHandshake(false);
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
                readByte(qMin(3000, FTimeoutSet ? FTimeout : 3000));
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
    FStepModeFirstPacket = true;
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
            if (!Keep && !D.FNoClosePort && D.FLine)
                D.setActive(false);
        }
    } closer{*this, aStepMode};
    if (!FLine || !FLine->IsOpen())
        throw ECommError(kReadError);
    const int timeout = receiveTimeout();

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
            reopen();
            writeData(QByteArray(1, q5::NAK));
            resendAsked = true;
            continue;
        }
        if (b == q5::EOT) {
            if (FSendEOT)
                tryWrite(QByteArray(1, q5::EOT));
            return aStepMode ? false : result;
        }
        if (b == q5::STX)
            updateStatistic(FStatistics.TransmitDelay, FLastAck);
        const QByteArray frame = readPacket(char(b));
        bool good = !frame.isEmpty() && CrcCheck.Check(frame);
        if (good && SendNak)
            good = false;
        if (!good) {
            // A cut or damaged frame is asked for again, a bounded number of times.
            if (++badFrames >= MaxTransmissions)
                throw ECommError(QStringLiteral("Błąd odczytu pakietu: błędna suma kontrolna"));
            if (frame.isEmpty())
                FLine->Purge();
            writeData(QByteArray(1, q5::NAK));
            continue;
        }
        if (FDeviceType == dtSerialPort && FLine->BytesWaiting() > 0) {
            const QByteArray extra = FLine->Read(4096, 0);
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
    const int transType = aReset ? 2 : 0;
    const int subType = tag.size() > 1 ? tag.mid(2, 2).toInt() : -1;
    FProcessName = tag;
    AddStartPacket(tag[0], transType, aFirst, aLast, subType);
    SendPackets(aShowDlg, true, aStepMode);
    FResultPacketsType = Q5AnswerType(aPacketType);
    return int(FRxPackets.size());
}

QByteArray TQ5Device::GetResultPacketField(TQ5PacketType aPacketType, int aPacketNo, TQ5DBField aField,
                                           int aItemIndex)
{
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
