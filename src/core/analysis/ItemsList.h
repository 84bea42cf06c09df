#pragma once

#include <QString>

#include <vector>

namespace pelmar
{

// An item name a search looks for, with an optional rate.
struct TItem {
    QString Name;
    QString PTU;
};

class TItemsList
{
public:
    void AddItem(const QString &aName, const QString &aPTU) { FItems.push_back({aName, aPTU}); }
    // None when aIndex is outside the list.
    const TItem *GetItem(int aIndex) const
    {
        return aIndex >= 0 && static_cast<size_t>(aIndex) < FItems.size()
                   ? &FItems[static_cast<size_t>(aIndex)]
                   : nullptr;
    }
    int Count() const { return static_cast<int>(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    void Clear() { FItems.clear(); }

private:
    std::vector<TItem> FItems;
};

} // namespace pelmar
