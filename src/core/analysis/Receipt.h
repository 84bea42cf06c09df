// Unit uReceipt: a receipt and the search request.
#pragma once

#include "core/analysis/ItemsList.h"
#include "core/common/PelmarTypes.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <vector>

namespace pelmar
{

// Document types of a search; 5 is either kind of receipt, 255 any document.
enum : int {
    dtReceipt = 1,
    dtInvoice = 2,
    dtPharmacyReceipt = 4,
    dtAnyReceipt = 5,
    dtAnyDocument = 255,
};

using TRateAmounts = std::array<TAmount, RateCount>;

struct TReceiptItem {
    TReceiptItem(QByteArray aName, QByteArray aPTU, TAmount aQuantity, TAmount aTotal)
        : Name(std::move(aName))
        , PTU(std::move(aPTU))
        , Quantity(aQuantity)
        , Total(aTotal)
    {
    }
    QByteArray Name; // Windows-1250, as printed
    QByteArray PTU;  // the rate, usually one letter A to G
    TAmount Quantity;
    TAmount Total;
};

// One receipt, invoice or pharmacy receipt as read from its printout.
class TReceipt
{
public:
    void AddItem(const QByteArray &aName, const QByteArray &aPTU, TAmount aQuantity, TAmount aTotal)
    {
        FItems.emplace_back(aName, aPTU, aQuantity, aTotal);
    }
    // None when aIndex is outside the list.
    const TReceiptItem *GetItem(int aIndex) const
    {
        return aIndex >= 0 && static_cast<size_t>(aIndex) < FItems.size()
                   ? &FItems[static_cast<size_t>(aIndex)]
                   : nullptr;
    }
    int Count() const { return static_cast<int>(FItems.size()); }
    const std::vector<TReceiptItem> &Items() const { return FItems; }

    // Empties the items and the sums; keeps TaxRates, SaleDate, DocType, HasStorno, No, PrintoutNo.
    void Clear();
    // Everything back to a new receipt.
    void Reset();

    TAmount TotalTax = 0;
    TAmount Total = 0;
    QByteArray Hash; // the control code, joined from every control-code line
    TDateTime Timestamp = 0;
    QByteArray UniqueNo; // as printed
    TDateTime SaleDate = 0;
    int DocType = 0;
    bool HasStorno = false;
    TRateAmounts Taxes{};
    TRateAmounts SaleInPTU{};
    TRateAmounts TaxRates{};
    int No = 0;
    int PrintoutNo = 0;

private:
    std::vector<TReceiptItem> FItems;
};

// Search criteria; -1 and empty mean "not set".
struct TSearchRec {
    int PrintoutNoFrom = -1;
    int PrintoutNoTo = -1;
    int DocNoFrom = -1;
    int DocNoTo = -1;
    int DocType = dtAnyDocument;
    QString Text;
    QByteArray PTU;
    TDateTime PrintoutDateFrom = 0; // 0: not set; may carry a time of day
    TDateTime PrintoutDateTo = 0;
    bool OneDocMode = false; // stop after the first printout found by number
    TItemsList Items;
    bool HasStorno = false;
    bool AllItems = false; // every listed item must occur, not any one
};

// One hit.
struct TRcpData {
    QString FileName;
    int FirstLine = 0;
    int LastLine = 0;
    int PrintoutNo = 0;
    TDateTime Date = 0;
    int RcpNo = 0;
    int DocType = 0;
};

using TAddRcpData = std::function<void(const TRcpData &aRcpData, int aLine)>;
using TAddRcpSummary = std::function<void(TReceipt &aRcpSummary)>;

} // namespace pelmar
