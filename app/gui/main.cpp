#include "shell/GuiSupport.h"
#include "shell/VEDRAMainForms.h"

#include "common/Interaction.h"
#include "common/uLogger.h"
#include "config/uConfig.h"

#include <QApplication>

using namespace pelmar;

int main(int argc, char **argv)
{
    // The log and the configuration come first; everything after may use them.
    Logger();
    Config();
    Logger().ApplyConfig();

    QApplication app(argc, argv);
    ApplyPelmarStyle(app);
    QApplication::setApplicationName(QStringLiteral("Przegladarka wydruków fiskalnych"));
    QApplication::setApplicationDisplayName(QStringLiteral("Przegladarka wydruków fiskalnych"));
    QApplication::setOrganizationName(QStringLiteral("KARVENT"));

    TGuiInteraction interaction;
    SetInteraction(&interaction);
    int rc = 0;
    {
        TVEDRAMainForm mainForm;
        mainForm.show();
        rc = QApplication::exec();
    }
    SetInteraction(nullptr);
    Config().Save();
    return rc;
}
