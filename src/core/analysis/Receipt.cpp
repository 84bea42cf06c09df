// Unit uReceipt: a receipt and the search request.
#include "core/analysis/Receipt.h"

namespace pelmar
{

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

void TReceipt::Reset()
{
    Clear();
    TaxRates.fill(0);
    SaleDate = 0;
    DocType = 0;
    HasStorno = false;
    No = 0;
    PrintoutNo = 0;
}

} // namespace pelmar
