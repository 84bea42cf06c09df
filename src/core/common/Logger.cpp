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
    if (aEnabled)
        StartIn(aFolder);
    else
        Stop();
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
