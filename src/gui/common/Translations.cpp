/*
 * Tries the folder beside the program, then Qt's installed translations, and keeps the first
 * Polish qtbase translator that both loads and installs.
 */
#include "gui/common/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace pelmar
{

QString InstallPolishTranslations(QCoreApplication &aApp)
{
    const QStringList folders{QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
    for (const QString &folder : folders) {
        auto *translator = new QTranslator(&aApp);
        if (translator->load(QStringLiteral("qtbase_pl"), folder) &&
            QCoreApplication::installTranslator(translator))
            return translator->filePath();
        // A translator that failed to load or install is deleted at once rather than left as a
        // child of the application.
        delete translator;
    }
    return {};
}

} // namespace pelmar
