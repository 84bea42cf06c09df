// The documents of the simulated device: receipts, invoices, non-fiscal and rate-change
// printouts.
#include "SimDevice.h"

namespace pelmar::sim
{

// Picks a random product from the drug or shop catalogue and builds one sale line from it.
// Quantities are in thousandths of a unit and prices in grosze, so the total is Qty × Price /
// 1000, rounded by roundDiv.
TItem TSimDevice::makeItem(bool aPharmacy)
{
    TItem it;
    const TProductDef &p = aPharmacy ? kDrugs[FRnd.below(int(std::size(kDrugs)))]
                                     : kProducts[FRnd.below(int(std::size(kProducts)))];
    // The pointer difference gives the catalogue index that putItem later uses to look up the
    // name.
    it.Product = aPharmacy ? int(&p - kDrugs) : int(&p - kProducts);
    it.Rate = p.Rate;
    // Prices drift a little from day to day.
    it.Price = p.Price + (FRnd.below(5) == 0 ? FRnd.below(p.Price / 10 + 1) : 0);
    it.Weighted = p.Weighted;
    // Weighed goods get 0.100 to 2.500 units; counted goods get one unit, or with a chance of one
    // in four 2 to 6 whole units.
    if (p.Weighted)
        it.Qty = FRnd.range(100, 2500);
    else
        it.Qty = 1000 * (FRnd.below(4) == 0 ? FRnd.range(2, 6) : 1);
    // For example 1250 thousandths at 400 grosze gives 500 grosze.
    it.Total = roundDiv(qint64(it.Qty) * it.Price, 1000);
    // A product whose rate is not in use in the current table falls back to rate A (index 0); the
    // total is already fixed and does not depend on the rate.
    if (FRates[it.Rate].Kind == rkUnused)
        it.Rate = 0;
    return it;
}

// Prints one sale line. A negative Product encodes a drug as -index - 1, so -1 names the first
// drug.
void TSimDevice::putItem(const TItem &aItem, bool aInvoice)
{
    const QByteArray &itemName =
        aItem.Product < 0 ? FDrugNames[-aItem.Product - 1] : FProductNames[aItem.Product];
    TLine left, qty;
    left.add(' ').add(itemName).add(mNbsp);
    qty.qty(aItem.Qty, aItem.Weighted).add(" x").amount(aItem.Price);
    if (aInvoice) {
        // Invoices put the rate on the line of the total, before the marker.
        putPair(left, qty);
        TLine right;
        const TRate &rate = FRates[aItem.Rate];
        // The exempt rate prints ZW instead of a percentage; other rates show their basis and
        // their letter A to G.
        if (rate.Kind == rkFree)
            right.add("ZW");
        else
            right.amount(rate.Basis).add("% ").add(char('A' + aItem.Rate));
        right.add("  ").add(mTotalItem).amount(aItem.Total);
        putRight(right);
        return;
    }
    TLine right;
    // A receipt line carries quantity, price, total and the rate letter after the total.
    right.add(qty.D, qty.N).add(' ').add(mTotalItem).amount(aItem.Total).add(char('A' + aItem.Rate));
    // The +1 keeps at least one blank between the name and the figures; without room for it the
    // line splits in two.
    if (left.N + 1 + right.N <= FWidth) {
        putPair(left, right);
        return;
    }
    // A long name: quantity and price stay with the name, the total goes below.
    putPair(left, qty);
    TLine total;
    total.add(mTotalItem).amount(aItem.Total).add(char('A' + aItem.Rate));
    putRight(total);
}

// Prints one line per rate that occurs on the document, in letter order A to G, with its gross sum
// and its tax.
void TSimDevice::putRateSums(const TSimAmounts &aGross, const TSimAmounts &aTax, const bool aUsed[7])
{
    for (int r = 0; r < 7; ++r) {
        if (!aUsed[r])
            continue;
        TLine left, right;
        if (FRates[r].Kind == rkFree)
            left.add(mRateSum).add("SP.ZW.").add(char('A' + r)).add(':');
        else
            left.add(mRateSum).add("PTU   ").add(char('A' + r)).add(' ').amount(FRates[r].Basis).add("%:");
        right.amount(aGross[size_t(r)]).add("   ").amount(aTax[size_t(r)]);
        putPair(left, right);
    }
}

// Adds a finished document to the day's report. Invoices (DocType 2) keep their own range, count
// and gross sums and never reach the receipt counters.
void TSimDevice::noteReceipt(const TSimDocument &d)
{
    TSimReport &rep = FDay->Report;
    if (d.DocType == 2) {
        // A zero InvoiceFrom means no invoice yet today, so the first one sets the start of the
        // range and its time.
        if (!rep.InvoiceFrom) {
            rep.InvoiceFrom = d.DocNo;
            rep.FirstInvoice = d.Time;
        }
        rep.InvoiceTo = d.DocNo;
        rep.LastInvoice = d.Time;
        ++rep.InvoiceCount;
        for (size_t r = 0; r < 7; ++r) {
            rep.InvoiceGross[r] += d.Gross[r];
        }
        return;
    }
    // Cancelled receipts carry DocNo 0 and add only to the cancelled count and total, leaving the
    // receipt range and gross sums untouched.
    if (d.Cancelled) {
        ++rep.CancelledCount;
        rep.CancelledTotal += d.Total;
        // DocType 4 is what receipt sets for a pharmacy receipt.
        if (d.DocType == 4)
            ++rep.CancelledPricings;
        return;
    }
    if (!rep.ReceiptFrom) {
        rep.ReceiptFrom = d.DocNo;
        rep.FirstReceipt = d.Time;
    }
    rep.ReceiptTo = d.DocNo;
    rep.LastReceipt = d.Time;
    ++rep.ReceiptCount;
    for (size_t r = 0; r < 7; ++r)
        rep.Gross[r] += d.Gross[r];
    // Pharmacy receipts also add their total to Charge and count as one pricing.
    if (d.DocType == 4) {
        rep.Charge += d.Total;
        ++rep.Pricings;
    }
}

// Prints one receipt and records it. The printout number advances for every receipt but the
// receipt number only for sold ones, so a cancelled receipt gets DocNo 0 and leaves no gap in the
// numbering.
void TSimDevice::receipt(int aMinute, bool aPharmacy, bool aCancelled)
{
    const TTexts &t = texts();
    TSimDocument d;
    d.ReportNo = FDay->Report.ReportNo;
    d.Card = FDay->Report.Card;
    d.Time = {FDate, aMinute};
    d.PrintoutNo = ++FPrintoutNo;
    d.DocType = aPharmacy ? 4 : 1;
    d.Cancelled = aCancelled;
    d.DocNo = aCancelled ? 0 : ++FReceiptNo;
    d.Currency = FCurrency;

    putShopHeader(aPharmacy ? mPharmacy : mReceipt);
    putDateNumber(d.PrintoutNo);
    putCentred(t.Receipt);
    if (aPharmacy)
        putText(t.Prescription);

    // The count starts at one and each further item is added with a chance of 62 in 100, up to 12
    // items.
    int count = 1;
    while (count < 12 && FRnd.below(100) < 62)
        ++count;
    QList<TItem> items;
    bool used[7] = {};
    for (int i = 0; i < count; ++i) {
        // A pharmacy sells medicines on both kinds of receipt.
        TItem it = makeItem(FOpt.Pharmacy);
        if (FOpt.Pharmacy)
            it.Product = -it.Product - 1;
        putItem(it, false);
        items.append(it);
        d.Gross[size_t(it.Rate)] += it.Total;
        used[it.Rate] = true;
        ++d.Items;
    }
    // Every archive shows at least one storno, in its first sold receipt.
    if (FRnd.below(100) < 6 || (!FStornoShown && !aCancelled)) {
        FStornoShown = true;
        // Storno of one of the items, with negative quantity and total.
        TItem st = items[FRnd.below(int(items.size()))];
        st.Qty = -st.Qty;
        st.Total = -st.Total;
        putCentred(t.Storno);
        putItem(st, false);
        d.Gross[size_t(st.Rate)] += st.Total;
        d.Storno = true;
        ++d.Items;
    }
    for (size_t r = 0; r < 7; ++r)
        d.Total += d.Gross[r];
    putSeparator('-');
    // A cancelled receipt shows only its value: no tax is split, so Tax and TaxTotal stay zero.
    if (aCancelled) {
        putCentred(t.Cancelled);
        TLine left, right;
        left.add(t.Value);
        right.add(FCurrency).add(' ').amount(d.Total);
        putPair(left, right);
    } else {
        for (int r = 0; r < 7; ++r) {
            split(r, d.Gross[size_t(r)], d.Tax[size_t(r)]);
            d.TaxTotal += d.Tax[size_t(r)];
        }
        putRateSums(d.Gross, d.Tax, used);
        TLine left, right;
        left.add(mTaxTotal).add("SUMA PTU");
        right.amount(d.TaxTotal);
        putPair(left, right);
        left.N = right.N = 0;
        left.add(mTotalDot).add("SUMA ").add(FCurrency);
        right.amount(d.Total);
        putPair(left, right);
        // The customer pays the next full 10.00 above the total: 2345 grosze gives 3000 paid and
        // 655 change, and an exact 3000 gives 4000 paid and 1000 change.
        const qint64 paid = (d.Total / 1000 + 1) * 1000;
        left.N = right.N = 0;
        left.add(t.Cash).add(FCurrency);
        right.amount(paid);
        putPair(left, right);
        left.N = right.N = 0;
        left.add(t.Change).add(FCurrency);
        right.amount(paid - d.Total);
        putPair(left, right);
    }
    // The code hashes every line printed so far, so it must come after the body and before the
    // cashier line and footer, which it does not cover.
    putCode(&d.Hash);
    putCashier(aMinute, d.DocNo, !aCancelled);
    putFooter();
    // The printout kind is X for cancelled, A for pharmacy and P for other receipts.
    finishPrintout(aCancelled ? 'X' : (aPharmacy ? 'A' : 'P'), d.PrintoutNo);
    // noteReceipt runs after putCode, so the stored document already carries its hash.
    noteReceipt(d);
    FDay->Documents.append(d);
}

// Prints a VAT invoice for one of three buyers. Items are whole units, 1 to 40, so each total is
// the exact product of price and quantity with no rounding.
void TSimDevice::invoice(int aMinute)
{
    const TTexts &t = texts();
    TSimDocument d;
    d.ReportNo = FDay->Report.ReportNo;
    d.Card = FDay->Report.Card;
    d.Time = {FDate, aMinute};
    d.PrintoutNo = ++FPrintoutNo;
    d.DocType = 2;
    d.DocNo = ++FInvoiceNo;
    d.Currency = FCurrency;

    putShopHeader(0);
    putCentred(t.Invoice);
    putDateNumber(d.PrintoutNo);
    TLine l;
    put(l.add(t.IssueDate).add(FDateText));
    l.N = 0;
    put(l.add(t.SaleDate).add(FDateText));
    const int b = FRnd.below(3);
    putText(t.Buyer);
    l.N = 0;
    put(l.add(' ').add(FBuyers[b][0]));
    l.N = 0;
    put(l.add(' ').add(FBuyers[b][1]));
    l.N = 0;
    put(l.add(" NIP: ").add(FBuyers[b][2]));
    putSeparator('-');
    const int count = FRnd.range(1, 6);
    bool used[7] = {};
    for (int i = 0; i < count; ++i) {
        TItem it = makeItem(false);
        // This replaces makeItem's quantity, including a weighed one, and its rounded total.
        it.Qty = 1000 * FRnd.range(1, 40);
        it.Weighted = false;
        it.Total = qint64(it.Qty / 1000) * it.Price;
        putItem(it, true);
        d.Gross[size_t(it.Rate)] += it.Total;
        used[it.Rate] = true;
        ++d.Items;
    }
    // split sets tax to zero for rates that are not taxed, so every rate can go through it.
    for (size_t r = 0; r < 7; ++r) {
        d.Total += d.Gross[r];
        split(int(r), d.Gross[r], d.Tax[r]);
        d.TaxTotal += d.Tax[r];
    }
    putSeparator('-');
    putRateSums(d.Gross, d.Tax, used);
    TLine left, right;
    left.add(mTaxTotal).add("SUMA PTU");
    right.amount(d.TaxTotal);
    putPair(left, right);
    left.N = right.N = 0;
    left.add(" PTU ").amount(d.TaxTotal).add(mTotalDots);
    right.add("RAZEM ").add(FCurrency).add(' ').amount(d.Total);
    putPair(left, right);
    putText(t.Payment);
    putCode(&d.Hash);
    putCashier(aMinute, d.DocNo, true);
    putFooter();
    finishPrintout('F', d.PrintoutNo);
    noteReceipt(d);
    FDay->Documents.append(d);
}

// Non-fiscal printout of Kind N: it has no document number or type and does not reach noteReceipt,
// so the report counters stay untouched.
void TSimDevice::nonFiscal(int aMinute)
{
    const TTexts &t = texts();
    TSimDocument d;
    d.Kind = 'N';
    d.ReportNo = FDay->Report.ReportNo;
    d.Card = FDay->Report.Card;
    d.Time = {FDate, aMinute};
    d.PrintoutNo = ++FPrintoutNo;
    d.Currency = FCurrency;

    putLogo();
    putShopHeader(0);
    putDateNumber(d.PrintoutNo);
    putCentred(t.NonFiscal);
    putBlank();
    // Half of these are pro forma invoices; the rest are cashier cash reports with random amounts.
    if (FRnd.below(2) == 0) {
        // A pro forma invoice: "F A K T U R A" two lines below the non-fiscal mark.
        putCentred(t.ProForma);
        const int b = FRnd.below(3);
        TLine l;
        put(l.add(' ').add(FBuyers[b][0]));
        for (int i = 0, n = FRnd.range(1, 3); i < n; ++i) {
            TItem it = makeItem(false);
            TLine left, right;
            left.add(' ').add(FProductNames[it.Product]);
            right.qty(it.Qty, it.Weighted).add(" x").amount(it.Price).add(' ').amount(it.Total);
            // A name that is too long is cut so one blank remains: with width 40 and a
            // 25-character right part, the name keeps 14 characters.
            if (left.N + right.N + 1 > FWidth)
                left.N = FWidth - right.N - 1;
            putPair(left, right);
        }
    } else {
        putText(t.CashierReport);
        TLine left, right;
        left.add(t.CashIn);
        right.add(FCurrency).add(' ').amount(FRnd.range(0, 50000));
        putPair(left, right);
        left.N = right.N = 0;
        left.add(t.CashOut);
        right.add(FCurrency).add(' ').amount(FRnd.range(0, 20000));
        putPair(left, right);
        left.N = right.N = 0;
        left.add(t.CashState);
        right.add(FCurrency).add(' ').amount(FRnd.range(10000, 500000));
        putPair(left, right);
        putCentred(t.Thanks);
    }
    // Instead of a code line and footer it ends with a second non-fiscal mark, the cashier line
    // without a number and the end marker in the last column, so its Hash stays empty.
    putCentred(t.NonFiscal);
    putCashier(aMinute, 0, false);
    TLine e;
    e.blanks(FWidth - 1).add(mEnd);
    put(e);
    finishPrintout('N', d.PrintoutNo);
    FDay->Documents.append(d);
}

// Prints the table of rates in force, dated with the printout's own time; Kind S keeps it out of
// the report counters.
void TSimDevice::rateChangePrintout(int aMinute)
{
    const TTexts &t = texts();
    TSimDocument d;
    d.Kind = 'S';
    d.ReportNo = FDay->Report.ReportNo;
    d.Card = FDay->Report.Card;
    d.Time = {FDate, aMinute};
    d.PrintoutNo = ++FPrintoutNo;
    d.Currency = FCurrency;

    putShopHeader(0);
    putDateNumber(d.PrintoutNo);
    putCentred(t.RateChange);
    putSeparator();
    TLine left, right;
    left.add(t.RatesFrom);
    right.dateTime(d.Time);
    putPair(left, right);
    putRateTable();
    putSeparator();
    putCode(&d.Hash);
    putCashier(aMinute, 0, false);
    putFooter();
    finishPrintout('S', d.PrintoutNo);
    FDay->Documents.append(d);
}

} // namespace pelmar::sim
