// Unit uDailyReportFormatter: the periodical report over a range of daily reports, its summaries, and the
// quick tax report of receipt totals.

#include "core/analysis/DailyReportFormatter.h"
#include "core/analysis/ReportLines.h"

#include "core/analysis/ECopyTexts.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FormatSettings.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"

#include <QDate>

namespace pelmar
{

using namespace reportlines;

// ---- range filter --------------------------------------------------------------------------

struct TDailyReportFormatter::TRangeFilter {
    // With both bounds empty the filter lets every report in. Otherwise the bounds are read as
    // report numbers or as dates, whichever aNumbers chooses, and compared inclusively.
    TRangeFilter(bool aNumbers, const QByteArray &aFrom, const QByteArray &aTo)
    {
        All = aFrom.isEmpty() && aTo.isEmpty();
        Numbers = aNumbers;
        if (All)
            return;
        if (Numbers) {
            NrFrom = StrToInt64(aFrom);
            NrTo = StrToInt64(aTo);
        } else {
            DateFrom = parseRangeDate(aFrom);
            DateTo = parseRangeDate(aTo);
        }
    }
    // Dates given directly always filter by date, since Numbers keeps its default false; only the
    // day part of each bound counts.
    TRangeFilter(TDateTime aFrom, TDateTime aTo)
        : All(false)
        , DateFrom(DateOf(aFrom))
        , DateTo(DateOf(aTo))
    {
    }

    // Reports are expected in ascending order: one before the range is skipped, and the first one
    // past it is frStop, which ends the run. Example: numbers 5..8 give frSkip for report 4, frIn
    // for 5 to 8, and frStop for 9.
    TFilterResult Test(const RFMRecord &aReport) const
    {
        if (All)
            return frIn;
        if (Numbers) {
            const qint64 n = StrToInt64(aReport.ReportNumber);
            return n < NrFrom ? frSkip : n > NrTo ? frStop : frIn;
        }
        const TDateTime day = DateOf(aReport.Date);
        return day < DateFrom ? frSkip : day > DateTo ? frStop : frIn;
    }

    bool All = true;
    bool Numbers = false;
    qint64 NrFrom = 0;
    qint64 NrTo = 0;
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;
};

// ---- periodical report ---------------------------------------------------------------------

void TDailyReportFormatter::AddHeader(const QByteArray &aRangeFrom, const QByteArray &aRangeTo, bool aNumbers)
{
    // Only stores the range; the header itself is formatted at the end of a run, once the covered
    // dates and numbers are known.
    FRangeFrom = aRangeFrom;
    FRangeTo = aRangeTo;
    FNumberRange = aNumbers;
}

// Leaves FFirstRates set and FReportWaiting clear, so calling it in the middle of a run would
// reset the body's state (see FormatHeaderKeepingState).
void TDailyReportFormatter::FormatHeader(const QByteArray &aRangeFrom, const QByteArray &aRangeTo,
                                         bool aNumbers, TDateTime aDateFrom, TDateTime aDateTo,
                                         qint32 aNrFrom, qint32 aNrTo)
{
    AddPair("NIP: " + NIP, {});
    AddPair(dateText(Now()), {});
    AddSeparator();
    AddCentred(QByteArrayLiteral("RAPORT FISKALNY"));
    AddCentred(QByteArrayLiteral("OKRESOWY"));
    if (aNumbers)
        AddPair(QByteArrayLiteral("Podany Zakres nr:"), aRangeFrom + aRangeTo);
    else
        AddPair(QByteArrayLiteral("Podany Zakres dat:"), aRangeFrom + ' ' + aRangeTo);
    AddPair(QByteArrayLiteral("Obejmuje daty:"), dateText(aDateFrom) + ' ' + dateText(aDateTo));
    AddPair(QByteArrayLiteral("Obejmuje numery:"), twoNumbers(aNrFrom, aNrTo));
    FFirstRates = true;
    FReportWaiting = false;
}

void TDailyReportFormatter::PeriodicalReport(bool aNumbers, const QByteArray &aFrom, const QByteArray &aTo,
                                             bool aFullData)
{
    // Runs the whole report over FItems in one call.
    periodicalReport(TRangeFilter(aNumbers, aFrom, aTo), aFullData);
}

void TDailyReportFormatter::PeriodicalReport(TDateTime aFrom, TDateTime aTo, bool aFullData)
{
    periodicalReport(TRangeFilter(aFrom, aTo), aFullData);
}

// The state of a periodical report between its records.
struct TDailyReportFormatter::TPeriodicalRun {
    explicit TPeriodicalRun(const TRangeFilter &aFilter)
        : Filter(aFilter)
    {
        // The currency stays PLN until a first-currency record or a currency change names another.
        Current.FMRecord.Currency.Name = QByteArrayLiteral("PLN");
    }

    TRangeFilter Filter;
    TSummary Current;
    std::vector<TSummary> Summaries;
    bool FirstRateChange = true;
    bool LastWasCurrencyChange = false;
    bool AnyReport = false;
    bool Stopped = false; // a report past the range came: nothing after it counts
    // NrFrom and DateFrom come from the first report in range; NrTo and DateTo are the largest
    // values seen.
    qint32 NrFrom = 0;
    qint32 NrTo = 0;
    TDateTime DateFrom = 0;
    TDateTime DateTo = 0;
};

TDailyReportFormatter::TDailyReportFormatter() = default;
TDailyReportFormatter::~TDailyReportFormatter() = default;

// Feeds the records in their stored order and stops at the first record that ends the range.
void TDailyReportFormatter::periodicalReport(const TRangeFilter &aFilter, bool aFullData)
{
    beginPeriodicalReport(aFilter);
    for (const TFiscalRecord &item : FItems)
        if (!FeedPeriodicalReport(item.FMRecord))
            break;
    FinishPeriodicalReport(aFullData);
}

void TDailyReportFormatter::BeginPeriodicalReport(bool aNumbers, const QByteArray &aFrom,
                                                  const QByteArray &aTo, bool aAsText, qsizetype aTextBytes)
{
    // For callers that feed records themselves: Begin, then FeedPeriodicalReport per record until
    // it returns false, then FinishPeriodicalReport. aTextBytes only reserves room for the text.
    beginPeriodicalReport(TRangeFilter(aNumbers, aFrom, aTo), aAsText, aTextBytes);
}

void TDailyReportFormatter::beginPeriodicalReport(const TRangeFilter &aFilter, bool aAsText,
                                                  qsizetype aTextBytes)
{
    FLines.clear();
    FBufferedLines.clear();
    FAsText = aAsText;
    FHasText = false;
    FTextHead.clear();
    FText.Clear();
    if (aAsText)
        FText.Reserve(aTextBytes);
    // Positions left over from an earlier run must not count towards this run's first report.
    FLinesCount = 0;
    // The header goes in front when the range is known; the body starts as after it.
    FFirstRates = true;
    FReportWaiting = false;
    // FeedPeriodicalReport dereferences FRun, so it may only be called between this and
    // FinishPeriodicalReport or AbandonPeriodicalReport, which both empty it.
    FRun = std::make_unique<TPeriodicalRun>(aFilter);
    // Room for the header in front, filled when the range is known.
    if (!aAsText)
        FLines.resize(kHeaderLines);
}

void TDailyReportFormatter::AbandonPeriodicalReport()
{
    // Drops the run and everything written so far without producing a report.
    FRun.reset();
    FAsText = false;
    FText.Clear();
    FLines.clear();
    FBufferedLines.clear();
    FLinesCount = 0;
    FReportWaiting = false;
}

// Returns false once a report past the range has come, and for every later record, so the caller
// can stop reading. Only summed daily reports are filtered; other records are always written.
bool TDailyReportFormatter::FeedPeriodicalReport(const RFMRecord &x)
{
    TPeriodicalRun &run = *FRun;
    if (run.Stopped)
        return false;
    TSummary &current = run.Current;
    if (IsSummedDailyReport(x.RecordType)) {
        const TFilterResult r = run.Filter.Test(x);
        if (r == frStop) {
            run.Stopped = true;
            return false;
        }
        if (r == frSkip)
            return true;
        run.LastWasCurrencyChange = false;
        run.AnyReport = true;
        current.AddDailyReport(x, *this);
        const qint32 n = StrToInt(x.ReportNumber);
        // A zero means unset, so a first report numbered 0 or dated 0 does not fix the start, and
        // the next report takes its place.
        if (run.DateFrom == 0)
            run.DateFrom = x.Date;
        if (run.NrFrom == 0)
            run.NrFrom = n;
        if (x.Date > run.DateTo)
            run.DateTo = x.Date;
        if (n > run.NrTo)
            run.NrTo = n;
        WriteDailyReport(x, false, NoCurrencyChangeDate, current.FMRecord.Currency.Name);
        FlushHeldLines();
        WriteReportTrailer();
        ++current.ReportsCount;
        return true;
    }
    switch (x.RecordType) {
    case fmrtPTUChange:
        WriteRateBlock(x);
        // Only the first rate change of the run is flagged as such; later ones see FirstRateChange
        // false.
        current.TakeRates(x, run.FirstRateChange, TaxiVersion);
        run.FirstRateChange = false;
        break;
    case fmrtRAMReset:
    case fmrtRAMReset2013:
        WriteResetBlock(x);
        // The reset count is kept as text and grows by one for each reset.
        addCount(current.FMRecord.ResetCount, "1");
        break;
    case fmrtCurrencyChange: {
        // The next summary is derived from the current one before the current one is moved away.
        TSummary next = current.NextCurrency(x, TaxiVersion);
        // A currency period with no reports gives no summary; the new period simply replaces it.
        if (current.ReportsCount >= 1) {
            current.Settle();
            run.Summaries.push_back(std::move(current));
        }
        current = std::move(next);
        WriteCurrencyBlock(x);
        run.LastWasCurrencyChange = true;
        break;
    }
    case fmrtFirstCurrencySet:
        current.FMRecord.Currency.Name = x.Currency.Name;
        break;
    case fmrtCloseCard:
        WriteCloseCardBlock(x);
        break;
    case fmrtCloseCard2013:
        WriteCloseCard2013Block(x);
        break;
    case fmrtEndOfData:
        WriteEndOfDataBlock(x);
        break;
    default:
        break;
    }
    return true;
}

void TDailyReportFormatter::FinishPeriodicalReport(bool aFullData)
{
    // Takes the run out of FRun, so a new run needs another Begin. Its range is copied into the
    // fields that the header and the summaries read.
    const std::unique_ptr<TPeriodicalRun> run = std::move(FRun);
    FSummaries = std::move(run->Summaries);
    FNrFrom = run->NrFrom;
    FNrTo = run->NrTo;
    FDateFrom = run->DateFrom;
    FDateTo = run->DateTo;

    // FAsText is cleared while the header is formatted, so its lines are collected in FLines and
    // then joined with CR LF into FTextHead, ahead of the body text.
    if (run->AnyReport && aFullData && FAsText) {
        // The header, which shows the range the reports cover, goes in front of the text.
        FAsText = false;
        FormatHeaderKeepingState();
        for (const QByteArray &line : std::as_const(FLines))
            FTextHead += line + "\r\n";
        FLines.clear();
        FAsText = true;
    } else if (run->AnyReport && aFullData) {
        // The header, which shows the range the reports cover, in the room left for it.
        QList<QByteArray> body;
        // The body's first kHeaderLines rows were left empty at Begin. Say there is room for 10
        // lines: a header of 8 lines fills rows 2 to 9 and rows 0 and 1 are removed; a header of
        // 12 fills all 10 rows, and 2 rows are inserted after them for its last 2 lines.
        body.swap(FLines);
        FormatHeaderKeepingState();
        const qsizetype used = std::min(FLines.size(), kHeaderLines);
        std::move(FLines.begin(), FLines.begin() + used, body.begin() + (kHeaderLines - used));
        body.remove(0, kHeaderLines - used);
        body.insert(used, FLines.size() - used, QByteArray());
        std::move(FLines.begin() + used, FLines.end(), body.begin() + used);
        FLines.swap(body);
    }
    if (run->AnyReport) {
        // The last period is settled here because no later currency change closes it.
        run->Current.Settle();
        FSummaries.push_back(std::move(run->Current));
        // A run that ends on a currency change leaves an empty final period, which is dropped
        // unless it is the only summary.
        if (run->LastWasCurrencyChange && FSummaries.size() > 1)
            FSummaries.pop_back();
        // Without full data only the summaries are kept; the reports written so far are discarded.
        if (!aFullData) {
            FLines.clear();
            FText.Clear();
        }
        WriteSummaries(FNrFrom, FNrTo, FDateFrom, FDateTo);
        if (FClearCount > 10) {
            AddCentred(W1250("PRZEKROCZONO LIMIT ZEROWAŃ"));
            AddSeparator();
        }
        addLine(QByteArray(), false);
        // The fiscal number is shown with a space after its third character.
        AddCentred(FiscalNo.left(3) + ' ' + FiscalNo.mid(3));
    } else {
        // No report fell in the range, so the output is a single line saying so.
        FLines.clear();
        FText.Clear();
        addLine(QByteArrayLiteral("Brak danych w zakresie"), false);
    }
    // FHasText tells Text() that the output is text. FAsText is cleared so that later additions go
    // to the lines again.
    FHasText = FAsText;
    FAsText = false;
    if (!FReportFileName.isEmpty()) {
        if (FHasText)
            saveText(FReportFileName);
        else
            saveLines(FReportFileName);
    }
}

// FormatHeader sets FFirstRates and clears FReportWaiting. Saving and restoring them keeps a
// header formatted at the end from changing the state the body was written with.
void TDailyReportFormatter::FormatHeaderKeepingState()
{
    const bool firstRates = FFirstRates;
    const bool waiting = FReportWaiting;
    FormatHeader(FRangeFrom, FRangeTo, FNumberRange, FDateFrom, FDateTo, FNrFrom, FNrTo);
    FFirstRates = firstRates;
    FReportWaiting = waiting;
}

// Two views, the header and then the body. They point into this formatter's own buffers, so they
// hold only until the next report begins or is abandoned.
QList<QByteArrayView> TDailyReportFormatter::Text() const
{
    if (!FHasText)
        return {};
    return {QByteArrayView(FTextHead), FText.View()};
}

void TDailyReportFormatter::WriteSummaries(qint32 aNrFrom, qint32 aNrTo, TDateTime aDateFrom,
                                           TDateTime aDateTo)
{
    // The one-line title is 22 characters, so narrower printouts split it over two lines.
    if (LineLen < 22) {
        AddCentred(W1250("ŁĄCZNY RAPORT"));
        AddCentred(QByteArrayLiteral("OKRESOWY"));
    } else {
        AddCentred(W1250("ŁĄCZNY RAPORT OKRESOWY"));
    }
    AddSeparator();
    AddPair(QByteArrayLiteral("Zakres dat: "), dateText(aDateFrom) + ' ' + dateText(aDateTo));
    AddPair(QByteArrayLiteral("Zakres nr: "), twoNumbers(aNrFrom, aNrTo));
    AddSeparator();

    // Each summary adds its RAM resets and goods-database changes to these totals, which are
    // printed once after all currencies.
    qint64 resets = 0, dbChanges = 0;
    for (const TSummary &s : FSummaries)
        writeSummary(s, resets, dbChanges);

    if (resets > 0) {
        AddSeparator();
        AddPair(W1250("Ilość zerowań RAM:"), QByteArray::number(resets));
    }
    if (dbChanges > 0) {
        AddSeparator();
        AddPair(QByteArrayLiteral("Wykonano zmiany w bazie tow.:"), QByteArray::number(dbChanges));
    }
    // The closing separator is added only when one of the counts above was printed.
    if (resets > 0 || dbChanges > 0)
        AddSeparator();
}

// Prints one currency period: gross totals per rate, free and invoice totals, tax per rate, and
// then the counts. Resets and database changes are added to the caller's totals instead of being
// printed.
void TDailyReportFormatter::writeSummary(const TSummary &aSummary, qint64 &aResets, qint64 &aDBChanges)
{
    const RFMRecord &f = aSummary.FMRecord;
    const RFMStats &st = f.Status;
    AddPair(QByteArrayLiteral("Waluta:"), f.Currency.Name);
    AddPair(QByteArrayLiteral("Zakres dat:"), dateText(st.BeginDate) + ' ' + dateText(st.EndDate));
    AddPair(QByteArrayLiteral("Zakres nr:"), twoNumbers(st.BeginNo, st.EndNo));
    AddSeparator();

    for (int l = 0; l < RateCount; ++l)
        if (!f.Total[l].isEmpty())
            AddAmount("SP.OP." + letter(l), readAmount(f.Total[l]));
    // The taxi build adds flat-rate ("R") totals. Rates that are only marked as flat-used are
    // merged into one SP.OP.R line.
    if (TaxiVersion) {
        bool lumpSum = false;
        for (int l = 0; l < RateCount; ++l) {
            if (aSummary.FlatTotalsUsed[l])
                AddAmount("SP.OP." + letter(l) + W1250("R-ryczałt"), aSummary.FlatTotals[l]);
            else if (aSummary.FlatTotalsFlatUsed[l])
                lumpSum = true;
        }
        if (lumpSum)
            AddAmount(QByteArrayLiteral("SP.OP.R"), aSummary.FlatRTotal);
    }
    const QByteArray freeNames = withoutLastChar(f.FreeRatesNames);
    if (!f.FreeRatesNames.isEmpty())
        AddAmount("SP.ZW." + freeNames, readAmount(f.TotalFree));

    // Invoice lines are printed only when skipInvoices lets them through for this record.
    const bool invoices = !skipInvoices(f);
    if (invoices) {
        for (int l = 0; l < RateCount; ++l)
            if (!f.TotalInvoice[l].isEmpty())
                AddAmount("SP.OP." + letter(l) + "FV", readAmount(f.TotalInvoice[l]));
        if (!f.FreeRatesNames.isEmpty())
            AddAmount("SP.ZW." + freeNames + "FV", readAmount(f.TotalInvoiceFree));
    }

    // A rate's tax line needs both a gross total and a non-empty label from periodTaxLabel for the
    // rate's PTU state.
    for (int l = 0; l < RateCount; ++l) {
        const QByteArray label = periodTaxLabel(st.PTUUsed[l], letter(l));
        if (!f.Total[l].isEmpty() && !label.isEmpty())
            AddAmount(label, readAmount(f.Sale[l]));
    }
    if (TaxiVersion) {
        for (int l = 0; l < RateCount; ++l) {
            const QByteArray label = periodTaxLabel(st.FlatPTUUsed[l], letter(l) + 'R');
            if (aSummary.FlatTotalsUsed[l] && !label.isEmpty())
                AddAmount(label, aSummary.FlatSales[l]);
        }
    }
    if (invoices) {
        for (int l = 0; l < RateCount; ++l) {
            const QByteArray label = periodTaxLabel(st.PTUUsed[l], letter(l) + "FV");
            if (!f.TotalInvoice[l].isEmpty() && !label.isEmpty())
                AddAmount(label, readAmount(f.InvoiceSale[l]));
        }
    }

    if (!TaxiVersion) {
        // Outside the taxi build, the tax sum and the amount due each combine receipts and
        // invoices.
        AddAmount(QByteArrayLiteral("Suma PTU:"), readAmount(f.TotalTax) + readAmount(f.TotalInvoiceTax));
        AddSeparator();
        AddPair(W1250("Należność:"),
                f.Currency.Name + ' ' +
                    FormatAmount(readAmount(f.TotalSale) + readAmount(f.TotalInvoiceSale)));
    } else {
        writeTaxiTotals(aSummary);
    }

    AddSeparator();
    AddPair(W1250("Ilość paragonów:"), f.ReceiptCount);
    if (AddInvoice)
        AddPair(W1250("Ilość faktur:"), f.InvoiceCount);
    if (PharmacyVersion) {
        AddSeparator();
        AddAmount(W1250("Opłaty razem:"), readAmount(f.Charge));
        if (f.PricingCount > 0)
            AddPair(W1250("Ilość wycen:"), QByteArray::number(f.PricingCount));
        if (f.CanceledPricingCount > 0)
            AddPair(W1250("Ilość anul. wycen:"), QByteArray::number(f.CanceledPricingCount));
    }
    if (readCount(f.CancelledReceiptCount) > 0) {
        AddSeparator();
        AddPair(W1250("Wart. anul. paragonów:"), FormatAmount(readAmount(f.CancelledReceiptTotal)));
        AddPair(W1250("Ilość anul. paragonów:"), f.CancelledReceiptCount);
    }
    aResets += readCount(f.ResetCount);
    // The database-change field may hold the word TAK, which counts as one change; otherwise it is
    // read as a number.
    aDBChanges += f.DBChangeCount == "TAK" ? 1 : readCount(f.DBChangeCount);
    AddSeparator();
}

// Collects comma-separated rate letters for each kind of total. For example, flat totals on A and
// C give flatNetNames "AR,CR," which is cut to "AR,CR". A rate with an empty PTU state and no flat
// use adds nothing.
void TDailyReportFormatter::writeTaxiTotals(const TSummary &aSummary)
{
    const RFMRecord &f = aSummary.FMRecord;
    const RFMStats &st = f.Status;
    TAmount flatNet = 0, net = 0, flatTax = 0, tax = 0;
    QByteArray flatNetNames, netNames, flatTaxNames, taxNames;
    int flatCount = 0;
    for (int l = 0; l < RateCount; ++l) {
        const bool flat = aSummary.FlatTotalsUsed[l];
        if (st.PTUUsed[l] == tsEmpty && !flat && !aSummary.FlatTotalsFlatUsed[l])
            continue;
        if (flat) {
            flatNet += aSummary.FlatTotals[l];
            flatNetNames += letter(l) + "R,";
        }
        if (!f.Total[l].isEmpty()) {
            net += readAmount(f.Total[l]);
            netNames += letter(l) + ',';
        }
        if (flat) {
            flatTax += aSummary.FlatSales[l];
            flatTaxNames += letter(l) + "R,";
            ++flatCount;
        }
        const bool labelled = !periodTaxLabel(st.PTUUsed[l], letter(l)).isEmpty();
        // A rate's tax counts towards the sum when it has a label and a gross total, when it is
        // flat and has a label, or whenever its PTU state is tsZero.
        if ((labelled && !f.Total[l].isEmpty()) || (flat && labelled) || st.PTUUsed[l] == tsZero) {
            tax += readAmount(f.Sale[l]);
            taxNames += letter(l) + ',';
        }
    }
    // Free rates add their total to the net. The names are rebuilt in rate order from both lists,
    // so "A,B," plus free rate D gives "A,B,D,".
    if (!f.FreeRatesNames.isEmpty()) {
        net += readAmount(f.TotalFree);
        QByteArray merged;
        for (int l = 0; l < RateCount; ++l)
            if (netNames.contains(RateLetter(l)) || f.FreeRatesNames.contains(RateLetter(l)))
                merged += letter(l) + ',';
        netNames = merged;
    }
    // Removes the trailing comma; an empty list stays empty.
    for (QByteArray *list : {&flatNetNames, &netNames, &flatTaxNames, &taxNames})
        list->chop(1);

    AddAmount("Suma PTU " + taxNames, tax);
    // A separate flat-rate tax line appears only when more than one rate was flat.
    if (flatTax > 0 && flatCount > 1)
        AddAmount("Suma PTU " + flatTaxNames, flatTax);
    AddSeparator();
    const QByteArray due = W1250("Należność:  ");
    const QByteArray currency = f.Currency.Name + ' ';
    // With flat sales the amount due is split into regular, flat and R lines; otherwise a single
    // line shows TotalSale.
    if (flatNet > 0 || aSummary.FlatRTotal > 0) {
        AddPair(due + netNames, currency + FormatAmount(net + tax));
        if (flatNet > 0)
            AddPair(due + flatNetNames, currency + FormatAmount(flatNet + flatTax));
        if (aSummary.FlatRTotal > 0)
            AddPair(due + 'R', currency + FormatAmount(aSummary.FlatRTotal));
    } else {
        AddPair(due + netNames, currency + FormatAmount(readAmount(f.TotalSale)));
    }
}

// ---- receipt tax summary -------------------------------------------------------------------

QByteArray TDailyReportFormatter::FastTaxReport(TAmount aTotalSale, TAmount aTotalTax, TAmount aTaxA,
                                                TAmount aTaxB, TAmount aTaxC, TAmount aTaxD, TAmount aTaxE,
                                                TAmount aTaxF, TAmount aTaxG, TAmount aSaleA, TAmount aSaleB,
                                                TAmount aSaleC, TAmount aSaleD, TAmount aSaleE,
                                                TAmount aSaleF, TAmount aSaleG, qint32 aFirstReceiptNo,
                                                TDateTime aFirstReceiptDate, qint32 aLastReceiptNo,
                                                TDateTime aLastReceiptDate)
{
    // The tax sum printed is recomputed from the split amounts of each rate instead of being taken
    // from aTotalTax.
    Q_UNUSED(aTotalTax);
    const TAmount rates[RateCount] = {aTaxA, aTaxB, aTaxC, aTaxD, aTaxE, aTaxF, aTaxG};
    const TAmount sales[RateCount] = {aSaleA, aSaleB, aSaleC, aSaleD, aSaleE, aSaleF, aSaleG};

    // The report is built in FLines and returned as text, so Text() returns nothing afterwards.
    FHasText = false;
    FLines.clear();
    AddCentred(W1250("Podsumowanie sprzedaży na podstawie paragonów"));
    AddPair(W1250("Obejmuje zakres numerów"), {});
    AddPair(QByteArrayLiteral("Od: "), QByteArray::number(aFirstReceiptNo));
    AddPair(QByteArrayLiteral("Do: "), QByteArray::number(aLastReceiptNo));
    AddPair(QByteArrayLiteral("Obejmuje zakres dat"), {});
    AddPair(QByteArrayLiteral("Od: "), platformDateTimeText(aFirstReceiptDate));
    AddPair(QByteArrayLiteral("Do: "), platformDateTimeText(aLastReceiptDate));
    AddSeparator();

    TAmount taxes[RateCount] = {};
    TAmount nets[RateCount] = {};
    TAmount taxSum = 0;
    for (int l = 0; l < RateCount; ++l) {
        // Each rate's tax and net are derived from its rate and sale. All seven rates are printed,
        // including those at zero.
        SplitTax(0, rates[l], sales[l], taxes[l], nets[l]);
        AddAmount("Kwota PTU " + letter(l), taxes[l]);
        taxSum += taxes[l];
    }
    AddSeparator();
    for (int l = 0; l < RateCount; ++l)
        AddAmount("SP.OP." + letter(l), nets[l]);
    AddSeparator();
    AddAmount(QByteArrayLiteral("Suma PTU:"), taxSum);
    AddAmount(W1250("Należność:"), aTotalSale);

    QByteArray text;
    for (const QByteArray &line : FLines)
        text += line + "\r\n";
    return text;
}

} // namespace pelmar
