// Unit uSummary: the totals of one currency period.
#include "core/analysis/Summary.h"

#include "core/analysis/DailyReportFormatter.h"
#include "core/analysis/ReportLines.h"
#include "core/analysis/ECopyTexts.h"
#include "core/common/TextValues.h"

namespace pelmar
{

using namespace reportlines;

void TSummary::AddDailyReport(const RFMRecord &aReport, const TDailyReportFormatter &aFormatter)
{
    RFMRecord &f = FMRecord;
    RFMStats &st = f.Status;
    // The report number comes from the record's text, so the range below compares numbers, not
    // texts.
    const qint32 number = StrToInt(aReport.ReportNumber);
    // The begin date and begin number are taken only while still 0, so the first report added
    // fixes them. The end date and end number only ever widen to the largest value seen.
    if (st.BeginDate == 0)
        st.BeginDate = aReport.Date;
    if (st.BeginNo == 0)
        st.BeginNo = number;
    if (aReport.Date > st.EndDate)
        st.EndDate = aReport.Date;
    if (number > st.EndNo)
        st.EndNo = number;

    // tax and net are scratch outputs of SplitTax, reused for each letter and in the invoice loop
    // below.
    TAmount tax = 0, net = 0;
    for (int l = 0; l < RateCount; ++l) {
        const QByteArray &rate = aReport.PTU[l];
        const TAmount gross = readAmount(aReport.Total[l]);
        const int type = aReport.TaxType[l];
        // The gross of a free-rate letter is totalled without a split. Its letter is listed once
        // in FreeRatesNames, each letter followed by a comma.
        if (TDailyReportFormatter::IsFreeRate(rate)) {
            FTotalFree.AddAmount(gross);
            if (!f.FreeRatesNames.contains(RateLetter(l)))
                f.FreeRatesNames += letter(l) + ',';
        } else if (!TDailyReportFormatter::IsTaxEmpty(rate)) {
            aFormatter.SplitTax(type, readAmount(rate), gross, tax, net);
            // In the taxi version, type 3 letters go to their own per-letter flat sums and type 4
            // letters to the shared lump sums, both as plain additions. All other letters use the
            // TSum totals that Settle writes out.
            if (aFormatter.TaxiVersion && type == 3) {
                FlatTotals[l] += net;
                FlatSales[l] += tax;
                FlatTotalsUsed[l] = true;
            } else if (aFormatter.TaxiVersion && type == 4) {
                FlatRTotal += net;
                FlatRSale += tax;
                FlatTotalsFlatUsed[l] = true;
            } else {
                FTotal[l].AddAmount(net);
                FSale[l].AddAmount(tax);
            }
        }
    }

    FTotalTax.AddAmount(readAmount(aReport.TotalTax));
    FTotalSale.AddAmount(readAmount(aReport.TotalSale));
    FReceiptCount.Add(readCount(aReport.ReceiptCount));
    // Resets are counted between reports too, on the text itself.
    addCount(f.ResetCount, aReport.ResetCount);
    FInvoiceCount.Add(readCount(aReport.InvoiceCount));
    FCancelledReceiptCount.Add(readCount(aReport.CancelledReceiptCount));
    FCancelledReceiptTotal.AddAmount(readAmount(aReport.CancelledReceiptTotal));
    FTotalInvoiceTax.AddAmount(readAmount(aReport.TotalInvoiceTax));
    FTotalInvoiceSale.AddAmount(readAmount(aReport.TotalInvoiceSale));
    // Charge is kept as text: it is read, added to and re-formatted on each report.
    if (aFormatter.PharmacyVersion) {
        f.Charge = FormatAmount(readAmount(f.Charge) + readAmount(aReport.Charge));
        f.PricingCount += aReport.PricingCount;
        f.CanceledPricingCount += aReport.CanceledPricingCount;
    }
    // One is added for each report whose DBChangeCount text is non-empty, whatever that text says.
    if (!aReport.DBChangeCount.isEmpty())
        f.DBChangeCount = QByteArray::number(readCount(f.DBChangeCount) + 1);

    // Invoice totals split by the same rates but have no taxi branches; the free invoice total is
    // kept as text and re-formatted on each report.
    for (int l = 0; l < RateCount; ++l) {
        const QByteArray &rate = aReport.PTU[l];
        const TAmount gross = readAmount(aReport.TotalInvoice[l]);
        if (TDailyReportFormatter::IsFreeRate(rate)) {
            f.TotalInvoiceFree = FormatAmount(readAmount(f.TotalInvoiceFree) + gross);
        } else if (!TDailyReportFormatter::IsTaxEmpty(rate)) {
            aFormatter.SplitTax(aReport.TaxType[l], readAmount(rate), gross, tax, net);
            FTotalInvoice[l].AddAmount(net);
            FInvoiceSale[l].AddAmount(tax);
        }
    }
}

void TSummary::Settle()
{
    RFMRecord &f = FMRecord;
    const auto amount = [](const TSum &aSum, QByteArray &aText) {
        // Only a sum that received at least one addition overwrites its text, so fields no report
        // touched keep their earlier text.
        if (aSum.Used)
            aText = AmountToText(aSum.Value);
    };
    const auto count = [](const TSum &aSum, QByteArray &aText) {
        if (aSum.Used)
            aText = QByteArray::number(aSum.Value);
    };
    for (int l = 0; l < RateCount; ++l) {
        amount(FTotal[l], f.Total[l]);
        amount(FSale[l], f.Sale[l]);
        amount(FTotalInvoice[l], f.TotalInvoice[l]);
        amount(FInvoiceSale[l], f.InvoiceSale[l]);
    }
    amount(FTotalFree, f.TotalFree);
    amount(FTotalTax, f.TotalTax);
    amount(FTotalSale, f.TotalSale);
    amount(FCancelledReceiptTotal, f.CancelledReceiptTotal);
    amount(FTotalInvoiceTax, f.TotalInvoiceTax);
    amount(FTotalInvoiceSale, f.TotalInvoiceSale);
    count(FReceiptCount, f.ReceiptCount);
    count(FInvoiceCount, f.InvoiceCount);
    count(FCancelledReceiptCount, f.CancelledReceiptCount);
}

void TSummary::TakeRates(const RFMRecord &aReport, bool aFirst, bool aTaxiVersion)
{
    RFMRecord &f = FMRecord;
    RFMStats &st = f.Status;
    for (int l = 0; l < RateCount; ++l) {
        const int type = aReport.TaxType[l];
        // The first change copies the change record's states. In the taxi version, letters of type
        // 3 or above copy the flat state instead of the ordinary one.
        if (aFirst) {
            if (aTaxiVersion && type >= 3)
                st.FlatPTUUsed[l] = aReport.Status.FlatPTUUsed[l];
            else
                st.PTUUsed[l] = aReport.Status.PTUUsed[l];
        } else if (!aTaxiVersion || type < 3) {
            // Each later state mixes the new rate with the previous one held in f.PTU or FlatTax.
            // So these calls must run before f.PTU and FlatTax are overwritten below. On later
            // changes, taxi letters of type 4 or above update no state.
            st.PTUUsed[l] = TDailyReportFormatter::SetTaxStat(aReport.PTU[l], f.PTU[l], st.PTUUsed[l]);
        } else if (type == 3) {
            st.FlatPTUUsed[l] =
                TDailyReportFormatter::SetTaxStat(aReport.PTU[l], FlatTax[l], st.FlatPTUUsed[l]);
        }
    }
    f.PTU = aReport.PTU;
    st.PTUStat = aReport.Status.PTUStat;
    // In the taxi version, flat letters move from PTU to FlatTax, and ordinary letters clear their
    // FlatTax, so each letter's rate sits in exactly one of the two.
    if (aTaxiVersion) {
        st.FlatPTUStat = aReport.Status.FlatPTUStat;
        for (int l = 0; l < RateCount; ++l) {
            if (aReport.TaxType[l] >= 3) {
                FlatTax[l] = aReport.PTU[l];
                f.PTU[l].clear();
            } else {
                FlatTax[l].clear();
            }
        }
    }
}

TSummary TSummary::NextCurrency(const RFMRecord &aChange, bool aTaxiVersion) const
{
    const TSummary &aClosing = *this;
    // A default TSummary has zero totals and a zero range, so the first AddDailyReport of the new
    // period sets its begin date and number.
    TSummary n;
    const RFMRecord &s = aClosing.FMRecord;
    n.FMRecord.PTU = s.PTU;
    n.FMRecord.Status.PTUStat = s.Status.PTUStat;
    for (int l = 0; l < RateCount; ++l)
        n.FMRecord.Status.PTUUsed[l] = TDailyReportFormatter::SetTaxStat(s.PTU[l], {}, tsEmpty);
    if (aTaxiVersion) {
        // The closing summary keeps its flat-rate states (and so its flat tax lines); the new
        // one derives its own from the flat rates in force, and takes any state texts the
        // change record carries.
        n.FlatTax = aClosing.FlatTax;
        n.FMRecord.Status.FlatPTUStat = s.Status.FlatPTUStat;
        for (int l = 0; l < RateCount; ++l) {
            if (!aChange.Status.FlatPTUStat[l].isEmpty())
                n.FMRecord.Status.FlatPTUStat[l] = aChange.Status.FlatPTUStat[l];
            n.FMRecord.Status.FlatPTUUsed[l] =
                TDailyReportFormatter::SetTaxStat(aClosing.FlatTax[l], {}, tsEmpty);
        }
    }
    // Only the currency name is taken from the change record; the rates stay those of the closing
    // summary.
    n.FMRecord.Currency.Name = aChange.Currency.Name;
    return n;
}

} // namespace pelmar
