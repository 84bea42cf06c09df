// Receipt and daily-report verification texts, their files, and the printer's checks.
#include "core/archive/DocumentVerification.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/analysis/ECopyTexts.h"
#include "core/analysis/Receipt.h"
#include "core/archive/FileVerification.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"
#include "core/common/Xml.h"
#include "core/formats/FMRecord.h"

namespace pelmar
{

namespace
{

// Document kinds passed to the printer link: receipts and invoices go to CheckReceipt with 1 or 2,
// daily reports with 3, and whole electronic-copy files go to CheckFile with 4.
constexpr int kReceiptID = 1;
constexpr int kInvoiceID = 2;
constexpr int kReportID = 3;
constexpr int kFileID = 4;

// Every invalid figure goes through here, so the warning always names the label of the offending
// field.
[[noreturn]] void badValue(const QString &aLabel)
{
    throw EVerifyInputError(QStringLiteral("Błędna wartość \"%1\"").arg(aLabel));
}

QByteArray dateText(TDateTime aDate)
{
    // The date part alone, as day-month-year with dashes; it goes into both verification texts in
    // Latin-1.
    return FormatDateTime(QStringLiteral("dd-mm-yyyy"), aDate).toLatin1();
}

QByteArray timeText(TDateTime aTime)
{
    // Hours and minutes only, so the seconds of the printout time never reach the verification
    // text.
    return FormatDateTime(QStringLiteral("hh:nn"), aTime).toLatin1();
}

// FormatAmount of ParseCurrencyText; aFail when the text does not convert.
template <typename F> QByteArray amountText(const QString &aText, F aFail)
{
    try {
        return FormatAmount(ParseCurrencyText(unicodeToCp1250(aText)));
    } catch (const EConvertError &) {
        aFail();
    }
    return {};
}

// The validated number with a space after its first three characters, so "ABCDEFGHIJK" becomes
// "ABC DEFGHIJK".
QByteArray uniqueForText(const QString &aText)
{
    const QByteArray u = VerifiedUniqueNo(aText);
    return u.left(3) + ' ' + u.mid(3);
}

// Rate 0 gives "A", rate 2 gives "C"; the field names of the report window are built from this
// letter.
QString rateLetter(int aRate)
{
    return QString(QChar(u'A' + aRate));
}

// A day number from a file attribute: empty gives aDefault, anything else must be a number.
bool pickerValue(const TXML &aXml, const QString &aName, TDateTime aDefault, TDateTime &aValue)
{
    const QString text = aXml.Get(aName, QString()).toString().trimmed();
    if (text.isEmpty()) {
        aValue = aDefault;
        return true;
    }
    bool ok = false;
    aValue = text.toDouble(&ok);
    return ok;
}

QString cellName(int aColumn, int aRow)
{
    return QStringLiteral("cell.%1.%2").arg(aColumn).arg(aRow);
}

} // namespace

QString VerifyResultText(TVerifyResult aResult)
{
    // NotVerified breaks out to the final return, which also covers any value outside the three
    // enumerators.
    switch (aResult) {
    case TVerifyResult::Confirmed:
        return QStringLiteral("Weryfikacja pozytywna!");
    case TVerifyResult::Rejected:
        return QStringLiteral("Weryfikacja negatywna!");
    case TVerifyResult::NotVerified:
        break;
    }
    return QStringLiteral("Brak weryfikacji: drukarka nie odpowiedziała lub błąd połączenia");
}

QByteArray VerifiedUniqueNo(const QString &aText)
{
    // Blanks are removed and the letters capitalised before validation, so " abc 123..." is
    // checked in the same form the printer receives.
    QByteArray u = UpperCaseCp1250(CompactUniqueNo(unicodeToCp1250(aText)));
    if (!IsValidUniqueNo(u))
        badValue(QStringLiteral("Nr unikatowy"));
    return u;
}

// ---- receipts

void TReceiptDocument::ClearItems()
{
    // Only the item grid is emptied; the number, dates, totals and control code stay as they were.
    Names.fill(QString());
    Rates.fill(QString());
}

TReceiptDocument ReceiptDocumentFrom(const TReceipt &aReceipt)
{
    TReceiptDocument d;
    // The grid holds RowCount rows, so a 300-item receipt keeps only its first 255 items.
    const int rows = qMin(aReceipt.Count(), TReceiptDocument::RowCount);
    for (int i = 0; i < rows; ++i) {
        const TReceiptItem *item = aReceipt.GetItem(i);
        d.Names[size_t(i)] = cp1250ToUnicode(item->Name);
        d.Rates[size_t(i)] = cp1250ToUnicode(item->PTU);
    }
    // The bit test picks the kind: type 2 gives 2&5=0 and becomes an invoice (2), type 4 gives
    // 4&5=4 and becomes a receipt (1).
    d.DocType = (aReceipt.DocType & 5) != 0 ? 1 : 2;
    d.UniqueNo = cp1250ToUnicode(aReceipt.UniqueNo);
    // The same timestamp fills both pickers; the text later takes only its date from one and only
    // its time from the other.
    d.PrintoutDate = aReceipt.Timestamp;
    d.PrintoutTime = aReceipt.Timestamp;
    d.Total = cp1250ToUnicode(FormatAmount(aReceipt.Total));
    d.VAT = cp1250ToUnicode(FormatAmount(aReceipt.TotalTax));
    d.ControlNo = cp1250ToUnicode(aReceipt.Hash);
    return d;
}

QByteArray ReceiptVerificationText(const TReceiptDocument &aDocument)
{
    QByteArray t = dateText(aDocument.PrintoutDate);
    for (int i = 0; i < TReceiptDocument::RowCount; ++i) {
        const QString &name = aDocument.Names[size_t(i)];
        const QString &rate = aDocument.Rates[size_t(i)];
        // The first row with an empty name or rate ends the items, so rows filled after a gap are
        // not verified.
        if (name.isEmpty() || rate.isEmpty())
            break;
        t += UpperCaseCp1250(unicodeToCp1250(name));
        // A receipt contributes only the first character of its rate, capitalised; an invoice
        // contributes the rate exactly as typed.
        t += aDocument.IsInvoice() ? unicodeToCp1250(rate) : UpperCaseCp1250(unicodeToCp1250(rate.left(1)));
    }
    // VAT comes before the total. The order of these appends is the layout the printer recomputes,
    // so it must not change.
    t += amountText(aDocument.VAT, [] { badValue(QStringLiteral("Razem VAT")); });
    t += amountText(aDocument.Total, [] { badValue(QStringLiteral("Razem brutto")); });
    t += timeText(aDocument.PrintoutTime);
    t += uniqueForText(aDocument.UniqueNo);
    return t;
}

bool SaveReceiptDocument(const QString &aFileName, const TReceiptDocument &aDocument)
{
    TXML xml(QStringLiteral("Receipt"));
    xml.Put(QStringLiteral("IDNoEdit"), aDocument.UniqueNo);
    xml.Put(QStringLiteral("PrintoutDatePicker"), aDocument.PrintoutDate);
    xml.Put(QStringLiteral("PrintoutTimePicker"), aDocument.PrintoutTime);
    xml.Put(QStringLiteral("TotalEdit"), aDocument.Total);
    xml.Put(QStringLiteral("VATEdit"), aDocument.VAT);
    xml.Put(QStringLiteral("ControlNoEdit"), aDocument.ControlNo);
    // Blank cells are not written, and rows are numbered from 1: the name of row 0 goes under
    // "cell.1.1" and its rate under "cell.2.1".
    for (int i = 0; i < TReceiptDocument::RowCount; ++i) {
        if (!aDocument.Names[size_t(i)].trimmed().isEmpty())
            xml.Put(cellName(1, i + 1), aDocument.Names[size_t(i)]);
        if (!aDocument.Rates[size_t(i)].trimmed().isEmpty())
            xml.Put(cellName(2, i + 1), aDocument.Rates[size_t(i)]);
    }
    return xml.SaveToFile(aFileName);
}

bool LoadReceiptDocument(const QString &aFileName, TReceiptDocument &aDocument)
{
    TXML xml;
    if (!xml.LoadFromFile(aFileName) || xml.RootName() != QStringLiteral("Receipt"))
        return false;
    // The document is built in a copy, so on failure aDocument is left untouched. DocType is
    // carried over because the file does not store it.
    TReceiptDocument d;
    d.DocType = aDocument.DocType;
    // A missing picker becomes day 0, unlike report files, where a missing picker becomes the
    // current time.
    if (!pickerValue(xml, QStringLiteral("PrintoutDatePicker"), 0, d.PrintoutDate) ||
        !pickerValue(xml, QStringLiteral("PrintoutTimePicker"), 0, d.PrintoutTime))
        return false;
    d.UniqueNo = xml.Get(QStringLiteral("IDNoEdit"), QString()).toString();
    d.Total = xml.Get(QStringLiteral("TotalEdit"), QString()).toString();
    d.VAT = xml.Get(QStringLiteral("VATEdit"), QString()).toString();
    d.ControlNo = xml.Get(QStringLiteral("ControlNoEdit"), QString()).toString();
    for (int i = 0; i < TReceiptDocument::RowCount; ++i) {
        d.Names[size_t(i)] = xml.Get(cellName(1, i + 1), QString()).toString();
        d.Rates[size_t(i)] = xml.Get(cellName(2, i + 1), QString()).toString();
    }
    aDocument = d;
    return true;
}

// ---- daily reports

QString TDailyReportDocument::SaleField(int aRate, bool aInvoice)
{
    return (aInvoice ? QStringLiteral("SaleF") : QStringLiteral("Sale")) + rateLetter(aRate) +
           QStringLiteral("Edit");
}

QString TDailyReportDocument::TotalizerField(int aRate, bool aInvoice)
{
    return (aInvoice ? QStringLiteral("SaleTotF") : QStringLiteral("SaleTot")) + rateLetter(aRate) +
           QStringLiteral("Edit");
}

const QStringList &TDailyReportDocument::FieldNames()
{
    // Built once on first use. The order is the seven edit boxes, the sales per rate for receipts
    // and then invoices, the totalizers in the same pattern, and the control code last.
    static const QStringList names = [] {
        QStringList n{QStringLiteral("IDNoEdit"),        QStringLiteral("PrintoutNoEdit"),
                      QStringLiteral("ReportNoEdit"),    QStringLiteral("TotalEdit"),
                      QStringLiteral("RCPCountEdit"),    QStringLiteral("InvoiceCountEd"),
                      QStringLiteral("TotalFromBeginEd")};
        for (bool invoice : {false, true})
            for (int r = 0; r < RateCount; ++r)
                n << SaleField(r, invoice);
        for (bool invoice : {false, true})
            for (int r = 0; r < RateCount; ++r)
                n << TotalizerField(r, invoice);
        n << QStringLiteral("ControlNoEdit");
        return n;
    }();
    return names;
}

TDailyReportDocument ReportDocumentFrom(const RFMRecord &aRecord, const QByteArray &aUniqueNo,
                                        const QByteArray &aHash)
{
    TDailyReportDocument d;
    // Every name is inserted first, so Field never misses a box; the totalizer boxes are not
    // filled below and stay empty.
    for (const QString &name : TDailyReportDocument::FieldNames())
        d.Fields.insert(name, QString());
    // An amount the record holds in a form that does not convert is shown as it stands, for the
    // user to correct.
    auto amount = [](const QByteArray &aText) {
        try {
            return cp1250ToUnicode(FormatAmount(ParseCurrencyText(aText)));
        } catch (const EConvertError &) {
            return cp1250ToUnicode(aText);
        }
    };
    // A count that does not parse becomes "0" rather than an error; " 12" becomes "12".
    auto number = [](const QByteArray &aText) { return QString::number(aText.trimmed().toInt()); };
    d.Fields[QStringLiteral("IDNoEdit")] = cp1250ToUnicode(aUniqueNo);
    d.PrintoutDate = aRecord.Date;
    // Both pickers come from the record's date, as they do for receipts.
    d.PrintoutTime = aRecord.Date;
    d.Fields[QStringLiteral("ReportNoEdit")] = number(aRecord.ReportNumber);
    for (int r = 0; r < RateCount; ++r) {
        // Sales are copied as stored, without the amount normalisation used for the two totals.
        d.Fields[TDailyReportDocument::SaleField(r, false)] = cp1250ToUnicode(aRecord.Sale[size_t(r)]);
        d.Fields[TDailyReportDocument::SaleField(r, true)] = cp1250ToUnicode(aRecord.InvoiceSale[size_t(r)]);
    }
    d.Fields[QStringLiteral("PrintoutNoEdit")] = number(aRecord.ReportPrintoutNo);
    d.Fields[QStringLiteral("TotalEdit")] = amount(aRecord.TotalSale);
    d.Fields[QStringLiteral("RCPCountEdit")] = cp1250ToUnicode(aRecord.ReceiptCount);
    d.Fields[QStringLiteral("InvoiceCountEd")] = cp1250ToUnicode(aRecord.InvoiceCount);
    d.Fields[QStringLiteral("ControlNoEdit")] = cp1250ToUnicode(aHash);
    d.Fields[QStringLiteral("TotalFromBeginEd")] = amount(aRecord.TotalSaleFromBegin);
    return d;
}

TDailyReportDocument ReportDocumentFromFile(const QString &aFileName)
{
    TDailyReportExtractor extractor;
    const QByteArray unique = extractor.ExtractSerialNumber(aFileName);
    const QByteArray hash = extractor.ExtractDailyHashNumber(aFileName);
    const RFMRecord record = extractor.Parse(aFileName, true);
    return ReportDocumentFrom(record, unique, hash);
}

QByteArray ReportVerificationText(const TDailyReportDocument &aDocument)
{
    // Any bad figure raises the general caption rather than a field-specific message like the one
    // receipts give.
    const auto fail = [] { throw EVerifyInputError(VerifyInputCaption()); };
    auto integer = [&](const QString &aName) {
        bool ok = false;
        const int n = aDocument.Field(aName).trimmed().toInt(&ok);
        // Non-numeric or negative values are rejected, so "-1" and "" both throw.
        if (!ok || n < 0)
            fail();
        return n;
    };
    // Printout number 42 becomes "W000042" (six digits); report number 7 becomes "0007" (four
    // digits).
    QByteArray t = 'W' + QByteArray::number(integer(QStringLiteral("PrintoutNoEdit"))).rightJustified(6, '0');
    t += dateText(aDocument.PrintoutDate);
    t += QByteArray::number(integer(QStringLiteral("ReportNoEdit"))).rightJustified(4, '0');
    for (bool invoice : {false, true})
        for (int r = 0; r < RateCount; ++r) {
            const QString sale = aDocument.Field(TDailyReportDocument::SaleField(r, invoice));
            // An empty rate box is skipped, but a non-empty one must convert or the whole text
            // fails.
            if (!sale.isEmpty())
                t += amountText(sale, fail);
        }
    t += amountText(aDocument.Field(QStringLiteral("TotalEdit")), fail);
    // Both counts are appended as typed, with no numeric check.
    t += unicodeToCp1250(aDocument.Field(QStringLiteral("RCPCountEdit")));
    t += unicodeToCp1250(aDocument.Field(QStringLiteral("InvoiceCountEd")));
    t += amountText(aDocument.Field(QStringLiteral("TotalFromBeginEd")), fail);
    t += timeText(aDocument.PrintoutTime);
    t += uniqueForText(aDocument.Field(QStringLiteral("IDNoEdit")));
    return t;
}

bool SaveReportDocument(const QString &aFileName, const TDailyReportDocument &aDocument)
{
    TXML xml(QStringLiteral("Data"));
    // Every box is written, even when empty, so a reload restores the full set of names.
    for (const QString &name : TDailyReportDocument::FieldNames())
        xml.Put(name, aDocument.Field(name));
    xml.Put(QStringLiteral("PrintoutDatePicker"), aDocument.PrintoutDate);
    xml.Put(QStringLiteral("PrintoutTimePicker"), aDocument.PrintoutTime);
    return xml.SaveToFile(aFileName);
}

bool LoadReportDocument(const QString &aFileName, TDailyReportDocument &aDocument)
{
    TXML xml;
    if (!xml.LoadFromFile(aFileName) || xml.RootName() != QStringLiteral("Data"))
        return false;
    TDailyReportDocument d;
    // Read once, so two missing pickers receive the same instant.
    const TDateTime now = Now();
    if (!pickerValue(xml, QStringLiteral("PrintoutDatePicker"), now, d.PrintoutDate) ||
        !pickerValue(xml, QStringLiteral("PrintoutTimePicker"), now, d.PrintoutTime))
        return false;
    // Names missing from the file load as empty strings; attributes not in FieldNames are ignored.
    for (const QString &name : TDailyReportDocument::FieldNames())
        d.Fields.insert(name, xml.Get(name, QString()).toString());
    aDocument = d;
    return true;
}

// ---- the printer

TVerifyResult VerifyReceiptDocument(IPrinterLink &aLink, const TReceiptDocument &aDocument)
{
    // The text is built before the call, so an EVerifyInputError from it means nothing was sent.
    const QByteArray text = ReceiptVerificationText(aDocument);
    // The control code is sent in capitals, while the unique number is validated again here and
    // also written into the text.
    return aLink.CheckReceipt(text, unicodeToCp1250(aDocument.ControlNo).toUpper(),
                              aDocument.IsInvoice() ? kInvoiceID : kReceiptID,
                              VerifiedUniqueNo(aDocument.UniqueNo));
}

TVerifyResult VerifyReportDocument(IPrinterLink &aLink, const TDailyReportDocument &aDocument)
{
    const QByteArray text = ReportVerificationText(aDocument);
    // Reports use the same CheckReceipt call as receipts; only the kind 3 and the field sources
    // differ.
    return aLink.CheckReceipt(text,
                              unicodeToCp1250(aDocument.Field(QStringLiteral("ControlNoEdit"))).toUpper(),
                              kReportID, VerifiedUniqueNo(aDocument.Field(QStringLiteral("IDNoEdit"))));
}

TVerifyResult VerifyECopyFile(IPrinterLink &aLink, const QString &aFileName)
{
    // The file is read first and then checked exactly like prepared file data.
    return VerifyECopyFile(aLink, ReadFileForVerification(aFileName));
}

TVerifyResult VerifyECopyFile(IPrinterLink &aLink, const TFileVerificationData &aFile)
{
    // The unique number stored in the file goes through the same validation as one typed by the
    // user.
    return aLink.CheckFile(aFile.Data, aFile.HashCode, kFileID,
                           VerifiedUniqueNo(cp1250ToUnicode(aFile.UniqueNo)));
}

bool ReadDocument(const QString &aFileName, int aPrintoutNo, TReceipt &aReceipt)
{
    TSearchRec rec;
    // Equal From and To values narrow the search to one printout number, and any document type
    // matches.
    rec.PrintoutNoFrom = aPrintoutNo;
    rec.PrintoutNoTo = aPrintoutNo;
    rec.DocType = dtAnyDocument;
    rec.OneDocMode = true;
    aReceipt.Reset();
    TDailyReportExtractor extractor;
    // The result comes only from the extraction; aReceipt has been reset beforehand.
    return extractor.ExtractReceipt(rec, aFileName, nullptr, aReceipt, {}, {});
}

} // namespace pelmar
