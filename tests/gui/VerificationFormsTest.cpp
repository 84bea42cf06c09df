// The receipt and daily-report verification windows offscreen: filling them from the archive,
// the printer's verdict from pelmar-sim, the result reset on every edit, .rcp/.drp round trips
// and opening those files from the main window.
#include "gui/documents/ReceiptForm.h"
#include "gui/documents/ReportForm.h"
#include "gui/documents/VerificationPrinter.h"
#include "gui/shell/MainWindow.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/analysis/Receipt.h"
#include "core/archive/DocumentVerification.h"
#include "core/common/Interaction.h"
#include "core/common/TextCodecs.h"
#include "core/config/Config.h"
#include "devices/PortPreparation.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/printer/PrinterLinkAdapter.h"

#include "SimServer.h"
#include "TestUtil.h"

#include <QComboBox>
#include <QDirIterator>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

// The two verdict texts the windows show; any other text means no verdict.
const QString Positive = QStringLiteral("Weryfikacja pozytywna!");
const QString Negative = QStringLiteral("Weryfikacja negatywna!");

class VerificationForms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        SetInteraction(&FShown);
        FDevice = FTemp.filePath(QStringLiteral("device"));
        // pelmar-sim builds an archive with a fixed seed: two daily reports, six receipts a day,
        // invoices and the unique number ABC12345678.
        const TRun r =
            sim({QStringLiteral("archive"), FDevice, QStringLiteral("--seed"), QStringLiteral("11"),
                 QStringLiteral("--reports"), QStringLiteral("2"), QStringLiteral("--receipts-per-day"),
                 QStringLiteral("6"), QStringLiteral("--invoices"), QStringLiteral("--unique-no"),
                 QStringLiteral("ABC12345678")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
        // Report files begin with "0" and sit below the unique-number folder; sorting fixes their
        // order, so FFiles[1] is report 2.
        QDirIterator it(FDevice + QStringLiteral("/ABC12345678"), {QStringLiteral("0*.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            FFiles << it.next();
        FFiles.sort();
        ASSERT_EQ(FFiles.size(), 2);
    }
    void TearDown() override
    {
        // The verification printer and the interaction are global, so they are reset after every
        // test, even when ServePrinter was not called.
        SetVerificationPrinter(nullptr);
        SetInteraction(nullptr);
    }

    // The windows ask pelmar-sim printer over a loopback socket. Time-outs are short only where
    // the test waits for silence; elsewhere a loaded machine must not turn a verdict into none.
    void ServePrinter(QStringList aOptions = {}, int aTimeoutMs = 3000)
    {
        // The transcript file records what the simulator received; a test compares its size to
        // prove nothing was sent.
        aOptions << QStringLiteral("--device") << FDevice << QStringLiteral("--transcript")
                 << FTemp.filePath(QStringLiteral("transcript.txt"));
        FSim = TSimServer::printerTcp(aOptions);
        ASSERT_TRUE(FSim->ok()) << FSim->error().toStdString();
        FPrinter = std::make_unique<TFPrinter>(&FShown);
        TPortSettings settings;
        // Port type 1 with host and port reaches the simulator over TCP on the loopback address.
        settings.PortTypeID = 1;
        settings.TCPHost = QStringLiteral("127.0.0.1");
        settings.TCPPort = FSim->tcpPort();
        OpenPort(*FPrinter, QString(), settings);
        FPrinter->SetAllTimeouts(aTimeoutMs);
        // The fixture owns the adapter; TearDown unregisters it before the members are destroyed.
        FLink = std::make_unique<TPrinterLinkAdapter>(*FPrinter);
        SetVerificationPrinter(FLink.get());
    }

    // The first receipt (not an invoice, not cancelled) the archive holds.
    TReceipt FirstReceipt(int aDocType)
    {
        TReceipt receipt;
        // Earlier printout numbers are tried in every file before later ones; entries without a
        // number or items are skipped.
        for (int printout = 1; printout < 60; ++printout)
            for (const QString &file : std::as_const(FFiles))
                if (ReadDocument(file, printout, receipt) && receipt.DocType == aDocType && receipt.No > 0 &&
                    receipt.Count() > 0)
                    return receipt;
        // Records the failure but returns an empty receipt, so the test goes on.
        ADD_FAILURE() << "no document of type " << aDocType;
        return receipt;
    }

    template <typename T> static T *child(QWidget *aForm, const char *aName)
    {
        // EXPECT rather than ASSERT, so it can be used inside expressions; a missing widget is
        // reported by name.
        T *w = aForm->findChild<T *>(QString::fromLatin1(aName));
        EXPECT_NE(w, nullptr) << aName;
        return w;
    }
    static void click(QWidget *aForm)
    {
        // CheckBT starts the verification against the printer.
        QTest::mouseClick(child<QPushButton>(aForm, "CheckBT"), Qt::LeftButton);
    }

    QTemporaryDir FTemp;
    TRecordingInteraction FShown;
    QString FDevice;
    QStringList FFiles;
    std::unique_ptr<TSimServer> FSim;
    std::unique_ptr<TFPrinter> FPrinter;
    std::unique_ptr<TPrinterLinkAdapter> FLink;
};

} // namespace

TEST_F(VerificationForms, ReceiptWindowShowsTheFoundReceipt)
{
    TReceipt receipt = FirstReceipt(1);
    TVEDRAReceiptForm form;
    form.Load(receipt);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Weryfikacja paragonu"));
    EXPECT_EQ(child<QLabel>(&form, "HeaderLabel")->text(), QStringLiteral("Weryfikacja paragonu"));
    auto *grid = child<QTableWidget>(&form, "ItemsGrid");
    // The grid always has 255 numbered rows; the row at index Count() is the first empty one.
    EXPECT_EQ(grid->rowCount(), 255);
    EXPECT_EQ(grid->item(0, 1)->text(), cp1250ToUnicode(receipt.GetItem(0)->Name));
    EXPECT_EQ(grid->item(0, 2)->text(), cp1250ToUnicode(receipt.GetItem(0)->PTU));
    EXPECT_EQ(grid->item(254, 0)->text(), QStringLiteral("255"));
    EXPECT_TRUE(grid->item(receipt.Count(), 1)->text().isEmpty());
    EXPECT_EQ(child<QLineEdit>(&form, "ControlNoEdit")->text(), cp1250ToUnicode(receipt.Hash));
    EXPECT_EQ(child<QLineEdit>(&form, "TotalEdit")->text(), cp1250ToUnicode(FormatAmount(receipt.Total)));
    EXPECT_EQ(child<QLabel>(&form, "VerificationLabel")->text(), QStringLiteral("(niezweryfikowany)"));
    EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), QStringLiteral("Symbol stawki VAT"));

    // An invoice: caption, type and the rate column's title follow.
    const TReceipt invoice = FirstReceipt(2);
    // Loading an invoice switches the caption, the type box and the title of the rate column;
    // changing the box back reverses them.
    form.Load(invoice);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Weryfikacja faktury"));
    EXPECT_EQ(child<QComboBox>(&form, "DocTypeCB")->currentIndex(), 1);
    EXPECT_EQ(form.DocType(), 2);
    EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), QStringLiteral("Wartość stawki VAT"));
    child<QComboBox>(&form, "DocTypeCB")->setCurrentIndex(0);
    EXPECT_EQ(form.DocType(), 1);
    EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), QStringLiteral("Symbol stawki VAT"));

    // Clear empties the name and rate columns but keeps the row numbers.
    QTest::mouseClick(child<QPushButton>(&form, "ClearBT"), Qt::LeftButton);
    for (int row = 0; row < 255; ++row)
        EXPECT_TRUE(grid->item(row, 1)->text().isEmpty() && grid->item(row, 2)->text().isEmpty()) << row;
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("1"));
}

TEST_F(VerificationForms, ReceiptIsConfirmedAndOneChangedFigureRejected)
{
    ServePrinter();
    TVEDRAReceiptForm form;
    form.Load(FirstReceipt(1));
    click(&form);
    EXPECT_EQ(form.VerificationText(), Positive) << FShown.messageTexts().join(u'\n').toStdString();

    // The verdict does not stay beside changed data.
    auto *grid = child<QTableWidget>(&form, "ItemsGrid");
    // An edit drops the verdict at once; checking again gives a negative one.
    grid->item(0, 1)->setText(grid->item(0, 1)->text() + QStringLiteral("X"));
    EXPECT_EQ(form.VerificationText(), QStringLiteral("(niezweryfikowany)"));
    click(&form);
    EXPECT_EQ(form.VerificationText(), Negative);

    // An invoice too.
    form.Load(FirstReceipt(2));
    EXPECT_EQ(form.VerificationText(), QStringLiteral("(niezweryfikowany)"));
    click(&form);
    EXPECT_EQ(form.VerificationText(), Positive);
    EXPECT_TRUE(FShown.Messages.isEmpty()) << FShown.messageTexts().join(u'\n').toStdString();
}

TEST_F(VerificationForms, SilentPrinterGivesNoVerdict)
{
    // The simulator drops a reply and the 400 ms time-out ends the wait, so neither verdict may
    // appear.
    ServePrinter({QStringLiteral("--drop"), QStringLiteral("1")}, 400);
    TVEDRAReceiptForm form;
    form.Load(FirstReceipt(1));
    click(&form);
    EXPECT_NE(form.VerificationText(), Positive);
    EXPECT_NE(form.VerificationText(), Negative);
}

TEST_F(VerificationForms, NoPortConfiguredSaysSoAndSendsNothing)
{
    const QString saved = Config().PortName;
    const int savedType = Config().PortTypeID;
    Config().PortName.clear();
    Config().PortTypeID = 0;
    TVEDRAReceiptForm form;
    form.Load(FirstReceipt(1));
    click(&form);
    // Config is restored before any assertion, so a failure cannot leave the port unset for later
    // tests.
    Config().PortName = saved;
    Config().PortTypeID = savedType;
    EXPECT_EQ(form.VerificationText(), QStringLiteral("(niezweryfikowany)"));
    ASSERT_EQ(FShown.Messages.size(), 1);
    EXPECT_TRUE(FShown.Messages[0].Text.startsWith(QStringLiteral("Nie wybrano portu drukarki")))
        << FShown.Messages[0].Text.toStdString();
}

TEST_F(VerificationForms, CashRegisterOnTheLineIsRefusedWithTheMessage)
{
    // With this simulator option, the window refuses to verify and shows one message, giving no
    // verdict.
    ServePrinter({QStringLiteral("--enq-ack")});
    TVEDRAReceiptForm form;
    form.Load(FirstReceipt(1));
    click(&form);
    EXPECT_EQ(form.VerificationText(), QStringLiteral("(niezweryfikowany)"));
    ASSERT_EQ(FShown.Messages.size(), 1);
    EXPECT_EQ(
        FShown.Messages[0].Text,
        QStringLiteral("Weryfikacja możliwa tylko po protokole drukarki oraz w przypadku kas protokole PC2"));
}

TEST_F(VerificationForms, ReportWindowConfirmsTheDailyReportAndWarnsOnAShortUniqueNumber)
{
    ServePrinter();
    TVEDRAReportForm form;
    TDailyReportExtractor extractor;
    // Reads the second daily report, together with its serial number and daily hash.
    const RFMRecord record = extractor.Parse(FFiles[1], true);
    form.Load(record, extractor.ExtractSerialNumber(FFiles[1]), extractor.ExtractDailyHashNumber(FFiles[1]));
    EXPECT_EQ(form.Edit(QStringLiteral("IDNoEdit"))->text(), QStringLiteral("ABC12345678"));
    EXPECT_EQ(form.Edit(QStringLiteral("ReportNoEdit"))->text(), QStringLiteral("2"));
    EXPECT_TRUE(form.Edit(QStringLiteral("SaleTotAEdit"))->isHidden());
    click(&form);
    EXPECT_EQ(form.VerificationText(), Positive) << FShown.messageTexts().join(u'\n').toStdString();

    // Appending a digit changes the receipt count, which drops the verdict; checking again gives a
    // negative one.
    form.Edit(QStringLiteral("RCPCountEdit"))
        ->setText(form.Edit(QStringLiteral("RCPCountEdit"))->text() + u'0');
    EXPECT_EQ(form.VerificationText(), QStringLiteral("(niezweryfikowany)"));
    click(&form);
    EXPECT_EQ(form.VerificationText(), Negative);

    const qsizetype sentBefore = readFile(FTemp.filePath(QStringLiteral("transcript.txt"))).size();
    // A ten-character unique number is refused before anything is sent: the transcript keeps its
    // size.
    form.Edit(QStringLiteral("IDNoEdit"))->setText(QStringLiteral("ABC1234567"));
    click(&form);
    ASSERT_EQ(FShown.Messages.size(), 1);
    EXPECT_EQ(FShown.Messages[0].Caption, QStringLiteral("Błędne dane"));
    EXPECT_EQ(FShown.Messages[0].Text, QStringLiteral("Błędna wartość \"Nr unikatowy\""));
    EXPECT_EQ(form.VerificationText(), QStringLiteral("(niezweryfikowany)"));
    EXPECT_EQ(readFile(FTemp.filePath(QStringLiteral("transcript.txt"))).size(), sentBefore);
}

TEST_F(VerificationForms, RcpAndDrpRoundTripsThroughTheMainWindow)
{
    const QString rcp = FTemp.filePath(QStringLiteral("paragon.rcp"));
    const QString drp = FTemp.filePath(QStringLiteral("raport.drp"));
    TReceiptDocument receipt;
    {
        TVEDRAReceiptForm form;
        form.Load(FirstReceipt(1));
        receipt = form.Document();
        form.SaveToFile(rcp);
        TVEDRAReportForm report;
        report.SetDocument(ReportDocumentFromFile(FFiles[0]));
        // A value typed into the form must survive the .drp round trip.
        report.Edit(QStringLiteral("SaleTotFBEdit"))->setText(QStringLiteral("7"));
        report.SaveToFile(drp);
    }
    TVEDRAMainForm main;
    auto *opened = qobject_cast<TVEDRAReceiptForm *>(main.OpenFile(rcp));
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(main.MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(ReceiptVerificationText(opened->Document()), ReceiptVerificationText(receipt));

    // Loading into a window with other items clears them.
    auto *grid = child<QTableWidget>(opened, "ItemsGrid");
    // Row 200 is beyond the receipt's items; reloading the file must clear it.
    grid->item(200, 1)->setText(QStringLiteral("stary towar"));
    ASSERT_TRUE(opened->LoadFromFile(rcp));
    EXPECT_TRUE(grid->item(200, 1)->text().isEmpty());

    auto *report = qobject_cast<TVEDRAReportForm *>(main.OpenFile(drp));
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->Edit(QStringLiteral("SaleTotFBEdit"))->text(), QStringLiteral("7"));
    EXPECT_EQ(ReportVerificationText(report->Document()),
              ReportVerificationText(ReportDocumentFromFile(FFiles[0])));
    EXPECT_EQ(main.MdiArea()->subWindowList().size(), 2);

    // Files that are not such documents: the message, and no window.
    const QString bad = FTemp.filePath(QStringLiteral("zly.drp"));
    writeFile(bad, "nie xml");
    // Unlike a foreign .fp3, a bad .drp or missing .rcp does not throw: OpenFile returns nullptr
    // and shows a message.
    EXPECT_EQ(main.OpenFile(bad), nullptr);
    EXPECT_EQ(main.OpenFile(FTemp.filePath(QStringLiteral("brak.rcp"))), nullptr);
    ASSERT_EQ(FShown.Messages.size(), 2);
    EXPECT_EQ(FShown.Messages[0].Text, QStringLiteral("Błędny format pliku"));
    EXPECT_EQ(FShown.Messages[1].Text, QStringLiteral("Nie można otworzyć pliku"));
    EXPECT_EQ(FShown.Messages[1].Caption, QStringLiteral("Błąd"));
    EXPECT_EQ(main.MdiArea()->subWindowList().size(), 2);

    // "Zapisz" of the main window writes the active document's own file.
    main.MdiArea()->setActiveSubWindow(main.MdiArea()->subWindowList().at(0));
    const QString again = FTemp.filePath(QStringLiteral("znowu.rcp"));
    main.SaveActive(again);
    TReceiptDocument reread;
    ASSERT_TRUE(LoadReceiptDocument(again, reread));
    EXPECT_EQ(ReceiptVerificationText(reread), ReceiptVerificationText(receipt));
}
