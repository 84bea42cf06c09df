/*
 * Works out where local data and the log live, from the loaded settings. GetDataPath reads
 * SaveDirectory through Config(), which loads the settings on first use, and falls back to the
 * shared documents folder, then to the program's folder. LogFolderFor keeps a usable configured
 * log folder and otherwise puts the log under GetDataPath's root.
 */
#include "core/config/DataPath.h"

#include "core/common/FileUtils.h"
#include "core/common/Logger.h"
#include "core/config/Config.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace pelmar
{

QString GetDataPath()
{
    const QString configured = Config().SaveDirectory;
    QString root;
    if (!configured.isEmpty()) {
        root = IncludeTrailingPathDelimiter(configured) + QStringLiteral("Karvent/");
    } else {
        const QString documents = SharedDocumentsFolder();
        if (!documents.isEmpty())
            root = IncludeTrailingPathDelimiter(documents) + QStringLiteral("Karvent/");
        else
            root = IncludeTrailingPathDelimiter(QCoreApplication::applicationDirPath());
    }
    Logger().Log(QStringLiteral("GetDataPath"), QStringLiteral("Config.SaveDirectory:") + configured);
    Logger().Log(QStringLiteral("GetDataPath"), QStringLiteral("Result:") + root);
    return root;
}

QString LogFolderFor(const QString &aConfigured)
{
    bool usable = !aConfigured.trimmed().isEmpty();
#ifndef Q_OS_WIN
    // Matches a drive letter and colon at the start, or a backslash anywhere: "C:\" and
    // "\\srv\log" are refused, while "/var/log/p" is kept.
    static const QRegularExpression windowsPath(QStringLiteral("^[A-Za-z]:|\\\\"));
    usable = usable && !windowsPath.match(aConfigured).hasMatch();
#endif
    return usable ? aConfigured : GetDataPath() + QStringLiteral("Log/");
}

} // namespace pelmar
