// The printouts window's verification offscreen against pelmar-sim printer: the files grid's
// menu (daily report, whole file), the "Weryfikacja" choice, and "Sprawdź" on a found document.
#include "gui/browser/DocumentsTab.h"
#include "gui/browser/PrintoutsWindow.h"
#include "gui/browser/VerifyDialogs.h"
#include "gui/documents/ReceiptForm.h"
#include "gui/documents/ReportForm.h"
#include "gui/documents/VerificationPrinter.h"

#include "core/archive/PrintoutsSession.h"
#include "core/common/Interaction.h"
#include "devices/PortPreparation.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/printer/PrinterLinkAdapter.h"

#include "SimServer.h"
#include "TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

// Tests the printouts window's verification against a simulated printer reached over TCP. Each
// test builds a fresh archive, serves a printer on it and opens the window on the device folder.
// Verdicts reach FVerdicts through the form's OnShowFileVerdict hook, and any message the code
// raises lands in FShown, so assertions compare texts. ServePrinter must run before a check,
// because the form reaches the printer only through the link registered with
// SetVerificationPrinter. Positive and Negative are the exact status texts of a confirmed and a
// rejected check.
const QString Positive = QStringLiteral("Weryfikacja pozytywna!");
const QString Negative = QStringLiteral("Weryfikacja negatywna!");

class PrintoutsVerification : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        SetInteraction(&FShown);
        FArchive = FTemp.filePath(QStringLiteral("a"));
        // Builds three daily reports of six receipts each under the unique number ABC12345678 with
        // a fixed seed; Open's expected row count of 3 follows from the --reports value.
        const TRun r =
            sim({QStringLiteral("archive"), FArchive, QStringLiteral("--reports"), QStringLiteral("3"),
                 QStringLiteral("--receipts-per-day"), QStringLiteral("6"), QStringLiteral("--seed"),
                 QStringLiteral("4"), QStringLiteral("--unique-no"), QStringLiteral("ABC12345678")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    }
    void TearDown() override
    {
        // The registration is cleared first because FLink is destroyed with the fixture after
        // TearDown. The form goes next, while FShown is still registered.
        SetVerificationPrinter(nullptr);
        FForm.reset();
        SetInteraction(nullptr);
    }

    // Time-outs are short only where the test waits for silence; elsewhere a loaded machine must
    // not turn a verdict into none.
    void ServePrinter(QStringList aOptions = {}, int aTimeoutMs = 3000)
    {
        // The simulator serves the archive folder as its device, so its printer holds the same
        // documents the window reads.
        aOptions << QStringLiteral("--device") << FArchive;
        FSim = TSimServer::printerTcp(aOptions);
        ASSERT_TRUE(FSim->ok()) << FSim->error().toStdString();
        FPrinter = std::make_unique<TFPrinter>(&FShown);
        TPortSettings settings;
        settings.PortTypeID = 1;
        settings.TCPHost = QStringLiteral("127.0.0.1");
        settings.TCPPort = FSim->tcpPort();
        OpenPort(*FPrinter, QString(), settings);
        // aTimeoutMs applies to every printer timeout at once.
        FPrinter->SetAllTimeouts(aTimeoutMs);
        // The adapter is built on FPrinter, which the fixture keeps alive alongside it.
        FLink = std::make_unique<TPrinterLinkAdapter>(*FPrinter);
        SetVerificationPrinter(FLink.get());
    }

    // A printouts window on the archive's device folder (or a copy of it).
    void Open(const QString &aFolder)
    {
        FForm = std::make_unique<TVEDRAPrintoutsForm>();
        FForm->Session().SourceType = SDCard;
        FForm->Session().DeviceFolder = aFolder;
        FForm->Session().FullRange = true;
        FForm->OpenData();
        // Three rows, one per report made in SetUp; later tests select rows 0 to 2 by this count.
        ASSERT_EQ(FForm->Session().Rows().size(), 3);
        // Records each verdict's status text and requires its OK button to be enabled every time.
        FForm->OnShowFileVerdict = [this](TVEDRAVerifyFileForm &aDialog) {
            FVerdicts << aDialog.Status();
            EXPECT_TRUE(aDialog.OkButton()->isEnabled());
        };
    }

    QAction *MenuAction(const char *aName) const
    {
        auto *a = FForm->FilesView()->findChild<QAction *>(QString::fromLatin1(aName));
        EXPECT_NE(a, nullptr) << aName;
        // The action must also be attached to the view, not merely exist as its child.
        EXPECT_TRUE(FForm->FilesView()->actions().contains(a));
        return a;
    }

    QTemporaryDir FTemp;
    TRecordingInteraction FShown;
    QString FArchive;
    std::unique_ptr<TSimServer> FSim;
    std::unique_ptr<TFPrinter> FPrinter;
    std::unique_ptr<TPrinterLinkAdapter> FLink;
    std::unique_ptr<TVEDRAPrintoutsForm> FForm;
    QStringList FVerdicts;
};

} // namespace

TEST_F(PrintoutsVerification, EveryFileOfTheListIsConfirmedThroughTheGridMenu)
{
    ServePrinter();
    Open(FArchive + QStringLiteral("/ABC12345678"));
    EXPECT_TRUE(FForm->VerifyButton()->isEnabled());
    // acCheckFile acts on the selected row, so each row is selected first; three rows give three
    // verdicts.
    for (int row = 0; row < 3; ++row) {
        FForm->FilesView()->selectRow(row);
        MenuAction("acCheckFile")->trigger();
    }
    EXPECT_EQ(FVerdicts, QStringList(3, Positive)) << FShown.messageTexts().join(u'\n').toStdString();
    EXPECT_TRUE(FShown.Messages.isEmpty()) << FShown.messageTexts().join(u'\n').toStdString();
}

TEST_F(PrintoutsVerification, ChangedFileIsRejectedAndASilentPrinterGivesNoVerdict)
{
    // A copy of the device folder whose second file has one byte of its printouts changed.
    const QString copy = FTemp.filePath(QStringLiteral("kopia/ABC12345678"));
    const auto tree = snapshotTree(FArchive + QStringLiteral("/ABC12345678"));
    // Keys ending in '/' are folders and are skipped; every file is written under the copy at the
    // same relative path.
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        if (!it.key().endsWith(u'/'))
            writeFile(copy + u'/' + it.key(), it.value());
    const QString second = copy + QStringLiteral("/0001/0002.txt");
    QByteArray bytes = readFile(second);
    // Lowering the 'S' of the last "SUMA" changes exactly one byte; the assert requires the word
    // to be found past the first byte.
    const qsizetype at = bytes.lastIndexOf("SUMA");
    ASSERT_GT(at, 0);
    bytes[at] = 's';
    writeFile(second, bytes);

    ServePrinter();
    Open(copy);
    FForm->FilesView()->selectRow(1);
    // Row 1 holds the changed file and is rejected, while untouched row 0 is confirmed. FVerdicts
    // keeps call order, hence Negative first.
    EXPECT_EQ(FForm->CheckFileWithPrinter(), TVerifyResult::Rejected);
    FForm->FilesView()->selectRow(0);
    EXPECT_EQ(FForm->CheckFileWithPrinter(), TVerifyResult::Confirmed);
    EXPECT_EQ(FVerdicts, (QStringList{Negative, Positive}));

    // A second server replaces the first, with --drop 1 and a 400 ms timeout so the silent
    // exchange ends quickly.
    ServePrinter({QStringLiteral("--drop"), QStringLiteral("1")}, 400);
    FVerdicts.clear();
    FShown.Messages.clear();
    // No new row is selected, so row 0, confirmed a moment ago, is checked again. Any result must
    // come from the silence, not the file.
    MenuAction("acCheckFile")->trigger();
    // Either the status query went unanswered (its message) or the verdict did.
    if (FVerdicts.isEmpty()) {
        EXPECT_EQ(FShown.Messages.size(), 1);
    } else {
        ASSERT_EQ(FVerdicts.size(), 1);
        EXPECT_NE(FVerdicts[0], Positive);
        EXPECT_NE(FVerdicts[0], Negative);
    }
}

TEST_F(PrintoutsVerification, DailyReportOpensInItsWindowAndIsConfirmed)
{
    ServePrinter();
    Open(FArchive + QStringLiteral("/ABC12345678"));
    FForm->FilesView()->selectRow(2);
    MenuAction("acCheckDailyReport")->trigger();
    TVEDRAReportForm *report = nullptr;
    // The action returns nothing, so the report window is found among the top-level widgets.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *r = qobject_cast<TVEDRAReportForm *>(w))
            report = r;
    ASSERT_NE(report, nullptr);
    // Row 2 is the third file, so report number 3 under the unique number given in SetUp.
    EXPECT_EQ(report->Edit(QStringLiteral("ReportNoEdit"))->text(), QStringLiteral("3"));
    EXPECT_EQ(report->Edit(QStringLiteral("IDNoEdit"))->text(), QStringLiteral("ABC12345678"));
    report->Check();
    EXPECT_EQ(report->VerificationText(), Positive) << FShown.messageTexts().join(u'\n').toStdString();
    delete report;
}

TEST_F(PrintoutsVerification, WeryfikacjaAsksWhichCheck)
{
    ServePrinter();
    Open(FArchive + QStringLiteral("/ABC12345678"));
    // Cancel: nothing; "Plik kopii elektronicznej": the file check.
    for (bool accept : {false, true}) {
        // The click below blocks in the modal dialog, so the answer is queued and runs once the
        // dialog shows. Inside the lambda, ASSERT_NE only leaves the lambda.
        QTimer::singleShot(0, [accept] {
            auto *dialog = qobject_cast<TVEDRAVerifyTypeForm *>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // The report check is preselected. The rejected first pass gives nothing, and the
            // accepted second pass gives one file verdict, hence a single Positive.
            EXPECT_TRUE(dialog->ReportChoice()->isChecked());
            dialog->FileChoice()->setChecked(true);
            accept ? dialog->accept() : dialog->reject();
        });
        FForm->VerifyButton()->click();
    }
    EXPECT_EQ(FVerdicts, QStringList{Positive});
}

TEST_F(PrintoutsVerification, SprawdzOpensTheFoundReceiptWhichThePrinterConfirms)
{
    ServePrinter();
    Open(FArchive + QStringLiteral("/ABC12345678"));
    TDocumentsTab *tab = FForm->DocumentsTab();
    EXPECT_FALSE(tab->CheckButton()->isEnabled());
    tab->findChild<QPushButton *>(QStringLiteral("btSearch"))->click();
    ASSERT_GT(tab->Model()->rowCount(), 2);
    EXPECT_TRUE(tab->CheckButton()->isEnabled());
    // A receipt that was not cancelled.
    int row = 0;
    // Rows with RCPNo 0 are skipped; the first other row is opened.
    while (row < tab->Model()->rowCount() && tab->Model()->Row(row)->RCPNo == 0)
        ++row;
    tab->List()->setCurrentIndex(tab->Model()->index(row, 0));
    // OpenDocument returns the window it opened, which must be a visible receipt form before Check
    // asks the printer.
    auto *form = qobject_cast<TVEDRAReceiptForm *>(tab->OpenDocument());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    form->Check();
    EXPECT_EQ(form->VerificationText(), Positive) << FShown.messageTexts().join(u'\n').toStdString();
    delete form;
}
