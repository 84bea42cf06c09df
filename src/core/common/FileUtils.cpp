/*
 * Path helpers and whole-file writes and reads, with failures raised as EInOutError carrying a
 * Polish message. WriteFileAtomic and TAtomicFileWriter both write unbuffered through QSaveFile
 * into a temporary, compare the bytes written with the file's size, and either cancel the
 * temporary or commit it over the target. TAtomicFileWriter gathers pieces in its own buffer and
 * writes them out at 64 KiB; Commit writes the remainder before checking and renaming.
 */
#include "core/common/FileUtils.h"

#include "core/common/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace pelmar
{

QString IncludeTrailingPathDelimiter(const QString &aPath)
{
    // An empty path stays empty rather than becoming "/", and a path already ending in a separator
    // is not given a second one.
    if (aPath.isEmpty() || aPath.endsWith(u'/') || aPath.endsWith(QDir::separator()))
        return aPath;
    return aPath + u'/';
}

bool ForceDirectories(const QString &aPath)
{
    // An empty path gives false without touching the file system; an existing folder gives true.
    return !aPath.isEmpty() && QDir().mkpath(aPath);
}

void WriteFileAtomic(const QString &aFileName, const QByteArray &aData)
{
    const QFileInfo info(aFileName);
    // The result is ignored: a folder that could not be made shows as the open failure below.
    ForceDirectories(info.absolutePath());
    QSaveFile file(aFileName);
    // Unbuffered, so that a short write (a full disk) shows in the count: a buffered QSaveFile
    // flushes inside commit() and can commit a truncated file after a partial write.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EInOutError(
            QStringLiteral("Nie można utworzyć pliku %1: %2").arg(aFileName, file.errorString()));
    qsizetype written = 0;
    while (written < aData.size()) {
        const qint64 n = file.write(aData.constData() + written, aData.size() - written);
        // A zero or negative count stops the loop, and the size check below reports it.
        if (n <= 0)
            break;
        written += n;
    }
    // Both counts are checked: the sum of write results and the size the file reports.
    if (written != aData.size() || file.size() != aData.size()) {
        QString why = file.errorString();
        // A short write with no error set gets a generic reason: no space on the disk, or the file
        // size limit exceeded.
        if (file.error() == QFileDevice::NoError)
            why = QStringLiteral("brak miejsca na dysku lub przekroczony rozmiar pliku");
        // Cancelling drops the temporary, so the previous file at aFileName stays as it was.
        file.cancelWriting();
        throw EInOutError(QStringLiteral("Błąd zapisu pliku %1: %2").arg(aFileName, why));
    }
    if (!file.commit())
        throw EInOutError(QStringLiteral("Błąd zapisu pliku %1: %2").arg(aFileName, file.errorString()));
}

bool TryWriteFileAtomic(const QString &aFileName, const QByteArray &aData)
{
    try {
        WriteFileAtomic(aFileName, aData);
        return true;
    } catch (const EPelmarError &) {
        return false;
    }
}

TAtomicFileWriter::TAtomicFileWriter(const QString &aFileName)
    : FFileName(aFileName)
    , FFile(std::make_unique<QSaveFile>(aFileName))
{
    ForceDirectories(QFileInfo(aFileName).absolutePath());
    if (!FFile->open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EInOutError(
            QStringLiteral("Nie można utworzyć pliku %1: %2").arg(aFileName, FFile->errorString()));
    // 64 KiB is the threshold at which Write hands the buffer to Flush.
    FBuffer.reserve(1 << 16);
}

TAtomicFileWriter::~TAtomicFileWriter()
{
    // A file still open here was never committed, so its temporary is discarded.
    if (FFile->isOpen())
        FFile->cancelWriting();
}

void TAtomicFileWriter::Write(const QByteArray &aData)
{
    FBuffer += aData;
    if (FBuffer.size() >= (1 << 16))
        Flush();
}

void TAtomicFileWriter::Flush()
{
    qsizetype done = 0;
    while (done < FBuffer.size()) {
        const qint64 n = FFile->write(FBuffer.constData() + done, FBuffer.size() - done);
        if (n <= 0) {
            QString why = FFile->errorString();
            if (FFile->error() == QFileDevice::NoError)
                why = QStringLiteral("brak miejsca na dysku lub przekroczony rozmiar pliku");
            FFile->cancelWriting();
            throw EInOutError(QStringLiteral("Błąd zapisu pliku %1: %2").arg(FFileName, why));
        }
        done += n;
    }
    // FWritten counts only bytes accepted by write, and Commit compares it with the file's size.
    FWritten += FBuffer.size();
    FBuffer.clear();
}

void TAtomicFileWriter::Commit()
{
    Flush();
    // A file shorter than FWritten means a write fell short, so the temporary is cancelled rather
    // than committed.
    if (FFile->size() != FWritten) {
        FFile->cancelWriting();
        throw EInOutError(
            QStringLiteral("Błąd zapisu pliku %1: brak miejsca na dysku lub przekroczony rozmiar pliku")
                .arg(FFileName));
    }
    if (!FFile->commit())
        throw EInOutError(QStringLiteral("Błąd zapisu pliku %1: %2").arg(FFileName, FFile->errorString()));
}

QByteArray ReadWholeFile(const QString &aFileName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(
            QStringLiteral("Nie można otworzyć pliku %1: %2").arg(aFileName, file.errorString()));
    return file.readAll();
}

} // namespace pelmar
