#pragma once

#include "core/common/PelmarTypes.h"
#include "core/formats/FMRecord.h"

#include <array>

namespace pelmar
{

// The totals of the daily reports of one currency period.
class TSummary
{
public:
    TSummary() = default;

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
