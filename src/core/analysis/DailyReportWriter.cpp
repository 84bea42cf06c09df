// Unit uDailyReportFormatter: the body of a daily report and the blocks of the events between reports.

#include "core/analysis/DailyReportFormatter.h"
#include "core/analysis/ReportLines.h"

#include "core/analysis/ECopyTexts.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FormatSettings.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"

namespace pelmar
{

using namespace reportlines;

// ---- daily report --------------------------------------------------------------------------

void TDailyReportFormatter::WriteDailyReport(const RFMRecord &aReport, bool aWithRates,
                                             TDateTime aCurrencyDate, const QByteArray &aCurrencyName)
{
    const RFMRecord &x = aReport;
    // The rates the report shows; a rate it does not show counts as absent.
    TRateTexts ptu = x.PTU;
    // With aWithRates each shown rate gets its own counted line. A rate whose value text is empty
    // is cleared in the copy ptu, so every later sale and tax loop skips that letter while aReport
    // stays as it was.
    if (aWithRates) {
        for (int l = 0; l < RateCount; ++l) {
            const QByteArray v = rateValueText(ptu[l], x.TaxType[l]);
            if (v.isEmpty()) {
                ptu[l].clear();
                continue;
            }
            AddPair(rateLineLabel(ptu[l], l, x.TaxType[l]), v);
            ++FLinesCount;
        }
        AddSeparator();
    } else {
        // Without the rate lines, only rates that IsTaxEmpty accepts are cleared. The others stay
        // in ptu for the sale and tax lines.
        for (QByteArray &rate : ptu)
            if (IsTaxEmpty(rate))
                rate.clear();
    }

    const int number = StrToInt(x.ReportNumber);
    // Without a known date there is nothing to print (never "30-12-1899 00:00").
    const TDateTime fiscalized = FiscalStartDate != 0 ? FiscalStartDate : x.FiscalizationDate;
    // The fiscalization block appears only on report number 1 in fiscal mode with a known date.
    // FiscalStartDate, when set, wins over the date stored in the record. Its title and date line
    // add 2 to FLinesCount; the separator is not counted here.
    if (number == 1 && IsFiscal && fiscalized != 0) {
        AddCentred(QByteArrayLiteral("FISKALIZACJA"));
        AddPair(dateTimeText(fiscalized), {});
        AddSeparator();
        FLinesCount += 2;
    }
    // A date equal to NoCurrencyChangeDate means no change block. Otherwise the title and the
    // date-and-currency line add 2 counted lines.
    if (aCurrencyDate != NoCurrencyChangeDate) {
        AddCentred(QByteArrayLiteral("ZMIANA WALUTY"));
        AddPair(dateText(aCurrencyDate), "Waluta: " + aCurrencyName);
        FLinesCount += 2;
        AddSeparator();
    }
    // The report number is the record's text turned into an integer, the same value the
    // fiscalization test above uses.
    AddPair(dateText(x.Date), "Nr raportu:  " + number4(number));
    ++FLinesCount;
    AddSeparator();

    // rated decides whether a letter gets a sale line: the total text must be present, and the
    // rate must still be set in ptu and not tax-empty. tax and net go to splitRateTotal just
    // before each amount is printed, so a line uses the split of its own letter.
    const auto rated = [&](const QByteArray &aTotal, int l) {
        return !aTotal.isEmpty() && !ptu[l].isEmpty() && !IsTaxEmpty(ptu[l]);
    };
    TAmount tax = 0, net = 0;
    const auto saleLine = [&](int l) {
        if (!rated(x.Total[l], l))
            return;
        splitRateTotal(x, l, x.Total[l], tax, net);
        AddAmount(saleLabel(ptu[l], l, x.TaxType[l], false), net);
        ++FLinesCount;
    };
    // Outside taxi mode the letters go in index order. In taxi mode the non-free letters of types
    // below 3 come first, then every letter of a type above 2, then the free letters of types
    // below 3.
    if (!TaxiVersion) {
        for (int l = 0; l < RateCount; ++l)
            saleLine(l);
    } else {
        for (int l = 0; l < RateCount; ++l)
            if (x.TaxType[l] < 3 && !IsFreeRate(ptu[l]))
                saleLine(l);
        for (int l = 0; l < RateCount; ++l)
            if (x.TaxType[l] > 2)
                saleLine(l);
        // Free letters of flat types were written with them already.
        for (int l = 0; l < RateCount; ++l)
            if (x.TaxType[l] < 3 && IsFreeRate(ptu[l]))
                saleLine(l);
    }

    // Invoice sale lines follow the receipt ones, labelled with type 0 and the invoice flag,
    // unless skipInvoices rejects the record. The same flag also gates the invoice tax lines
    // below.
    const bool invoices = !skipInvoices(x);
    if (invoices) {
        for (int l = 0; l < RateCount; ++l) {
            if (!rated(x.TotalInvoice[l], l))
                continue;
            splitRateTotal(x, l, x.TotalInvoice[l], tax, net);
            AddAmount(saleLabel(ptu[l], l, 0, true), net);
            ++FLinesCount;
        }
    }

    // taxed is stricter than rated: a rate text "0", or one IsFreeOrZeroRate accepts, gets a sale
    // line but no tax line.
    const auto taxed = [&](const QByteArray &aTotal, int l) {
        return !aTotal.isEmpty() && !ptu[l].isEmpty() && ptu[l] != "0" && !IsFreeOrZeroRate(ptu[l]);
    };
    const auto taxLine = [&](int l) {
        if (!taxed(x.Total[l], l) || IsTaxEmpty(ptu[l]))
            return;
        splitRateTotal(x, l, x.Total[l], tax, net);
        AddAmount(taxLabel(l, x.TaxType[l]), tax);
        ++FLinesCount;
    };
    // In taxi mode tax lines come for letters of types below 3 and then for type 3. A letter of
    // type 4 or higher gets no tax line here.
    if (!TaxiVersion) {
        for (int l = 0; l < RateCount; ++l)
            taxLine(l);
    } else {
        for (int l = 0; l < RateCount; ++l)
            if (x.TaxType[l] < 3)
                taxLine(l);
        for (int l = 0; l < RateCount; ++l)
            if (x.TaxType[l] == 3)
                taxLine(l);
    }
    // Invoice tax lines carry the letter followed by "FV" and use the split of TotalInvoice, not
    // Total.
    if (invoices) {
        for (int l = 0; l < RateCount; ++l) {
            if (!taxed(x.TotalInvoice[l], l))
                continue;
            splitRateTotal(x, l, x.TotalInvoice[l], tax, net);
            AddAmount("Kwota PTU " + letter(l) + "FV", tax);
            ++FLinesCount;
        }
    }

    // Suma PTU adds the parsed TotalTax to TotalInvoiceTax. The due amount adds TotalSale to
    // TotalInvoiceSale and is prefixed with aCurrencyName and a blank. Taxi mode prints its own
    // group sums instead.
    if (!TaxiVersion) {
        AddAmount(QByteArrayLiteral("Suma PTU:"),
                  ParseCurrencyText(x.TotalTax) + readAmount(x.TotalInvoiceTax));
        ++FLinesCount;
        AddSeparator();
        AddPair(W1250("Należność:"),
                aCurrencyName + ' ' +
                    FormatAmount(ParseCurrencyText(x.TotalSale) + readAmount(x.TotalInvoiceSale)));
        ++FLinesCount;
    } else {
        writeTaxiDue(x, ptu, aCurrencyName);
    }
    writeReportCounts(x, aCurrencyName);

    AddSeparator();
    // The e-copy CRC is kept for the trailer only when the rate lines were not printed.
    // WriteReportTrailer prints it and the line count once FReportWaiting is set, so the trailer
    // call has to follow this one.
    FLastCRC = aWithRates ? QByteArray() : x.ECopyCRC;
    FReportWaiting = true;
}

// The due lines of a taxi meter's report: ordinary and flat-rate letters apart.
void TDailyReportFormatter::writeTaxiDue(const RFMRecord &x, const TRateTexts &aRates,
                                         const QByteArray &aCurrencyName)
{
    const auto rated = [&](const QByteArray &aTotal, int l) {
        return !aTotal.isEmpty() && !aRates[l].isEmpty() && !IsTaxEmpty(aRates[l]);
    };
    TAmount tax = 0, net = 0;
    // g1 and n1 gather the gross and letters of types below 3; g2 and n2 those of types 3 and 4.
    // t1 and p1 take the tax of non-free letters below 3; t2 and p2 the tax of every type above 2.
    // A type-3 letter enters n2 as its letter plus R, a type-4 letter only as R. For a non-free X
    // of type 0 and Y of type 3, n1 and p1 end as "X", n2 and p2 as "YR".
    TAmount g1 = 0, g2 = 0, t1 = 0, t2 = 0;
    QByteArray n1, n2, p1, p2;
    int flatCount = 0;
    for (int l = 0; l < RateCount; ++l) {
        if (!rated(x.Total[l], l))
            continue;
        const int type = x.TaxType[l];
        splitRateTotal(x, l, x.Total[l], tax, net);
        const TAmount gross = ParseCurrencyText(x.Total[l]);
        if (type < 3) {
            g1 += gross;
            n1 += letter(l) + ',';
        }
        if (type == 3 || type == 4) {
            g2 += gross;
            n2 += type == 3 ? letter(l) + "R," : QByteArray("R,");
        }
        if (type > 2) {
            t2 += tax;
            p2 += letter(l) + "R,";
            ++flatCount;
        } else if (!IsFreeRate(aRates[l])) {
            t1 += tax;
            p1 += letter(l) + ',';
        }
    }
    // Each name list ends with a comma after the loop. chop(1) removes it and leaves an empty list
    // empty.
    for (QByteArray *list : {&n1, &n2, &p1, &p2})
        list->chop(1);
    // The first tax sum is printed even when no letter fell into p1. The flat-rate sum appears
    // only when it is positive and more than one letter of a type above 2 took part.
    AddAmount("Suma PTU " + p1, t1);
    ++FLinesCount;
    if (t2 > 0 && flatCount > 1) {
        AddAmount("Suma PTU " + p2, t2);
        ++FLinesCount;
    }
    AddSeparator();
    // With a positive g2 the due amount is split into the two groups. Otherwise one line shows the
    // record's TotalSale under the n1 letters.
    if (g2 > 0) {
        AddPair(W1250("Należność:  ") + n1, aCurrencyName + ' ' + FormatAmount(g1));
        AddPair(W1250("Należność:  ") + n2, aCurrencyName + ' ' + FormatAmount(g2));
        FLinesCount += 2;
    } else {
        AddPair(W1250("Należność:  ") + n1,
                aCurrencyName + ' ' + FormatAmount(ParseCurrencyText(x.TotalSale)));
        ++FLinesCount;
    }
}

// Counts, pharmacy charges, running totals, cancellations and goods-base changes.
void TDailyReportFormatter::writeReportCounts(const RFMRecord &x, const QByteArray &aCurrencyName)
{
    AddSeparator();
    AddPair(W1250("Ilość paragonów:"), x.ReceiptCount);
    ++FLinesCount;
    // The invoice count appears only with AddInvoice, the same switch that gates the running
    // invoice tax lines below.
    if (AddInvoice) {
        AddPair(W1250("Ilość faktur:"), x.InvoiceCount);
        ++FLinesCount;
    }

    // In pharmacy mode the charge total is printed every time. The pricing and cancelled-pricing
    // counts appear only when above zero.
    if (PharmacyVersion) {
        AddSeparator();
        AddAmount(W1250("Opłaty razem:"), readAmount(x.Charge));
        ++FLinesCount;
        if (x.PricingCount > 0) {
            AddPair(W1250("Ilość wycen:"), QByteArray::number(x.PricingCount));
            ++FLinesCount;
        }
        if (x.CanceledPricingCount > 0) {
            AddPair(W1250("Ilość anul. wycen:"), QByteArray::number(x.CanceledPricingCount));
            ++FLinesCount;
        }
    }

    // In the running totals the NARASTAJĄCO title counts as a line. A per-letter line appears only
    // where the trimmed text is non-empty, and both sums add the receipt and invoice totals from
    // the start.
    if (AddTotals) {
        AddSeparator();
        AddCentred(W1250("NARASTAJĄCO"));
        ++FLinesCount;
        for (int l = 0; l < RateCount; ++l) {
            if (Trim(x.TotalPTURate[l]).isEmpty())
                continue;
            AddAmount("Kwota PTU " + letter(l), readAmount(x.TotalPTURate[l]));
            ++FLinesCount;
        }
        if (AddInvoice) {
            for (int l = 0; l < RateCount; ++l) {
                if (Trim(x.TotalInvoicePTU[l]).isEmpty())
                    continue;
                AddAmount("Kwota PTU " + letter(l) + "FV", readAmount(x.TotalInvoicePTU[l]));
                ++FLinesCount;
            }
        }
        AddAmount(QByteArrayLiteral("Suma PTU:"),
                  readAmount(x.TotalTaxFromBegin) + readAmount(x.TotalInvoiceTaxFromBegin));
        ++FLinesCount;
        AddPair(W1250("Należność:"),
                aCurrencyName + ' ' +
                    FormatAmount(readAmount(x.TotalSaleFromBegin) + readAmount(x.TotalInvoiceSaleFromBegin)));
        ++FLinesCount;
    }

    // StrToIntDef turns a non-numeric count into 0, which hides the block. The cancelled value and
    // count add 2 lines.
    if (StrToIntDef(x.CancelledReceiptCount, 0) > 0) {
        AddSeparator();
        AddPair(W1250("Wart. anul. paragonów:"), FormatAmount(ParseCurrencyText(x.CancelledReceiptTotal)));
        AddPair(W1250("Ilość anul. paragonów:"), x.CancelledReceiptCount);
        FLinesCount += 2;
    }

    // A DBChangeCount of "TAK" prints the label alone. Any other non-empty text is printed as a
    // value after the colon.
    if (!x.DBChangeCount.isEmpty()) {
        AddSeparator();
        if (x.DBChangeCount == "TAK")
            AddPair(QByteArrayLiteral("Wykonano zmiany w bazie tow."), {});
        else
            AddPair(QByteArrayLiteral("Wykonano zmiany w bazie tow.:"), x.DBChangeCount);
        ++FLinesCount;
    }
}

void TDailyReportFormatter::WriteReportTrailer()
{
    // The trailer prints only after WriteDailyReport set FReportWaiting, and it clears the flag,
    // so a second call prints nothing. FLinesCount is reset only inside this branch, so lines
    // counted by event blocks before the next trailer add to that report's item count.
    if (FReportWaiting) {
        AddPair(W1250("Ilość pozycji:"), QByteArray::number(FLinesCount));
        AddSeparator();
        FLinesCount = 0;
        if (!FLastCRC.isEmpty()) {
            AddCentred(FLastCRC);
            AddSeparator();
        }
    }
    FReportWaiting = false;
}

// ---- events --------------------------------------------------------------------------------

void TDailyReportFormatter::WriteRateBlock(const RFMRecord &aReport)
{
    // The first rate block of this formatter is titled as the initial rates, with a separator
    // before it; each later one is titled as a rate change. Only rates with non-empty value text
    // are listed and counted. The first five indexes use rateChangeLabel, the rest rateLineLabel.
    if (FFirstRates) {
        AddSeparator();
        AddPair(dateText(aReport.Date), QByteArrayLiteral("POCZ. WAR. ST."));
    } else {
        AddPair(dateText(aReport.Date), QByteArrayLiteral("ZMIANA STAWEK PTU"));
    }
    AddSeparator();
    FFirstRates = false;
    for (int l = 0; l < RateCount; ++l) {
        const QByteArray v = rateValueText(aReport.PTU[l], aReport.TaxType[l]);
        if (v.isEmpty())
            continue;
        AddPair(l < 5 ? rateChangeLabel(l, aReport.TaxType[l])
                      : rateLineLabel(aReport.PTU[l], l, aReport.TaxType[l]),
                v);
        ++FLinesCount;
    }
    AddSeparator();
}

void TDailyReportFormatter::WriteResetBlock(const RFMRecord &aReport)
{
    // Only a 2013 reset record picks its title from ResetType. The suffixes are appended after
    // that choice, so one title can carry both " *" and " T".
    const bool is2013 = aReport.RecordType == fmrtRAMReset2013;
    QByteArray title;
    if (is2013) {
        if (aReport.ResetType == 0x66FF)
            title = W1250("ZEROWANIE PAMIĘCI RAM I PODRĘCZNEJ");
        else if (aReport.ResetType == 0x0098)
            title = QByteArrayLiteral("ZEROWANIE BAZY TOW.");
        else
            title = W1250("ZEROWANIE PAMIĘCI RAM");
        if (aReport.SaleAfterReset)
            title += " *";
        if (aReport.ResetType == 0xFF11)
            title += " T";
    } else {
        title = W1250("ZEROWANIE PAMIĘCI RAM");
    }
    AddCentred(title, true);
    AddSeparator(true);
    // The time is shown for a 2013 record or with ResetFullDateFormat; otherwise the date alone is
    // shown.
    AddPair("Data: " + (ResetFullDateFormat || is2013 ? dateTimeText(aReport.Date) : dateText(aReport.Date)),
            {}, true);
    AddPair("Numer: " + aReport.ResetNumber, {}, true);
    // Reason codes "1" and "2" become words. Any other text is printed as it is.
    QByteArray reason = aReport.ResetReason;
    if (reason == "1")
        reason = W1250("Wewnętrzne");
    else if (reason == "2")
        reason = W1250("Zewnętrzne");
    AddPair(reason, {}, true);
    if (!aReport.ResetDBCount.isEmpty()) {
        AddPair(QByteArrayLiteral("Baza Tow. niezerowana"), {}, true);
        ++FLinesCount;
    }
    // Title, date, number and reason make the 4 counted lines; the note about the goods base adds
    // one more.
    FLinesCount += 4;
    AddSeparator(true);
}

void TDailyReportFormatter::WriteCurrencyBlock(const RFMRecord &aReport)
{
    // The title and the date-and-currency line are 2 counted lines, as in the change block of the
    // daily report.
    AddCentred(QByteArrayLiteral("ZMIANA WALUTY"));
    AddPair(dateText(aReport.Currency.RecordDate), "Waluta: " + aReport.Currency.Name);
    FLinesCount += 2;
    AddSeparator();
}

void TDailyReportFormatter::WriteCloseCardBlock(const RFMRecord &aReport)
{
    // The title and the date-and-card-number line are 2 counted lines.
    AddCentred(W1250("ZAMKNIĘCIE NOŚNIKA"));
    AddPair(dateTimeText(aReport.Card.CloseDate),
            W1250("Nr nośnika: ") + QByteArray::number(aReport.Card.CardNo));
    AddSeparator();
    FLinesCount += 2;
}

void TDailyReportFormatter::WriteCloseCard2013Block(const RFMRecord &aReport)
{
    // Besides the title and the date-and-label line, the record's e-copy CRC is centred, which
    // gives 3 counted lines.
    AddCentred(W1250("ZAMKNIĘCIE NOŚNIKA"));
    AddPair(dateTimeText(aReport.Card.CloseDate),
            " Etykieta: " + aReport.Card.ID + '.' + number4(aReport.Card.CardNo));
    AddCentred(aReport.ECopyCRC);
    AddSeparator();
    FLinesCount += 3;
}

void TDailyReportFormatter::WriteEndOfDataBlock(const RFMRecord &aReport)
{
    // Unlike the other blocks this one adds nothing to FLinesCount. FiscalEndDate, when set,
    // replaces the record's date.
    AddCentred(QByteArrayLiteral("KONIEC TRYBU FISKALNEGO"));
    AddPair(dateTimeText(FiscalEndDate != 0 ? FiscalEndDate : aReport.Date), {});
    AddSeparator();
}

} // namespace pelmar
