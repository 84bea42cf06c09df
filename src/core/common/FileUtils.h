#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QSaveFile;

namespace pelmar
{

QString IncludeTrailingPathDelimiter(const QString &aPath);
bool ForceDirectories(const QString &aPath);

// Writes the whole file through a temporary in the same folder and renames it into place, so
// that a failed write leaves the previous file as it was. Creates missing folders.
// Raises EInOutError with a Polish message when the file cannot be written.
void WriteFileAtomic(const QString &aFileName, const QByteArray &aData);
bool TryWriteFileAtomic(const QString &aFileName, const QByteArray &aData);

// A file written piece by piece into a temporary beside the target and renamed into place by
// Commit(); destroyed without Commit(), it leaves the previous file untouched. Every short
// write raises EInOutError (QSaveFile's own buffering can commit a truncated file after a
// partial write, so this buffers itself and writes unbuffered).
class TAtomicFileWriter
{
public:
    explicit TAtomicFileWriter(const QString &aFileName);
    ~TAtomicFileWriter();
    TAtomicFileWriter(const TAtomicFileWriter &) = delete;
    TAtomicFileWriter &operator=(const TAtomicFileWriter &) = delete;
    void Write(const QByteArray &aData);
    void Commit();

private:
    void Flush();
    QString FFileName;
    std::unique_ptr<QSaveFile> FFile;
    QByteArray FBuffer;
    qint64 FWritten = 0;
};

// Reads a whole file; EInOutError when it cannot be opened.
QByteArray ReadWholeFile(const QString &aFileName);

} // namespace pelmar
