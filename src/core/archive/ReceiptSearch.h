#pragma once

#include "core/analysis/Receipt.h"
#include "core/archive/FoundDocuments.h"
#include "core/archive/ReceiptExport.h"
#include "core/common/PelmarTypes.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pelmar
{

struct TReportFileHeader;
class TDailyReportFormatter;

// The entries of the document-type list of the search panel, in their order.
QStringList DocTypeNames();
// "Paragon" 1, "Faktura" 2, "Paragon Apteczny" 4, "Wszystkie Paragony" 5, "Wszystkie" 255.
int DocTypeOfIndex(int aIndex);
constexpr int DefaultDocTypeIndex = 4;

// One row of the goods grid: a name and an optional rate.
struct TItemCriterion {
    QString Name;
    QString PTU;
};

// The search panel as the user filled it: the texts of the fields, the ticked boxes and the
// values of the pickers.
struct TSearchCriteria {
    QString PrintoutNoFrom;
    QString PrintoutNoTo;
    QString DocNoFrom;
    QString DocNoTo;
    int DocTypeIndex = DefaultDocTypeIndex;
    QString Text;
    QString PTU;
    QList<TItemCriterion> Items;
    bool AllItems = false;
    bool UseDateFrom = false;
    bool UseDateTo = false;
    bool UseTimeFrom = false;
    bool UseTimeTo = false;
    TDateTime DateFrom = 0; // only the date part counts
    TDateTime DateTo = 0;
    TDateTime TimeFrom = 0; // only the time of day counts
    TDateTime TimeTo = 0;
    bool OnlyStorno = false; // "Tylko paragony ze storno"
};

// The request the scanner takes, filled from the panel.
TSearchRec MakeSearchRec(const TSearchCriteria &aCriteria);

// True when [aFrom, aTo] and the file's [aFileFrom, aFileTo] meet the way the file filters want:
// the file's range lies inside, or either bound lies in the file's range.
bool RangeOverlaps(double aFileFrom, double aFileTo, double aFrom, double aTo);

// The three filters that skip whole files before they are scanned.
struct TFileFilter {
    bool ByPrintout = false;
    int PrintoutFrom = 0;
    int PrintoutTo = 0;
    bool ByDocument = false;
    int DocType = dtAnyDocument;
    int DocFrom = 0;
    int DocTo = 0;
    bool ByDate = false;
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;

    static TFileFilter FromCriteria(const TSearchCriteria &aCriteria);
    bool Accepts(const TReportFileHeader &aHeader) const;
};

// The header a dump file is searched under: everything in range.
TReportFileHeader DumpFileHeader();

// Per-rate totals of the receipts found in a dump file, and the receipt numbers they span.
struct TDumpTotals {
    TRateAmounts Taxes{};       // per-rate tax
    TRateAmounts TotalsInTax{}; // per-rate gross
    TRateAmounts TaxRates{};
    TAmount FileTotal = 0;
    TAmount FileTaxTotal = 0;
    int FirstReceiptNo = 0;
    int LastReceiptNo = 0;
    TDateTime FirstReceiptDate = 0;
    TDateTime LastReceiptDate = 0;
};

// One file the search goes over.
struct TSearchFile {
    QString File;
    int PrintoutNo = 0;
};

// The receipt search of a printouts window and what is done with its results: the found-documents
// list, its filters and order, the dump totals, the previews, printing, the CSV export and the
// inventory. The files are scanned on worker threads; rows and totals arrive in file order, the
// same as a scan of one file after the other.
class TReceiptSearch : public TFoundDocuments
{
public:
    // Scans every file (for a dump file, the one file as a whole). Shows "Nie znaleziono ..."
    // when nothing was found; returns the number of rows. An error of the scanner ends the search
    // after the rows of the files before it; it propagates.
    int Search(const TSearchCriteria &aCriteria, const QList<TSearchFile> &aFiles, bool aDumpFile);
    // The same without worker threads (kept to prove that both give the same).
    int SearchSequential(const TSearchCriteria &aCriteria, const QList<TSearchFile> &aFiles, bool aDumpFile);
    // Worker threads used by Search; 0 takes the number of processors.
    int Threads = 0;
    // When set, every row that passes the filter is formatted by FormatRow on the worker thread
    // that found it, and the text of each file's rows is handed to RowsText on the calling thread,
    // in the list's order. FormatRow runs on several threads at once. The text stays the search's
    // (its memory goes back to the workers for the next files): RowsText copies what it keeps.
    std::function<void(const TFoundRow &aRow, QByteArray &aText)> FormatRow;
    std::function<void(QByteArrayView aText)> RowsText;
    // False: the rows are handed out and counted, not kept in the list (AllRows stays empty), for
    // a caller that only prints them.
    bool KeepRows = true;

    // Appended by the search.
    void AddRcpData(const TRcpData &aRcpData, int aLine);
    void AddTotals(const TReceipt &aRcpSummary);
    void Clear();

    const TDumpTotals &Totals() const { return FTotals; }
    const TSearchCriteria &Criteria() const { return FCriteria; }
    // The print title of the documents tab.
    QString ReportTitle(const QByteArray &aDeviceKey) const;

private:
    int runSearch(const TSearchCriteria &aCriteria, const QList<TSearchFile> &aFiles, bool aDumpFile,
                  bool aParallel);
    // Every row, kept or not, is counted into the totals.
    void countRow(int aRcpNo, TDateTime aDate);

    TSearchCriteria FCriteria;
    TDumpTotals FTotals;
    int FRowCount = 0;
};

// The quick tax report of a dump search (the formatter's line length becomes 44 when unset);
// CR LF lines in Windows-1250.
QByteArray QuickTaxReport(TDailyReportFormatter &aFormatter, const TDumpTotals &aTotals);

// Saves the periodical report view; "Nie można zapisać pliku raportu: ..." when it fails.
bool SavePeriodicalReport(const QString &aFileName, const QStringList &aLines);
bool SavePeriodicalReport(const QString &aFileName, const QByteArrayList &aLines);

} // namespace pelmar
