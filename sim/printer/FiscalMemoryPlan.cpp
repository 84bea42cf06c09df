// The fiscal memory of the simulated printer, written from the same plan as its electronic copy:
// a periodical report built from either holds the same sales, taxes and counts.
#include "printer/PrinterDevice.h"

namespace pelmar::sim
{

namespace
{

// Gives the same text as formatAmount in DocumentTexts.cpp: 123456 gives "123.456"? No: 123456
// gives "1234.56", and -1205 gives "-12.05".
QByteArray amount(qint64 aGrosze)
{
    const bool neg = aGrosze < 0;
    const qint64 v = neg ? -aGrosze : aGrosze;
    return (neg ? "-" : "") + QByteArray::number(v / 100) + '.' +
           QByteArray::number(v % 100).rightJustified(2, '0');
}

QByteArray n(qint64 v)
{
    return QByteArray::number(v);
}

// Six date fields ended by ";", the year in two digits.
QByteArray dateFields(const QDateTime &t)
{
    // 2013-05-02 14:07:09 gives "13;5;2;14;7;9;". Numbers are not zero-padded.
    const QDate d = t.date();
    const QTime h = t.time();
    return n(d.year() - 2000) + ';' + n(d.month()) + ';' + n(d.day()) + ';' + n(h.hour()) + ';' +
           n(h.minute()) + ';' + n(h.second()) + ';';
}

// Five numbers ended by "/": year (two digits), month, day, hour, minute.
QByteArray shortDate(const QDateTime &t)
{
    // 2013-05-02 14:07 gives "13/5/2/14/7/".
    const QDate d = t.date();
    return n(d.year() - 2000) + '/' + n(d.month()) + '/' + n(d.day()) + '/' + n(t.time().hour()) + '/' +
           n(t.time().minute()) + '/';
}

// A rate text of the manifest ("22,00", "98.99", "") as the fiscal memory keeps it.
QByteArray fmRate(const QByteArray &aText)
{
    // An empty rate gives "101.00" and "98.99" gives "100.00". Any other text only has its commas
    // turned into dots, so "22,00" gives "22.00".
    if (aText.isEmpty())
        return "101.00";
    if (aText == "98.99")
        return "100.00";
    QByteArray t = aText;
    t.replace(',', '.');
    return t;
}

bool rateTaxed(const QByteArray &aText)
{
    // Empty rates, "98.99" and rates that read "0.00" after conversion are untaxed; their
    // cumulative tax cells are written as "-".
    return !aText.isEmpty() && aText != "98.99" && fmRate(aText) != "0.00";
}

// Running totals from the first report in the plan, through the report being written.
struct TCumulative {
    std::array<qint64, 7> Tax{}, InvoiceTax{};
    qint64 Sale = 0, TaxTotal = 0, InvoiceSale = 0, InvoiceTaxTotal = 0;
};

// Codes 10, 14 and 20 build their own layouts, and every other code gets the 32 or 34 layout.
// Pharmacy adds pricing and charge fields. aResetNo is the number of resets so far.
QByteArray dailyBody(int aCode, bool aPharmacy, const TPlanReport &r, const TCumulative &c, int aResetNo)
{
    // A single flag saying whether the report had any database changes, used in the shared part.
    const QByteArray db = r.DBChanges > 0 ? "1" : "0";
    QByteArray b;
    if (aCode == 10) {
        b = "10#X" + dateFields(r.Time) + n(r.ReceiptCount) + ';' + n(r.CancelledCount) + ';' +
            n(r.DBChanges) + ';';
        if (aPharmacy)
            b += n(r.Pricings) + ';';
        b += amount(r.CancelledTotal) + '/';
        if (aPharmacy)
            b += amount(r.TotalSale) + '/';
        for (size_t k = 0; k < 7; ++k)
            b += amount(r.Gross[k]) + '/';
        return b;
    }
    if (aCode == 14) {
        b = "14#X" + dateFields(r.Time) + n(r.ReportNo) + '/';
        for (size_t k = 0; k < 6; ++k)
            b += amount(r.Gross[k]) + '/';
        b += amount(r.CancelledTotal) + '/' + amount(r.TotalSale) + '/' + amount(r.TotalTax) + "/0.00/0.00/" +
             n(r.ReceiptCount) + '/' + n(r.PrintoutTo - r.PrintoutFrom + 1) + '/' + n(r.CancelledCount) +
             '/' + n(r.ReceiptTo) + "/0/0/";
        return b;
    }
    // Shared by codes 20, 32 and 34. The printout count is inclusive: printouts 101 to 150 give
    // 50.
    const QByteArray common = n(r.ReceiptCount) + ';' + n(r.CancelledCount) + ';' + db + ';' + n(r.ReportNo) +
                              ';' + amount(r.TotalSale) + '/' + amount(r.TotalTax) + '/' +
                              n(r.PrintoutTo - r.PrintoutFrom + 1) + ';' + n(aResetNo) + ';' +
                              n(r.ReceiptTo) + ';' + n(r.PrintoutTo) + ';';
    if (aCode == 20) {
        b = "20#X" + dateFields(r.Time) + common + amount(r.CancelledTotal) + '/';
        for (size_t k = 0; k < 7; ++k)
            b += amount(r.Gross[k]) + '/';
        return b;
    }
    // 32 and 34: the totals since fiscalization follow.
    b = aCode == 34 ? QByteArray("34;") + (aPharmacy ? '1' : '0') + "#X" : QByteArray("32#X");
    b += dateFields(r.Time) + common;
    if (aPharmacy)
        b += n(r.Pricings) + ';';
    b += amount(r.CancelledTotal) + '/';
    if (aPharmacy)
        b += amount(r.Charge) + '/';
    for (size_t k = 0; k < 7; ++k)
        b += amount(r.Gross[k]) + '/';
    for (size_t k = 0; k < 7; ++k)
        b += (rateTaxed(r.Rates[int(k)]) ? amount(c.Tax[k]) : QByteArray("-")) + '/';
    b += amount(c.TaxTotal) + '/' + amount(c.Sale) + '/';
    for (size_t k = 0; k < 7; ++k)
        b += amount(r.InvoiceGross[k]) + '/';
    for (size_t k = 0; k < 7; ++k)
        b += (rateTaxed(r.Rates[int(k)]) ? amount(c.InvoiceTax[k]) : QByteArray("-")) + '/';
    // Unlike the cumulative figures in c, these invoice totals cover only this report.
    qint64 invoiceSale = 0, invoiceTax = 0;
    for (size_t k = 0; k < 7; ++k) {
        invoiceSale += r.InvoiceGross[k];
        invoiceTax += r.InvoiceTax[k];
    }
    b += amount(c.InvoiceTaxTotal) + '/' + amount(c.InvoiceSale) + '/' + n(r.InvoiceCount) + ";0;" +
         amount(invoiceSale) + '/' + amount(invoiceTax) + '/';
    for (int k = 0; k < 7; ++k)
        b += "0.00/";
    b += "0";
    b += char(0x0D);
    if (aPharmacy)
        b += n(r.CancelledPricings) + ';';
    return b;
}

} // namespace

// Records are added in time order within each day: the opening records at 07:30, 07:31 and 07:32
// of the first report's day, then per report any rate change at 07:45, a currency change at 07:49
// and 07:50, resets from 12:00 one minute apart, the daily record, and a card close five minutes
// after it.
void TPrinterDevice::buildFiscalMemory()
{
    FRecords.clear();
    const int daily = FM.DailyCode;
    // DailyCode 34 selects code 36 for resets and code 35 for card closes, and adds a check value
    // to each daily record. Any other code uses 12 and 33.
    const bool y2013 = daily == 34;
    auto add = [this](int aCode, const QDateTime &aTime, const QByteArray &aBody, int aReport = 0) {
        FRecords << TFMEntry{aCode, aTime, aReport, aBody};
    };
    auto rateRecord = [&](const TPlanReport &r, const QDateTime &t) {
        QByteArray b = "11#X" + dateFields(t) + "0;0;0;0/";
        for (int k = 0; k < 7; ++k)
            b += fmRate(r.Rates[k]) + '/';
        add(11, t, b);
    };
    TCumulative cum;
    int resetNo = 0;
    // Reports must not be empty: first() is used without a check.
    const TPlanReport &first = Reports.first();
    const QDateTime start(first.Time.date(), QTime(7, 30));
    // Record 13 is written only when the plan starts at report 1.
    if (first.ReportNo == 1)
        add(13, start, "13#X" + dateFields(start) + "0;0;0;0/0/0/0/0/0/0/0/");
    rateRecord(first, start.addSecs(60));
    add(31, start.addSecs(120),
        "31#X" + dateFields(start.addSecs(120)) + "0;0;0;" + first.Currency + char(0x0D) + "0/0/0/0/0/0/0/");
    QByteArray lastRates = first.Rates.join('/');
    QByteArray currency = first.Currency;
    int card = first.Card;
    for (int i = 0; i < Reports.size(); ++i) {
        const TPlanReport &r = Reports[i];
        const QDate day = r.Time.date();
        // Rate and currency records are written only on a change from the previous report,
        // compared as the joined rate texts and the currency text.
        if (r.Rates.join('/') != lastRates) {
            rateRecord(r, QDateTime(day, QTime(7, 45)));
            lastRates = r.Rates.join('/');
        }
        if (r.Currency != currency) {
            const QDateTime t(day, QTime(7, 50));
            add(30, t.addSecs(-60),
                "30#X" + dateFields(t.addSecs(-60)) + "0;0;0;" + r.Currency + char(0x0D) + "0/0/0/0/0/0/0/");
            add(31, t, "31#X" + dateFields(t) + "0;0;0;" + r.Currency + char(0x0D) + shortDate(t) + "0/0/");
            currency = r.Currency;
        }
        for (int k = 0; k < r.Resets; ++k) {
            ++resetNo;
            const QDateTime t(day, QTime(12, k));
            if (y2013)
                add(36, t, "36#X" + dateFields(t) + "1;" + n(resetNo) + ";1A;" + (k % 2 ? "0" : "-1") + ';');
            else
                add(12, t, "12#X" + dateFields(t) + "1;" + n(resetNo) + ";0;0/0/0/0/0/0/0/0/");
        }
        // Totals are added before the body is built, so the cumulative figures in each daily
        // record include that report.
        for (size_t k = 0; k < 7; ++k) {
            cum.Tax[k] += r.Tax[k];
            cum.InvoiceTax[k] += r.InvoiceTax[k];
            cum.InvoiceSale += r.InvoiceGross[k];
            cum.InvoiceTaxTotal += r.InvoiceTax[k];
        }
        cum.Sale += r.TotalSale;
        cum.TaxTotal += r.TotalTax;
        QByteArray body = dailyBody(daily, Pharmacy, r, cum, resetNo);
        if (y2013) {
            // The report's check value of the electronic copy.
            body += "0" + QByteArray::number(r.ReportNo, 16).toUpper().rightJustified(7, '0');
            body += char(0x0D);
        }
        add(daily, r.Time, body, r.ReportNo);
        // A card is closed after its last report only when the next report is on another card. The
        // card of the final report gets no closing record.
        const bool lastOfCard = i + 1 < Reports.size() && Reports[i + 1].Card != card;
        if (lastOfCard) {
            QByteArray digest;
            for (const TPlanCard &c : Cards)
                if (c.CardNo == card)
                    digest = c.Digest;
            const QDateTime t = r.Time.addSecs(300);
            if (y2013)
                add(35, t,
                    "35#X" + dateFields(t) + "0;0;0;" + n(card) + '/' + shortDate(t) + UniqueNo + '.' +
                        n(card).rightJustified(4, '0') + char(0x0D) + digest + char(0x0D));
            else
                add(33, t, "33#X" + dateFields(t) + "0;0;0;" + n(card) + '/' + shortDate(t));
            card = Reports[i + 1].Card;
        }
    }
}

// The end marker is stamped one minute after the last record, or at a fixed time when the memory
// is empty.
QByteArray TPrinterDevice::endOfDataBody() const
{
    const QDateTime t = FRecords.isEmpty() ? QDateTime(QDate(2013, 12, 31), QTime(23, 59, 59))
                                           : FRecords.last().Time.addSecs(60);
    return "25#X" + dateFields(t);
}

} // namespace pelmar::sim
