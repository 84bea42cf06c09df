#pragma once

#include <QString>

class QCoreApplication;

namespace pelmar
{

// Qt's own texts (standard dialogs, their buttons, context menus, the print preview) in Polish,
// from the "translations" folder beside the program (what a package ships) or else from Qt's
// installed translations. Returns the file loaded, empty when none was found.
QString InstallPolishTranslations(QCoreApplication &aApp);

} // namespace pelmar
