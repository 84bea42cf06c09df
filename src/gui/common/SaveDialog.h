#pragma once

#include <QString>

class QWidget;

namespace pelmar
{

// Asks for the name of a file to write. A name typed without an extension gets aSuffix from
// the dialog itself, so that its question about overwriting concerns the file that will be
// written. Empty when the user cancels.
QString AskSaveFileName(QWidget *aParent, const QString &aCaption, const QString &aFilter,
                        const QString &aSuffix);

} // namespace pelmar
