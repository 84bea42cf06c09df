// Opening the verification windows as children of the main window.
#pragma once

#include <QString>

class QWidget;

namespace pelmar
{

// Shows aWindow as a child of the main window aFrom belongs to, or on its own when aFrom has none.
void ShowDocumentWindow(QWidget *aFrom, QWidget *aWindow);

// A ".rcp" or ".drp" file in its verification window; nullptr (after the message) when the file
// cannot be loaded.
QWidget *OpenDocumentFile(QWidget *aFrom, const QString &aFileName);

} // namespace pelmar
