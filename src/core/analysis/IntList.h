// Unit uIntList: a list of line numbers.
#pragma once

#include <QtGlobal>

#include <vector>

namespace pelmar
{

// A growable list of integers (line indexes of search hits).
class TIntList
{
public:
    TIntList()
        : FBuffer(100)
    {
    }

    // The storage grows by 100 slots when the last slot is reached.
    void Add(qint32 aValue);
    // EListError "TIntList: Index out of range" outside 0..Count()-1.
    qint32 Get(int aIndex) const;
    // Empties the list and keeps the storage.
    void Clear() { FIndex = 0; }
    int Count() const { return FIndex; }
    int Capacity() const { return static_cast<int>(FBuffer.size()); }

private:
    std::vector<qint32> FBuffer;
    int FIndex = 0;
};

} // namespace pelmar
