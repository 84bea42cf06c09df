/*
 * Opens verification windows. A ".rcp" suffix, in any letter case, picks the receipt window and
 * every other suffix the daily-report window. Only a window whose file loaded is shown: inside the
 * main window reached through aFrom's top-level window, or as a free window when there is none. A
 * window that fails to load is deleted here and the caller gets nullptr.
 */
#include "gui/documents/DocumentWindows.h"

#include "gui/documents/ReceiptForm.h"
#include "gui/documents/ReportForm.h"
#include "gui/shell/MainWindow.h"

#include <QFileInfo>

namespace pelmar
{

void ShowDocumentWindow(QWidget *aFrom, QWidget *aWindow)
{
    auto *main = aFrom ? qobject_cast<TVEDRAMainForm *>(aFrom->window()) : nullptr;
    if (main) {
        main->AddChild(aWindow, aWindow->objectName());
    } else {
        aWindow->show();
        aWindow->raise();
    }
}

QWidget *OpenDocumentFile(QWidget *aFrom, const QString &aFileName)
{
    if (QFileInfo(aFileName).suffix().toLower() == QStringLiteral("rcp")) {
        auto *form = new TVEDRAReceiptForm;
        if (!form->LoadFromFile(aFileName)) {
            delete form;
            return nullptr;
        }
        ShowDocumentWindow(aFrom, form);
        return form;
    }
    auto *form = new TVEDRAReportForm;
    if (!form->LoadFromFile(aFileName)) {
        delete form;
        return nullptr;
    }
    ShowDocumentWindow(aFrom, form);
    return form;
}

} // namespace pelmar
