#pragma once

#include <QtGlobal>

namespace pelmar
{

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;

// Fixed-point money: ten-thousandths of the unit.
using TAmount = qint64;
constexpr TAmount AmountScale = 10000;

// The bounds of an open date range: 1 January 100 and 31 December 9999, 23:59:59.999.
constexpr TDateTime MinDateTime = -657434.0;
constexpr TDateTime MaxDateTime = 2958465.99999;

// Daily-report numbers of a whole range.
constexpr int FirstReportNumber = 0;
constexpr int LastReportNumber = 2143;

// Seven tax rates, lettered A to G.
constexpr int RateCount = 7;

} // namespace pelmar
