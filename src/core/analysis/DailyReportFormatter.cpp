#include "core/analysis/DailyReportFormatter.h"

#include "core/analysis/ECopyTexts.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FileUtils.h"
#include "core/common/FormatSettings.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"

#include <QDate>
#include <QFile>

#include <limits>

namespace pelmar
{

namespace
{

__extension__ typedef __int128 TWide;

// ---- amounts -------------------------------------------------------------------------------

// n / d rounded to the nearest integer, halves away from zero.
qint64 roundedDiv(TWide aNum, TWide aDen)
{
    if (aDen < 0) {
        aNum = -aNum;
        aDen = -aDen;
    }
    const bool negative = aNum < 0;
    const TWide magnitude = negative ? -aNum : aNum;
    const TWide q = (magnitude * 2 + aDen) / (aDen * 2);
    return static_cast<qint64>(negative ? -q : q);
}

// What "read" means for record fields: 0 for an empty text or one that is not a number.
TAmount readAmount(const QByteArray &aText)
{
    return ParseCurrencyTextDef(aText, 0);
}

// The value of a rate text; false for a text that is not a number.
bool rateValue(const QByteArray &aTax, TAmount &aValue)
{
    constexpr TAmount noValue = std::numeric_limits<TAmount>::min();
    aValue = ParseCurrencyTextDef(aTax, noValue);
    return aValue != noValue;
}

// The shortest decimal text: the form summaries keep their sums in. It is read back, so it is
// never locale text (a separator other than ',' or '.' would read back as 0).
QByteArray shortAmountText(TAmount aAmount)
{
    return AmountToText(aAmount);
}

void addAmountText(QByteArray &aField, TAmount aValue)
{
    aField = shortAmountText(readAmount(aField) + aValue);
}

qint64 readCount(const QByteArray &aText)
{
    qint64 v = 0;
    return TryStrToInt64(aText, v) ? v : 0;
}

void addCount(QByteArray &aField, const QByteArray &aValue)
{
    aField = QByteArray::number(readCount(aField) + readCount(aValue));
}

// ---- texts ---------------------------------------------------------------------------------

QByteArray letter(int aIndex)
{
    return QByteArray(1, RateLetter(aIndex));
}

// "%4.4d"
QByteArray number4(qint64 aValue)
{
    const QByteArray digits = QByteArray::number(aValue < 0 ? -aValue : aValue).rightJustified(4, '0');
    return aValue < 0 ? '-' + digits : digits;
}

// "%10d %10d"
QByteArray twoNumbers(qint64 aFrom, qint64 aTo)
{
    return QByteArray::number(aFrom).rightJustified(10, ' ') + ' ' +
           QByteArray::number(aTo).rightJustified(10, ' ');
}

QByteArray dateText(TDateTime aValue)
{
    return unicodeToCp1250(FormatFiscalDate(aValue));
}

QByteArray dateTimeText(TDateTime aValue)
{
    return unicodeToCp1250(FormatFiscalDateTime(aValue));
}

QByteArray withoutLastChar(QByteArray aText)
{
    aText.chop(1);
    return aText;
}

QByteArray periodTaxLabel(TTaxState aState, const QByteArray &aName)
{
    switch (aState) {
    case tsTax:
        return "Kwota PTU " + aName;
    case tsMix:
        return "Kwota PTU " + aName + '+';
    default:
        return {};
    }
}

// The platform's date-and-time text: short date, long time; midnight shows the date alone.
QByteArray platformDateTimeText(TDateTime aValue)
{
    const TFormatSettings &fs = FormatSettings();
    QString s = ToQDate(aValue).toString(fs.ShortDateFormat);
    int h = 0, n = 0, sec = 0, ms = 0;
    DecodeTime(aValue, h, n, sec, ms);
    if (h != 0 || n != 0 || sec != 0 || ms != 0) {
        const auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
        s += u' ' + two(h) + fs.TimeSeparator + two(n) + fs.TimeSeparator + two(sec);
    }
    return unicodeToCp1250(s);
}

TDateTime parseRangeDate(const QByteArray &aText)
{
    const QString s = cp1250ToUnicode(Trim(aText));
    QDate d = QDate::fromString(s, FormatSettings().ShortDateFormat);
    if (!d.isValid())
        d = QDate::fromString(s, QStringLiteral("dd-MM-yyyy"));
    if (!d.isValid())
        throw EConvertError(QStringLiteral("'%1' nie jest poprawną datą").arg(s));
    return FromQDate(d);
}

bool isResetRecord(TFMRecordType aType)
{
    return aType == fmrtRAMReset || aType == fmrtRAMReset2013;
}

} // namespace

bool IsSummedDailyReport(TFMRecordType aType)
{
    return aType == fmrtNewDailyReport ||
           (aType >= fmrtNewDailyReportWithTotals && aType <= fmrtNewPhmDailyReport2013);
}

// ---- range filter --------------------------------------------------------------------------

struct TDailyReportFormatter::TRangeFilter {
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
    TRangeFilter(TDateTime aFrom, TDateTime aTo)
        : All(false)
        , DateFrom(DateOf(aFrom))
        , DateTo(DateOf(aTo))
    {
    }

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

// ---- records -------------------------------------------------------------------------------

void TDailyReportFormatter::Init()
{
    FItems.clear();
    FLines.clear();
    FBufferedLines.clear();
    FLinesCount = 0;
    FClearCount = 0;
}

void TDailyReportFormatter::Add(const RFMRecord &aReport)
{
    FItems.emplace_back(aReport);
    if (isResetRecord(aReport.RecordType))
        ++FClearCount;
}

void TDailyReportFormatter::AddTaxChange(RFMRecord &aReport) const
{
    RFMStats &st = aReport.Status;
    for (int l = 0; l < RateCount; ++l) {
        const bool flat = TaxiVersion && aReport.TaxType[l] > 2;
        // A flat-rate letter keeps its state text in FlatPTUStat, so its state follows that text.
        QByteArray &stat = flat ? st.FlatPTUStat[l] : st.PTUStat[l];
        stat = SetTaxStat(aReport.PTU[l], stat);
        TTaxState &used = flat ? st.FlatPTUUsed[l] : st.PTUUsed[l];
        used = SetTaxStat(aReport.PTU[l], stat, used);
    }
}

// ---- rate classes and states ---------------------------------------------------------------

bool TDailyReportFormatter::IsTaxEmpty(const QByteArray &aTax)
{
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
    if ((TaxiVersion && aType == 4) || IsFreeRate(shortAmountText(aRate)) || den == 0) {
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
    return aPrevTax;
}

QByteArray TDailyReportFormatter::SetTaxStat(const QByteArray &aTax, const QByteArray &aPrevTax)
{
    // A zero rate counts as free here.
    const QByteArray t = aTax == "0" ? QByteArray("98.99") : aTax;
    const QByteArray p = aPrevTax == "0" ? QByteArray("98.99") : aPrevTax;
    if (IsTaxEmpty(p) || IsFreeRate(p) || p == t)
        return aTax;
    return QByteArrayLiteral("mix");
}

// ---- line primitives -----------------------------------------------------------------------

void TDailyReportFormatter::addLine(const QByteArray &aLine, bool aHeld)
{
    (aHeld ? FBufferedLines : FLines).append(aLine);
}

void TDailyReportFormatter::AddSeparator(bool aHeld)
{
    addLine(QByteArray(qMax(LineLen, 0), '~'), aHeld);
}

void TDailyReportFormatter::AddCentred(const QByteArray &aText, bool aHeld)
{
    const qsizetype indent = (LineLen - aText.size()) / 2;
    addLine(indent > 0 ? QByteArray(indent, ' ') + aText : aText, aHeld);
}

void TDailyReportFormatter::AddPair(const QByteArray &aLeft, const QByteArray &aRight, bool aHeld)
{
    const qsizetype gap = LineLen - aLeft.size() - aRight.size();
    addLine(gap > 0 ? aLeft + QByteArray(gap, ' ') + aRight : aLeft + aRight, aHeld);
}

void TDailyReportFormatter::AddAmount(const QByteArray &aLabel, TAmount aAmount, bool aHeld)
{
    AddPair(aLabel, FormatAmount(aAmount), aHeld);
}

void TDailyReportFormatter::FlushHeldLines()
{
    FLines.append(FBufferedLines);
    FBufferedLines.clear();
}

void TDailyReportFormatter::saveLines(const QString &aFileName) const
{
    QByteArray data;
    for (const QByteArray &line : FLines)
        data += line + "\r\n";
    const QString &name = aFileName;
    // Every import rewrites all the report files; a file that already holds these bytes is
    // left alone, which spares the synced write of each unchanged one.
    QFile existing(name);
    if (existing.size() == data.size() && existing.open(QIODevice::ReadOnly) && existing.readAll() == data)
        return;
    WriteFileAtomic(name, data);
}

// ---- labels --------------------------------------------------------------------------------

QByteArray TDailyReportFormatter::rateValueText(const QByteArray &aRate, int aType) const
{
    if (aRate.isEmpty())
        return {};
    if (TaxiVersion && aType == 4)
        return W1250("RYCZAŁT");
    if (IsFreeRate(aRate))
        return QByteArrayLiteral("SP.ZW.PTU");
    if (IsTaxEmpty(aRate))
        return {};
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
    SplitTax(aReport.TaxType[aLetter], ParseCurrencyText(aReport.PTU[aLetter]), ParseCurrencyText(aTotal),
             aTax, aNet);
}

// ---- daily report --------------------------------------------------------------------------

void TDailyReportFormatter::WriteDailyReport(const RFMRecord &aReport, bool aWithRates,
                                             TDateTime aCurrencyDate, const QByteArray &aCurrencyName)
{
    RFMRecord x = aReport;
    if (aWithRates) {
        for (int l = 0; l < RateCount; ++l) {
            const QByteArray v = rateValueText(x.PTU[l], x.TaxType[l]);
            if (v.isEmpty()) {
                x.PTU[l].clear();
                continue;
            }
            AddPair(rateLineLabel(x.PTU[l], l, x.TaxType[l]), v);
            ++FLinesCount;
        }
        AddSeparator();
    } else {
        for (QByteArray &rate : x.PTU)
            if (IsTaxEmpty(rate))
                rate.clear();
    }

    const int number = StrToInt(x.ReportNumber);
    if (number == 1 && IsFiscal) {
        AddCentred(QByteArrayLiteral("FISKALIZACJA"));
        AddPair(dateTimeText(FiscalStartDate != 0 ? FiscalStartDate : x.FiscalizationDate), {});
        AddSeparator();
        FLinesCount += 2;
    }
    if (aCurrencyDate != NoCurrencyChangeDate) {
        AddCentred(QByteArrayLiteral("ZMIANA WALUTY"));
        AddPair(dateText(aCurrencyDate), "Waluta: " + aCurrencyName);
        FLinesCount += 2;
        AddSeparator();
    }
    AddPair(dateText(x.Date), "Nr raportu:  " + number4(number));
    ++FLinesCount;
    AddSeparator();

    const auto rated = [&](const QByteArray &aTotal, int l) {
        return !aTotal.isEmpty() && !x.PTU[l].isEmpty() && !IsTaxEmpty(x.PTU[l]);
    };
    TAmount tax = 0, net = 0;
    const auto saleLine = [&](int l) {
        if (!rated(x.Total[l], l))
            return;
        splitRateTotal(x, l, x.Total[l], tax, net);
        AddAmount(saleLabel(x.PTU[l], l, x.TaxType[l], false), net);
        ++FLinesCount;
    };
    if (!TaxiVersion) {
        for (int l = 0; l < RateCount; ++l)
            saleLine(l);
    } else {
        for (int l = 0; l < RateCount; ++l)
            if (x.TaxType[l] < 3 && !IsFreeRate(x.PTU[l]))
                saleLine(l);
        for (int l = 0; l < RateCount; ++l)
            if (x.TaxType[l] > 2)
                saleLine(l);
        // Free letters of flat types were written with them already.
        for (int l = 0; l < RateCount; ++l)
            if (x.TaxType[l] < 3 && IsFreeRate(x.PTU[l]))
                saleLine(l);
    }

    const bool invoices = !skipInvoices(x);
    if (invoices) {
        for (int l = 0; l < RateCount; ++l) {
            if (!rated(x.TotalInvoice[l], l))
                continue;
            splitRateTotal(x, l, x.TotalInvoice[l], tax, net);
            AddAmount(saleLabel(x.PTU[l], l, 0, true), net);
            ++FLinesCount;
        }
    }

    const auto taxed = [&](const QByteArray &aTotal, int l) {
        return !aTotal.isEmpty() && !x.PTU[l].isEmpty() && x.PTU[l] != "0" && !IsFreeOrZeroRate(x.PTU[l]);
    };
    const auto taxLine = [&](int l) {
        if (!taxed(x.Total[l], l) || IsTaxEmpty(x.PTU[l]))
            return;
        splitRateTotal(x, l, x.Total[l], tax, net);
        AddAmount(taxLabel(l, x.TaxType[l]), tax);
        ++FLinesCount;
    };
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
    if (invoices) {
        for (int l = 0; l < RateCount; ++l) {
            if (!taxed(x.TotalInvoice[l], l))
                continue;
            splitRateTotal(x, l, x.TotalInvoice[l], tax, net);
            AddAmount("Kwota PTU " + letter(l) + "FV", tax);
            ++FLinesCount;
        }
    }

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
            } else if (!IsFreeRate(x.PTU[l])) {
                t1 += tax;
                p1 += letter(l) + ',';
            }
        }
        for (QByteArray *list : {&n1, &n2, &p1, &p2})
            list->chop(1);
        AddAmount("Suma PTU " + p1, t1);
        ++FLinesCount;
        if (t2 > 0 && flatCount > 1) {
            AddAmount("Suma PTU " + p2, t2);
            ++FLinesCount;
        }
        AddSeparator();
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

    AddSeparator();
    AddPair(W1250("Ilość paragonów:"), x.ReceiptCount);
    ++FLinesCount;
    if (AddInvoice) {
        AddPair(W1250("Ilość faktur:"), x.InvoiceCount);
        ++FLinesCount;
    }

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

    if (StrToIntDef(x.CancelledReceiptCount, 0) > 0) {
        AddSeparator();
        AddPair(W1250("Wart. anul. paragonów:"), FormatAmount(ParseCurrencyText(x.CancelledReceiptTotal)));
        AddPair(W1250("Ilość anul. paragonów:"), x.CancelledReceiptCount);
        FLinesCount += 2;
    }

    if (!x.DBChangeCount.isEmpty()) {
        AddSeparator();
        if (x.DBChangeCount == "TAK")
            AddPair(QByteArrayLiteral("Wykonano zmiany w bazie tow."), {});
        else
            AddPair(QByteArrayLiteral("Wykonano zmiany w bazie tow.:"), x.DBChangeCount);
        ++FLinesCount;
    }

    AddSeparator();
    FLastCRC = aWithRates ? QByteArray() : x.ECopyCRC;
    FReportWaiting = true;
    FReportBuffer = x;
}

void TDailyReportFormatter::WriteReportTrailer()
{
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
    AddPair("Data: " + (ResetFullDateFormat || is2013 ? dateTimeText(aReport.Date) : dateText(aReport.Date)),
            {}, true);
    AddPair("Numer: " + aReport.ResetNumber, {}, true);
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
    FLinesCount += 4;
    AddSeparator(true);
}

void TDailyReportFormatter::WriteCurrencyBlock(const RFMRecord &aReport)
{
    AddCentred(QByteArrayLiteral("ZMIANA WALUTY"));
    AddPair(dateText(aReport.Currency.RecordDate), "Waluta: " + aReport.Currency.Name);
    FLinesCount += 2;
    AddSeparator();
}

void TDailyReportFormatter::WriteCloseCardBlock(const RFMRecord &aReport)
{
    AddCentred(W1250("ZAMKNIĘCIE NOŚNIKA"));
    AddPair(dateTimeText(aReport.Card.CloseDate),
            W1250("Nr nośnika: ") + QByteArray::number(aReport.Card.CardNo));
    AddSeparator();
    FLinesCount += 2;
}

void TDailyReportFormatter::WriteCloseCard2013Block(const RFMRecord &aReport)
{
    AddCentred(W1250("ZAMKNIĘCIE NOŚNIKA"));
    AddPair(dateTimeText(aReport.Card.CloseDate),
            " Etykieta: " + aReport.Card.ID + '.' + number4(aReport.Card.CardNo));
    AddCentred(aReport.ECopyCRC);
    AddSeparator();
    FLinesCount += 3;
}

void TDailyReportFormatter::WriteEndOfDataBlock(const RFMRecord &aReport)
{
    AddCentred(QByteArrayLiteral("KONIEC TRYBU FISKALNEGO"));
    AddPair(dateTimeText(FiscalEndDate != 0 ? FiscalEndDate : aReport.Date), {});
    AddSeparator();
}

// ---- summaries -----------------------------------------------------------------------------

void TDailyReportFormatter::addToSummary(TSummary &aSummary, const RFMRecord &aReport) const
{
    RFMRecord &f = aSummary.FMRecord;
    RFMStats &st = f.Status;
    const qint32 number = StrToInt(aReport.ReportNumber);
    if (st.BeginDate == 0)
        st.BeginDate = aReport.Date;
    if (st.BeginNo == 0)
        st.BeginNo = number;
    if (aReport.Date > st.EndDate)
        st.EndDate = aReport.Date;
    if (number > st.EndNo)
        st.EndNo = number;

    TAmount tax = 0, net = 0;
    for (int l = 0; l < RateCount; ++l) {
        const QByteArray &rate = aReport.PTU[l];
        const TAmount gross = readAmount(aReport.Total[l]);
        const int type = aReport.TaxType[l];
        if (IsFreeRate(rate)) {
            addAmountText(f.TotalFree, gross);
            if (!f.FreeRatesNames.contains(RateLetter(l)))
                f.FreeRatesNames += letter(l) + ',';
        } else if (!IsTaxEmpty(rate)) {
            SplitTax(type, readAmount(rate), gross, tax, net);
            if (TaxiVersion && type == 3) {
                aSummary.FlatTotals[l] += net;
                aSummary.FlatSales[l] += tax;
                aSummary.FlatTotalsUsed[l] = true;
            } else if (TaxiVersion && type == 4) {
                aSummary.FlatRTotal += net;
                aSummary.FlatRSale += tax;
                aSummary.FlatTotalsFlatUsed[l] = true;
            } else {
                addAmountText(f.Total[l], net);
                addAmountText(f.Sale[l], tax);
            }
        }
    }

    addAmountText(f.TotalTax, readAmount(aReport.TotalTax));
    addAmountText(f.TotalSale, readAmount(aReport.TotalSale));
    addCount(f.ReceiptCount, aReport.ReceiptCount);
    addCount(f.ResetCount, aReport.ResetCount);
    addCount(f.InvoiceCount, aReport.InvoiceCount);
    addCount(f.CancelledReceiptCount, aReport.CancelledReceiptCount);
    addAmountText(f.CancelledReceiptTotal, readAmount(aReport.CancelledReceiptTotal));
    addAmountText(f.TotalInvoiceTax, readAmount(aReport.TotalInvoiceTax));
    addAmountText(f.TotalInvoiceSale, readAmount(aReport.TotalInvoiceSale));
    if (PharmacyVersion) {
        f.Charge = FormatAmount(readAmount(f.Charge) + readAmount(aReport.Charge));
        f.PricingCount += aReport.PricingCount;
        f.CanceledPricingCount += aReport.CanceledPricingCount;
    }
    if (!aReport.DBChangeCount.isEmpty())
        f.DBChangeCount = QByteArray::number(readCount(f.DBChangeCount) + 1);

    for (int l = 0; l < RateCount; ++l) {
        const QByteArray &rate = aReport.PTU[l];
        const TAmount gross = readAmount(aReport.TotalInvoice[l]);
        if (IsFreeRate(rate)) {
            f.TotalInvoiceFree = FormatAmount(readAmount(f.TotalInvoiceFree) + gross);
        } else if (!IsTaxEmpty(rate)) {
            SplitTax(aReport.TaxType[l], readAmount(rate), gross, tax, net);
            addAmountText(f.TotalInvoice[l], net);
            addAmountText(f.InvoiceSale[l], tax);
        }
    }
}

void TDailyReportFormatter::rateChangeToSummary(TSummary &aSummary, const RFMRecord &aReport,
                                                bool aFirst) const
{
    RFMRecord &f = aSummary.FMRecord;
    RFMStats &st = f.Status;
    for (int l = 0; l < RateCount; ++l) {
        const int type = aReport.TaxType[l];
        if (aFirst) {
            if (TaxiVersion && type >= 3)
                st.FlatPTUUsed[l] = aReport.Status.FlatPTUUsed[l];
            else
                st.PTUUsed[l] = aReport.Status.PTUUsed[l];
        } else if (!TaxiVersion || type < 3) {
            st.PTUUsed[l] = SetTaxStat(aReport.PTU[l], f.PTU[l], st.PTUUsed[l]);
        } else if (type == 3) {
            st.FlatPTUUsed[l] = SetTaxStat(aReport.PTU[l], aSummary.FlatTax[l], st.FlatPTUUsed[l]);
        }
    }
    f.PTU = aReport.PTU;
    st.PTUStat = aReport.Status.PTUStat;
    if (TaxiVersion) {
        st.FlatPTUStat = aReport.Status.FlatPTUStat;
        for (int l = 0; l < RateCount; ++l) {
            if (aReport.TaxType[l] >= 3) {
                aSummary.FlatTax[l] = aReport.PTU[l];
                f.PTU[l].clear();
            } else {
                aSummary.FlatTax[l].clear();
            }
        }
    }
}

TSummary TDailyReportFormatter::newCurrencySummary(const TSummary &aClosing, const RFMRecord &aChange) const
{
    TSummary n;
    const RFMRecord &s = aClosing.FMRecord;
    n.FMRecord.PTU = s.PTU;
    n.FMRecord.Status.PTUStat = s.Status.PTUStat;
    for (int l = 0; l < RateCount; ++l)
        n.FMRecord.Status.PTUUsed[l] = SetTaxStat(s.PTU[l], {}, tsEmpty);
    if (TaxiVersion) {
        // The closing summary keeps its flat-rate states (and so its flat tax lines); the new
        // one derives its own from the flat rates in force, and takes any state texts the
        // change record carries.
        n.FlatTax = aClosing.FlatTax;
        n.FMRecord.Status.FlatPTUStat = s.Status.FlatPTUStat;
        for (int l = 0; l < RateCount; ++l) {
            if (!aChange.Status.FlatPTUStat[l].isEmpty())
                n.FMRecord.Status.FlatPTUStat[l] = aChange.Status.FlatPTUStat[l];
            n.FMRecord.Status.FlatPTUUsed[l] = SetTaxStat(aClosing.FlatTax[l], {}, tsEmpty);
        }
    }
    n.FMRecord.Currency.Name = aChange.Currency.Name;
    return n;
}

// ---- periodical report ---------------------------------------------------------------------

void TDailyReportFormatter::AddHeader(const QByteArray &aRangeFrom, const QByteArray &aRangeTo, bool aNumbers)
{
    FRangeFrom = aRangeFrom;
    FRangeTo = aRangeTo;
    FNumberRange = aNumbers;
}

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
    periodicalReport(TRangeFilter(aNumbers, aFrom, aTo), aFullData);
}

void TDailyReportFormatter::PeriodicalReport(TDateTime aFrom, TDateTime aTo, bool aFullData)
{
    periodicalReport(TRangeFilter(aFrom, aTo), aFullData);
}

void TDailyReportFormatter::periodicalReport(const TRangeFilter &aFilter, bool aFullData)
{
    FLines.clear();
    FBufferedLines.clear();
    FSummaries.clear();
    FNrFrom = FNrTo = 0;
    FDateFrom = FDateTo = 0;
    // Positions left over from an earlier run must not count towards this run's first report.
    FLinesCount = 0;

    for (const TFiscalRecord &item : FItems) {
        const RFMRecord &x = item.FMRecord;
        if (!IsSummedDailyReport(x.RecordType))
            continue;
        const TFilterResult r = aFilter.Test(x);
        if (r == frStop)
            break;
        if (r == frSkip)
            continue;
        const qint32 n = StrToInt(x.ReportNumber);
        if (FDateFrom == 0)
            FDateFrom = x.Date;
        if (FNrFrom == 0)
            FNrFrom = n;
        if (x.Date > FDateTo)
            FDateTo = x.Date;
        if (n > FNrTo)
            FNrTo = n;
    }

    FormatHeader(FRangeFrom, FRangeTo, FNumberRange, FDateFrom, FDateTo, FNrFrom, FNrTo);

    TSummary current;
    current.FMRecord.Currency.Name = QByteArrayLiteral("PLN");
    bool firstRateChange = true;
    bool lastWasCurrencyChange = false;
    bool anyReport = false;
    qint32 nrFrom = 0, nrTo = 0;
    TDateTime dateFrom = 0, dateTo = 0;
    for (const TFiscalRecord &item : FItems) {
        const RFMRecord &x = item.FMRecord;
        if (IsSummedDailyReport(x.RecordType)) {
            const TFilterResult r = aFilter.Test(x);
            if (r == frStop)
                break;
            if (r == frSkip)
                continue;
            lastWasCurrencyChange = false;
            anyReport = true;
            addToSummary(current, x);
            const qint32 n = StrToInt(x.ReportNumber);
            if (dateFrom == 0)
                dateFrom = x.Date;
            if (nrFrom == 0)
                nrFrom = n;
            if (x.Date > dateTo)
                dateTo = x.Date;
            if (n > nrTo)
                nrTo = n;
            WriteDailyReport(x, false, NoCurrencyChangeDate, current.FMRecord.Currency.Name);
            FlushHeldLines();
            WriteReportTrailer();
            ++current.ReportsCount;
            continue;
        }
        switch (x.RecordType) {
        case fmrtPTUChange:
            WriteRateBlock(x);
            rateChangeToSummary(current, x, firstRateChange);
            firstRateChange = false;
            break;
        case fmrtRAMReset:
        case fmrtRAMReset2013:
            WriteResetBlock(x);
            addCount(current.FMRecord.ResetCount, "1");
            break;
        case fmrtCurrencyChange: {
            TSummary next = newCurrencySummary(current, x);
            if (current.ReportsCount >= 1)
                FSummaries.push_back(std::move(current));
            current = std::move(next);
            WriteCurrencyBlock(x);
            lastWasCurrencyChange = true;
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
    }

    if (anyReport) {
        FSummaries.push_back(std::move(current));
        if (lastWasCurrencyChange && FSummaries.size() > 1)
            FSummaries.pop_back();
        if (!aFullData)
            FLines.clear();
        WriteSummaries(nrFrom, nrTo, dateFrom, dateTo);
        if (FClearCount > 10) {
            AddCentred(W1250("PRZEKROCZONO LIMIT ZEROWAŃ"));
            AddSeparator();
        }
        FLines.append(QByteArray());
        AddCentred(FiscalNo.left(3) + ' ' + FiscalNo.mid(3));
    } else {
        FLines.clear();
        FLines.append(QByteArrayLiteral("Brak danych w zakresie"));
    }
    if (!FReportFileName.isEmpty())
        saveLines(FReportFileName);
}

void TDailyReportFormatter::WriteSummaries(qint32 aNrFrom, qint32 aNrTo, TDateTime aDateFrom,
                                           TDateTime aDateTo)
{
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
    if (resets > 0 || dbChanges > 0)
        AddSeparator();
}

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

    const bool invoices = !skipInvoices(f);
    if (invoices) {
        for (int l = 0; l < RateCount; ++l)
            if (!f.TotalInvoice[l].isEmpty())
                AddAmount("SP.OP." + letter(l) + "FV", readAmount(f.TotalInvoice[l]));
        if (!f.FreeRatesNames.isEmpty())
            AddAmount("SP.ZW." + freeNames + "FV", readAmount(f.TotalInvoiceFree));
    }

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
    aDBChanges += f.DBChangeCount == "TAK" ? 1 : readCount(f.DBChangeCount);
    AddSeparator();
}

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
        if ((labelled && !f.Total[l].isEmpty()) || (flat && labelled) || st.PTUUsed[l] == tsZero) {
            tax += readAmount(f.Sale[l]);
            taxNames += letter(l) + ',';
        }
    }
    if (!f.FreeRatesNames.isEmpty()) {
        net += readAmount(f.TotalFree);
        QByteArray merged;
        for (int l = 0; l < RateCount; ++l)
            if (netNames.contains(RateLetter(l)) || f.FreeRatesNames.contains(RateLetter(l)))
                merged += letter(l) + ',';
        netNames = merged;
    }
    for (QByteArray *list : {&flatNetNames, &netNames, &flatTaxNames, &taxNames})
        list->chop(1);

    AddAmount("Suma PTU " + taxNames, tax);
    if (flatTax > 0 && flatCount > 1)
        AddAmount("Suma PTU " + flatTaxNames, flatTax);
    AddSeparator();
    const QByteArray due = W1250("Należność:  ");
    const QByteArray currency = f.Currency.Name + ' ';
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

// ---- per-report files ----------------------------------------------------------------------

void TDailyReportFormatter::SaveAll(const QString &aDirName, bool aFullData)
{
    FDirName = aDirName;
    PeriodicalReport(false, {}, {}, aFullData);
    SaveDailyReports();
}

void TDailyReportFormatter::SaveDailyReports()
{
    FLines.clear();
    // Resets after the last report of the periodical run wait in the held lines; they belong to
    // a report not yet made, not to the first file written here.
    FBufferedLines.clear();
    FFirstRates = true;
    FLinesCount = 0;
    QByteArray currencyName = QByteArrayLiteral("PLN");
    TDateTime currencyDate = NoCurrencyChangeDate;
    bool open = false;
    bool openSaved = false; // the open report's file already holds FLines
    qint32 openNumber = 0;
    const auto fileOf = [this](qint32 aNumber) {
        return FDirName + QString::fromLatin1(number4(aNumber)) + QStringLiteral(".txt");
    };

    for (const TFiscalRecord &item : FItems) {
        const RFMRecord &x = item.FMRecord;
        if (IsSummedDailyReport(x.RecordType)) {
            if (open) {
                if (!openSaved)
                    saveLines(fileOf(openNumber));
                FLines.clear();
            }
            const qint32 n = StrToInt(x.ReportNumber);
            AddPair("NIP: " + NIP, {});
            AddPair(dateText(x.Date), {});
            AddSeparator();
            AddCentred(QByteArrayLiteral("RAPORT FISKALNY DOBOWY"));
            AddSeparator();
            WriteDailyReport(x, true, currencyDate, currencyName);
            FlushHeldLines();
            WriteReportTrailer();
            currencyDate = NoCurrencyChangeDate;
            if (n != 0) {
                AddCentred({});
                AddCentred({});
                AddCentred(FiscalNo);
                saveLines(fileOf(n));
            }
            open = true;
            openSaved = n != 0;
            openNumber = n;
            continue;
        }
        switch (x.RecordType) {
        case fmrtRAMReset:
        case fmrtRAMReset2013:
            WriteResetBlock(x);
            break;
        case fmrtCurrencyChange:
            currencyName = x.Currency.Name;
            currencyDate = x.Date;
            break;
        case fmrtFirstCurrencySet:
            currencyName = x.Currency.Name;
            break;
        case fmrtEndOfData:
            if (open) {
                if (!openSaved)
                    saveLines(fileOf(openNumber));
                FLines.clear();
            }
            WriteEndOfDataBlock(x);
            open = false;
            break;
        default:
            break;
        }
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
    Q_UNUSED(aTotalTax);
    const TAmount rates[RateCount] = {aTaxA, aTaxB, aTaxC, aTaxD, aTaxE, aTaxF, aTaxG};
    const TAmount sales[RateCount] = {aSaleA, aSaleB, aSaleC, aSaleD, aSaleE, aSaleF, aSaleG};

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
