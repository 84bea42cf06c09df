// The receipt and daily-report documents the printer is asked to confirm: their figures as the
// verification windows hold them, the texts built from them, and the .rcp/.drp files.
#pragma once

#include "core/archive/PrinterLink.h"
#include "core/common/Errors.h"
#include "core/common/PelmarTypes.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <array>

namespace pelmar
{

class TReceipt;
struct RFMRecord;
struct TFileVerificationData;

// A figure of a document that cannot go into its verification text; the message is the warning,
// shown with the caption below, and nothing has been sent.
PELMAR_DECLARE_ERROR(EVerifyInputError, EPelmarError)
inline QString VerifyInputCaption()
{
    return QStringLiteral("Błędne dane");
}

// The label under a document: "Weryfikacja pozytywna!", "Weryfikacja negatywna!" or the text
// saying that the printer gave no verdict.
QString VerifyResultText(TVerifyResult aResult);
inline QString NotVerifiedLabel()
{
    return QStringLiteral("(niezweryfikowany)");
}

// ---- receipts and invoices

struct TReceiptDocument {
    static constexpr int RowCount = 255;
    QString UniqueNo;
    int DocType = 1;            // 1 receipt ("Paragon"), 2 invoice ("Faktura")
    TDateTime PrintoutDate = 0; // the date part counts
    TDateTime PrintoutTime = 0; // the time of day counts
    std::array<QString, RowCount> Names;
    std::array<QString, RowCount> Rates; // a rate letter on a receipt, the rate's value on an invoice
    QString Total;
    QString VAT;
    QString ControlNo;

    bool IsInvoice() const { return DocType == 2; }
    void ClearItems();
};

// The figures of a receipt read from the archive. Types 1, 3, 4 and 5 are receipts, the rest
// invoices; items beyond the grid's rows are left out.
TReceiptDocument ReceiptDocumentFrom(const TReceipt &aReceipt);

// The text the printer recomputes the control code of: date, items, VAT, total, time and the
// unique number, in Windows-1250. EVerifyInputError for a total or unique number that will not do.
QByteArray ReceiptVerificationText(const TReceiptDocument &aDocument);

// ".rcp": root "Receipt"; the document type is not stored. Load fills every field and clears
// every cell the file does not name; false (the document as it was) when the file cannot be read.
bool SaveReceiptDocument(const QString &aFileName, const TReceiptDocument &aDocument);
bool LoadReceiptDocument(const QString &aFileName, TReceiptDocument &aDocument);

// ---- daily reports

struct TDailyReportDocument {
    // The window's edit boxes by name, in the window's order; the hidden totalizer boxes are
    // saved with the rest but take no part in the verification.
    static const QStringList &FieldNames();
    static QString SaleField(int aRate, bool aInvoice);      // SaleAEdit, SaleFAEdit, ...
    static QString TotalizerField(int aRate, bool aInvoice); // SaleTotAEdit, SaleTotFAEdit, ...

    QMap<QString, QString> Fields;
    TDateTime PrintoutDate = 0;
    TDateTime PrintoutTime = 0;

    QString Field(const QString &aName) const { return Fields.value(aName); }
};

// The daily report of a printouts window: the record the extractor parsed, the device's unique
// number and the report's control code.
TDailyReportDocument ReportDocumentFrom(const RFMRecord &aRecord, const QByteArray &aUniqueNo,
                                        const QByteArray &aHash);
// The same taken from an electronic-copy data file (its last daily report).
TDailyReportDocument ReportDocumentFromFile(const QString &aFileName);

// "W" + printout number, date, report number, sales per rate (receipts, then invoices), total,
// counts, cumulative total, time and the unique number. EVerifyInputError on any figure that
// does not convert.
QByteArray ReportVerificationText(const TDailyReportDocument &aDocument);

// ".drp": root "Data", one attribute per edit box and the two pickers (a picker the file lacks
// becomes now). False when it cannot be read or a picker is not a number.
bool SaveReportDocument(const QString &aFileName, const TDailyReportDocument &aDocument);
bool LoadReportDocument(const QString &aFileName, TDailyReportDocument &aDocument);

// ---- asking the printer

// The unique number as the printer takes it (trimmed, no blanks, capitals); EVerifyInputError
// "Błędna wartość "Nr unikatowy"" unless it has exactly 11 characters.
QByteArray VerifiedUniqueNo(const QString &aText);

// Builds the text (raising before anything is sent) and has the printer check it. The printer's
// own refusal (no fiscal printer on the line) propagates.
TVerifyResult VerifyReceiptDocument(IPrinterLink &aLink, const TReceiptDocument &aDocument);
TVerifyResult VerifyReportDocument(IPrinterLink &aLink, const TDailyReportDocument &aDocument);
// A whole electronic-copy data file, checked under the file's own unique number.
TVerifyResult VerifyECopyFile(IPrinterLink &aLink, const QString &aFileName);
TVerifyResult VerifyECopyFile(IPrinterLink &aLink, const TFileVerificationData &aFile);

// The one document of a printout (by its number) read from an electronic-copy file; false when
// the file has no such document.
bool ReadDocument(const QString &aFileName, int aPrintoutNo, TReceipt &aReceipt);

} // namespace pelmar
