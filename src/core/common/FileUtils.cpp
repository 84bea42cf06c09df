#include "FileUtils.h"

#include "Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace pelmar {

QString IncludeTrailingPathDelimiter(const QString &aPath)
{
    if (aPath.isEmpty() || aPath.endsWith(u'/') || aPath.endsWith(QDir::separator()))
        return aPath;
    return aPath + u'/';
}

bool ForceDirectories(const QString &aPath)
{
    return !aPath.isEmpty() && QDir().mkpath(aPath);
}

void WriteFileAtomic(const QString &aFileName, const QByteArray &aData)
{
    const QFileInfo info(aFileName);
    ForceDirectories(info.absolutePath());
    QSaveFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Nie można utworzyć pliku %1: %2").arg(aFileName, file.errorString()));
    if (file.write(aData) != aData.size()) {
        const QString why = file.errorString();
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

QByteArray ReadWholeFile(const QString &aFileName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Nie można otworzyć pliku %1: %2").arg(aFileName, file.errorString()));
    return file.readAll();
}

} // namespace pelmar
