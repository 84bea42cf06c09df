/*
 * Tests the printouts window that the main form opens from fiscal-memory folders, electronic-copy
 * archive folders, ECB files and dump files. The fixture sends every file the program writes into
 * a temporary directory and routes messages to a recorder, so tests count and read them instead of
 * showing dialogs. Each test opens a source through the main form and then checks the list model,
 * the preview, the report view and the print title. Some tests also print to PDF and read the text
 * back. A failed open must return null, give exactly one message and leave no window behind.
 */
#include "GuiTestMain.h"

#include "gui/browser/PrintoutsWindow.h"
#include "gui/common/ReportRenderer.h"
#include "gui/documents/DocumentWidgets.h"
#include "gui/shell/MainWindow.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/FormatSettings.h"
#include "core/common/Interaction.h"
#include "core/common/TextCodecs.h"
#include "core/config/Config.h"
#include "core/formats/DeviceInfo.h"
#include "core/formats/FMRecord.h"

#include "TestUtil.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

class PrintoutsFormTest : public ::testing::Test
{
protected:
    // Runs before each test: points the save directory into the temporary tree, so files written
    // while opening (such as root/Karvent/a.txt) stay inside it. It clears LastDir so
    // folder-dialog starts are not carried over from a previous test, and installs the recorder.
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        Config().SaveDirectory = FTemp.filePath(QStringLiteral("root"));
        Config().LastDir.clear();
        SetInteraction(&FShown);
    }
    // Unhooks the recorder before the fixture, and FShown with it, is destroyed, so later messages
    // never reach a dead object.
    void TearDown() override { SetInteraction(nullptr); }
    QString Path(const QString &aRelative) const { return FTemp.filePath(aRelative); }

    // A fiscal-memory folder: one rate record and three daily reports, numbers 5 to 7.
    QString MakeFMFolder()
    {
        // The last path part is the device number, and the window title and print titles end with
        // it.
        const QString folder = Path(QStringLiteral("fm/XYZ98765432"));
        RFMRecord rates;
        rates.RecordType = fmrtPTUChange;
        rates.PTU[0] = "23,00";
        rates.Date = EncodeDate(2014, 3, 2);
        // The rate record takes 0001.fmr. The daily reports below get 0002 to 0004, because the
        // name is "000" followed by i + 2 (for i = 0..2 that gives 2, 3, 4).
        SaveFMRecord(folder + QStringLiteral("/0001.fmr"), rates);
        TDeviceInfo info;
        info.LineLen = 40;
        // Writes a device description beside the records. The "fmpusty" case shows that this file
        // alone, with no records, still counts as empty.
        info.SaveToFile(folder + QStringLiteral("/device.xml"));
        for (int i = 0; i < 3; ++i) {
            RFMRecord r;
            r.RecordType = fmrtNewDailyReport;
            // Report numbers 5, 6, 7 fall on 3, 4 and 5 March 2014. The range edits and the date
            // filters in the tests rely on these values.
            r.ReportNumber = QByteArray::number(5 + i);
            r.Date = EncodeDate(2014, 3, 3 + i);
            r.PTU[0] = "23,00";
            r.Sale[0] = "100";
            r.Total[0] = "123";
            r.TotalSale = "123.00";
            r.TotalTax = "23.00";
            SaveFMRecord(folder + QStringLiteral("/000%1.fmr").arg(i + 2), r);
        }
        return folder;
    }

    static QString Text(const QPlainTextEdit *aMemo) { return aMemo->toPlainText(); }

    // Removed with its contents when the fixture ends, so each test starts with an empty tree.
    QTemporaryDir FTemp;
    // Keeps every message shown during the test. Loops clear Messages before each case so the size
    // check counts only that case.
    TRecordingInteraction FShown;
};

} // namespace

// A fiscal-memory folder hides the card panel, lists one row per daily report and fills the range
// edits from the first and last report numbers.
TEST_F(PrintoutsFormTest, FiscalMemoryFolderFillsGridAndReport)
{
    TVEDRAMainForm main;
    TVEDRAPrintoutsForm *form = main.OpenFolder(FMData, MakeFMFolder());
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(FShown.Messages.isEmpty()) << FShown.messageTexts().join(u'|').toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Rekordy pamięci fiskalnej - XYZ98765432"));
    EXPECT_FALSE(form->CardPanel()->isVisibleTo(form));
    ASSERT_EQ(form->Model()->rowCount(), 3);
    EXPECT_EQ(form->Model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              QStringLiteral("Nr Raportu dobowego"));
    EXPECT_EQ(form->Model()->index(0, 0).data().toInt(), 5);
    // The first column must be at least this wide, in pixels.
    EXPECT_GE(form->FilesView()->columnWidth(0), 118);
    // The keyboard is on the list.
    EXPECT_EQ(form->focusWidget(), form->FilesView());
    // The first row's rebuilt daily report is in the preview; the report view holds the range.
    EXPECT_FALSE(Text(form->Preview()).isEmpty());
    // The periodic report over the whole range is built as soon as the folder opens, before any
    // filter is pressed.
    EXPECT_TRUE(Text(form->ReportView()).contains(QStringLiteral("RAPORT FISKALNY")));
    EXPECT_EQ(form->FromNoEdit()->text(), QStringLiteral("5"));
    EXPECT_EQ(form->ToNoEdit()->text(), QStringLiteral("7"));
    // The title names the report of the selected first row, number 5, and the device.
    EXPECT_EQ(form->GetReportTitle(), QStringLiteral("Raport dobowy nr 5 (XYZ98765432)"));
}

// Checks the range filter's error path and both filter modes, then the messages and cleanup for
// folders that cannot be opened.
TEST_F(PrintoutsFormTest, WrongNumbersAndWrongFolder)
{
    TVEDRAMainForm main;
    TVEDRAPrintoutsForm *form = main.OpenFolder(FMData, MakeFMFolder());
    // A snapshot is taken so the test can show that a rejected filter leaves the report view
    // untouched.
    const QString before = Text(form->ReportView());
    form->Tabs()->setCurrentIndex(1);
    // "x" is not a number, so pressing Filtruj gives one "Błędne dane" message and rebuilds
    // nothing.
    form->FromNoEdit()->setText(QStringLiteral("x"));
    form->ToNoEdit()->setText(QStringLiteral("5"));
    form->findChild<QPushButton *>(QStringLiteral("btFilter"))->click();
    ASSERT_EQ(FShown.Messages.size(), 1);
    EXPECT_EQ(FShown.Messages[0].Caption, QStringLiteral("Błędne dane"));
    EXPECT_EQ(FShown.Messages[0].Text, QStringLiteral("Wprowadź poprawne dane"));
    EXPECT_EQ(Text(form->ReportView()), before);

    // "Filtruj" by numbers, then by dates, refills the view and the print title follows.
    form->FromNoEdit()->setText(QStringLiteral("6"));
    form->ToNoEdit()->setText(QStringLiteral("7"));
    form->findChild<QPushButton *>(QStringLiteral("btFilter"))->click();
    EXPECT_TRUE(Text(form->ReportView()).contains(QStringLiteral("RAPORT FISKALNY")));
    EXPECT_EQ(form->GetReportTitle(),
              QStringLiteral("Raport okresowy (XYZ98765432)\r\nZakres wg numerów: 6 - 7"));
    form->ByDates()->setChecked(true);
    form->FromDateEdit()->setDate(QDate(2014, 3, 4));
    form->ToDateEdit()->setDate(QDate(2014, 3, 5));
    form->findChild<QPushButton *>(QStringLiteral("btFilter"))->click();
    EXPECT_TRUE(form->GetReportTitle().startsWith(
        QStringLiteral("Raport okresowy (XYZ98765432)\r\nZakres wg dat: ")));
    EXPECT_TRUE(Text(form->ReportView()).contains(QStringLiteral("RAPORT FISKALNY")));
    // Still one message: the two valid filters added none.
    EXPECT_EQ(FShown.Messages.size(), 1);

    // A folder that is not named after a device, a folder of device folders, an empty device
    // folder: the message says why, and no empty window is left.
    QDir().mkpath(Path(QStringLiteral("Raporty")));
    QDir().mkpath(Path(QStringLiteral("Archiwum/ABC12345678")));
    QDir().mkpath(Path(QStringLiteral("pusty/XYZ11111111")));
    QDir().mkpath(Path(QStringLiteral("karta/ABC12345.678")));
    QDir().mkpath(Path(QStringLiteral("dane/CDData/ABC12345678")));
    QDir().mkpath(Path(QStringLiteral("dane/FMData/ABC12345678")));
    QDir().mkpath(Path(QStringLiteral("fmpusty/XYZ22222222")));
    TDeviceInfo described;
    described.LineLen = 40;
    described.SaveToFile(Path(QStringLiteral("fmpusty/XYZ22222222/device.xml")));
    // Each case gives a folder, a source type and a text the single message must contain.
    // "Raporty" is listed twice, so that one message must hold both texts. "dane" shows that
    // device folders are searched one level deeper and listed with their parent name, for either
    // source.
    const struct {
        const char *Folder;
        TSourceTypes Source;
        const char *Message;
    } cases[] = {
        {"Raporty", SDCard, "nie jest katalogiem urządzenia"},
        {"Raporty", SDCard, "Wybierz katalog nazwany numerem unikatowym urządzenia"},
        {"Archiwum", SDCard, "Katalogi urządzeń w nim: ABC12345678"},
        {"karta", SDCard, "Katalogi urządzeń w nim: ABC12345.678"},
        {"dane", SDCard, "Katalogi urządzeń w nim: CDData/ABC12345678, FMData/ABC12345678"},
        {"dane", FMData, "Katalogi urządzeń w nim: CDData/ABC12345678, FMData/ABC12345678"},
        {"pusty/XYZ11111111", SDCard, "Brak wydruków w katalogu"},
        {"fmpusty/XYZ22222222", FMData, "Brak wydruków w katalogu"},
    };
    for (const auto &c : cases) {
        FShown.Messages.clear();
        // OpenFolder returns null on every failure here.
        EXPECT_EQ(main.OpenFolder(c.Source, Path(QString::fromUtf8(c.Folder))), nullptr) << c.Folder;
        // Runs pending deleteLater calls, so a window that was created and then dropped is really
        // gone before the subwindows are counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(FShown.Messages.size(), 1) << c.Folder;
        EXPECT_TRUE(FShown.Messages[0].Text.contains(QString::fromUtf8(c.Message)))
            << FShown.Messages[0].Text.toStdString();
        // One subwindow is left: the fiscal-memory form opened at the start of this test.
        EXPECT_EQ(main.MdiArea()->subWindowList().size(), 1) << c.Folder;
    }
}

// Opens an ECB file and a dump file, then saves the dump's preview through the main window.
TEST_F(PrintoutsFormTest, EcbAndDumpFilesOpenInPrintoutsWindows)
{
    // Each record is 33 bytes: four 'x' bytes, the text padded with spaces to 21 bytes, and eight
    // 'y' bytes. For example, "SUMA 3,50" gets 12 spaces added.
    QByteArray ecb;
    for (const QByteArray &l :
         {QByteArray("Rozmiar linii: 20\xA4"), QByteArray("PARAGON FISKALNY"), QByteArray("SUMA 3,50")})
        ecb += QByteArray(4, 'x') + l.leftJustified(21, ' ') + QByteArray(8, 'y');
    writeFile(Path(QStringLiteral("a.ECB")), ecb);
    writeFile(Path(QStringLiteral("b.dmp")), "zrzut pamieci\r\n");
    TVEDRAMainForm main;
    auto *e = qobject_cast<TVEDRAPrintoutsForm *>(main.OpenFile(Path(QStringLiteral("a.ECB"))));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Model()->rowCount(), 1);
    EXPECT_TRUE(Text(e->Preview()).contains(QStringLiteral("PARAGON FISKALNY")));
    // Opening the ECB file also writes its text, renamed to .txt, under root/Karvent in the save
    // directory.
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("root/Karvent/a.txt"))));
    auto *d = qobject_cast<TVEDRAPrintoutsForm *>(main.OpenFile(Path(QStringLiteral("b.dmp"))));
    ASSERT_NE(d, nullptr);
    // The preview drops the trailing CR LF of the dump.
    EXPECT_EQ(Text(d->Preview()), QStringLiteral("zrzut pamieci"));
    // "Zapisz" of the main window writes the preview, every line whole.
    main.SaveActive(Path(QStringLiteral("zapis.txt")));
    // Saving puts CR LF back after each line, so the file matches the original bytes.
    EXPECT_EQ(readFile(Path(QStringLiteral("zapis.txt"))), QByteArray("zrzut pamieci\r\n"));
}

// A file that is not what its name says, or holds no printout, is said so once; no empty window
// is left.
TEST_F(PrintoutsFormTest, BadOrEmptyFilesLeaveNoEmptyWindow)
{
    // Content that is not in ECB format under an .ecb name must give a format message.
    // Whitespace-only and zero-byte dumps must report that there are no printouts.
    writeFile(Path(QStringLiteral("obcy.ecb")), "PK\x03\x04 to nie jest kopia");
    writeFile(Path(QStringLiteral("pusty.dmp")), " \r\n\r\n");
    writeFile(Path(QStringLiteral("zero.dmp")), "");
    const struct {
        const char *File;
        const char *Message;
    } cases[] = {
        {"obcy.ecb", "Błędny format pliku ECB"},
        {"pusty.dmp", "Brak wydruków w pliku"},
        {"zero.dmp", "Brak wydruków w pliku"},
    };
    TVEDRAMainForm main;
    for (const auto &c : cases) {
        FShown.Messages.clear();
        EXPECT_EQ(main.OpenFile(Path(QString::fromUtf8(c.File))), nullptr) << c.File;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(FShown.Messages.size(), 1)
            << c.File << ": " << FShown.messageTexts().join(u'|').toStdString();
        EXPECT_TRUE(FShown.Messages[0].Text.contains(QString::fromUtf8(c.Message)))
            << c.File << ": " << FShown.Messages[0].Text.toStdString();
        // The main form is shared by every case, so an empty list shows that no earlier case left
        // a window behind either.
        EXPECT_TRUE(main.MdiArea()->subWindowList().isEmpty()) << c.File;
    }
}

// Prints the periodic-report tab to PDF and checks the title band, page footer and report body in
// the extracted text.
TEST_F(PrintoutsFormTest, PrintPeriodicalReportToPdf)
{
    TVEDRAMainForm main;
    TVEDRAPrintoutsForm *form = main.OpenFolder(FMData, MakeFMFolder());
    form->Tabs()->setCurrentIndex(1);
    const QString pdf = Path(QStringLiteral("raport.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    // The printer is set up first, and only then switched to PDF output with a file name, so those
    // two settings come last and are the ones that hold.
    TReportRenderer::SetupPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(main.PrintActive(printer));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Raport okresowy (XYZ98765432)"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Zakres wg numerów: 5 - 7")));
    EXPECT_TRUE(text.contains(QStringLiteral("Strona 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("RAPORT FISKALNY")));
    EXPECT_TRUE(text.contains(QStringLiteral("OKRESOWY")));
}

// One date format on screen and paper: the short date of the format settings, the year always
// whole.
TEST_F(PrintoutsFormTest, DatesFollowTheFormatSettings)
{
    // The global format settings are saved here and restored after the loop, because each case
    // overwrites the short date format.
    const TFormatSettings saved = FormatSettings();
    const struct {
        const char *Setting;
        const char *Shown;
        const char *Date;
    } cases[] = {
        {"yyyy/MM/dd", "yyyy/MM/dd", "2014/03/03"},
        {"M/d/yy", "M/d/yyyy", "3/3/2014"},
        {"d.MM.yyyy", "d.MM.yyyy", "3.03.2014"},
    };
    for (const auto &c : cases) {
        const QString shown = QString::fromLatin1(c.Shown);
        FormatSettings().ShortDateFormat = QString::fromLatin1(c.Setting);
        TVEDRAMainForm main;
        TVEDRAPrintoutsForm *form = main.OpenFolder(FMData, MakeFMFolder());
        ASSERT_NE(form, nullptr);
        // Column 1 of the first row holds report 5's date, 3 March 2014, in the shown format.
        EXPECT_EQ(form->Model()->index(0, 1).data().toString(), QString::fromLatin1(c.Date));
        for (const QDateEdit *d : form->findChildren<QDateEdit *>())
            EXPECT_EQ(d->displayFormat(), shown) << c.Setting;
        // The picker is created without a parent, so the unique_ptr deletes it.
        std::unique_ptr<QDateEdit> picker(NewDatePicker(nullptr));
        EXPECT_EQ(picker->displayFormat(), shown) << c.Setting;
        // The printout's title band dates it the same way.
        form->Tabs()->setCurrentIndex(1);
        const QString pdf = Path(QStringLiteral("data.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        TReportRenderer::SetupPrinter(printer);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        ASSERT_TRUE(main.PrintActive(printer));
        // The print's title band carries today's date, so the expected text is built from the
        // current date in the same format.
        EXPECT_TRUE(pdfText(pdf).contains(QDate::currentDate().toString(shown))) << c.Setting;
    }
    FormatSettings() = saved;
}

// Checks where folder dialogs start: home when nothing else is set, then root/Karvent once it
// exists, then its CDData subfolder once that exists, and a set LastDir over both.
TEST_F(PrintoutsFormTest, FolderDialogsStartAtLastDirOrCDData)
{
    {
        // A start folder that does not exist would leave the dialog in the working folder.
        TVEDRAMainForm main;
        EXPECT_EQ(main.FolderDialogStart(), QDir::homePath());
        QDir().mkpath(Path(QStringLiteral("root/Karvent")));
        EXPECT_EQ(main.FolderDialogStart(), Path(QStringLiteral("root/Karvent")));
        QDir().mkpath(Path(QStringLiteral("root/Karvent/CDData")));
        EXPECT_EQ(main.FolderDialogStart(), Path(QStringLiteral("root/Karvent/CDData")));
        // Closing the scope destroys this main form; the check below shows that LastDir is then in
        // the configuration.
        main.SetLastDirOpen(Path(QStringLiteral("gdzies")));
    }
    // Kept in the configuration when the main window goes.
    EXPECT_EQ(Config().LastDir, Path(QStringLiteral("gdzies")));
    TVEDRAMainForm again;
    EXPECT_EQ(again.FolderDialogStart(), Path(QStringLiteral("gdzies")));
    // Cleared so the value does not reach later tests that share the configuration.
    Config().LastDir.clear();
}

// Opens the sample electronic-copy archive, a card folder whose name has a dot, and checks the
// list, preview, filters and report variants.
TEST_F(PrintoutsFormTest, SyntheticArchiveFolder)
{
    TVEDRAMainForm main;
    main.show();
    TVEDRAPrintoutsForm *form = main.OpenFolder(SDCard, dataPath(QStringLiteral("sample-400/ABC12345.678")));
    EXPECT_TRUE(FShown.Messages.isEmpty()) << FShown.messageTexts().join(u'|').toStdString();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Pliki kopii elektronicznej - ABC12345678"));
    const QByteArrayList manifest = readFile(dataPath(QStringLiteral("sample-400/manifest.txt"))).split('\n');
    // Each manifest line starting with "R;" counts as one listed file, so the expected row count
    // follows the sample data.
    const auto reports = std::count_if(manifest.cbegin(), manifest.cend(),
                                       [](const QByteArray &l) { return l.startsWith("R;"); });
    ASSERT_EQ(form->Model()->rowCount(), reports);
    EXPECT_EQ(form->Model()->index(0, 0).data().toInt(), 120);
    EXPECT_TRUE(form->CardPanel()->isVisibleTo(form));
    EXPECT_EQ(form->CardSelector()->currentText(), QStringLiteral("Wszystkie"));
    EXPECT_TRUE(form->RangeLabel()->text().startsWith(QStringLiteral("Zakres nr wydruku (")));

    // The preview shows the chosen file filtered: no line prefix, no markers.
    form->FilesView()->selectRow(2);
    const QString preview = Text(form->Preview());
    EXPECT_TRUE(preview.startsWith(QStringLiteral("Plik: 0122.txt"))) << preview.left(80).toStdString();
    EXPECT_TRUE(preview.contains(QStringLiteral("P A R A G O N   F I S K A L N Y")));
    // Neither byte 0xA4 nor 0xBB may reach the preview.
    EXPECT_FALSE(preview.contains(QChar(0x00A4)));
    EXPECT_FALSE(preview.contains(QChar(0x00BB)));
    EXPECT_EQ(form->GetReportTitle(), QStringLiteral("Raport dobowy nr 122 (ABC12345678)"));

    form->Tabs()->setCurrentIndex(1);
    form->FromNoEdit()->setText(QStringLiteral("121"));
    form->ToNoEdit()->setText(QStringLiteral("122"));
    form->findChild<QPushButton *>(QStringLiteral("btFilter"))->click();
    const QString byNumbers = Text(form->ReportView());
    EXPECT_TRUE(byNumbers.contains(QStringLiteral("ŁĄCZNY RAPORT OKRESOWY")));
    EXPECT_TRUE(byNumbers.contains(QStringLiteral("121")));
    form->ByDates()->setChecked(true);
    form->FromDateEdit()->setDate(QDate(2014, 3, 3));
    form->ToDateEdit()->setDate(QDate(2014, 3, 3));
    form->findChild<QPushButton *>(QStringLiteral("btFilter"))->click();
    EXPECT_TRUE(Text(form->ReportView()).contains(QStringLiteral("ŁĄCZNY RAPORT OKRESOWY")));
    // The one-day date filter must give a different report than the number range 121–122.
    EXPECT_NE(Text(form->ReportView()), byNumbers);
    // The summary variant is shorter than the full data.
    const qsizetype full = Text(form->ReportView()).size();
    // Variant index 1 is the summary, which must be shorter than the full report just measured.
    form->VariantSelector()->setCurrentIndex(1);
    EXPECT_LT(Text(form->ReportView()).size(), full);
    EXPECT_TRUE(FShown.Messages.isEmpty()) << FShown.messageTexts().join(u'|').toStdString();
}

// Prints the first archived daily report to PDF and checks the copy marks and that it runs onto a
// second page.
TEST_F(PrintoutsFormTest, PrintDailyReportFileWithCopyMarks)
{
    TVEDRAMainForm main;
    TVEDRAPrintoutsForm *form = main.OpenFolder(SDCard, dataPath(QStringLiteral("sample-400/ABC12345.678")));
    ASSERT_GT(form->Model()->rowCount(), 0);
    // Setting PELMAR_KEEP_PDF writes the PDF to that path instead of the temporary tree.
    const QString pdf = qEnvironmentVariable("PELMAR_KEEP_PDF", Path(QStringLiteral("dobowy.pdf")));
    QPrinter printer(QPrinter::HighResolution);
    TReportRenderer::SetupPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(main.PrintActive(printer));
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Raport dobowy nr 120 (ABC12345678)")));
    // Each receipt, invoice and spaced "FISKALNY DOBOWY" heading counts as one copy mark. Full
    // "RAPORT FISKALNY DOBOWY" headings also hold that phrase and are subtracted. For example, 2
    // receipts, 1 invoice and 1 daily report must give 3 marks.
    EXPECT_TRUE(text.contains(QStringLiteral("P A R A G O N   F I S K A L N Y")));
    // Every fiscal document printed from the copy is marked as a copy.
    EXPECT_EQ(text.count(QStringLiteral("K O P I A")),
              text.count(QStringLiteral("P A R A G O N   F I S K A L N Y")) +
                  text.count(QStringLiteral("F A K T U R A")) +
                  text.count(QStringLiteral("F I S K A L N Y   D O B O W Y")) -
                  text.count(QStringLiteral("R A P O R T   F I S K A L N Y   D O B O W Y")));
    // The report needs more than one page.
    EXPECT_TRUE(text.contains(QStringLiteral("Strona 2")));
    EXPECT_FALSE(text.contains(QChar(0x00A4)));
}
