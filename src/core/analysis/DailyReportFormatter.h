// Unit uDailyReportFormatter: records, rate classes and labels.
#pragma once

#include "core/analysis/DailyRecord.h"
#include "core/common/LargePageBuffer.h"
#include "core/analysis/Summary.h"
#include "core/common/PelmarTypes.h"
#include "core/formats/FMRecord.h"

#include <QByteArray>
#include <QList>

#include <memory>
#include <vector>

namespace pelmar
{

// Rebuilds printout-like daily and periodical reports, with their tax summaries, from
// fiscal-memory records. Lines are Windows-1250; files are written with CR LF.
class TDailyReportFormatter
{
public:
    // The date a daily report body takes when no currency change precedes it.
    static constexpr TDateTime NoCurrencyChangeDate = MinDateTime;

    TDailyReportFormatter();
    ~TDailyReportFormatter();
    TDailyReportFormatter(const TDailyReportFormatter &) = delete;
    TDailyReportFormatter &operator=(const TDailyReportFormatter &) = delete;

    // Starts a new set of records.
    void Init();
    void Add(RFMRecord aReport);
    // Counts a record as Add does, for a report built as the records come, without keeping it.
    void Count(const RFMRecord &aReport);
    // Room for aCount records, for a caller that knows about how many will come.
    void Reserve(size_t aCount);
    // Rewrites the state fields of a rate-change record; call before Add.
    void AddTaxChange(RFMRecord &aReport) const;

    // Rate classes of rate texts; a text that is not a number is of no class.
    static bool IsTaxEmpty(const QByteArray &aTax);
    static bool IsFreeRate(const QByteArray &aTax);
    static bool IsZeroRate(const QByteArray &aTax);
    static bool IsFreeOrZeroRate(const QByteArray &aTax);

    // Splits a gross amount taxed at aRate percent into tax and net, to two decimals.
    void SplitTax(int aType, TAmount aRate, TAmount aGross, TAmount &aTax, TAmount &aNet) const;

    // The state of a rate after it takes the text aTax.
    static TTaxState SetTaxStat(const QByteArray &aTax, const QByteArray &aPrevTaxStr, TTaxState aPrevTax);
    // The state text of a rate after it takes the text aTax: the rate itself or "mix".
    static QByteArray SetTaxStat(const QByteArray &aTax, const QByteArray &aPrevTax);

    // Line primitives; held lines wait in FBufferedLines for FlushHeldLines.
    void AddSeparator(bool aHeld = false);
    void AddCentred(const QByteArray &aText, bool aHeld = false);
    void AddPair(const QByteArray &aLeft, const QByteArray &aRight, bool aHeld = false);
    void AddAmount(const QByteArray &aLabel, TAmount aAmount, bool aHeld = false);
    void FlushHeldLines();

    // The body of one daily report, and the trailer that closes it.
    void WriteDailyReport(const RFMRecord &aReport, bool aWithRates, TDateTime aCurrencyDate,
                          const QByteArray &aCurrencyName);
    void WriteReportTrailer();

    // Blocks of the events between daily reports.
    void WriteRateBlock(const RFMRecord &aReport);
    void WriteResetBlock(const RFMRecord &aReport);
    void WriteCurrencyBlock(const RFMRecord &aReport);
    void WriteCloseCardBlock(const RFMRecord &aReport);
    void WriteCloseCard2013Block(const RFMRecord &aReport);
    void WriteEndOfDataBlock(const RFMRecord &aReport);

    // The periodical report: header, every report and event of the range, summaries.
    void AddHeader(const QByteArray &aRangeFrom, const QByteArray &aRangeTo, bool aNumbers);
    void FormatHeader(const QByteArray &aRangeFrom, const QByteArray &aRangeTo, bool aNumbers,
                      TDateTime aDateFrom, TDateTime aDateTo, qint32 aNrFrom, qint32 aNrTo);
    void PeriodicalReport(bool aNumbers, const QByteArray &aFrom, const QByteArray &aTo, bool aFullData);
    // By dates given as values (days; the time of day is ignored).
    void PeriodicalReport(TDateTime aFrom, TDateTime aTo, bool aFullData);
    // The same built while the records come, each fed as it is added (after AddTaxChange), so the
    // lines are made while later records are still being read: Begin, Feed for every record
    // (false once a report past the range came: nothing after it counts), Finish. Abandon drops
    // a report that will not be finished.
    // With aAsText the report's lines go to Text() instead of Lines(), aTextBytes of room taken
    // at once.
    void BeginPeriodicalReport(bool aNumbers, const QByteArray &aFrom, const QByteArray &aTo,
                               bool aAsText = false, qsizetype aTextBytes = 0);
    bool FeedPeriodicalReport(const RFMRecord &aRecord);
    void FinishPeriodicalReport(bool aFullData);
    void AbandonPeriodicalReport();
    bool PeriodicalReportRunning() const { return FRun != nullptr; }
    // Room for about aCount more lines, for a caller that knows about how many will come.
    void ReserveLines(qsizetype aCount) { FLines.reserve(FLines.size() + aCount); }
    void WriteSummaries(qint32 aNrFrom, qint32 aNrTo, TDateTime aDateFrom, TDateTime aDateTo);

    // One file per daily report in aDirName (which ends with a path separator), after the
    // periodical report over all records.
    void SaveAll(const QString &aDirName, bool aFullData);
    void SaveDailyReports();

    // A tax summary from receipt totals; lines end with CR LF.
    QByteArray FastTaxReport(TAmount aTotalSale, TAmount aTotalTax, TAmount aTaxA, TAmount aTaxB,
                             TAmount aTaxC, TAmount aTaxD, TAmount aTaxE, TAmount aTaxF, TAmount aTaxG,
                             TAmount aSaleA, TAmount aSaleB, TAmount aSaleC, TAmount aSaleD, TAmount aSaleE,
                             TAmount aSaleF, TAmount aSaleG, qint32 aFirstReceiptNo,
                             TDateTime aFirstReceiptDate, qint32 aLastReceiptNo, TDateTime aLastReceiptDate);

    // Paths are file-system text; only the report's own lines are Windows-1250.
    const QString &ReportFileName() const { return FReportFileName; }
    void SetReportFileName(const QString &aFileName) { FReportFileName = aFileName; }

    // What the last operation built, and what it works on.
    const QList<QByteArray> &Lines() const { return FLines; }
    // The last periodical report built as text: its lines, each ended by CR LF, as the report
    // file holds them, in two pieces (the header, then the rest); empty after any other.
    QList<QByteArrayView> Text() const;
    const QList<QByteArray> &HeldLines() const { return FBufferedLines; }
    const std::vector<TFiscalRecord> &Items() const { return FItems; }
    const std::vector<TSummary> &Summaries() const { return FSummaries; }
    qint32 ClearCount() const { return FClearCount; }
    qint32 LinesCount() const { return FLinesCount; }

    // Settings, set by the loader before records are added.
    qint32 LineLen = 0;
    QByteArray NIP;
    QByteArray FiscalNo;
    bool AddTotals = false;
    bool AddInvoice = false;
    bool TaxiVersion = false;
    bool PharmacyVersion = false;
    bool IsFiscal = false;
    bool NewTaxCalc = false;
    bool ResetFullDateFormat = false;
    TDateTime FiscalStartDate = 0;
    TDateTime FiscalEndDate = 0;
    bool SkipInvoiceIfEmpty = false;

private:
    struct TRangeFilter;
    struct TPeriodicalRun;
    // The lines FormatHeader writes.
    static constexpr qsizetype kHeaderLines = 8;
    void periodicalReport(const TRangeFilter &aFilter, bool aFullData);
    void beginPeriodicalReport(const TRangeFilter &aFilter, bool aAsText = false, qsizetype aTextBytes = 0);
    void saveText(const QString &aFileName) const;
    // FormatHeader over the range found, the state of the report's body left as it was.
    void FormatHeaderKeepingState();
    enum TFilterResult { frIn, frSkip, frStop };

    void addLine(const QByteArray &aLine, bool aHeld);
    void saveLines(const QString &aFileName) const;
    QByteArray rateValueText(const QByteArray &aRate, int aType) const;
    QByteArray rateLineLabel(const QByteArray &aRate, int aLetter, int aType) const;
    QByteArray rateChangeLabel(int aLetter, int aType) const;
    QByteArray saleLabel(const QByteArray &aRate, int aLetter, int aType, bool aInvoice) const;
    QByteArray taxLabel(int aLetter, int aType) const;
    bool skipInvoices(const RFMRecord &aReport) const;
    void splitRateTotal(const RFMRecord &aReport, int aLetter, const QByteArray &aTotal, TAmount &aTax,
                        TAmount &aNet) const;
    void writeTaxiDue(const RFMRecord &aReport, const TRateTexts &aRates, const QByteArray &aCurrencyName);
    void writeReportCounts(const RFMRecord &aReport, const QByteArray &aCurrencyName);
    void writeSummary(const TSummary &aSummary, qint64 &aResets, qint64 &aDBChanges);
    void writeTaxiTotals(const TSummary &aSummary);

    QList<QByteArray> FLines;
    QList<QByteArray> FBufferedLines;
    std::vector<TFiscalRecord> FItems;
    std::vector<TSummary> FSummaries;
    bool FFirstRates = false;
    qint32 FLinesCount = 0;
    bool FReportWaiting = false;
    QByteArray FLastCRC;
    QString FReportFileName;
    QString FDirName;
    QByteArray FRangeFrom;
    QByteArray FRangeTo;
    bool FNumberRange = false;
    TDateTime FDateFrom = 0;
    TDateTime FDateTo = 0;
    qint32 FNrFrom = 0;
    qint32 FNrTo = 0;
    qint32 FClearCount = 0;
    std::unique_ptr<TPeriodicalRun> FRun;
    // A report built as text: lines go to FText, the header to FTextHead.
    bool FAsText = false;
    bool FHasText = false;
    QByteArray FTextHead;
    TLargePageBuffer FText;
};

// The daily-report kinds that reports and summaries are built from.
bool IsSummedDailyReport(TFMRecordType aType);

} // namespace pelmar
