#pragma once

#include <QByteArrayView>

#include <cstddef>
#include <cstring>

namespace pelmar
{

// Bytes appended at the end, kept in memory that the system may back with large pages: a
// periodical report over years or the rows of a search hold megabytes, and each small page costs
// a fault (some microseconds, on a virtual machine tens) when it is first written.
class TLargePageBuffer
{
public:
    TLargePageBuffer() = default;
    ~TLargePageBuffer();
    TLargePageBuffer(const TLargePageBuffer &) = delete;
    TLargePageBuffer &operator=(const TLargePageBuffer &) = delete;

    void Append(QByteArrayView aBytes)
    {
        if (FCapacity - FSize < aBytes.size())
            grow(aBytes.size());
        if (!aBytes.isEmpty())
            std::memcpy(FData + FSize, aBytes.data(), static_cast<size_t>(aBytes.size()));
        FSize += aBytes.size();
    }
    void Append(char aByte, qsizetype aCount)
    {
        if (aCount <= 0)
            return;
        if (FCapacity - FSize < aCount)
            grow(aCount);
        std::memset(FData + FSize, aByte, static_cast<size_t>(aCount));
        FSize += aCount;
    }
    // Room for aBytes more, taken at once.
    void Reserve(qsizetype aBytes);
    // The bytes; past Size() the room Reserve took, for a caller that writes there itself (a
    // read straight into the buffer) and then sets the size.
    char *Data() { return FData; }
    // aSize within the bytes and the room taken.
    void SetSize(qsizetype aSize) { FSize = aSize; }
    // Empties the buffer; the memory stays for the next bytes.
    void Clear() { FSize = 0; }
    qsizetype Size() const { return FSize; }
    QByteArrayView View() const { return {FData, FSize}; }
    void Swap(TLargePageBuffer &aOther) noexcept;

private:
    void grow(qsizetype aMore);

    char *FData = nullptr;
    qsizetype FSize = 0;
    qsizetype FCapacity = 0;
    void *FMapped = nullptr;
    std::size_t FMappedSize = 0;
};

} // namespace pelmar
