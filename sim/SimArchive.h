#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <array>
#include <memory>

namespace pelmar::sim
{

// What the synthetic device is and how much it prints.
struct TSimOptions {
    quint64 Seed = 1;
    QByteArray UniqueNo = "ABC12345678";
    int Reports = 5;
    int FirstReport = 1;
    int ReceiptsPerDay = 40;
    int Cards = 1;
    int LineLen = 40;
    QByteArray ECopyVersion = "1.00.300";
    bool Invoices = false;
    bool Pharmacy = false;
    bool CardLayout = false;
    QDate StartDate = QDate(2014, 3, 3);
    QByteArray Defects; // faults seeded by "archive --defects" (SimArchiveDefects.h)
};

using TSimAmounts = std::array<qint64, 7>; // grosze, rates A to G

// A date and a minute of that day.
struct TSimTime {
    QDate Date;
    int Minute = 0;
    bool isNull() const { return !Date.isValid(); }
};

// The truth about one receipt, invoice, pharmacy receipt or cancelled receipt.
struct TSimDocument {
    char Kind = 'D'; // D document, N non-fiscal printout, S rate change
    int ReportNo = 0;
    int Card = 0;
    TSimTime Time;
    int PrintoutNo = 0;
    int DocNo = 0;   // 0 for cancelled receipts and for printouts that are no documents
    int DocType = 0; // 1 receipt, 2 invoice, 4 pharmacy receipt
    bool Cancelled = false;
    bool Storno = false;
    int Items = 0; // item entries as the receipt shows them, storno entries included
    QByteArray Currency;
    qint64 Total = 0;
    qint64 TaxTotal = 0;
    TSimAmounts Gross{};
    TSimAmounts Tax{};
    QByteArray Hash; // the printout's control code
};

// The truth about one daily report and its data file.
struct TSimReport {
    int ReportNo = 0;
    int Card = 0;
    TSimTime Time;
    int PrintoutFrom = 0, PrintoutTo = 0; // the daily report itself is PrintoutTo
    int ReceiptFrom = 0, ReceiptTo = 0;
    int InvoiceFrom = 0, InvoiceTo = 0;
    TSimTime FirstPrintout, LastPrintout, FirstReceipt, LastReceipt, FirstInvoice, LastInvoice;
    int ResetFrom = 0, ResetTo = 0;
    QByteArray Currency;
    QByteArray Rates[7]; // rate texts as the daily report's rate table gives them
    bool RateChange = false;
    bool CurrencyChange = false;
    bool Fiscalization = false;
    TSimAmounts Gross{}, Tax{}, InvoiceGross{}, InvoiceTax{};
    qint64 TotalSale = 0, TotalTax = 0;
    int ReceiptCount = 0, InvoiceCount = 0, CancelledCount = 0;
    qint64 CancelledTotal = 0;
    int Resets = 0;
    int DBChanges = 0;
    qint64 Charge = 0;
    int Pricings = 0, CancelledPricings = 0;
    QByteArray Hash;     // control code of the daily report printout
    QByteArray FileHash; // control code of the whole data file
    QByteArray FileName; // relative path below the device folder, "0001/0005.txt"
};

// One day of a device: the printout text, its table of contents and the truth.
struct TSimDay {
    QByteArray Data;        // printout text, lines prefixed when the version asks for it
    QByteArray ControlLine; // the file's control code, right after the printout text
    QByteArray TocLines;    // table of contents, same line form
    TSimReport Report;
    QList<TSimDocument> Documents;
};

class TSimDevice;

// Generates the days of one synthetic device in order.
class TSimGenerator
{
public:
    explicit TSimGenerator(const TSimOptions &aOptions, bool aPlainLines = false);
    ~TSimGenerator();
    TSimGenerator(const TSimGenerator &) = delete;
    TSimGenerator &operator=(const TSimGenerator &) = delete;

    // Fills aDay with the next day; false after the last report.
    bool nextDay(TSimDay &aDay);
    int cardOfReport(int aReportNo) const;

    // Line width plus prefix and CR LF: every line of a data file has this length.
    int lineBytes() const;
    bool prefixed() const;

private:
    std::unique_ptr<TSimDevice> FDevice;
};

// True when files of this electronic-copy version carry the 8-character line prefix.
bool versionHasPrefix(const QByteArray &aVersion);

// Amount in grosze as device text: "1234,56", "-0,05".
QByteArray amountText(qint64 aGrosze, char aSeparator = ',');
QByteArray dateText(const QDate &aDate);        // dd-mm-yyyy
QByteArray dateTimeText(const TSimTime &aTime); // dd-mm-yyyy hh:nn, zeros when null
QByteArray md5Hex(QByteArrayView aData);        // 32 upper-case hexadecimal digits
// The control code a printout ends with: a 128-bit digest of its lines, 32 hexadecimal digits.
QByteArray printoutCode(QByteArrayView aData);

// Writes a whole archive: OUT/<device folder>/..., OUT/manifest.txt. Returns the bytes written.
// Throws std::runtime_error with a Polish message when a file cannot be written.
qint64 writeArchive(const TSimOptions &aOptions, const QString &aOutDir);
// A dump file (plain printout text) and an ECB file (fixed line records), each with a
// manifest next to it.
qint64 writeDump(const TSimOptions &aOptions, const QString &aFile);
qint64 writeEcb(const TSimOptions &aOptions, const QString &aFile);

// The device folder name: the unique number, or its 8.3 form on a memory card.
QString deviceFolderName(const TSimOptions &aOptions);
QString manifestPathFor(const QString &aFile);

// Manifest lines (header first) for the given reports and documents.
QByteArray manifestHeader();
void appendManifestRows(QByteArray &aOut, const TSimDay &aDay);

} // namespace pelmar::sim
