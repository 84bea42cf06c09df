// The simulated device's days, and the generator that hands them out.
#include "SimArchive.h"
#include "SimDevice.h"

namespace pelmar::sim
{

// Sets the day's fixed facts through FDay, so nextDay must point FDay at the day before calling
// this; it also advances the reset counter for later days.
void TSimDevice::beginDay()
{
    TSimReport &rep = FDay->Report;
    // Reports are numbered on from FirstReport: with FirstReport 5, the day at index 2 is report
    // 7.
    rep.ReportNo = FOpt.FirstReport + FDayIndex;
    rep.Card = cardOfReport(rep.ReportNo);
    rep.Fiscalization = rep.ReportNo == 1;
    // Report 1 counts as a currency change as well as the fiscalization; FCurrency is not reset
    // here, so from FCurrencyReport on it stays EUR.
    rep.CurrencyChange = rep.ReportNo == 1 || rep.ReportNo == FCurrencyReport;
    if (rep.ReportNo == FCurrencyReport)
        FCurrency = "EUR";
    rep.RateChange = rep.ReportNo == FRateChangeReport;
    // Only the first three rate entries change, and they keep their new values on later days.
    if (rep.RateChange) {
        FRates[0] = {rkTax, 2300};
        FRates[1] = {rkTax, 800};
        FRates[2] = {rkTax, 500};
    }
    rep.ResetFrom = FResetNo;
    FResetMinutes.clear();
    FResetKeepsDB.clear();
    // A day has at most one reset: always on FResetReport, otherwise by FRnd.chance(15), at a
    // minute from FRnd.range(540, 1140).
    if (rep.ReportNo == FResetReport || FRnd.chance(15)) {
        FResetMinutes.append(FRnd.range(9 * 60, 19 * 60));
        FResetKeepsDB.append(FRnd.below(2) == 0);
        ++FResetNo;
    }
    rep.Resets = int(FResetMinutes.size());
    // With one reset, ResetTo is ResetFrom + 1; without one, the two are equal.
    rep.ResetTo = FResetNo;
    rep.DBChanges = (rep.ReportNo == FDBReport || FRnd.chance(80)) ? FRnd.range(1, 25) : 0;
}

// Returns false once FOpt.Reports days have been produced; otherwise it overwrites aDay with the
// next day.
bool TSimDevice::nextDay(TSimDay &aDay)
{
    if (FDayIndex >= FOpt.Reports)
        return false;
    // Keep the day's buffers: a benchmark archive reuses them thousands of times.
    aDay.Data.resize(0);
    aDay.ControlLine.resize(0);
    aDay.TocLines.resize(0);
    aDay.Documents.resize(0);
    aDay.Report = TSimReport();
    FDay = &aDay;
    FToc.clear();
    FPr.resize(0);
    FPr.reserve(64 * 1024);
    FPrLines = 0;
    // Line numbers start after the header lines, except for plain output.
    FLineNo = FPlain ? 0 : kHeaderLines;
    // Days after the first move the date on by one; a Sunday (dayOfWeek 7) is skipped to Monday.
    if (FDayIndex > 0) {
        FDate = FDate.addDays(1);
        if (FDate.dayOfWeek() == 7)
            FDate = FDate.addDays(1);
    }
    FDateText = dateText(FDate);
    beginDay();
    TSimReport &rep = aDay.Report;
    rep.PrintoutFrom = FPrintoutNo + 1;

    const int avg = qMax(0, FOpt.ReceiptsPerDay);
    // The receipt count is the average scaled by 50 to 150 percent, and at least 1: avg 40 with a
    // draw of 120 gives 48. qint64 keeps the product from overflowing.
    const int receipts = avg > 0 ? qMax(1, int(qint64(avg) * FRnd.range(50, 150) / 100)) : 0;
    // With 48 receipts this is FRnd.below(2); the first day always has at least one cancelled
    // receipt when it has any receipts.
    int cancelled = FRnd.below(receipts / 60 + 2);
    if (FDayIndex == 0 && receipts > 0)
        cancelled = qMax(cancelled, 1);
    const int invoices = FOpt.Invoices ? FRnd.range(1, receipts / 25 + 2) : 0;
    const int nonFiscals = FRnd.range(1, 2);
    const int total = receipts + cancelled + invoices + nonFiscals;
    aDay.Data.reserve(qsizetype(total) * 24 * lineBytes() + 64 * lineBytes());

    if (rep.RateChange)
        rateChangePrintout(7 * 60 + 45);
    rep.FirstPrintout = {FDate, rep.RateChange ? 7 * 60 + 45 : 8 * 60};
    int left[4] = {receipts, cancelled, invoices, nonFiscals};
    for (int i = 0; i < total; ++i) {
        // Printouts are spread over 750 minutes from 8:00: with total 50, printout 25 falls at 480
        // + 375 = 855, that is 14:15.
        const int minute = 8 * 60 + int(qint64(i) * 750 / qMax(1, total));
        if (i == 0)
            rep.FirstPrintout = {FDate, rep.RateChange ? 7 * 60 + 45 : minute};
        // The kind is drawn in proportion to the counts still left, and the left counts always sum
        // to total - i, so each kind appears exactly its count times; with left {48,1,3,1} and
        // pick 49, 48 and then 1 are subtracted, giving kind 2, an invoice.
        int pick = FRnd.below(total - i);
        int kind = 0;
        while (pick >= left[kind]) {
            pick -= left[kind];
            ++kind;
        }
        --left[kind];
        switch (kind) {
        case 0:
            receipt(minute, FOpt.Pharmacy && FRnd.below(100) < 40, false);
            break;
        case 1:
            receipt(minute, FOpt.Pharmacy && FRnd.below(100) < 40, true);
            break;
        case 2:
            invoice(minute);
            break;
        default:
            nonFiscal(minute);
            break;
        }
    }
    // A day without printouts gives its first printout the report hour, 21:00.
    if (total == 0 && !rep.RateChange)
        rep.FirstPrintout = {FDate, 21 * 60};
    dailyReport(21 * 60 + FRnd.below(30));

    // The control-code line and the table of contents follow the printout text.
    if (!FPlain) {
        // FileHash covers the printout text only; the control line and the table-of-contents lines
        // are kept apart from Data.
        rep.FileHash = md5Hex(aDay.Data);
        auto prefixed = [this](TLine &l) {
            QByteArray line;
            if (FPrefixed) {
                char prefix[8];
                quint32 v = quint32(FLineNo);
                for (int k = 7; k >= 0; --k, v >>= 4)
                    prefix[k] = hexDigits[v & 15];
                line.append(prefix, 8);
            }
            // The counter also advances for the control and table-of-contents lines, and even when
            // no prefix is written.
            ++FLineNo;
            line.append(l.D, l.N);
            // Shorter lines are padded with spaces to FWidth; longer ones are kept whole.
            if (l.N < FWidth)
                line.append(FWidth - l.N, ' ');
            line.append("\r\n");
            return line;
        };
        TLine code;
        code.add("KOD: ").add(rep.FileHash);
        aDay.ControlLine = prefixed(code);
        for (const TTocEntry &e : std::as_const(FToc)) {
            TLine l;
            l.add(e.Kind).add(' ').num(e.PrintoutNo, 7).add(' ').num(e.Offset, 10);
            aDay.TocLines.append(prefixed(l));
        }
    }
    // Reports below 100 go into folder 0001, others into their hundred: report 5 gives
    // "0001/0005.txt", report 250 gives "0200/0250.txt".
    rep.FileName =
        QByteArray::number(rep.ReportNo < 100 ? 1 : rep.ReportNo / 100 * 100).rightJustified(4, '0') + '/' +
        QByteArray::number(rep.ReportNo).rightJustified(4, '0') + ".txt";
    // The day index advances only once the day is complete.
    ++FDayIndex;
    FDay = nullptr;
    return true;
}

// ------------------------------------------------------------------------------------------

TSimGenerator::TSimGenerator(const TSimOptions &aOptions, bool aPlainLines)
    : FDevice(std::make_unique<TSimDevice>(aOptions, aPlainLines))
{
}

// The destructor is defined here, where TSimDevice is a complete type, as std::unique_ptr
// requires.
TSimGenerator::~TSimGenerator() = default;

bool TSimGenerator::nextDay(TSimDay &aDay)
{
    return FDevice->nextDay(aDay);
}

int TSimGenerator::cardOfReport(int aReportNo) const
{
    return FDevice->cardOfReport(aReportNo);
}

int TSimGenerator::lineBytes() const
{
    return FDevice->lineBytes();
}

bool TSimGenerator::prefixed() const
{
    return FDevice->prefixed();
}

} // namespace pelmar::sim
