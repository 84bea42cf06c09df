/*
 * Keeps a fixed ring of bytes: Add copies in at the write offset and Get copies out from the read
 * offset, each wrapping to the array start. FFreeSize alone tells how much is stored, because
 * equal offsets can mean either empty or full.
 */
#include "devices/transport/FIFOBuffer.h"

#include <cstring>

namespace pelmar
{

void TFIFOBuffer::Clear()
{
    FStartOffset = 1;
    FEndOffset = 1;
    FFreeSize = Capacity;
}

bool TFIFOBuffer::Add(const char *aBuffer, int aSize)
{
    if (aSize < 0 || aSize > FFreeSize)
        return false;
    if (aSize == 0)
        return true;
    if (FEndOffset > Capacity)
        FEndOffset = 1;
    // The copy is split at the array end. With the write offset at 4000 and 200 bytes, first is
    // 4096 - 4000 + 1 = 97; those bytes go to the tail, the other 103 go to the front, and the
    // offset becomes 104.
    const int first = qMin(aSize, Capacity - FEndOffset + 1);
    std::memcpy(FBuffer.data() + FEndOffset - 1, aBuffer, size_t(first));
    if (first < aSize)
        std::memcpy(FBuffer.data(), aBuffer + first, size_t(aSize - first));
    FEndOffset = first < aSize ? aSize - first + 1 : FEndOffset + aSize;
    FFreeSize -= aSize;
    return true;
}

int TFIFOBuffer::Get(char *aBuffer, int aSize)
{
    const int n = qMin(aSize, GetCount());
    if (n <= 0)
        return 0;
    if (FStartOffset > Capacity)
        FStartOffset = 1;
    const int first = qMin(n, Capacity - FStartOffset + 1);
    std::memcpy(aBuffer, FBuffer.data() + FStartOffset - 1, size_t(first));
    if (first < n)
        std::memcpy(aBuffer + first, FBuffer.data(), size_t(n - first));
    FStartOffset = first < n ? n - first + 1 : FStartOffset + n;
    FFreeSize += n;
    return n;
}

} // namespace pelmar
