// The daily report of the simulated device.
#include "SimDevice.h"

namespace pelmar::sim
{

// Builds the day's closing printout into FDay, which must be set, and finishes it as kind 'R'. It
// first fills FDay->Report's figures and adds them to the device's running totals. It then prints
// the rate table, the optional currency-change and fiscalization blocks, the report number,
// per-rate net sales and tax, the day's totals and counts, the cumulative block, then
// cancellations, database changes and RAM resets when present, and finally the code, cashier and
// footer.
void TSimDevice::dailyReport(int aMinute)
{
    const TTexts &t = texts();
    TSimReport &rep = FDay->Report;
    // Pre-increments the device-wide printout counter, so the report takes the next number in the
    // same sequence as the other printouts.
    rep.PrintoutTo = ++FPrintoutNo;
    rep.Time = {FDate, aMinute};
    rep.LastPrintout = rep.Time;
    rep.Currency = FCurrency;
    // All seven slots are filled, unused ones included, in the form rateValue gives for the report
    // parser.
    for (int r = 0; r < 7; ++r)
        rep.Rates[r] = rateValue(r);

    // Daily figures: tax from the day's gross per rate, as the device computes it.
    for (size_t r = 0; r < 7; ++r) {
        // split derives each rate's tax from the gross accumulated for the day, separately for
        // receipts and invoices. The cumulative FCum totals grow by this day's figures before
        // printing, so the cumulative block below already includes today.
        split(int(r), rep.Gross[r], rep.Tax[r]);
        split(int(r), rep.InvoiceGross[r], rep.InvoiceTax[r]);
        rep.TotalSale += rep.Gross[r] + rep.InvoiceGross[r];
        rep.TotalTax += rep.Tax[r] + rep.InvoiceTax[r];
        FCumTax[r] += rep.Tax[r];
        FCumInvTax[r] += rep.InvoiceTax[r];
    }
    FCumSale += rep.TotalSale;
    FCumTaxTotal += rep.TotalTax;

    putLogo();
    putShopHeader(mReport);
    putDateNumber(rep.PrintoutTo);
    putCentred(t.Report1);
    putCentred(t.Report2);
    putSeparator();
    putRateTable();
    putSeparator();
    if (rep.CurrencyChange) {
        putCentred(t.CurrencyChange);
        TLine left, right;
        left.add(' ').add(FDateText);
        right.add("Waluta: ").add(FCurrency);
        putPair(left, right);
        putSeparator();
    }
    if (rep.Fiscalization) {
        putCentred(t.Fiscalization);
        TLine l;
        // The fiscalization time is printed at a fixed 07:30 (minute 450) of the report's date.
        put(l.add(' ').dateTime({FDate, 7 * 60 + 30}));
        putSeparator();
    }
    {
        TLine left, right;
        left.add(' ').add(FDateText);
        right.add("Nr raportu:  ").num(rep.ReportNo, 4);
        putPair(left, right);
    }
    putSeparator();
    // Prints one label-and-amount row with the rate letter taken from its index: rate 2 with "
    // SP.OP." gives " SP.OP.C", and with " Kwota PTU " and suffix FV it gives " Kwota PTU CFV".
    auto pair = [this](const char *aLabel, int aRate, const char *aSuffix, qint64 aValue) {
        TLine left, right;
        left.add(aLabel).add(char('A' + aRate)).add(aSuffix);
        right.amount(aValue);
        putPair(left, right);
    };
    for (int r = 0; r < 7; ++r) {
        if (FRates[r].Kind == rkUnused)
            continue;
        const size_t i = size_t(r);
        // Net sale per used rate is gross minus tax; free rates take the SP.ZW. label, and tax and
        // zero rates take SP.OP.
        pair(FRates[r].Kind == rkFree ? " SP.ZW." : " SP.OP.", r, "", rep.Gross[i] - rep.Tax[i]);
    }
    if (FOpt.Invoices)
        for (int r = 0; r < 7; ++r) {
            if (FRates[r].Kind == rkUnused)
                continue;
            const size_t i = size_t(r);
            pair(FRates[r].Kind == rkFree ? " SP.ZW." : " SP.OP.", r, "FV",
                 rep.InvoiceGross[i] - rep.InvoiceTax[i]);
        }
    // Only rkTax rates get tax rows; zero and free rates print a net row above but no tax row.
    for (int r = 0; r < 7; ++r)
        if (FRates[r].Kind == rkTax)
            pair(" Kwota PTU ", r, "", rep.Tax[size_t(r)]);
    if (FOpt.Invoices)
        for (int r = 0; r < 7; ++r)
            if (FRates[r].Kind == rkTax)
                pair(" Kwota PTU ", r, "FV", rep.InvoiceTax[size_t(r)]);
    TLine left, right;
    left.add(" Suma PTU");
    right.amount(rep.TotalTax);
    putPair(left, right);
    putSeparator();
    auto labelled = [this](const QByteArray &aLabel, const TLine &aRight) {
        TLine l;
        l.add(aLabel);
        putPair(l, aRight);
    };
    // right is reused for every labelled row, so N is reset to 0 first; without this, the new
    // value would be appended after the previous one.
    right.N = 0;
    labelled(t.Due, right.add(FCurrency).add(' ').amount(rep.TotalSale));
    right.N = 0;
    labelled(t.ReceiptCount, right.num(rep.ReceiptCount));
    if (FOpt.Invoices) {
        right.N = 0;
        labelled(t.InvoiceCount, right.num(rep.InvoiceCount));
    }
    if (FOpt.Pharmacy) {
        putSeparator();
        right.N = 0;
        labelled(t.Charges, right.amount(rep.Charge));
        right.N = 0;
        labelled(t.Pricings, right.num(rep.Pricings));
        right.N = 0;
        labelled(t.CancelledPricings, right.num(rep.CancelledPricings));
    }
    putSeparator();
    putCentred(t.Cumulative);
    // Cumulative rows print the FCum totals updated at the top of this method, across all days so
    // far.
    for (int r = 0; r < 7; ++r)
        if (FRates[r].Kind == rkTax)
            pair(" Kwota PTU ", r, "", FCumTax[size_t(r)]);
    if (FOpt.Invoices)
        for (int r = 0; r < 7; ++r)
            if (FRates[r].Kind == rkTax)
                pair(" Kwota PTU ", r, "FV", FCumInvTax[size_t(r)]);
    right.N = 0;
    labelled(" Suma PTU:", right.amount(FCumTaxTotal));
    right.N = 0;
    labelled(t.Due, right.add(FCurrency).add(' ').amount(FCumSale));
    putSeparator();
    // The tail.
    if (rep.CancelledCount > 0) {
        right.N = 0;
        labelled(t.CancelledValue, right.amount(rep.CancelledTotal));
        right.N = 0;
        labelled(t.CancelledCount, right.num(rep.CancelledCount));
        putSeparator();
    }
    if (rep.DBChanges > 0) {
        right.N = 0;
        labelled(t.DBChanges, right.num(rep.DBChanges));
        putSeparator();
    }
    // One block per RAM reset of the day. The i-th reset, counting from 0, is numbered ResetFrom +
    // i + 1 and alternates internal and external, starting with internal. FResetKeepsDB must hold
    // at least as many entries as FResetMinutes.
    for (int i = 0; i < FResetMinutes.size(); ++i) {
        putCentred(t.Reset);
        putSeparator();
        TLine l;
        put(l.add("Data: ").dateTime({FDate, FResetMinutes[i]}));
        l.N = 0;
        put(l.add("Numer: ").num(rep.ResetFrom + i + 1));
        putText(i % 2 ? t.ResetExternal : t.ResetInternal);
        if (FResetKeepsDB[i])
            putText(t.ResetKeepDB);
        else
            putSeparator();
    }
    putCode(&rep.Hash);
    putCashier(aMinute, 0, false);
    putFooter();
    finishPrintout('R', rep.PrintoutTo);
}

} // namespace pelmar::sim
