// Unit uSummary: the totals of one currency period.
#pragma once

#include "core/common/PelmarTypes.h"
#include "core/formats/FMRecord.h"

#include <array>

namespace pelmar
{

// The totals of the daily reports of one currency period.
class TDailyReportFormatter;

class TSummary
{
public:
    TSummary() = default;

    // Adds a daily report's totals and widens the period's range; the formatter's settings say
    // how rates split into net and tax.
    void AddDailyReport(const RFMRecord &aReport, const TDailyReportFormatter &aFormatter);
    // Takes the rates of a rate change; the first change of the range sets the rate states,
    // later ones mix into them.
    void TakeRates(const RFMRecord &aReport, bool aFirst, bool aTaxiVersion);
    // The summary a currency change opens after this one: the rates in force, no totals.
    TSummary NextCurrency(const RFMRecord &aChange, bool aTaxiVersion) const;
    // Writes the running sums of AddDailyReport into the record's texts; the record's totals
    // are read only after it.
    void Settle();

    qint32 ReportsCount = 0;
    // Accumulated totals, the period's range and the rates in force.
    RFMRecord FMRecord;
    // Net and tax of flat-rate letters (taxi type 3).
    std::array<TAmount, RateCount> FlatTotals{};
    std::array<TAmount, RateCount> FlatSales{};
    std::array<bool, RateCount> FlatTotalsUsed{};
    // The letter had a lump-sum total (taxi type 4).
    std::array<bool, RateCount> FlatTotalsFlatUsed{};
    // The flat rate of each letter; empty for ordinary letters.
    TRateTexts FlatTax;
    // Net and tax of all lump-sum letters.
    TAmount FlatRTotal = 0;
    TAmount FlatRSale = 0;

private:
    // A sum kept as a number while reports are added, as its text would read back: an amount
    // too large for the text to be read again starts from 0, as the text would.
    struct TSum {
        qint64 Value = 0;
        bool Used = false;
        void Add(qint64 aValue)
        {
            Value = static_cast<qint64>(static_cast<quint64>(Value) + static_cast<quint64>(aValue));
            Used = true;
        }
        void AddAmount(qint64 aValue)
        {
            constexpr qint64 kUnreadable = 922337203685470 * AmountScale;
            if (Value >= kUnreadable || Value <= -kUnreadable)
                Value = 0;
            Add(aValue);
        }
    };
    std::array<TSum, RateCount> FTotal{};
    std::array<TSum, RateCount> FSale{};
    std::array<TSum, RateCount> FTotalInvoice{};
    std::array<TSum, RateCount> FInvoiceSale{};
    TSum FTotalFree, FTotalTax, FTotalSale, FCancelledReceiptTotal, FTotalInvoiceTax, FTotalInvoiceSale;
    TSum FReceiptCount, FInvoiceCount, FCancelledReceiptCount;
};

} // namespace pelmar
