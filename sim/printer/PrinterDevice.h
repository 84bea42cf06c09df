#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <array>

namespace pelmar::sim
{

// One daily report of the plan, as the archive's manifest states it (amounts in grosze).
struct TPlanReport {
    int ReportNo = 0;
    int Card = 0;
    QDateTime Time;
    int PrintoutFrom = 0, PrintoutTo = 0, ReceiptTo = 0;
    QByteArray Currency;
    qint64 TotalSale = 0, TotalTax = 0;
    std::array<qint64, 7> Gross{}, Tax{}, InvoiceGross{}, InvoiceTax{};
    int ReceiptCount = 0, InvoiceCount = 0, CancelledCount = 0;
    qint64 CancelledTotal = 0;
    int Resets = 0, DBChanges = 0;
    qint64 Charge = 0;
    int Pricings = 0, CancelledPricings = 0;
    QList<QByteArray> Rates; // 7 rate texts as the report's rate table gives them
    QList<QByteArray> Events;
    QByteArray FileName; // "0001/0005.txt"
};

struct TPlanCard {
    int CardNo = 0;
    int LastReport = 0;
    QByteArray Digest; // empty while the card is open
};

// One document of the plan (receipts, invoices, daily reports are verified against these).
struct TPlanDocument {
    char Kind = 'D';
    int ReportNo = 0;
    int DocType = 0; // 1 receipt, 2 invoice, 4 pharmacy receipt, 3 daily report
    int PrintoutNo = 0;
    bool Cancelled = false;
    QDateTime Time;
    qint64 Total = 0, Tax = 0;
    QByteArray Hash;
};

// One fiscal-memory record: its answer body without the checksum.
struct TFMEntry {
    int Code = 0;
    QDateTime Time;
    int ReportNo = 0; // daily reports only
    QByteArray Body;
};

// How the fiscal memory is written.
struct TFMOptions {
    int DailyCode = 34; // 10, 14, 20, 32 or 34
    int BadRecord = 0;  // 1-based record whose checksum is wrong; 0 none
    bool NoEnd = false; // the memory never answers end-of-data
};

// The printer behind the line: identity, electronic copy on its card and fiscal memory, all from
// a folder written by "pelmar-sim archive".
class TPrinterDevice
{
public:
    // aDir: the folder given to "pelmar-sim archive" (manifest.txt and one device folder), or the
    // device folder itself. False with a Polish message when it is not such a folder.
    bool load(const QString &aDir, QString &aError);

    QByteArray UniqueNo;
    QByteArray Nip = "123-456-78-90";
    QByteArray VersionText;
    bool Fiscal = true;
    bool FiscalClosed = false;
    bool AnswersAck = false; // a cash register on the line: ENQ gets ACK
    bool Pharmacy = false;
    bool Invoices = false;
    bool Prefixed = false; // data lines carry the 8-digit line number
    TFMOptions FM;

    QString DeviceDir; // the folder with id.txt and the hundreds folders
    QList<TPlanReport> Reports;
    QList<TPlanCard> Cards;
    QList<TPlanDocument> Documents;

    // Builds the fiscal-memory records from the plan (after load and the options).
    void buildFiscalMemory();
    const QList<TFMEntry> &fiscalMemory() const { return FRecords; }
    QByteArray endOfDataBody() const;

    // The status byte answered to ENQ.
    char statusByte() const;
    // The "1$i" fields after "$I", CR-separated, in their order.
    QList<QByteArray> fiscalMemoryInfo() const;

    // The card folder name as the printer addresses it: "ABC12345.678", "-BC12345.678" when not
    // fiscal.
    QByteArray cardFolder() const;
    // A file of the electronic copy. aPath: "" for the ID files, else "1:" or "2:", the card
    // folder, "\" and the hundreds folder. Empty and aFound false when there is no such file.
    QByteArray cardFile(const QByteArray &aPath, const QByteArray &aName, bool &aFound) const;
    // The printouts of the current period (the last report's printout text, lines unprefixed).
    QByteArray cache() const;
    // Whether aText (Windows-1250) is the verification text of the document whose control code is
    // aCode: aKind 1 receipt, 2 invoice, 3 daily report.
    bool confirmsText(int aKind, const QByteArray &aText, const QByteArray &aCode) const;
    // Mazovia letters back to Windows-1250.
    static QByteArray fromPrinterCharset(const QByteArray &aText);
    // The verification text of a daily report, as the daily-report window builds it.
    QByteArray reportText(const TPlanReport &aReport) const;
    // The text of one printout of a report's file (lines without their prefix).
    QByteArray printoutLines(const TPlanReport &aReport, int aPrintoutNo) const;
    // The first report whose day lies in the range, 0 when none.
    int firstReportBetween(const QDate &aFrom, const QDate &aTo) const;

private:
    QList<TFMEntry> FRecords;
    QString FManifest;
};

// Default version text of a model that matches the archive's options.
QByteArray defaultVersionText(bool aInvoices, bool aPharmacy);

} // namespace pelmar::sim
