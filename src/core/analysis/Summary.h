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
};

} // namespace pelmar
