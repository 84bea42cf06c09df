// Unit uPLUList: the inventory of goods.
#include "core/analysis/PLUList.h"

#include "core/common/Amounts.h"
#include "core/common/FormatSettings.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace pelmar
{

namespace
{

// Pattern 0.00 with the locale's decimal separator.
QString number(TAmount aAmount)
{
    return FormatLocaleAmount(aAmount);
}

} // namespace

void TPLUList::Add(const QString &aName, TAmount aQuantity, TAmount aTotal)
{
    auto it = FDisctionary.find(aName);
    if (it == FDisctionary.end()) {
        FDisctionary.insert(aName, TPluItem{aName, aQuantity, aTotal});
        return;
    }
    it->Quantity += aQuantity;
    it->Total += aTotal;
}

QList<const TPluItem *> TPLUList::sorted() const
{
    QList<const TPluItem *> items;
    items.reserve(FDisctionary.size());
    for (const TPluItem &i : FDisctionary)
        items.append(&i);
    // An inventory is read by name, so the names go in Polish alphabetical order; names the
    // collation finds equal keep a fixed order by their characters.
    QCollator collator{QLocale(QLocale::Polish, QLocale::Poland)};
    std::sort(items.begin(), items.end(), [&](const TPluItem *a, const TPluItem *b) {
        const int c = collator.compare(a->Name, b->Name);
        return c != 0 ? c < 0 : a->Name < b->Name;
    });
    return items;
}

void TPLUList::FillList(QStringList &aList) const
{
    aList.clear();
    TAmount sum = 0;
    for (const TPluItem *i : sorted()) {
        const QString values = QStringLiteral("I: ") + number(i->Quantity).rightJustified(11) +
                               QStringLiteral("  C: ") + number(i->Total).rightJustified(11);
        if (i->Name.size() + values.size() > 47)
            aList.append(i->Name + QStringLiteral(": ") + values);
        else
            aList.append(i->Name.leftJustified(48 - values.size()) + values);
        sum += i->Total;
    }
    aList.append(QString(56, u'-'));
    aList.append(QStringLiteral("Suma sprzedaży: ") + number(sum));
}

void TPLUList::FillCSVList(QStringList &aList) const
{
    aList.clear();
    aList.append(QStringLiteral("\"Nazwa\";\"Ilość\";\"Wartość sprzedaży\""));
    // Quoted as RFC 4180 quotes: a quote inside the name is doubled.
    for (const TPluItem *i : sorted())
        aList.append(u'"' + QString(i->Name).replace(u'"', QStringLiteral("\"\"")) + QStringLiteral("\";") +
                     number(i->Quantity) + u';' + number(i->Total));
}

} // namespace pelmar
