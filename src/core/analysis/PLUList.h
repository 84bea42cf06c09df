// Unit uPLUList: the inventory of goods.
#pragma once

#include "core/common/PelmarTypes.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace pelmar
{

struct TPluItem {
    QString Name;
    TAmount Quantity = 0;
    TAmount Total = 0;
};

// Sums the sales of every goods name over a set of receipts (the inventory listing).
class TPLUList
{
public:
    // A new name enters with the given figures; a known one (exact, case included) adds them.
    void Add(const QString &aName, TAmount aQuantity, TAmount aTotal);
    int Count() const { return static_cast<int>(FDisctionary.size()); }
    // The text listing, names in Polish alphabetical order, then the sum of sales.
    void FillList(QStringList &aList) const;
    // The semicolon-separated listing with its header line.
    void FillCSVList(QStringList &aList) const;

private:
    QList<const TPluItem *> sorted() const;

    QHash<QString, TPluItem> FDisctionary;
};

} // namespace pelmar
