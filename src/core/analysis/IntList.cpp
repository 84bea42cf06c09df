// Unit uIntList: a list of line numbers.
#include "core/analysis/IntList.h"

#include "core/analysis/ECopyTexts.h"

namespace pelmar
{

void TIntList::Add(qint32 aValue)
{
    // resize() grows the allocation geometrically, so many adds stay linear
    if (static_cast<size_t>(FIndex) + 1 >= FBuffer.size())
        FBuffer.resize(FBuffer.size() + 100);
    FBuffer[static_cast<size_t>(FIndex)] = aValue;
    ++FIndex;
}

qint32 TIntList::Get(int aIndex) const
{
    if (aIndex < 0 || aIndex >= FIndex)
        throw EListError(QStringLiteral("TIntList: Index out of range"));
    return FBuffer[static_cast<size_t>(aIndex)];
}

} // namespace pelmar
