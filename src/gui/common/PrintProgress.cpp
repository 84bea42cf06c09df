#include "gui/common/PrintProgress.h"

#include <QApplication>
#include <QProgressDialog>

#include <algorithm>

namespace pelmar
{

namespace
{
// A few pages are done before the user could read the dialog.
constexpr int PagesWorthShowing = 20;
} // namespace

TPrintProgress::TPrintProgress(QWidget *aParent, const QString &aText, int aEstimatedPages)
    : FDialog(std::make_unique<QProgressDialog>(aText, QStringLiteral("Przerwij"), 0,
                                                std::max(1, aEstimatedPages), aParent))
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FDialog->setWindowTitle(QStringLiteral("Drukowanie"));
    FDialog->setWindowModality(Qt::ApplicationModal);
    FDialog->setAutoReset(false);
    FDialog->setAutoClose(false);
    FDialog->setMinimumDuration(1000);
    // Esc closes the dialog the way "Przerwij" does, whichever of the two gets the key.
    QObject::connect(FDialog.get(), &QDialog::rejected, FDialog.get(), &QProgressDialog::cancel);
    FDialog->setValue(0);
    if (aEstimatedPages >= PagesWorthShowing)
        FDialog->show();
}

TPrintProgress::~TPrintProgress()
{
    FDialog->hide();
    QApplication::restoreOverrideCursor();
}

bool TPrintProgress::Step(int aPage)
{
    if (aPage >= FDialog->maximum())
        FDialog->setMaximum(aPage + 1);
    // A modal dialog lets pending events through here, its own "Przerwij" and Esc among them.
    FDialog->setValue(aPage);
    QCoreApplication::processEvents();
    return !FDialog->wasCanceled();
}

} // namespace pelmar
