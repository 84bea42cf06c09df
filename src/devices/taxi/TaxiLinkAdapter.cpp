#include "devices/taxi/TaxiLinkAdapter.h"

#include "core/common/Errors.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/taxi/OrbaTaxiCommunication.h"

namespace pelmar
{

namespace
{

// Records of one reading are bounded: a meter holds at most a few thousand.
constexpr int MaxRecords = 20000;

} // namespace

TTaxiLinkAdapter::TTaxiLinkAdapter(TFPrinter &aPrinter, int aTimeout)
    : FPrinter(aPrinter)
    , FTimeout(aTimeout > 0 ? aTimeout : TOrbaTaxiComm::AnswerTimeout)
{
}

void TTaxiLinkAdapter::Reset()
{
    FPrinter.ResetCommunication();
}

QByteArray TTaxiLinkAdapter::ReadUniqueNo()
{
    const QByteArray answer = TOrbaTaxiComm::Process(
        FPrinter, TOrbaTaxiComm::BuildPacket(TOrbaTaxiComm::CreateReadUniqueIDPacket()), FTimeout);
    return TOrbaTaxiComm::DecodeReadUniquePacket(answer);
}

QByteArray TTaxiLinkAdapter::ReadNip()
{
    const QByteArray answer = TOrbaTaxiComm::Process(
        FPrinter, TOrbaTaxiComm::BuildPacket(TOrbaTaxiComm::CreateReadNipPacket()), FTimeout);
    return TOrbaTaxiComm::DecodeNIPPacket(answer);
}

bool TTaxiLinkAdapter::IsFiscal()
{
    return TOrbaTaxiComm::IsFiscal(FPrinter, FTimeout);
}

QByteArray TTaxiLinkAdapter::ReadVersion()
{
    return TOrbaTaxiComm::ReadVersion(FPrinter, std::min(FTimeout, int(TOrbaTaxiComm::VersionTimeout)));
}

void TTaxiLinkAdapter::StopMeter(bool aConfirm)
{
    try {
        FPrinter.Write(QByteArray(1, TOrbaTaxiComm::EOT), 0);
        if (!aConfirm)
            return;
        // The next exchange begins by purging the line, and on a serial line that discards what
        // has not left yet. The meter answers a status request only after it has read what came
        // before it, so its answer shows that the EOT is in.
        FPrinter.Write(QByteArray(1, TOrbaTaxiComm::SYN), 0);
        QByteArray answer;
        FPrinter.ReadTimeOutEx(answer, TOrbaTaxiComm::MaxAnswer, TOrbaTaxiComm::ETX,
                               std::min(FTimeout, int(TOrbaTaxiComm::VersionTimeout)));
    } catch (const EPelmarError &) {
        // The records are in; a meter that does not hear the end stops on its own time-out.
    }
}

void TTaxiLinkAdapter::ReadFiscalMemory(bool aByDate, int aFromNo, TDateTime aFromDate,
                                        const std::function<bool(const RFMRecord &)> &aOnRecord)
{
    try {
        ReadRecords(aByDate, aFromNo, aFromDate, aOnRecord);
    } catch (const EUserBreak &) {
        StopMeter(false);
        throw;
    } catch (const EPelmarError &) {
        if (!FPrinter.UserCancel())
            throw;
        // Esc while waiting on the line: the printer driver has stopped the wait.
        StopMeter(false);
        throw EUserBreak(QStringLiteral("Przerwano odczyt"));
    }
}

void TTaxiLinkAdapter::ReadRecords(bool aByDate, int aFromNo, TDateTime aFromDate,
                                   const std::function<bool(const RFMRecord &)> &aOnRecord)
{
    const QString silent =
        QStringLiteral("Taksometr nie odpowiada; odczyt pamięci fiskalnej nie został ukończony.");
    FPrinter.ResetCommunication();
    FPrinter.Write(TOrbaTaxiComm::BuildPacket(TOrbaTaxiComm::CreateReadFMPacket(aByDate, aFromNo, aFromDate)),
                   0);
    QByteArray byte;
    if (!FPrinter.ReadTimeOut(byte, 1, FTimeout) || byte.isEmpty())
        throw ECommError(silent);
    if (byte[0] == TOrbaTaxiComm::NAK)
        throw ECommError(QStringLiteral("Urządzenie nie zaakceptowało przesłanych danych."));
    if (byte[0] != TOrbaTaxiComm::ACK)
        throw ECommError(QStringLiteral("Błędna odpowiedź taksometru."));
    // The next record comes only after our ACK: whatever came before it is a copy of this one.
    const auto acknowledge = [this] {
        FPrinter.ResetCommunication();
        FPrinter.Write(QByteArray(1, TOrbaTaxiComm::ACK), 0);
    };
    int records = 0;
    int noise = 0;
    QByteArray previous;
    while (true) {
        byte.clear();
        if (!FPrinter.ReadTimeOut(byte, 1, FTimeout) || byte.isEmpty())
            throw ECommError(silent);
        if (byte[0] == TOrbaTaxiComm::EOT) {
            if (records > 0)
                return;
            throw ECommError(QStringLiteral("Brak danych w podanym zakresie."));
        }
        if (byte[0] != TOrbaTaxiComm::STX) {
            if (++noise > TOrbaTaxiComm::MaxAnswer)
                throw ECommError(QStringLiteral("Błędna odpowiedź taksometru."));
            continue; // noise between frames
        }
        QByteArray rest;
        if (!FPrinter.ReadTimeOutEx(rest, TOrbaTaxiComm::MaxAnswer, TOrbaTaxiComm::ETX, FTimeout))
            throw ECommError(silent);
        const QByteArray frame = byte + rest;
        if (!TOrbaTaxiComm::CheckPacket(frame))
            throw ECommError(
                QStringLiteral("Błędna suma kontrolna odpowiedzi taksometru; odczyt przerwany."));
        if (++records > MaxRecords) {
            StopMeter(true);
            throw ECommError(QStringLiteral("Taksometr przysłał więcej rekordów, niż może przechowywać."));
        }
        // The same frame again (a record sent twice, or a late copy) brings nothing new: it is
        // acknowledged like any record and stored once.
        if (frame == previous) {
            acknowledge();
            continue;
        }
        previous = frame;
        // The record is taken before the meter hears of it: the one that ends the reading is
        // answered EOT instead of ACK, so the meter never starts on a record nobody reads.
        bool more = false;
        try {
            more = aOnRecord(TOrbaTaxiComm::DecodeFMPacket(frame));
        } catch (const EUserBreak &) {
            throw;
        } catch (const EPelmarError &) {
            StopMeter(true);
            throw;
        }
        if (!more) {
            StopMeter(true);
            return;
        }
        acknowledge();
    }
}

} // namespace pelmar
