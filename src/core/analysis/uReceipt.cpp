/*
 * Resets a receipt to empty: no items, zero totals and timestamp, and no hash, number or per-rate
 * amounts.
 */
#include "uReceipt.h"

namespace pelmar {

void TReceipt::Clear()
{
    FItems.clear();
    TotalTax = 0;
    Total = 0;
    Timestamp = 0;
    Hash.clear();
    UniqueNo.clear();
    Taxes.fill(0);
    SaleInPTU.fill(0);
}

} // namespace pelmar
