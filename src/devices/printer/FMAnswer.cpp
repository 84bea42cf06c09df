#include "devices/printer/FMAnswer.h"

#include "core/common/DateTimeUtils.h"

#include <QString>

namespace pelmar
{

namespace
{

constexpr char Esc = 27;

// Fields of one answer, each up to its separator; a missing separator makes the field the rest
// of the text and every later field empty.
class TFields
{
public:
    explicit TFields(QByteArray aText)
        : FText(std::move(aText))
    {
    }

    // Returns the text up to the next separator and moves the cursor past it; with "12;5/",
    // Next(';') gives "12", Next('/') gives "5", and any further call gives an empty field.
    QByteArray Next(char aSeparator)
    {
        if (FPos >= FText.size())
            return {};
        const qsizetype at = FText.indexOf(aSeparator, FPos);
        QByteArray field;
        if (at < 0) {
            field = FText.mid(FPos);
            FPos = FText.size();
        } else {
            field = FText.mid(FPos, at - FPos);
            FPos = at + 1;
        }
        return field;
    }
    // Same cursor walk for a multi-byte separator such as "#X": the cursor jumps past the whole
    // separator, not one byte.
    QByteArray Next(QByteArrayView aSeparator)
    {
        if (FPos >= FText.size())
            return {};
        const qsizetype at = FText.indexOf(aSeparator, FPos);
        QByteArray field;
        if (at < 0) {
            field = FText.mid(FPos);
            FPos = FText.size();
        } else {
            field = FText.mid(FPos, at - FPos);
            FPos = at + aSeparator.size();
        }
        return field;
    }
    // Discarded fields still move the cursor, so a wrong count shifts every later field of the
    // record.
    void Skip(char aSeparator, int aCount = 1)
    {
        for (int i = 0; i < aCount; ++i)
            Next(aSeparator);
    }
    int NextInt(char aSeparator) { return ToInt(Next(aSeparator)); }

    // Leading and trailing blanks are trimmed first. An empty field, which a missing separator
    // produces, is not a number and throws.
    static int ToInt(const QByteArray &aText)
    {
        bool ok = false;
        const int v = aText.trimmed().toInt(&ok, 10);
        if (!ok)
            throw EConvertError(
                QStringLiteral("'%1' nie jest poprawną liczbą").arg(QString::fromLatin1(aText)));
        return v;
    }

private:
    QByteArray FText;
    qsizetype FPos = 0;
};

// Indexed by PrefixIndex, so the same index picks the date and number prefix of one command pair.
const char *const ByDatePrefix[] = {"25", "52", "53", "54"};
const char *const ByNumberPrefix[] = {"26", "62", "63", "64"};

// Clamps to 0..3: -1 picks "25"/"26", 1 picks "52"/"62", 7 picks "54"/"64".
int PrefixIndex(int aVersionEx)
{
    return aVersionEx <= 0 ? 0 : aVersionEx >= 3 ? 3 : aVersionEx;
}

// Year, month, day, hour, minute as numbers; all zero gives no date.
bool ReadDate(TFields &f, char aSeparator, TDateTime &aDate)
{
    // All five fields are consumed even when they are zero, so the cursor stays aligned.
    // "24/3/15/10/30" gives 2024-03-15 10:30:00, with seconds always 0; on all zeros aDate is left
    // as it was.
    int v[5];
    for (int &x : v)
        x = f.NextInt(aSeparator);
    if (v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0 && v[4] == 0)
        return false;
    aDate = EncodeDateTime(v[0] + 2000, v[1], v[2], v[3], v[4], 0);
    return true;
}

// Any '-' in a rate field means no rate and gives an empty field.
QByteArray RateTax(const QByteArray &aText)
{
    return aText.contains('-') ? QByteArray() : aText;
}

// Shared by the four totals kinds. aPharmacy inserts PricingCount and Charge, and reads a
// cancelled-pricing count after the '\r'. a2013 adds the electronic-copy checksum text at the end.
void ReadDailyWithTotals(TFields &f, RFMRecord &r, bool aPharmacy, bool a2013)
{
    r.ReceiptCount = f.Next(';');
    r.CancelledReceiptCount = f.Next(';');
    // Only the exact text "1" is stored as "TAK"; anything else leaves the field empty.
    r.DBChangeCount = f.Next(';') == "1" ? QByteArrayLiteral("TAK") : QByteArray();
    r.ReportNumber = f.Next(';');
    r.TotalSale = f.Next('/');
    r.TotalTax = f.Next('/');
    r.PrintoutCount = f.Next(';');
    r.ResetNumber = f.Next(';');
    r.LastReceipt = f.Next(';');
    r.LastPrintoutNo = f.Next(';');
    // PricingCount goes through NextInt and throws on a non-number, unlike CanceledPricingCount
    // below, which falls back to 0.
    if (aPharmacy)
        r.PricingCount = f.NextInt(';');
    r.CancelledReceiptTotal = f.Next('/');
    if (aPharmacy)
        r.Charge = f.Next('/');
    for (QByteArray &t : r.Total)
        t = f.Next('/');
    for (QByteArray &t : r.TotalPTURate)
        t = RateTax(f.Next('/'));
    r.TotalTaxFromBegin = f.Next('/');
    r.TotalSaleFromBegin = f.Next('/');
    for (QByteArray &t : r.TotalInvoice)
        t = f.Next('/');
    for (QByteArray &t : r.TotalInvoicePTU)
        t = RateTax(f.Next('/'));
    r.TotalInvoiceTaxFromBegin = f.Next('/');
    r.TotalInvoiceSaleFromBegin = f.Next('/');
    r.InvoiceCount = f.Next(';');
    f.Skip(';');
    r.TotalInvoiceSale = f.Next('/');
    r.TotalInvoiceTax = f.Next('/');
    // Seven '/' fields and then a '\r' field are passed over to reach the pharmacy and 2013 tails.
    f.Skip('/', 7);
    f.Skip('\r');
    if (aPharmacy) {
        bool ok = false;
        const int n = f.Next(';').trimmed().toInt(&ok);
        r.CanceledPricingCount = ok ? n : 0;
    }
    if (a2013)
        r.ECopyCRC = f.Next('\r');
}

void ReadFields(TFields &f, RFMRecord &r, bool aPharmacyFlag)
{
    // Kinds without a case, such as fmrtEndOfData, read nothing past the date fields.
    switch (r.RecordType) {
    case fmrtStdDailyReport:
    case fmrtPhmDailyReport: {
        const bool phm = r.RecordType == fmrtPhmDailyReport;
        r.ReceiptCount = f.Next(';');
        r.CancelledReceiptCount = f.Next(';');
        r.DBChangeCount = f.Next(';');
        if (phm)
            r.ValuationCount = f.Next(';');
        r.CancelledReceiptTotal = f.Next('/');
        if (phm)
            r.TotalPayment = f.Next('/');
        for (QByteArray &t : r.Total)
            t = f.Next('/');
        break;
    }
    case fmrtNewDailyReport:
        r.ReceiptCount = f.Next(';');
        r.CancelledReceiptCount = f.Next(';');
        r.DBChangeCount = f.Next(';') == "1" ? QByteArrayLiteral("TAK") : QByteArray();
        r.ReportNumber = f.Next(';');
        r.TotalSale = f.Next('/');
        r.TotalTax = f.Next('/');
        r.PrintoutCount = f.Next(';');
        r.ResetNumber = f.Next(';');
        r.LastReceipt = f.Next(';');
        r.LastPrintoutNo = f.Next(';');
        r.CancelledReceiptTotal = f.Next('/');
        for (QByteArray &t : r.Total)
            t = f.Next('/');
        break;
    case fmrtNewMacedonianDailyReport:
        r.ReportNumber = f.Next('/');
        // Only the first six totals are filled for this kind; any later Total entries keep their
        // values.
        for (int l = 0; l < 6; ++l)
            r.Total[l] = f.Next('/');
        r.CancelledReceiptTotal = f.Next('/');
        r.ReceiptTotal = f.Next('/');
        r.TotalTax = f.Next('/');
        r.ReturnReceiptTotal = f.Next('/');
        r.MacedonianReturnReceiptTotal = f.Next('/');
        r.ReceiptCount = f.Next('/');
        r.PrintoutCount = f.Next('/');
        r.CancelledReceiptCount = f.Next('/');
        r.LastReceipt = f.Next('/');
        r.ReturnReceiptCount = f.Next('/');
        r.MacedonianReturnReceiptCount = f.Next('/');
        break;
    case fmrtPTUChange:
        f.Skip(';', 3);
        f.Skip('/');
        for (QByteArray &t : r.PTU)
            t = f.Next('/');
        break;
    case fmrtRAMReset:
        r.ResetReason = f.Next(';');
        r.ResetNumber = f.Next(';');
        f.Skip(';');
        f.Skip('/', 8);
        break;
    case fmrtRAMReset2013: {
        r.ResetReason = f.Next(';');
        r.ResetNumber = f.Next(';');
        const QByteArray type = f.Next(';').trimmed();
        bool ok = false;
        // The reset type is hex: "1A" gives 26, while "10000" or a non-hex text throws.
        const uint v = type.toUInt(&ok, 16);
        if (!ok || v > 0xFFFF)
            throw EConvertError(
                QStringLiteral("'%1' nie jest poprawną liczbą szesnastkową").arg(QString::fromLatin1(type)));
        r.ResetType = quint16(v);
        // True only for the exact, untrimmed text "-1".
        r.SaleAfterReset = f.Next(';') == "-1";
        break;
    }
    case fmrtSaleInit:
        f.Skip(';', 3);
        f.Skip('/', 8);
        break;
    case fmrtCurrencyChange: {
        f.Skip(';', 3);
        r.Currency.Name = f.Next('\r');
        TDateTime date = 0;
        // An all-zero date turns the record into fmrtFirstCurrencySet, and RecordDate is left
        // unset.
        if (ReadDate(f, '/', date))
            r.Currency.RecordDate = date;
        else
            r.RecordType = fmrtFirstCurrencySet;
        f.Skip('/', 2);
        break;
    }
    case fmrtCurrencyDeclaration:
        f.Skip(';', 3);
        f.Skip('\r');
        f.Skip('/', 7);
        break;
    case fmrtCloseCard:
    case fmrtCloseCard2013: {
        f.Skip(';', 3);
        r.Card.CardNo = f.NextInt('/');
        TDateTime date = 0;
        if (ReadDate(f, '/', date))
            r.Card.CloseDate = date;
        if (r.RecordType == fmrtCloseCard2013) {
            r.Card.ID = f.Next('\r');
            r.ECopyCRC = f.Next('\r');
        }
        break;
    }
    case fmrtNewDailyReportWithTotals:
    case fmrtNewPhmDailyReportWithTotals:
    case fmrtNewDailyReport2013:
    case fmrtNewPhmDailyReport2013: {
        // The pharmacy layout comes from the WithTotals pharmacy kind or from flag "1"; for code
        // 34 that same flag already chose the pharmacy 2013 kind.
        const bool phm = r.RecordType == fmrtNewPhmDailyReportWithTotals || aPharmacyFlag;
        const bool is2013 =
            r.RecordType == fmrtNewDailyReport2013 || r.RecordType == fmrtNewPhmDailyReport2013;
        ReadDailyWithTotals(f, r, phm, is2013);
        break;
    }
    default:
        break;
    }
}

} // namespace

QByteArray FMPositionByDateBody(const QByteArray &aYear, const QByteArray &aMonth, const QByteArray &aDay,
                                const QByteArray &aHour, const QByteArray &aMinute, const QByteArray &aSecond,
                                int aVersionEx)
{
    // With aVersionEx 0 and "24","03","15","10","30","00" this gives "25;24;03;15;10;30;00#s".
    return QByteArray(ByDatePrefix[PrefixIndex(aVersionEx)]) + ';' + aYear + ';' + aMonth + ';' + aDay + ';' +
           aHour + ';' + aMinute + ';' + aSecond + "#s";
}

QByteArray FMPositionByNumberBody(const QByteArray &aNumber, int aVersionEx)
{
    // Number "17" with aVersionEx 2 gives "63#s17/".
    return QByteArray(ByNumberPrefix[PrefixIndex(aVersionEx)]) + "#s" + aNumber + '/';
}

QByteArray FMNextRecordBody(bool aNewMacedonianVersion)
{
    return aNewMacedonianVersion ? QByteArrayLiteral("28#s") : QByteArrayLiteral("27#s");
}

quint8 FMChecksum(QByteArrayView aBody)
{
    // Starting from 0xFF, a body of "A" (0x41) gives 0xBE; an empty body gives 0xFF.
    quint8 sum = 0xFF;
    for (char c : aBody)
        sum ^= quint8(c);
    return sum;
}

TFMRecordType FMRecordKind(int aCode, const QByteArray &aBody, const QByteArray &aPharmacyFlag)
{
    switch (aCode) {
    case 10:
        // Fewer than 10 ';' in the body is the standard daily report; 10 or more is the pharmacy
        // one.
        return aBody.count(';') < 10 ? fmrtStdDailyReport : fmrtPhmDailyReport;
    case 11:
        return fmrtPTUChange;
    case 12:
        return fmrtRAMReset;
    case 13:
        return fmrtSaleInit;
    case 14:
        return fmrtNewMacedonianDailyReport;
    case 20:
        return fmrtNewDailyReport;
    case 25:
        return fmrtEndOfData;
    case 30:
        return fmrtCurrencyDeclaration;
    case 31:
        return fmrtCurrencyChange;
    case 32:
        return aBody.count(';') < 17 ? fmrtNewDailyReportWithTotals : fmrtNewPhmDailyReportWithTotals;
    case 33:
        return fmrtCloseCard;
    case 34:
        return aPharmacyFlag == "1" ? fmrtNewPhmDailyReport2013 : fmrtNewDailyReport2013;
    case 35:
        return fmrtCloseCard2013;
    case 36:
        return fmrtRAMReset2013;
    default:
        return fmrtUnknown;
    }
}

void DecodeFMRecord(const QByteArray &aAnswer, RFMRecord &aRecord)
{
    const qsizetype start = aAnswer.indexOf(QByteArrayView("\x1BP"));
    const qsizetype end = start < 0 ? -1 : aAnswer.indexOf(QByteArrayView("\x1B\\"), start + 2);
    if (start < 0 || end < 0)
        throw EConvertError(
            QStringLiteral("Niepełna odpowiedź drukarki (brak ramki rekordu pamięci fiskalnej)."));
    const QByteArray body = aAnswer.mid(start + 2, end - start - 2);

    // Checked first: nothing of a damaged record is decoded, and a record whose fields end the
    // body has no digits to pass the check with.
    const QByteArray digits = body.size() >= 2 ? body.right(2) : body;
    // content is the body without its last two characters, the checksum digits.
    const QByteArray content = body.left(body.size() - digits.size());
    const quint8 expected = FMChecksum(content);
    bool hex = false;
    const uint got = digits.toUInt(&hex, 16);
    // A body shorter than two characters has digits of the wrong size and fails here, as do
    // non-hex digits.
    if (digits.size() != 2 || !hex || got != expected)
        throw EFMChecksumError(QStringLiteral("Błędna suma kontrolna (jest %1 a powinno być %2).")
                                   .arg(QString::fromLatin1(digits))
                                   .arg(QString::number(expected, 16).toUpper().rightJustified(2, u'0')));

    // Set before the code is parsed, so a record whose code fails to convert is left as
    // fmrtUnknown when the exception leaves.
    aRecord.RecordType = fmrtUnknown;
    const qsizetype hash = content.indexOf("#X");
    const qsizetype semi = content.indexOf(';');
    TFields f(content);
    QByteArray flag;
    int code = 0;
    // A ';' before "#X" closes the code and the flag follows it: "34;1#X…" gives code 34 and flag
    // "1", while "25#X…" gives code 25 and no flag.
    if (semi >= 0 && (hash < 0 || semi < hash)) {
        code = TFields::ToInt(f.Next(';'));
        flag = f.Next(QByteArrayView("#X"));
    } else {
        code = TFields::ToInt(f.Next(QByteArrayView("#X")));
    }
    // The whole body goes in, checksum digits included; they are hex, so the ';' counts do not
    // change.
    aRecord.RecordType = FMRecordKind(code, body, flag);
    // An unknown code is not an error: the record keeps only its kind.
    if (aRecord.RecordType == fmrtUnknown)
        return;
    // The date stays as text here; the seconds field also ends at ';'.
    aRecord.Year = f.Next(';');
    aRecord.Month = f.Next(';');
    aRecord.Day = f.Next(';');
    aRecord.Hour = f.Next(';');
    aRecord.Minute = f.Next(';');
    aRecord.Second = f.Next(';');
    ReadFields(f, aRecord, flag == "1");
}

} // namespace pelmar
