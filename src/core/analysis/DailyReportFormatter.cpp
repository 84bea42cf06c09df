// Unit uDailyReportFormatter: records, rate classes and labels.
#include "core/analysis/DailyReportFormatter.h"
#include "core/analysis/ReportLines.h"

#include "core/analysis/ECopyTexts.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FormatSettings.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"

#include <limits>

#include <sys/mman.h>

#include <cstdint>

namespace pelmar
{

using namespace reportlines;

namespace
{

// Products such as gross times rate are formed in 128 bits, so they cannot overflow before the
// division brings them back into qint64 range.
__extension__ typedef __int128 TWide;

// ---- amounts -------------------------------------------------------------------------------

// n / d rounded to the nearest integer, halves away from zero.
qint64 roundedDiv(TWide aNum, TWide aDen)
{
    // The sign is moved onto the numerator so the half-step below is added to a positive divisor.
    // The divisor must be nonzero; SplitTax checks den == 0 before calling.
    if (aDen < 0) {
        aNum = -aNum;
        aDen = -aDen;
    }
    const bool negative = aNum < 0;
    const TWide magnitude = negative ? -aNum : aNum;
    // (2|n| + d) / 2d is |n|/d plus one half, truncated. For 7/2 that is (14 + 2) / 4 = 4, and
    // -7/2 gives -4. For 5/3 it is (10 + 3) / 6 = 2.
    const TWide q = (magnitude * 2 + aDen) / (aDen * 2);
    return static_cast<qint64>(negative ? -q : q);
}

} // namespace

bool IsSummedDailyReport(TFMRecordType aType)
{
    // This relies on the enum keeping every summed kind between fmrtNewDailyReportWithTotals and
    // fmrtNewPhmDailyReport2013, plus fmrtNewDailyReport on its own.
    return aType == fmrtNewDailyReport ||
           (aType >= fmrtNewDailyReportWithTotals && aType <= fmrtNewPhmDailyReport2013);
}

// ---- records -------------------------------------------------------------------------------

void TDailyReportFormatter::Init()
{
    // FSummaries and the settings fields are not cleared here, so they survive into the next set
    // of records.
    FItems.clear();
    FHasText = false;
    FLines.clear();
    FBufferedLines.clear();
    FLinesCount = 0;
    FClearCount = 0;
}

void TDailyReportFormatter::Reserve(size_t aCount)
{
    FItems.reserve(aCount);
    // Years of records take megabytes, each page written once as the records come: large pages
    // spare a page fault per 4 KB. Only advice; whole large pages inside the block only.
    constexpr std::uintptr_t kLarge = std::uintptr_t(2) << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(FItems.data());
    // Rounds the start up and the end down to 2 MB. For a block at 16 MB + 4 KB spanning 5 MB,
    // from is 18 MB and to is 20 MB, so one large page is advised. A block with no whole aligned
    // page inside it gets no advice.
    const std::uintptr_t from = (begin + kLarge - 1) & ~(kLarge - 1);
    const std::uintptr_t to = (begin + FItems.capacity() * sizeof(TFiscalRecord)) & ~(kLarge - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

void TDailyReportFormatter::Add(RFMRecord aReport)
{
    // Count must see the record before it is moved into FItems.
    Count(aReport);
    FItems.emplace_back(std::move(aReport));
}

void TDailyReportFormatter::Count(const RFMRecord &aReport)
{
    if (isResetRecord(aReport.RecordType))
        ++FClearCount;
}

void TDailyReportFormatter::AddTaxChange(RFMRecord &aReport) const
{
    RFMStats &st = aReport.Status;
    for (int l = 0; l < RateCount; ++l) {
        // Under the taxi settings, types 3 and 4 are flat-rate letters.
        const bool flat = TaxiVersion && aReport.TaxType[l] > 2;
        // A flat-rate letter keeps its state text in FlatPTUStat, so its state follows that text.
        QByteArray &stat = flat ? st.FlatPTUStat[l] : st.PTUStat[l];
        // The state text is updated first. The three-argument call below then compares aTax with
        // the updated text, so from tsTax a new ordinary rate stays tsTax unless the text has just
        // become "mix".
        stat = SetTaxStat(aReport.PTU[l], stat);
        TTaxState &used = flat ? st.FlatPTUUsed[l] : st.PTUUsed[l];
        used = SetTaxStat(aReport.PTU[l], stat, used);
    }
}

// ---- rate classes and states ---------------------------------------------------------------

bool TDailyReportFormatter::IsTaxEmpty(const QByteArray &aTax)
{
    // Blank text is empty before any parsing. Two parsed values also count as empty, and text that
    // rateValue cannot read is not empty.
    if (Trim(aTax).isEmpty())
        return true;
    TAmount v = 0;
    return rateValue(aTax, v) && (v == 999900 || v == 1010000);
}

bool TDailyReportFormatter::IsFreeRate(const QByteArray &aTax)
{
    TAmount v = 0;
    return rateValue(aTax, v) && (v == 989900 || v == 1000000);
}

bool TDailyReportFormatter::IsZeroRate(const QByteArray &aTax)
{
    TAmount v = 0;
    return rateValue(aTax, v) && v == 0;
}

bool TDailyReportFormatter::IsFreeOrZeroRate(const QByteArray &aTax)
{
    return IsFreeRate(aTax) || IsZeroRate(aTax);
}

void TDailyReportFormatter::SplitTax(int aType, TAmount aRate, TAmount aGross, TAmount &aTax,
                                     TAmount &aNet) const
{
    const TWide hundredPercent = 100 * AmountScale;
    const TWide den = hundredPercent + aRate;
    // With no tax, the whole gross is net. This covers a taxi type-4 letter, a rate that reads as
    // free once turned back into text, and a zero denominator.
    if ((TaxiVersion && aType == 4) || IsFreeRate(AmountToText(aRate)) || den == 0) {
        aTax = 0;
        aNet = aGross;
        return;
    }
    // Results are rounded to whole hundredths of the unit (100 in amount units).
    if (NewTaxCalc) {
        aTax = roundedDiv(TWide(aGross) * aRate, den * 100) * 100;
        aNet = aGross - aTax;
    } else {
        aNet = roundedDiv(TWide(aGross) * hundredPercent, den * 100) * 100;
        aTax = aGross - aNet;
    }
}

TTaxState TDailyReportFormatter::SetTaxStat(const QByteArray &aTax, const QByteArray &aPrevTaxStr,
                                            TTaxState aPrevTax)
{
    // tsMix never changes. Free or empty texts never move tsTax, and a zero rate after a taxed one
    // gives tsMix. For example, tsEmpty takes a taxed rate and becomes tsTax, then a zero rate
    // makes it tsMix.
    switch (aPrevTax) {
    case tsEmpty:
        if (IsTaxEmpty(aTax))
            return tsEmpty;
        if (IsZeroRate(aTax))
            return tsZero;
        if (IsFreeRate(aTax))
            return tsFree;
        return tsTax;
    case tsTax:
        if (IsFreeRate(aTax))
            return tsTax;
        if (IsZeroRate(aTax))
            return tsMix;
        if (IsTaxEmpty(aTax))
            return tsTax;
        return aTax == aPrevTaxStr ? tsTax : tsMix;
    case tsFree:
        if (IsFreeRate(aTax) || IsTaxEmpty(aTax))
            return tsFree;
        if (IsZeroRate(aTax))
            return tsZero;
        return tsTax;
    case tsMix:
        return tsMix;
    case tsZero:
        if (IsFreeRate(aTax) || IsZeroRate(aTax) || IsTaxEmpty(aTax))
            return tsZero;
        return tsMix;
    }
    // Reached only for a value outside the five handled states, which is returned unchanged.
    return aPrevTax;
}

QByteArray TDailyReportFormatter::SetTaxStat(const QByteArray &aTax, const QByteArray &aPrevTax)
{
    // A zero rate counts as free here.
    const QByteArray t = aTax == "0" ? QByteArray("98.99") : aTax;
    const QByteArray p = aPrevTax == "0" ? QByteArray("98.99") : aPrevTax;
    // The new text is kept when the previous one was empty, free (zero included) or identical; any
    // other change gives "mix".
    if (IsTaxEmpty(p) || IsFreeRate(p) || p == t)
        return aTax;
    return QByteArrayLiteral("mix");
}

// ---- labels --------------------------------------------------------------------------------

QByteArray TDailyReportFormatter::rateValueText(const QByteArray &aRate, int aType) const
{
    if (aRate.isEmpty())
        return {};
    // Under the taxi settings, a type-4 letter is labelled flat whatever its rate is.
    if (TaxiVersion && aType == 4)
        return W1250("RYCZAŁT");
    if (IsFreeRate(aRate))
        return QByteArrayLiteral("SP.ZW.PTU");
    if (IsTaxEmpty(aRate))
        return {};
    // The rate is parsed and formatted again, so the percentage shows in the standard amount
    // format whatever form its text had.
    return FormatAmount(ParseAmount(aRate)) + '%';
}

QByteArray TDailyReportFormatter::rateLineLabel(const QByteArray &aRate, int aLetter, int aType) const
{
    if (TaxiVersion && aType == 4)
        return QByteArrayLiteral("R");
    QByteArray label = IsFreeRate(aRate) ? letter(aLetter) : "PTU " + letter(aLetter);
    if (TaxiVersion && aType == 3)
        label += W1250("R-ryczałt");
    return label;
}

QByteArray TDailyReportFormatter::rateChangeLabel(int aLetter, int aType) const
{
    if (TaxiVersion) {
        if (aType == 4)
            return QByteArrayLiteral("R");
        if (aType == 2)
            return letter(aLetter);
        if (aType == 3)
            return "PTU " + letter(aLetter) + W1250("R-ryczałt");
    }
    return "PTU " + letter(aLetter);
}

QByteArray TDailyReportFormatter::saleLabel(const QByteArray &aRate, int aLetter, int aType,
                                            bool aInvoice) const
{
    if (TaxiVersion && aType == 4)
        return QByteArrayLiteral("SP.OP.R");
    QByteArray label =
        (IsFreeRate(aRate) ? QByteArrayLiteral("SP.ZW.") : QByteArrayLiteral("SP.OP.")) + letter(aLetter);
    if (aInvoice)
        label += "FV";
    if (TaxiVersion && aType == 3)
        label += W1250("R-ryczałt");
    return label;
}

QByteArray TDailyReportFormatter::taxLabel(int aLetter, int aType) const
{
    if (TaxiVersion && aType == 4)
        return QByteArrayLiteral("Kwota R");
    QByteArray s = "Kwota PTU " + letter(aLetter);
    if (TaxiVersion && aType == 3)
        s += 'R';
    return s;
}

bool TDailyReportFormatter::skipInvoices(const RFMRecord &aReport) const
{
    // Invoices are kept whenever SkipInvoiceIfEmpty is off. With it on, they are dropped only when
    // every invoice total is blank or reads as zero.
    if (!AddInvoice)
        return true;
    if (!SkipInvoiceIfEmpty)
        return false;
    for (const QByteArray &t : aReport.TotalInvoice)
        if (!t.isEmpty() && readAmount(t) != 0)
            return false;
    return true;
}

void TDailyReportFormatter::splitRateTotal(const RFMRecord &aReport, int aLetter, const QByteArray &aTotal,
                                           TAmount &aTax, TAmount &aNet) const
{
    // The letter's rate text and the given total are parsed as currency, then split with the
    // letter's own type.
    SplitTax(aReport.TaxType[aLetter], ParseCurrencyText(aReport.PTU[aLetter]), ParseCurrencyText(aTotal),
             aTax, aNet);
}

} // namespace pelmar
