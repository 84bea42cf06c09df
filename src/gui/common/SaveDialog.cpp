/*
 * Runs a modal save-mode file dialog with aSuffix as its default suffix and returns its first
 * selected path, or an empty string on cancel.
 */
#include "gui/common/SaveDialog.h"

#include <QFileDialog>

namespace pelmar
{

QString AskSaveFileName(QWidget *aParent, const QString &aCaption, const QString &aFilter,
                        const QString &aSuffix)
{
    QFileDialog dialog(aParent, aCaption, QString(), aFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(aSuffix);
    // An accepted dialog with no selected file is treated like a cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace pelmar
