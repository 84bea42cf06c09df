// Unit OrbaTaxiCommunication: the taxi-meter protocol.
#pragma once

#include "core/common/PelmarTypes.h"
#include "core/formats/FMRecord.h"

#include <QByteArray>

namespace pelmar
{

class TFPrinter;

enum eTaxTypes { TAX_TYPE_NORMAL, TAX_TYPE_UNUSED, TAX_TYPE_FREE, TAX_TYPE_FLAT_RATE, TAX_TYPE_FLAT };

// The taxi meter's request/answer protocol: STX, CR-ended fields, two hex digits of XOR, ETX.
// It runs over whatever line the printer driver has open; it keeps no state of its own.
class TOrbaTaxiComm
{
public:
    static constexpr char STX = 0x02;
    static constexpr char ETX = 0x03;
    static constexpr char EOT = 0x04;
    static constexpr char ACK = 0x06;
    static constexpr char NAK = 0x15;
    static constexpr char SYN = 0x16;
    static constexpr int AnswerTimeout = 6000;
    static constexpr int VersionTimeout = 1500;
    static constexpr int MaxAnswer = 1024;

    static QByteArray CRC(const QByteArray &aBuffer);
    static QByteArray BuildPacket(const QByteArray &aData);
    // A whole answer frame whose checksum matches its data (the meter's answers are checked,
    // so a damaged frame is never taken for data).
    static bool CheckPacket(const QByteArray &aFrame);

    static QByteArray CreateReadUniqueIDPacket();
    static QByteArray CreateReadNipPacket();
    // By number: start at aFromNo. By date: from 00:00:00 of aFromDate's day.
    static QByteArray CreateReadFMPacket(bool aByDate, int aFromNo, TDateTime aFromDate);
    static QByteArray VersionFrame();

    // One request/answer exchange; an empty text when the meter did not answer.
    static QByteArray Process(TFPrinter &aPrinter, const QByteArray &aPacket, int aTimeout = AnswerTimeout);

    // The field after a heading (STX + number + CR) and the fields after it; empty when absent.
    static QByteArray Field(const QByteArray &aAnswer, const QByteArray &aHeading, int aIndex);
    static QByteArray DecodeReadUniquePacket(const QByteArray &aPacket);
    static QByteArray DecodeNIPPacket(const QByteArray &aPacket);
    // Fills a fresh record from a fiscal-memory answer; a kind it does not know gives
    // fmrtUnknown. EPelmarError "Błędna odpowiedź z kasy" for an answer that is not one.
    static RFMRecord DecodeFMPacket(const QByteArray &aPacket);

    static bool IsFiscal(TFPrinter &aPrinter, int aTimeout = AnswerTimeout);
    static bool IsFiscalStatus(const QByteArray &aAnswer);
    static QByteArray ReadVersion(TFPrinter &aPrinter, int aTimeout = VersionTimeout);

    // "12345" (hundredths) -> "123.45"; "," or "." accepted. EConvertError otherwise.
    static QByteArray ConvertValue(const QByteArray &aValue);
    // "2300" -> "23.00"; empty stays empty.
    static QByteArray ConvertTaxFormat(const QByteArray &aTax);
    static eTaxTypes ConvertToTaxType(const QByteArray &aTaxType);
};

} // namespace pelmar
