/*
 * Drives the documents tab of the printouts window through its widgets, against an archive the
 * simulator writes for each test. The fixture builds that archive and opens it from a device
 * folder as an SD card source over its full range. Each test then gets the form and its tab, fills
 * the search panel, clicks buttons by object name, and checks the list model, the preview, the
 * recorded messages and the files written. Every test gets a fresh temporary folder, form and
 * message recorder. The fixture afterwards puts back the shared configuration and interaction it
 * changed.
 */
#include "gui/browser/DocumentsTab.h"
#include "gui/browser/PrintoutsWindow.h"
#include "gui/common/ReportRenderer.h"

#include "core/archive/PrintoutsSession.h"
#include "core/common/FormatSettings.h"
#include "core/common/Interaction.h"
#include "core/config/Config.h"

#include "TestUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QRegularExpression>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QStyle>
#include <QTextEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

class DocumentsTabTest : public ::testing::Test
{
protected:
    // The archive must exist before the form is made, and the session's source type, device folder
    // and range must be set before OpenData reads them; a failed ASSERT here skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        // Whatever the tests save stays inside the temporary folder.
        Config().SaveDirectory = FTemp.filePath(QStringLiteral("root"));
        // Messages the form would show are collected in FShown, which tests read through Messages
        // and messageTexts().
        SetInteraction(&FShown);
        // Two reports, eight receipts per day and invoices, with a fixed seed so each run asks for
        // the same archive; the device folder opened below is one it writes under "a".
        const TRun r =
            sim({QStringLiteral("archive"), FTemp.filePath(QStringLiteral("a")), QStringLiteral("--reports"),
                 QStringLiteral("2"), QStringLiteral("--receipts-per-day"), QStringLiteral("8"),
                 QStringLiteral("--invoices"), QStringLiteral("--seed"), QStringLiteral("3")});
        ASSERT_EQ(r.ExitCode, 0) << "pelmar-sim could not write the archive: " << r.Err.toStdString();
        FForm = std::make_unique<TVEDRAPrintoutsForm>();
        FForm->Session().SourceType = SDCard;
        FForm->Session().DeviceFolder = FTemp.filePath(QStringLiteral("a/ABC12345678"));
        FForm->Session().FullRange = true;
        FForm->OpenData();
        // An empty session would leave every search with nothing to find, so the fixture stops
        // here.
        ASSERT_FALSE(FForm->Session().Rows().isEmpty());
        FTab = FForm->DocumentsTab();
    }
    // Destroys the form while FShown is still installed, then clears the interaction and the save
    // directory so the next test starts from the shared defaults.
    void TearDown() override
    {
        FForm.reset();
        SetInteraction(nullptr);
        Config().SaveDirectory.clear();
    }
    // Looks a widget up among all of the tab's descendants by object name; a missing one records a
    // non-fatal failure naming it, and the pointer is still returned, possibly null.
    template <typename T> T *child(const char *aName) const
    {
        T *w = FTab->findChild<T *>(QString::fromLatin1(aName));
        EXPECT_NE(w, nullptr) << aName;
        return w;
    }
    // A mouse click sent through QTest, so the button's clicked signal and the tab's handlers run
    // as they would for a user.
    void click(const char *aName) { QTest::mouseClick(child<QAbstractButton>(aName), Qt::LeftButton); }

    QTemporaryDir FTemp;
    TRecordingInteraction FShown;
    // Owns the printouts window; FTab points into it and is valid only while this lives.
    std::unique_ptr<TVEDRAPrintoutsForm> FForm;
    TDocumentsTab *FTab = nullptr;
};

// Enter in any field of the search panel searches, as "Szukaj" does.
TEST_F(DocumentsTabTest, EnterInASearchFieldSearches)
{
    // Opening the data lists nothing; only a search fills the model.
    ASSERT_EQ(FTab->Model()->rowCount(), 0);
    QTest::keyClicks(child<QLineEdit>("SearchTextEd"), QStringLiteral("Kasjer"));
    // Return in the text field alone must run the search, with no click on the search button.
    QTest::keyClick(child<QLineEdit>("SearchTextEd"), Qt::Key_Return);
    EXPECT_GT(FTab->Model()->rowCount(), 0);
}

TEST_F(DocumentsTabTest, PanelSearchFillsTheListAndThePreviewShowsTheHitInRed)
{
    // Index 2 is the documents tab, and it must be visible for this archive.
    EXPECT_EQ(FForm->Tabs()->tabText(2), QStringLiteral("Paragony i Faktury"));
    EXPECT_TRUE(FForm->Tabs()->isTabVisible(2));
    const QStringList titles{QStringLiteral("Nr wydruku"), QStringLiteral("Nr dokumentu"),
                             QStringLiteral("Typ"), QStringLiteral("Data")};
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(FTab->Model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), titles[c]);
    // Minimum widths so printout numbers and dates are not cut off.
    EXPECT_GE(FTab->List()->columnWidth(0), 100);
    EXPECT_GE(FTab->List()->columnWidth(3), 120);
    EXPECT_EQ(child<QComboBox>("DocTypeCB")->currentText(), QStringLiteral("Wszystkie"));
    EXPECT_EQ(FTab->ItemGrid()->rowCount(), 12);
    // "Sprawdź" waits for something found.
    ASSERT_TRUE(FTab->findChild<QPushButton *>(QStringLiteral("btCheck")));
    EXPECT_EQ(FTab->CheckButton()->text(), QStringLiteral("Sprawdź"));
    EXPECT_FALSE(FTab->CheckButton()->isEnabled());

    // Receipts of printouts 2 to 8 with "Kasjer" on them.
    QTest::keyClicks(child<QLineEdit>("PrintoutNoFromEd"), QStringLiteral("2"));
    QTest::keyClicks(child<QLineEdit>("PrintoutNoToEd"), QStringLiteral("8"));
    child<QComboBox>("DocTypeCB")->setCurrentIndex(0);
    QTest::keyClicks(child<QLineEdit>("SearchTextEd"), QStringLiteral("Kasjer"));
    click("btSearch");
    // More than one hit, so the loop below checks several rows; each must lie within 2 to 8 and be
    // of type "Paragon".
    ASSERT_GT(FTab->Model()->rowCount(), 1);
    for (int r = 0; r < FTab->Model()->rowCount(); ++r) {
        const int no = FTab->Model()->index(r, 0).data().toInt();
        EXPECT_TRUE(no >= 2 && no <= 8) << no;
        EXPECT_EQ(FTab->Model()->index(r, 2).data().toString(), QStringLiteral("Paragon"));
    }
    // The first row is shown; its hit line, the printout number line, is red.
    int redLines = 0;
    QString redText;
    // Walks every block of the preview and each fragment in it; a block counts once, at its first
    // red fragment, and its text is kept for the next check.
    for (QTextBlock b = FTab->Preview()->document()->begin(); b.isValid(); b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().foreground().color() == QColor(Qt::red)) {
                ++redLines;
                redText = b.text();
                break;
            }
        }
    }
    EXPECT_EQ(redLines, 1);
    // The red block must end with the printout number of row 0, the row the preview shows after a
    // search.
    EXPECT_TRUE(redText.trimmed().endsWith(FTab->Model()->index(0, 0).data().toString()))
        << qPrintable(redText);
    // A search that finds something reports nothing.
    EXPECT_TRUE(FShown.Messages.isEmpty());

    // A search that finds nothing says so and empties the preview.
    QTest::keyClicks(child<QLineEdit>("SearchTextEd"), QStringLiteral("nie ma"));
    click("btSearch");
    EXPECT_EQ(FTab->Model()->rowCount(), 0);
    EXPECT_TRUE(FTab->Preview()->toPlainText().isEmpty());
    // Exactly one message is recorded, the one for an empty result.
    EXPECT_EQ(FShown.messageTexts(),
              QStringList{QStringLiteral("Nie znaleziono paragonów spełniających zadane kryteria")});
}

TEST_F(DocumentsTabTest, CancelledFiltersExcludeEachOtherAndTitleFollowsThePanel)
{
    // With the panel untouched the search lists everything, the count both filters are measured
    // against.
    click("btSearch");
    const int all = FTab->Model()->rowCount();
    ASSERT_GT(all, 0);
    auto *hide = child<QCheckBox>("HideCanceledChb");
    auto *only = child<QCheckBox>("OnlyCancelledRcpChb");
    QTest::mouseClick(hide, Qt::LeftButton);
    const int shown = FTab->Model()->rowCount();
    // Ticking "only cancelled" must untick "hide cancelled" by itself.
    QTest::mouseClick(only, Qt::LeftButton);
    EXPECT_FALSE(hide->isChecked());
    EXPECT_TRUE(only->isChecked());
    const int cancelled = FTab->Model()->rowCount();
    ASSERT_GT(cancelled, 0);
    // The two filters split the full list between them, e.g. 20 rows found as 14 not cancelled
    // plus 6 cancelled.
    EXPECT_EQ(shown + cancelled, all);
    for (int r = 0; r < cancelled; ++r)
        EXPECT_EQ(FTab->Model()->index(r, 1).data().toInt(), 0);
    // Ticking "hide" again unticks "only", and the list returns to the same non-cancelled count.
    QTest::mouseClick(hide, Qt::LeftButton);
    EXPECT_FALSE(only->isChecked());
    EXPECT_EQ(FTab->Model()->rowCount(), shown);

    // Changing a date ticks its box.
    auto *from = child<QDateEdit>("PrintoutDateFromEd");
    EXPECT_FALSE(child<QCheckBox>("UsePrintoutDateFromChb")->isChecked());
    // A date set from code, not typed, must still tick its box.
    from->setDate(QDate(2014, 3, 4));
    EXPECT_TRUE(child<QCheckBox>("UsePrintoutDateFromChb")->isChecked());
    // The report title depends on the current tab, so the documents tab is selected first.
    FForm->Tabs()->setCurrentIndex(2);
    click("btSearch");
    // The first line names the device folder and ends with CRLF; the panel's document type follows
    // in the title.
    EXPECT_TRUE(FForm->GetReportTitle().startsWith(QStringLiteral("Wyniki wyszukiwania (ABC12345678)\r\n")));
    EXPECT_TRUE(FForm->GetReportTitle().contains(QStringLiteral("Typ dokumentu: Wszystkie")));
}

TEST_F(DocumentsTabTest, InventoryAndExportFromTheTab)
{
    click("btSearch");
    QStringList shown;
    // Both hooks capture the results, so no window is shown and no file is opened.
    FTab->OnShowInventory = [&](const QStringList &aLines) { shown = aLines; };
    QString opened;
    FTab->OnOpenFile = [&](const QString &aFile) { opened = aFile; };
    FTab->Inventory(dtReport);
    ASSERT_FALSE(shown.isEmpty());
    // The report form of the inventory ends with the sales total line.
    EXPECT_TRUE(shown.back().startsWith(QStringLiteral("Suma sprzedaży: ")));
    FTab->Inventory(dtCSV);
    // The CSV form writes inventory.csv, which must exist, and passes its path to OnOpenFile.
    EXPECT_TRUE(opened.endsWith(QStringLiteral("Karvent/inventory.csv")));
    EXPECT_TRUE(QFile::exists(opened));

    const QString csv = FTemp.filePath(QStringLiteral("e.csv"));
    FTab->Export(csv);
    // The export is separated by semicolons, and a column title holding a space is quoted.
    EXPECT_TRUE(readFile(csv).startsWith("LP;Czas;\"Nr paragonu\";"));
    // The export leaves the list sorted on printout numbers.
    for (int r = 1; r < FTab->Model()->rowCount(); ++r)
        EXPECT_LE(FTab->Model()->index(r - 1, 0).data().toInt(), FTab->Model()->index(r, 0).data().toInt());
    // The printout text of the listed documents has more lines than the list has rows.
    EXPECT_GT(FTab->PrintoutLines(true).size(), FTab->Model()->rowCount());

    // "Zapisz" of the periodical report needs more than one line in the view.
    auto *save = FForm->findChild<QPushButton *>(QStringLiteral("btSaveReport"));
    ASSERT_TRUE(save);
    // Enabled while the report view holds more than one line.
    EXPECT_TRUE(save->isEnabled());
    FForm->ReportView()->setPlainText(QStringLiteral("jedna linia"));
    EXPECT_FALSE(save->isEnabled());
    // The path runs through "brak/.." into e.csv, the file exported above; however it is resolved,
    // no folder can hold raport.txt, so saving must fail with a message.
    FForm->SaveReport(FTemp.filePath(QStringLiteral("brak/../e.csv/raport.txt")));
    EXPECT_TRUE(FShown.messageTexts().back().startsWith(QStringLiteral("Nie można zapisać pliku raportu: ")));
}

} // namespace

// Every column title is whole, with room for the sort marker; the marker says how the list is
// really sorted, also after the export and the inventory have sorted it on printout numbers.
TEST_F(DocumentsTabTest, TitlesFitAndTheSortMarkerFollowsTheListsOrder)
{
    // Each column must be at least as wide as its title's advance, plus the header margin on both
    // sides, plus the sort marker for a sortable list; e.g. a 60-pixel title with a 4-pixel margin
    // and a 16-pixel marker needs 84 pixels.
    const auto fits = [](QTableView *aView, bool aSortable) {
        QHeaderView *header = aView->horizontalHeader();
        const QFontMetrics metrics(header->font());
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        const int mark =
            aSortable ? header->style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header) : 0;
        for (int c = 0; c < aView->model()->columnCount(); ++c) {
            const QString title = aView->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
            EXPECT_GE(aView->columnWidth(c), metrics.horizontalAdvance(title) + 2 * margin + mark)
                << title.toStdString();
        }
    };
    fits(FTab->List(), true);
    // The files view does not sort, so no room for a marker is asked.
    fits(FForm->FilesView(), false);

    QHeaderView *header = FTab->List()->horizontalHeader();
    click("btSearch");
    ASSERT_GT(FTab->Model()->rowCount(), 2);
    // A search lists in its own order, so no marker is shown.
    EXPECT_FALSE(header->isSortIndicatorShown());
    const auto sortedOnPrintoutNumbers = [this] {
        for (int r = 1; r < FTab->Model()->rowCount(); ++r)
            if (FTab->Model()->index(r - 1, 0).data().toInt() > FTab->Model()->index(r, 0).data().toInt())
                return false;
        return true;
    };
    // A no-op hook keeps Inventory from showing anything.
    FTab->OnShowInventory = [](const QStringList &) {};
    // Each action is run after the same descending sort on "Typ", because the one before leaves
    // column 0 ascending.
    const struct {
        const char *Name;
        std::function<void()> Run;
    } resorting[] = {
        {"Eksport", [this] { FTab->Export(FTemp.filePath(QStringLiteral("e.csv"))); }},
        {"Inwentaryzacja", [this] { FTab->Inventory(dtReport); }},
    };
    for (const auto &c : resorting) {
        // By type, descending: the marker on "Typ".
        FTab->SortByColumn(2);
        // Two calls on the same column leave it descending, as asserted next.
        FTab->SortByColumn(2);
        ASSERT_TRUE(header->isSortIndicatorShown());
        EXPECT_EQ(header->sortIndicatorSection(), 2);
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
        c.Run();
        // After the action, the rows and the marker must both say ascending on printout numbers.
        EXPECT_TRUE(sortedOnPrintoutNumbers()) << c.Name;
        EXPECT_TRUE(header->isSortIndicatorShown()) << c.Name;
        EXPECT_EQ(header->sortIndicatorSection(), 0) << c.Name;
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder) << c.Name;
    }
    // A new search lists in the search's order: no marker.
    click("btSearch");
    EXPECT_FALSE(header->isSortIndicatorShown());
}

// At the window's first size the list of found documents has most of the tab, not three rows.
TEST_F(DocumentsTabTest, TheListHasRoomAtTheFirstSize)
{
    FForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FForm.get()));
    FForm->Tabs()->setCurrentIndex(2);
    // Lets the tab switch and the layout settle before the viewport is measured.
    QCoreApplication::processEvents();
    // Counts the rows of default height that fit the list's viewport; e.g. 300 pixels at 30 per
    // row gives 10.
    const int rows =
        FTab->List()->viewport()->height() / FTab->List()->verticalHeader()->defaultSectionSize();
    EXPECT_GE(rows, 10) << "the list shows " << rows << " rows in " << FTab->List()->viewport()->height()
                        << " pixels";
}

// The found documents' dates and the search's date pickers follow the format settings.
TEST_F(DocumentsTabTest, DatesFollowTheFormatSettings)
{
    // Format settings are global, so they are saved here and put back at the end.
    const TFormatSettings saved = FormatSettings();
    FormatSettings().ShortDateFormat = QStringLiteral("yyyy/MM/dd");
    FormatSettings().TimeSeparator = u'.';
    // A new form built after the change, so its date pickers are made under it; the fixture's tab,
    // built before the change, must still format found dates with the new settings.
    TVEDRAPrintoutsForm form;
    for (const QDateEdit *d : form.findChildren<QDateEdit *>())
        EXPECT_EQ(d->displayFormat(), QStringLiteral("yyyy/MM/dd")) << d->objectName().toStdString();
    click("btSearch");
    ASSERT_GT(FTab->Model()->rowCount(), 0);
    const QString date = FTab->Model()->index(0, 3).data().toString();
    // A four-digit year starting with 20, slash-separated month and day, then hours and minutes
    // joined by the dot set above.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^20\\d\\d/\\d\\d/\\d\\d \\d\\d\\.\\d\\d$")).match(date).hasMatch())
        << date.toStdString();
    FormatSettings() = saved;
}

// All found documents read piece by piece, as the pages are built, print as the whole list did:
// every document once, copy marks in the same place; the size is known before a file is read.
TEST_F(DocumentsTabTest, DocumentsReadPieceByPiecePrintAsTheWholeList)
{
    click("btSearch");
    ASSERT_GT(FTab->Model()->rowCount(), 3);
    const QStringList whole = FTab->PrintoutLines(true);
    // The source is built from the same search; EstimatedRows must equal the whole list's line
    // count before any piece is read.
    const std::shared_ptr<TReportSource> source = FTab->PrintoutSource(true);
    ASSERT_FALSE(source->IsBlank());
    EXPECT_EQ(source->EstimatedRows(), whole.size());
    // From the back first: a piece does not depend on those read before it.
    const QStringList last = source->Piece(source->PieceCount() - 1);
    QStringList pieces;
    for (int i = 0; i < source->PieceCount(); ++i)
        pieces += source->Piece(i);
    // The pieces, joined in order, must equal the whole list after PrepareReportLines, with
    // nothing doubled or lost.
    const QStringList prepared = PrepareReportLines(whole);
    EXPECT_EQ(pieces, prepared);
    EXPECT_EQ(last, prepared.mid(prepared.size() - last.size()));
    EXPECT_GT(
        prepared.count(QString(prepared.first().size() > 9 ? (prepared.first().size() - 9) / 2 : 0, u' ') +
                       QStringLiteral("K O P I A")),
        0);
}
