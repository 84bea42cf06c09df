// Unit uLogger: the diagnostic log.
#include "core/common/Logger.h"

#include "core/common/FileUtils.h"
#include "core/common/TextCodecs.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#endif

namespace pelmar
{

TLogger::TLogger() = default;

TLogger::~TLogger()
{
    Stop();
}

void TLogger::Apply(bool aEnabled, const QString &aFolder)
{
    if (!aEnabled) {
        Stop();
        return;
    }
    if (FFile && !SameFolder(QFileInfo(FFile->fileName()).absolutePath(), aFolder))
        MoveTo(aFolder);
    StartIn(aFolder);
}

bool TLogger::SameFolder(const QString &aA, const QString &aB)
{
    const auto norm = [](const QString &aPath) {
        const QFileInfo info(aPath);
        const QString canonical = info.canonicalFilePath();
        return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    };
    return norm(aA) == norm(aB);
}

void TLogger::MoveTo(const QString &aFolder)
{
    // The file of this run of logging goes along with everything written so far, and the
    // records go on in the new folder; when it cannot be moved, they go on where they were.
    const QString old = FFile->fileName();
    const QString target = IncludeTrailingPathDelimiter(aFolder) + QFileInfo(old).fileName();
    FFile->close();
    FFile.reset();
    ForceDirectories(QFileInfo(target).absolutePath());
    QString now = old;
    if (QFile::rename(old, target)) {
        now = target;
    } else {
        // A file of the same name there already (or a copy across file systems Qt did not
        // manage): the lines are appended to it, and the old file goes only once they are in.
        QFile from(old);
        QFile to(target);
        if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly | QIODevice::Append)) {
            const QByteArray lines = from.readAll();
            const bool copied = to.write(lines) == lines.size() && to.flush();
            to.close();
            from.close();
            if (copied) {
                QFile::remove(old);
                now = target;
            }
        }
    }
    auto file = std::make_unique<QFile>(now);
    if (file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
        FFile = std::move(file);
}

void TLogger::StartIn(const QString &aFolder)
{
    // A start while running keeps the current file: one file per run of logging.
    if (FFile)
        return;
    const QString name = IncludeTrailingPathDelimiter(aFolder) + QStringLiteral("Pelmar log ") +
                         QDateTime::currentDateTime().toString(QStringLiteral("dd-MM-yyyy HHmm (ss)")) +
                         QStringLiteral(".log");
    // The log must never disturb the work it watches: any failure leaves it stopped.
    ForceDirectories(QFileInfo(name).absolutePath());
    auto file = std::make_unique<QFile>(name);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return;
    FFile = std::move(file);
}

void TLogger::Stop()
{
    if (!FFile)
        return;
    FFile->close();
    FFile.reset();
}

bool TLogger::Active() const
{
    return FFile != nullptr;
}

QString TLogger::FileName() const
{
    return FFile ? FFile->fileName() : QString();
}

void TLogger::LogWrite(const QByteArray &aData)
{
    if (FFile)
        Append("WRITE: " + aData + "\r\n");
}

void TLogger::LogRead(const QByteArray &aData)
{
    if (FFile)
        Append("READ: " + aData + "\r\n");
}

void TLogger::Log(const QByteArray &aID, const QByteArray &aMsg)
{
    if (FFile)
        Append(aID + ": " + aMsg + "\r\n");
}

void TLogger::Log(const QString &aID, const QString &aMsg)
{
    if (FFile)
        Log(unicodeToCp1250(aID), unicodeToCp1250(aMsg));
}

void TLogger::Append(const QByteArray &aRecord)
{
    // A full disc must not break a device transfer: a record that cannot be written is lost.
    FFile->write(aRecord);
    FFile->flush();
    // Each record reaches the disc before the call returns, so a crash loses at most one.
#ifdef Q_OS_UNIX
    ::fdatasync(FFile->handle());
#elif defined(Q_OS_WIN)
    ::_commit(FFile->handle());
#endif
}

TLogger &Logger()
{
    static TLogger logger;
    return logger;
}

} // namespace pelmar
