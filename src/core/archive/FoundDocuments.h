#pragma once

#include "core/analysis/Receipt.h"
#include "core/common/PelmarTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace pelmar
{

class TDailyReportExtractor;
class TPLUList;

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

// The found-documents list of a receipt search: its rows, their filter and order, the previews,
// the documents' lines, and what is exported from it (the export is in ReceiptExport.cpp).
class TFoundDocuments
{
public:
    const QList<TFoundRow> &AllRows() const { return FRows; }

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
    // The rows GetAllRcpLines prints: those passing the filter, in the list's order, a printout
    // only once.
    QList<TFoundRow> PrintableRows() const;
    // The lines of one printed document, followed by an empty line; aExtractor keeps the file
    // last read, so that the documents of one file are read from it once.
    static QStringList DocumentLines(const TFoundRow &aRow, TDailyReportExtractor &aExtractor);

    // Reads every listed receipt once (sorted on printout number first; the list stays so) and
    // hands each that can be read to aReceipt.
    void ForEachReceipt(const std::function<void(const TFoundRow &aRow, const TReceipt &aReceipt)> &aReceipt);

    // The export (ReceiptExport.cpp).

    // The CSV export; returns the number of lines written. EInOutError when it cannot be written.
    int ExportCSV(const QString &aFileName);
    // Sums the items of every listed receipt, storno included.
    void FillInventory(TPLUList &aList);
    // "inventory.csv" in the data root (or aFileName); "Brak danych" and nothing written when no
    // goods were found. Returns the file written.
    std::optional<QString> SaveInventoryCSV(const QString &aFileName = {});
    // The text listing; "Brak danych" when no goods were found.
    std::optional<QStringList> InventoryText();

protected:
    QList<TFoundRow> FRows;
};

} // namespace pelmar

// Plain values and implicitly shared strings: a growing list moves its rows as bytes.
Q_DECLARE_TYPEINFO(pelmar::TFoundRow, Q_RELOCATABLE_TYPE);
