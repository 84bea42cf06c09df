/*
 * Builds and decodes the framed serial exchange with a taxi meter and turns its fiscal-memory
 * answers into RFMRecord values. Each frame is STX, CR-terminated fields, a two-hex-digit XOR
 * checksum and ETX. Process sends a packet, waits for ACK, reads the answer up to ETX, checks it
 * and acknowledges it. Answers are read with Field, which finds a heading and counts CR-terminated
 * fields after it. Amounts are parsed exactly in ten-thousandths and rewritten with two decimals,
 * and dates are read by fixed character positions; a malformed value raises EConvertError.
 */
#include "devices/taxi/OrbaTaxiCommunication.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/TextCodecs.h"
#include "devices/printer/FiscalPrinter.h"

#include <QList>

namespace pelmar
{

namespace
{

constexpr char CR = '\r';

// Parses after trimming. Any non-integer, including an empty field, yields aDefault, so a missing
// field reads as the default rather than failing.
int IntDef(const QByteArray &aText, int aDefault)
{
    bool ok = false;
    const int v = aText.trimmed().toInt(&ok);
    return ok ? v : aDefault;
}

// Needs exactly two characters at aPos that parse as an integer; a short or non-numeric part
// throws, with the whole text in the message.
int TwoDigits(const QByteArray &aText, int aPos)
{
    const QByteArray part = aText.mid(aPos, 2);
    bool ok = part.size() == 2;
    const int v = ok ? part.toInt(&ok) : 0;
    if (!ok)
        throw EConvertError(QStringLiteral("Zły format czasu: '%1'").arg(cp1250ToUnicode(aText)));
    return v;
}

// "dd-mm-yyyy" or "dd-mm-yyyy hh:nn", read by position.
TDateTime FieldDate(const QByteArray &aText, bool aWithTime)
{
    const QByteArray t = aText.trimmed();
    bool ok = false;
    // Positions are fixed: day at 0-1, month at 3-4, year at 6-9 and, with time, hour at 11-12 and
    // minute at 14-15. Seconds are always zero.
    const int year = t.mid(6, 4).toInt(&ok);
    if (!ok || t.size() < (aWithTime ? 16 : 10))
        throw EConvertError(QStringLiteral("Zły format czasu: '%1'").arg(cp1250ToUnicode(aText)));
    const int day = TwoDigits(t, 0);
    const int month = TwoDigits(t, 3);
    const int hour = aWithTime ? TwoDigits(t, 11) : 0;
    const int minute = aWithTime ? TwoDigits(t, 14) : 0;
    TDateTime date = 0;
    TDateTime time = 0;
    // Impossible values such as month 13 or hour 25 fail the encoding and throw.
    if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, 0, 0, time))
        throw EConvertError(QStringLiteral("Zły format czasu: '%1'").arg(cp1250ToUnicode(aText)));
    return date + time;
}

// A decimal number with "," or "." as separator, in ten-thousandths.
bool ParseDecimal(const QByteArray &aText, qint64 &aValue)
{
    QByteArray t = aText.trimmed();
    bool negative = false;
    if (t.startsWith('-') || t.startsWith('+')) {
        negative = t.startsWith('-');
        t.remove(0, 1);
    }
    // Taking the later of the two separators means text with both, such as "1.000,5", keeps a
    // separator inside the whole part, which the digit check then rejects.
    const qsizetype sep = std::max(t.indexOf('.'), t.indexOf(','));
    const QByteArray whole = sep < 0 ? t : t.left(sep);
    QByteArray fraction = sep < 0 ? QByteArray() : t.mid(sep + 1);
    if (whole.isEmpty() && fraction.isEmpty())
        return false;
    for (const QByteArray &part : {whole, fraction})
        for (char c : part)
            if (c < '0' || c > '9')
                return false;
    // At most 14 whole digits keeps v * 10000 well below the qint64 limit.
    if (whole.size() > 14)
        return false;
    // Beyond four decimals the value is rounded half away from zero.
    const bool roundUp = fraction.size() > 4 && fraction[4] >= '5';
    fraction = fraction.left(4).leftJustified(4, '0');
    qint64 v = whole.isEmpty() ? 0 : whole.toLongLong();
    // Example: "12,5" gives whole 12 and fraction "5000", so v = 125000.
    v = v * 10000 + fraction.toLongLong() + (roundUp ? 1 : 0);
    aValue = negative ? -v : v;
    return true;
}

// A count of hundredths (in ten-thousandths of a unit) written as the value with two decimals.
QByteArray HundredthsText(qint64 aValue)
{
    const qint64 magnitude = aValue < 0 ? -aValue : aValue;
    // Rounds to whole hundredths, half up on the magnitude: 12345678 gives 1235, written "12.35".
    const qint64 cents = (magnitude + 5000) / 10000;
    const QByteArray text =
        QByteArray::number(cents / 100) + '.' + QByteArray::number(cents % 100).rightJustified(2, '0');
    // A negative value that rounds to zero, such as -4000, prints "0.00" with no minus sign.
    return aValue < 0 && cents != 0 ? '-' + text : text;
}

} // namespace

QByteArray TOrbaTaxiComm::CRC(const QByteArray &aBuffer)
{
    // XOR of every byte, written as two uppercase hex digits; a sum of 0x0A becomes "0A".
    quint8 sum = 0;
    for (char c : aBuffer)
        sum ^= static_cast<quint8>(c);
    return QByteArray::number(sum, 16).toUpper().rightJustified(2, '0');
}

QByteArray TOrbaTaxiComm::BuildPacket(const QByteArray &aData)
{
    // The checksum covers STX as well as the data, matching how CheckPacket recomputes it.
    const QByteArray head = STX + aData;
    return head + CRC(head) + ETX;
}

bool TOrbaTaxiComm::CheckPacket(const QByteArray &aFrame)
{
    // Four bytes is the least a frame can hold: STX, two checksum characters and ETX. The checksum
    // is the two characters just before ETX.
    if (aFrame.size() < 4 || aFrame.front() != STX || aFrame.back() != ETX)
        return false;
    return CRC(aFrame.left(aFrame.size() - 3)) == aFrame.mid(aFrame.size() - 3, 2);
}

QByteArray TOrbaTaxiComm::CreateReadUniqueIDPacket()
{
    // Unframed payload of six CR-terminated fields, with no STX, checksum or ETX.
    return QByteArrayLiteral("100\r131\r0\r0\r0\r0\r");
}

QByteArray TOrbaTaxiComm::CreateReadNipPacket()
{
    return QByteArrayLiteral("100\r113\r0\r0\r0\r0\r");
}

QByteArray TOrbaTaxiComm::CreateReadFMPacket(bool aByDate, int aFromNo, TDateTime aFromDate)
{
    // By date, the start is the given day at midnight; by number, a negative start is sent as 0.
    QByteArray start;
    if (aByDate)
        start = FormatDateTime(QStringLiteral("yyyy-mm-dd"), aFromDate).toLatin1() + " 00:00:00";
    else
        start = QByteArray::number(std::max(aFromNo, 0));
    // The third field is the mode flag, "1" for date and "0" for number, followed by the start and
    // two "0" fields.
    return QByteArrayLiteral("100\r129\r") + (aByDate ? "1" : "0") + CR + start + CR + "0" + CR + "0" + CR;
}

QByteArray TOrbaTaxiComm::VersionFrame()
{
    return BuildPacket(QByteArrayLiteral("80\r"));
}

QByteArray TOrbaTaxiComm::Process(TFPrinter &aPrinter, const QByteArray &aPacket, int aTimeout)
{
    aPrinter.ResetCommunication();
    aPrinter.Write(aPacket, 0);
    QByteArray byte;
    // A timeout or empty read returns an empty frame instead of throwing; only NAK here and EOT
    // below raise errors.
    if (!aPrinter.ReadTimeOut(byte, 1, aTimeout) || byte.isEmpty())
        return {};
    if (byte[0] == NAK)
        throw EPelmarError(QStringLiteral("Urządzenie nie zaakceptowało przesłanych danych."));
    // Any first byte other than ACK or NAK also gives up with an empty result.
    if (byte[0] != ACK)
        return {};
    byte.clear();
    if (!aPrinter.ReadTimeOut(byte, 1, aTimeout) || byte.isEmpty())
        return {};
    // EOT in place of the answer means the device has no records in the requested range.
    if (byte[0] == EOT)
        throw EPelmarError(QStringLiteral("Brak danych w podanym zakresie."));
    QByteArray rest;
    if (!aPrinter.ReadTimeOutEx(rest, MaxAnswer, ETX, aTimeout))
        return {};
    // The byte already read is the answer's first byte, so it is put back in front before the
    // frame is checked.
    QByteArray frame = byte + rest;
    if (!CheckPacket(frame))
        return {};
    // Only a frame that passed the checksum is acknowledged; a bad one returns empty without an
    // ACK.
    aPrinter.Write(QByteArray(1, ACK), 0);
    return frame;
}

QByteArray TOrbaTaxiComm::Field(const QByteArray &aAnswer, const QByteArray &aHeading, int aIndex)
{
    // The heading must follow STX directly, so a matching value elsewhere in the answer is not
    // taken for it.
    const QByteArray head = STX + aHeading + CR;
    qsizetype pos = aAnswer.indexOf(head);
    if (pos < 0)
        return {};
    pos += head.size();
    // Each step skips one CR-terminated field. With the answer STX "131\rAB\rCD\r", index 0 gives
    // "AB" and index 1 gives "CD"; running out of CRs gives an empty result.
    for (int i = 0; i < aIndex; ++i) {
        const qsizetype cr = aAnswer.indexOf(CR, pos);
        if (cr < 0)
            return {};
        pos = cr + 1;
    }
    const qsizetype cr = aAnswer.indexOf(CR, pos);
    return cr < 0 ? QByteArray() : aAnswer.mid(pos, cr - pos);
}

QByteArray TOrbaTaxiComm::DecodeReadUniquePacket(const QByteArray &aPacket)
{
    return Field(aPacket, "131", 0).trimmed();
}

QByteArray TOrbaTaxiComm::DecodeNIPPacket(const QByteArray &aPacket)
{
    return Field(aPacket, "113", 0).trimmed();
}

RFMRecord TOrbaTaxiComm::DecodeFMPacket(const QByteArray &aPacket)
{
    // The answer code sits right after STX. Both 129 and 130 are read with the same layout, and
    // the code is reused as the heading for Field.
    const QByteArray code = aPacket.mid(1, 3);
    if (code != "129" && code != "130")
        throw EPelmarError(QStringLiteral("Błędna odpowiedź z kasy"));
    int index = 0;
    // next reads fields in order through the shared index, so the statements below must keep the
    // device's field order; index += n skips fields.
    const auto next = [&] { return Field(aPacket, code, index++); };
    RFMRecord r;
    // Record kinds with no case here return a default-constructed RFMRecord, not an error.
    const int kind = IntDef(next(), 0);
    switch (kind) {
    case 10: {
        r.RecordType = fmrtNewDailyReport;
        r.Date = FieldDate(next(), true);
        r.ReceiptCount = next().trimmed();
        r.CancelledReceiptCount = next().trimmed();
        const int flags = IntDef(next(), 0);
        r.CancelledReceiptTotal = ConvertValue(next());
        for (QByteArray &t : r.Total)
            t = ConvertValue(next());
        r.ReportNumber = next().trimmed();
        r.PrintoutCount = next().trimmed();
        r.LastPrintoutNo = next().trimmed();
        r.TotalTax = ConvertValue(next());
        r.TotalSale = ConvertValue(next());
        // Bit 0x2000 of flags marks a database change, and bit 0x8000 the closing of fiscal mode
        // dated with this report.
        r.DBChangeCount = (flags & 0x2000) ? QByteArrayLiteral("TAK") : QByteArray();
        // The report numbered 1 also dates fiscalization.
        if (IntDef(r.ReportNumber, 0) == 1)
            r.FiscalizationDate = r.Date;
        r.CloseFiscalDate = (flags & 0x8000) ? r.Date : 0;
        break;
    }
    case 11:
        r.RecordType = fmrtPTUChange;
        r.Date = FieldDate(next(), true);
        // Four fields after the date are skipped before the rates.
        index += 4;
        for (QByteArray &p : r.PTU)
            p = ConvertTaxFormat(next());
        for (qint32 &t : r.TaxType)
            t = ConvertToTaxType(next());
        break;
    case 12: {
        const QByteArray date = next().trimmed();
        // A date field of 16 or more characters carries a time and marks the newer reset record; a
        // shorter one is read as a date only.
        r.RecordType = date.size() < 16 ? fmrtRAMReset : fmrtRAMReset2013;
        r.Date = FieldDate(date, date.size() >= 16);
        r.ResetReason = next().trimmed();
        r.ResetNumber = next().trimmed();
        const int flags = IntDef(next(), 0);
        // Flags 2 sets ResetDBCount to "1". Flags 1 picks the first reset type, and any other
        // value picks the second.
        r.ResetDBCount = flags == 2 ? QByteArrayLiteral("1") : QByteArray();
        r.ResetType = flags == 1 ? 0xFF11 : 0x0087;
        r.SaleAfterReset = IntDef(next(), 0) != 0;
        break;
    }
    case 14:
        r.RecordType = fmrtCurrencyDeclaration;
        // Seven fields are skipped; a declaration record keeps only its type.
        index += 7;
        break;
    case 15: {
        r.RecordType = fmrtCurrencyChange;
        // One field is skipped. After the name come the year offset from 2000, month, day, hour
        // and minute.
        ++index;
        r.Currency.Name = next().trimmed();
        int parts[5];
        for (int &p : parts)
            p = IntDef(next(), 0);
        // All five parts zero means there is no change date, which marks the first currency set
        // rather than a change.
        if (parts[0] == 0 && parts[1] == 0 && parts[2] == 0 && parts[3] == 0 && parts[4] == 0) {
            r.RecordType = fmrtFirstCurrencySet;
        } else {
            TDateTime date = 0;
            TDateTime time = 0;
            if (!TryEncodeDate(2000 + parts[0], parts[1], parts[2], date) ||
                !TryEncodeTime(parts[3], parts[4], 0, 0, time))
                throw EConvertError(QStringLiteral("Zły format czasu zmiany waluty"));
            r.Currency.RecordDate = date + time;
            // The record's own date is the moment of the change: the daily report after it shows
            // the change under this date.
            r.Date = r.Currency.RecordDate;
        }
        break;
    }
    case 25:
        r.RecordType = fmrtEndOfData;
        break;
    default:
        break;
    }
    return r;
}

bool TOrbaTaxiComm::IsFiscalStatus(const QByteArray &aAnswer)
{
    const QByteArray field = Field(aAnswer, "01", 0).trimmed();
    bool ok = false;
    // The status field is hex, and bit 0x40 reports fiscal mode: "4C" gives true and "0C" false.
    const uint status = field.toUInt(&ok, 16);
    if (!ok)
        throw EConvertError(
            QStringLiteral("'%1' nie jest poprawną liczbą szesnastkową").arg(cp1250ToUnicode(field)));
    return (status & 0x40) != 0;
}

bool TOrbaTaxiComm::IsFiscal(TFPrinter &aPrinter, int aTimeout)
{
    aPrinter.ResetCommunication();
    // The answer to a single SYN byte is read up to ETX. An empty or malformed answer fails
    // CheckPacket and throws, even though the read's own result is not checked.
    aPrinter.Write(QByteArray(1, SYN), 0);
    QByteArray answer;
    aPrinter.ReadTimeOutEx(answer, MaxAnswer, ETX, aTimeout);
    if (!CheckPacket(answer))
        throw EPelmarError(QStringLiteral("Błędna odpowiedź z kasy"));
    return IsFiscalStatus(answer);
}

QByteArray TOrbaTaxiComm::ReadVersion(TFPrinter &aPrinter, int aTimeout)
{
    // A timeout, bad checksum or thrown std::exception all yield an empty version rather than an
    // error.
    try {
        aPrinter.ResetCommunication();
        aPrinter.Write(VersionFrame(), 0);
        QByteArray answer;
        if (!aPrinter.ReadTimeOutEx(answer, MaxAnswer, ETX, aTimeout) || !CheckPacket(answer))
            return {};
        // The version is the first field under heading 81, returned untrimmed.
        return Field(answer, "81", 0);
    } catch (const std::exception &) {
        return {};
    }
}

// Example: "1234,5678" parses to 12345678 ten-thousandths and comes back as "12.35"; text that is
// not a plain decimal throws.
QByteArray TOrbaTaxiComm::ConvertValue(const QByteArray &aValue)
{
    qint64 v = 0;
    if (!ParseDecimal(aValue, v))
        throw EConvertError(
            QStringLiteral("'%1' nie jest poprawną liczbą").arg(cp1250ToUnicode(aValue.trimmed())));
    return HundredthsText(v);
}

QByteArray TOrbaTaxiComm::ConvertTaxFormat(const QByteArray &aTax)
{
    // A blank rate means no rate and stays empty instead of throwing.
    if (aTax.trimmed().isEmpty())
        return {};
    return ConvertValue(aTax);
}

eTaxTypes TOrbaTaxiComm::ConvertToTaxType(const QByteArray &aTaxType)
{
    bool ok = false;
    const int v = aTaxType.trimmed().toInt(&ok);
    // Only integers from TAX_TYPE_NORMAL to TAX_TYPE_FLAT pass; anything else throws.
    if (!ok || v < TAX_TYPE_NORMAL || v > TAX_TYPE_FLAT)
        throw EConvertError(
            QStringLiteral("'%1' nie jest poprawnym rodzajem podatku").arg(cp1250ToUnicode(aTaxType)));
    return static_cast<eTaxTypes>(v);
}

} // namespace pelmar
