// Unit uDailyReportExtractor: the receipt scan.
#pragma once

#include "core/analysis/ECopyTexts.h"
#include "core/analysis/Receipt.h"

#include <QByteArrayList>
#include <QString>

#include <vector>

namespace pelmar
{

// The search criteria in the printouts' own form (Windows-1250, capitals, resolved ranges),
// worked out once per search rather than once per file.
struct TReceiptCriteria {
    explicit TReceiptCriteria(const TSearchRec &aSearchRec);

    struct TWanted {
        QByteArray Name; // capitals
        QByteArray PTU;
    };

    int DocType = dtAnyDocument;
    QByteArray Text; // Windows-1250
    QByteArray PTU;
    std::vector<TWanted> Wanted;
    bool AllItems = false;
    bool HasStorno = false;
    bool OneDocMode = false;
    bool PrintoutRange = false; // a printout number bound is set
    int PrintoutNoFrom = 0;
    int PrintoutNoTo = 0;
    bool DocRange = false; // a document number bound is set
    int DocNoFrom = 0;
    int DocNoTo = 0;
    bool DateSet = false;
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;
    bool WholeDays = false; // both bounds at midnight: documents compare by their day
};

// Scans the lines of one file for the printouts that meet the criteria and delivers each
// through the callbacks; aLines, when given, receives the lines of every accepted printout.
// True when any printout was delivered (or, in one-document mode, found). When rows are asked
// for without a summary (and not in one-document mode, nor by goods or rate), aReceipt is left
// without the items, rates and totals, which then are not read.
bool ScanReceipts(const TReceiptCriteria &aCriteria, const TPrintoutLines &aPrintout,
                  const QString &aFileName, QByteArrayList *aLines, TReceipt &aReceipt,
                  const TAddRcpData &aAddRcpData, const TAddRcpSummary &aAddRcpSummary);

// Item helpers of the receipt scan.
TAmount ParseQuantity(QByteArrayView aText);  // "Brak ilości" for a zero quantity
TAmount ParseItemTotal(QByteArrayView aText); // "Błąd: pole total nie znalezione" without ¨
bool TryParseQuantity(QByteArrayView aText, TAmount &aValue);
bool TryParseItemTotal(QByteArrayView aText, TAmount &aValue);
QByteArray ItemRate(QByteArrayView aLine, qsizetype aMarker);
TAmount AmountBeforeMarker(QByteArrayView aLine, qsizetype aMarker);

} // namespace pelmar
