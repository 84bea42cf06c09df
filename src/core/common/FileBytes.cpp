#include "core/common/FileBytes.h"

#include "core/common/Errors.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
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
}

void TFileBytes::Open(const QString &aFileName)
{
    Close();
    FFileName = aFileName;
    FBuffer.resize(0); // the capacity stays for the next file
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
    qint64 got = FBuffer.size();
    if (FFd < 0 || aEnd <= got)
        return;
    if (FBuffer.capacity() < aEnd)
        FBuffer.reserve(static_cast<qsizetype>(aEnd));
    FBuffer.resize(static_cast<qsizetype>(aEnd));
    char *data = FBuffer.data();
    while (got < aEnd) {
        const ssize_t n = ::read(FFd, data + got, static_cast<size_t>(aEnd - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int e = errno;
            FBuffer.resize(static_cast<qsizetype>(got));
            throw EInOutError(QStringLiteral("Błąd odczytu pliku %1: %2").arg(FFileName, errorText(e)));
        }
        if (n == 0)
            break; // the file became shorter since it was opened
        got += n;
    }
    FBuffer.resize(static_cast<qsizetype>(got));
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
    return FBuffer;
}

} // namespace pelmar
