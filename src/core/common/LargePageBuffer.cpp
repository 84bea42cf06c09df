/*
 * Grows the buffer by mapping a new anonymous region aligned to 2 MiB, copying the old bytes over
 * and unmapping the old region. Swap exchanges whole mappings.
 */
#include "core/common/LargePageBuffer.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace pelmar
{

namespace
{

constexpr std::size_t kLargePage = std::size_t(2) << 20;

} // namespace

TLargePageBuffer::~TLargePageBuffer()
{
    if (FMapped)
        ::munmap(FMapped, FMappedSize);
}

void TLargePageBuffer::Reserve(qsizetype aBytes)
{
    // Grows only when the free room is less than aBytes, so repeated reserves of the same amount
    // cost nothing.
    if (FCapacity - FSize < aBytes)
        grow(aBytes);
}

void TLargePageBuffer::grow(qsizetype aMore)
{
    // Reserved, not committed: only the pages written to are taken. Aligned to a large page, as
    // the system's large pages must be.
    const auto need = static_cast<std::size_t>(FSize) + static_cast<std::size_t>(aMore);
    // New capacity is the largest of what is needed, twice the old capacity and 8 MiB; e.g. FSize
    // 0 and aMore 9 MiB give 9 MiB, rounded below to 10 MiB.
    std::size_t capacity = std::max({need, static_cast<std::size_t>(FCapacity) * 2, std::size_t(8) << 20});
    capacity = (capacity + kLargePage - 1) & ~(kLargePage - 1);
    // One large page more is mapped, so that after rounding the start up to a 2 MiB boundary,
    // capacity bytes still fit.
    const std::size_t mappedSize = capacity + kLargePage;
    void *mapped = ::mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // A failed mapping leaves the old buffer and its bytes as they were.
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto at = (reinterpret_cast<std::uintptr_t>(mapped) + kLargePage - 1) & ~(kLargePage - 1);
    char *data = reinterpret_cast<char *>(at);
#ifdef MADV_HUGEPAGE
    ::madvise(data, capacity, MADV_HUGEPAGE); // only advice: without it, small pages
#endif
    // The old bytes are copied before the old region is unmapped, because FData points into it.
    if (FSize > 0)
        std::memcpy(data, FData, static_cast<std::size_t>(FSize));
    if (FMapped)
        ::munmap(FMapped, FMappedSize);
    FMapped = mapped;
    FMappedSize = mappedSize;
    FData = data;
    FCapacity = static_cast<qsizetype>(capacity);
}

void TLargePageBuffer::Swap(TLargePageBuffer &aOther) noexcept
{
    // All five fields move together, so each object later unmaps the region its own data lies in.
    std::swap(FData, aOther.FData);
    std::swap(FSize, aOther.FSize);
    std::swap(FCapacity, aOther.FCapacity);
    std::swap(FMapped, aOther.FMapped);
    std::swap(FMappedSize, aOther.FMappedSize);
}

} // namespace pelmar
