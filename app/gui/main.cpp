#include "gui/common/GuiSupport.h"
#include "gui/common/Translations.h"
#include "gui/shell/MainWindow.h"

#include "core/archive/ArchiveLayout.h"
#include "core/archive/FolderWriters.h"
#include "core/common/Errors.h"
#include "core/common/Interaction.h"
#include "core/common/Logger.h"
#include "core/config/Config.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <cstdio>
#include <cstring>

using namespace pelmar;

int main(int argc, char **argv)
{
    // Answered before the application object, which would need a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::puts("KARVENT Pelmar " PELMAR_VERSION_TEXT);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::puts("Użycie: pelmar [--config PLIK] [KATALOG|PLIK]...\n"
                      "Otwiera podane katalogi kopii elektronicznej lub pamięci fiskalnej i pliki.\n"
                      "  --config PLIK  inny plik ustawień niż config.xml programu\n"
                      "  --version      nazwa i wersja programu");
            return 0;
        }
    }
    // The application object first: the configuration's location rule needs the program's
    // folder, and must give the same answer now as at the save when the program ends.
    QApplication app(argc, argv);
    QStringList args = QApplication::arguments().mid(1);
    // "--config FILE": another settings file than the program's own (the demo's scratch one).
    if (const qsizetype i = args.indexOf(QStringLiteral("--config")); i >= 0 && i + 1 < args.size()) {
        SetConfigFile(args.at(i + 1));
        args.remove(i, 2);
    }
    // The log and the configuration come next; everything after may use them.
    Logger();
    Config();
    ApplyLogConfig(Logger());
    // What a killed import left is cleared before the archive is listed.
    try {
        CleanArchiveLeftovers();
    } catch (const EPelmarError &) {
        // its leftovers are never listed, whatever stays of them
    }

    ApplyPelmarStyle(app);
    InstallPolishTranslations(app);
    SetApplicationIdentity(app);

    TGuiInteraction interaction;
    SetInteraction(&interaction);
    int rc = 0;
    {
        TVEDRAMainForm mainForm;
        mainForm.show();
        // Folders and files named on the command line open as "Otwórz" and the folder actions do.
        for (const QString &arg : args) {
            const QFileInfo info(arg);
            if (info.isDir())
                mainForm.OpenFolder(IsFiscalMemoryFolder(arg) ? FMData : SDCard, info.absoluteFilePath());
            else if (info.isFile())
                RunAction([&] { mainForm.OpenFile(info.absoluteFilePath()); });
        }
        rc = QApplication::exec();
    }
    SetInteraction(nullptr);
    Config().Save();
    return rc;
}
