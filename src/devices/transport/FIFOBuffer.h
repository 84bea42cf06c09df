#pragma once

#include <QtGlobal>

#include <array>

namespace pelmar
{

// Fixed 4096-byte first-in-first-out ring: the receive buffer of a network line.
class TFIFOBuffer
{
public:
    static constexpr int Capacity = 4096;

    void Clear();
    // False and nothing stored when aSize exceeds the free room (or is negative).
    bool Add(const char *aBuffer, int aSize);
    // Moves the min(aSize, GetCount()) oldest bytes into aBuffer and returns how many; 0 and the
    // target untouched when empty or aSize <= 0.
    int Get(char *aBuffer, int aSize);
    int GetCount() const { return Capacity - FFreeSize; }
    int FreeSize() const { return FFreeSize; }

private:
    std::array<char, Capacity> FBuffer{};
    int FStartOffset = 1; // 1-based read position; Capacity + 1 means 1
    int FEndOffset = 1;   // 1-based write position
    int FFreeSize = Capacity;
};

} // namespace pelmar
