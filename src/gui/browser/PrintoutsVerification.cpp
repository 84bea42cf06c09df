// The printouts window's verification: the daily report in its window, the whole file by the
// printer, and the choice between the two.
#include "gui/browser/PrintoutsWindow.h"

#include "gui/browser/VerifyDialogs.h"
#include "gui/common/GuiSupport.h"
#include "gui/documents/DocumentWindows.h"
#include "gui/documents/ReportForm.h"
#include "gui/documents/VerificationPrinter.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/archive/DocumentVerification.h"
#include "core/archive/FileVerification.h"
#include "core/common/Interaction.h"
#include "core/common/TextCodecs.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QTableView>
#include <QThread>

namespace pelmar
{

// Needs FCardPanel and FFilesView, so the constructor calls it after BuildFilesTab. Each trigger
// runs its check through RunAction, the same wrapper the window's other buttons use.
void TVEDRAPrintoutsForm::BuildVerification()
{
    // Parented to the card panel, so the button is owned even if the layout cast below fails and
    // it is never placed. Index 2 puts it after the label and the combo box that BuildFilesTab
    // added.
    FVerifyButton = new QPushButton(QStringLiteral("Weryfikacja"), FCardPanel);
    FVerifyButton->setObjectName(QStringLiteral("btVerify"));
    // Under the card selector.
    if (auto *cards = qobject_cast<QBoxLayout *>(FCardPanel->layout()))
        cards->insertWidget(2, FVerifyButton);
    connect(FVerifyButton, &QPushButton::clicked, this,
            [this] { RunAction([this] { ChooseVerification(); }); });

    // The files grid's menu: the daily report of the row, or its whole file.
    auto *report = new QAction(QStringLiteral("Weryfikacja"), FFilesView);
    report->setObjectName(QStringLiteral("acCheckDailyReport"));
    auto *file = new QAction(QStringLiteral("Weryfikacja pliku"), FFilesView);
    file->setObjectName(QStringLiteral("acCheckFile"));
    FFilesView->addAction(report);
    FFilesView->addAction(file);
    // With this policy a right-click on the grid shows exactly the actions added to the view, here
    // the two above.
    FFilesView->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(report, &QAction::triggered, this, [this] { RunAction([this] { CheckDailyReport(); }); });
    connect(file, &QAction::triggered, this, [this] { RunAction([this] { CheckFileWithPrinter(); }); });
}

void TVEDRAPrintoutsForm::ChooseVerification()
{
    TVEDRAVerifyTypeForm dialog(this);
    // Cancel runs no check; otherwise the chosen radio button picks the path.
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (dialog.DailyReport())
        CheckDailyReport();
    else
        CheckFileWithPrinter();
}

// The row comes from CurrentRow, so with no selection the first row is checked. For a session that
// is not an electronic copy the form opens without loaded data.
QWidget *TVEDRAPrintoutsForm::CheckDailyReport()
{
    const int row = CurrentRow();
    if (row < 0 || row >= FSession->Rows().size())
        return nullptr;
    // Held as a raw pointer until ShowDocumentWindow takes it; if reading the file throws, it is
    // deleted here and the exception goes on to the caller.
    auto *form = new TVEDRAReportForm;
    if (FSession->IsECopy()) {
        try {
            const QString file = FSession->Rows()[row].File;
            TDailyReportExtractor extractor;
            const QByteArray unique = extractor.ExtractSerialNumber(file);
            const QByteArray hash = extractor.ExtractDailyHashNumber(file);
            form->Load(extractor.Parse(file, true), unique, hash);
        } catch (...) {
            delete form;
            throw;
        }
    }
    ShowDocumentWindow(this, form);
    return form;
}

std::optional<TVerifyResult> TVEDRAPrintoutsForm::CheckFileWithPrinter()
{
    const int row = CurrentRow();
    if (row < 0 || row >= FSession->Rows().size())
        return std::nullopt;
    TFileVerificationData file;
    // The file is read and checked before any dialog appears. An input error becomes a warning and
    // any other EPelmarError an error message, both returning nullopt; other exception types
    // propagate.
    try {
        file = ReadFileForVerification(FSession->Rows()[row].File);
        VerifiedUniqueNo(cp1250ToUnicode(file.UniqueNo));
    } catch (const EVerifyInputError &e) {
        Interaction().message(VerifyInputCaption(), e.message(), TMsgIcon::Warning);
        return std::nullopt;
    } catch (const EPelmarError &e) {
        Interaction().message(QStringLiteral("Informacja"), e.message(), TMsgIcon::Error);
        return std::nullopt;
    }
    TVEDRAVerifyFileForm dialog(this);
    // The dialog is modeless here, and processEvents lets it appear before the synchronous
    // VerifyECopyFile call starts.
    dialog.show();
    QApplication::processEvents();
    // The dialog is painted before the line takes over.
    QThread::msleep(200);
    TVerifyResult result = TVerifyResult::NotVerified;
    try {
        result = VerifyECopyFile(VerificationPrinter(), file);
    } catch (...) {
        // Hidden before rethrowing, so the progress dialog does not stay on screen after a failed
        // check.
        dialog.hide();
        throw;
    }
    // Hidden and then reopened as the verdict: the status text and an enabled OK are set first,
    // then OnShowFileVerdict, when set, receives the dialog instead of the modal exec.
    dialog.hide();
    dialog.SetStatus(VerifyResultText(result));
    dialog.SetDone(true);
    if (OnShowFileVerdict)
        OnShowFileVerdict(dialog);
    else
        dialog.exec();
    return result;
}

} // namespace pelmar
