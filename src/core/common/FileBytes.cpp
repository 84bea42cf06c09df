/*
 * Reads a file with plain system calls into one TLargePageBuffer that outlives each file, and
 * exposes the bytes read through FView, a QByteArray over that buffer rather than a copy. Open
 * resets the view and records the size, ReadUpTo reads further into the buffer, and setGot keeps
 * the buffer's size, the trailing zero and FView in step. Load runs Open, ReadAll and Close in
 * that order.
 */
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

void TFileBytes::setGot(qint64 aGot)
{
    // The zero goes at index aGot, just past the bytes, which relies on ReadUpTo having reserved
    // one byte more than it reads; Data() is null only before the first Reserve.
    FBuffer.SetSize(static_cast<qsizetype>(aGot));
    if (char *data = FBuffer.Data())
        data[aGot] = '\0'; // for any reader of C strings
    FView = QByteArray::fromRawData(FBuffer.Data(), static_cast<qsizetype>(aGot));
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
    // A directory opens read-only without error, so it is refused here with EISDIR and reported
    // like any other file that cannot be opened.
    if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        fd = -1;
        errno = EISDIR;
    }
    if (fd < 0)
        throw EInOutError(QStringLiteral("Nie można otworzyć pliku %1: %2").arg(aFileName, errorText(errno)));
    FFd = fd;
    // If fstat fails, st stays zeroed; then, as for pipes and devices, the size is 0 and ReadAll
    // reads nothing.
    FSize = S_ISREG(st.st_mode) ? static_cast<qint64>(st.st_size) : 0;
}

void TFileBytes::ReadUpTo(qint64 aEnd)
{
    aEnd = std::min(aEnd, FSize);
    qint64 got = Got();
    if (FFd < 0 || aEnd <= got)
        return;
    FBuffer.Reserve(static_cast<qsizetype>(aEnd + 1 - got)); // and the zero after the bytes
    char *data = FBuffer.Data();
    while (got < aEnd) {
        const ssize_t n = ::read(FFd, data + got, static_cast<size_t>(aEnd - got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // errno is saved before setGot so the message reports the failed read; the bytes read
            // before the failure stay visible in FView.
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
