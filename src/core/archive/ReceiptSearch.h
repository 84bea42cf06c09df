#pragma once

#include "core/analysis/Receipt.h"
#include "core/common/PelmarTypes.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pelmar
{

struct TReportFileHeader;
class TPLUList;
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

// One row of the found-documents list (RCPSet).
struct TFoundRow {
    int RCPNo = 0; // 0 for a cancelled receipt
    int PrintoutNo = 0;
    TDateTime Date = 0;
    QString File;
    int StartLine = 0;
    int EndLine = 0;
    int Line = 0; // 1-based matching line, or StartLine when no line matched
    int DocType = 0;
    QString Type; // "Paragon", "Paragon apteczny", "Faktura"
};

QString DocTypeText(int aDocType);

// Filters of the found-documents list; hiding and showing only cancelled receipts exclude each
// other.
enum class TCancelledFilter { All, HideCancelled, OnlyCancelled };

// Columns of the found-documents list that can be sorted.
enum class TFoundColumn { PrintoutNo, RCPNo, Type, Date, File, StartLine, EndLine, Line };
std::optional<TFoundColumn> FoundColumnByName(const QString &aName);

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
class TReceiptSearch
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

    // Appended by the search.
    void AddRcpData(const TRcpData &aRcpData, int aLine);
    void AddTotals(const TReceipt &aRcpSummary);
    void Clear();

    const QList<TFoundRow> &AllRows() const { return FRows; }
    const TDumpTotals &Totals() const { return FTotals; }
    const TSearchCriteria &Criteria() const { return FCriteria; }

    TCancelledFilter Filter = TCancelledFilter::All;
    bool Passes(const TFoundRow &aRow) const;
    // The rows passing the filter, in the list's order.
    QList<TFoundRow> Rows() const;

    // Sorts the list on a column: numbers by value, texts ignoring case. Stable.
    void Sort(TFoundColumn aColumn, bool aDescending = false);

    // The document preview of a row: its lines cleaned of markers, the index among them of the
    // line to show in red (-1 for none) and how many lines to scroll down.
    struct TPreview {
        QStringList Lines;
        int RedLine = -1;
        int Scroll = 0;
    };
    static TPreview Preview(const TFoundRow &aRow);

    // Every listed document once, each followed by an empty line.
    QStringList GetAllRcpLines() const;
    // The print title of the documents tab.
    QString ReportTitle(const QByteArray &aDeviceKey) const;

    // Reads every listed receipt once (sorted on printout number first; the list stays so) and
    // hands each that can be read to aReceipt.
    void ForEachReceipt(const std::function<void(const TFoundRow &aRow, const TReceipt &aReceipt)> &aReceipt);

    // The CSV export; returns the number of lines written. EInOutError when it cannot be written.
    int ExportCSV(const QString &aFileName);
    // Sums the items of every listed receipt, storno included.
    void FillInventory(TPLUList &aList);
    // "inventory.csv" in the data root (or aFileName); "Brak danych" and nothing written when no
    // goods were found. Returns the file written.
    std::optional<QString> SaveInventoryCSV(const QString &aFileName = {});
    // The text listing; "Brak danych" when no goods were found.
    std::optional<QStringList> InventoryText();

private:
    int runSearch(const TSearchCriteria &aCriteria, const QList<TSearchFile> &aFiles, bool aDumpFile,
                  bool aParallel);

    TSearchCriteria FCriteria;
    QList<TFoundRow> FRows;
    TDumpTotals FTotals;
};

// The CSV export's header line and one receipt's line (without the line end).
QByteArray ExportHeaderLine();
QByteArray ExportLine(int aLP, const TReceipt &aReceipt);
// Pattern 0.00 with the locale's decimal separator.
QString FormatExportAmount(TAmount aAmount);

// The quick tax report of a dump search (the formatter's line length becomes 44 when unset);
// CR LF lines in Windows-1250.
QByteArray QuickTaxReport(TDailyReportFormatter &aFormatter, const TDumpTotals &aTotals);

// Saves the periodical report view; "Nie można zapisać pliku raportu: ..." when it fails.
bool SavePeriodicalReport(const QString &aFileName, const QStringList &aLines);
bool SavePeriodicalReport(const QString &aFileName, const QByteArrayList &aLines);

} // namespace pelmar
