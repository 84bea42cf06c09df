#include "core/common/FileBytes.h"

#include "core/common/Errors.h"

#include <QFile>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmar
{

namespace
{

QString errorText(int aErrno)
{
    return qt_error_string(aErrno);
}

} // namespace

TFileBytes::~TFileBytes()
{
    Close();
    if (FMapped)
        ::munmap(FMapped, FMappedSize);
}

void TFileBytes::reserve(qint64 aBytes)
{
    if (aBytes <= FCapacity)
        return;
    // Reserved, not committed: only the pages read into are taken. Aligned to a large page, as
    // the system's large pages must be.
    constexpr std::size_t kLargePage = std::size_t(2) << 20;
    const std::size_t capacity = (static_cast<std::size_t>(aBytes) + 1 + kLargePage - 1) & ~(kLargePage - 1);
    const std::size_t mappedSize = capacity + kLargePage;
    void *mapped = ::mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    const auto at = (reinterpret_cast<std::uintptr_t>(mapped) + kLargePage - 1) & ~(kLargePage - 1);
    char *data = reinterpret_cast<char *>(at);
#ifdef MADV_HUGEPAGE
    ::madvise(data, capacity, MADV_HUGEPAGE); // only advice: without it, small pages
#endif
    if (FGot > 0)
        std::memcpy(data, FData, static_cast<std::size_t>(FGot));
    if (FMapped)
        ::munmap(FMapped, FMappedSize);
    FMapped = mapped;
    FMappedSize = mappedSize;
    FData = data;
    FCapacity = static_cast<qint64>(capacity) - 1;
    setGot(FGot);
}

void TFileBytes::setGot(qint64 aGot)
{
    FGot = aGot;
    if (FData)
        FData[FGot] = '\0'; // for any reader of C strings
    FView = QByteArray::fromRawData(FData, static_cast<qsizetype>(FGot));
}

void TFileBytes::Open(const QString &aFileName)
{
    Close();
    FFileName = aFileName;
    setGot(0); // the buffer stays for the next file
    FSize = 0;
    const QByteArray path = QFile::encodeName(aFileName);
    int fd = -1;
    do {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    struct stat st {
    };
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        fd = -1;
        errno = EISDIR;
    }
    if (fd < 0)
        throw EInOutError(QStringLiteral("Nie można otworzyć pliku %1: %2").arg(aFileName, errorText(errno)));
    FFd = fd;
    FSize = S_ISREG(st.st_mode) ? static_cast<qint64>(st.st_size) : 0;
}

void TFileBytes::ReadUpTo(qint64 aEnd)
{
    aEnd = std::min(aEnd, FSize);
    qint64 got = FGot;
    if (FFd < 0 || aEnd <= got)
        return;
    reserve(aEnd);
    while (got < aEnd) {
        const ssize_t n = ::read(FFd, FData + got, static_cast<size_t>(aEnd - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            setGot(got);
            throw EInOutError(QStringLiteral("Błąd odczytu pliku %1: %2").arg(FFileName, errorText(e)));
        }
        if (n == 0)
            break; // the file became shorter since it was opened
        got += n;
    }
    setGot(got);
}

void TFileBytes::Close()
{
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
}

const QByteArray &TFileBytes::Load(const QString &aFileName)
{
    Open(aFileName);
    ReadAll();
    Close();
    return FView;
}

} // namespace pelmar
