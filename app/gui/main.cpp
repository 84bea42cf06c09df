#include "gui/common/GuiSupport.h"
#include "gui/common/Translations.h"
#include "gui/shell/MainWindow.h"

#include "core/archive/ArchiveLayout.h"
#include "core/common/Interaction.h"
#include "core/common/Logger.h"
#include "core/config/Config.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

using namespace pelmar;

int main(int argc, char **argv)
{
    // The application object first: the configuration's location rule needs the program's
    // folder, and must give the same answer now as at the save when the program ends.
    QApplication app(argc, argv);
    // The log and the configuration come next; everything after may use them.
    Logger();
    Config();
    ApplyLogConfig(Logger());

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
        for (const QString &arg : QApplication::arguments().mid(1)) {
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
