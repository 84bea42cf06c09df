/*
 * Drives the viewer's main window offscreen through its public calls: menu and toolbar captions,
 * choosing a window by file extension, saving, printing and previewing the active child, help
 * topics, and restoring stored window placement. TFakePrintouts and TStreamedPrintouts act as
 * printout children, so a test sets the lines, title or row source itself. A TRecordingInteraction
 * installed with SetInteraction collects messages and questions, supplies answers and, through
 * EscapeAfterKeepAlives, presses Esc partway through long work; the tests that install one reset
 * it to nullptr at the end. Report row decoding, TCountingSource's lazy reading and
 * TPrintProgress's own cancel path are also checked here.
 */
#include "GuiTestMain.h"

#include "gui/common/GuiSupport.h"
#include "gui/shell/HelpWindow.h"
#include "gui/common/PreviewWindow.h"
#include "gui/common/PrintProgress.h"
#include "gui/common/PrintoutsChild.h"
#include "gui/common/ReportRenderer.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/TextViewWindow.h"

#include "core/common/Errors.h"
#include "core/common/Interaction.h"

#include "TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrinter>
#include <QProgressDialog>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

// A stand-in for the printouts window: fixed lines and title, or a cancelled choice.
class TFakePrintouts : public QWidget, public IPrintoutsChild
{
public:
    // An empty optional means the user cancelled the choice of documents; a list of only blank
    // strings counts as "no data" instead.
    std::optional<QStringList> Lines;
    QString Title;
    // Holds the last name SaveToFile received, so a test can see that SaveActive reached this
    // child.
    QString SavedTo;
    std::optional<QStringList> GetPrintoutLines() override { return Lines; }
    QString GetReportTitle() const override { return Title; }
    void SaveToFile(const QString &aFileName) override { SavedTo = aFileName; }
};

// Gives a menu's entries as a user reads them: a separator becomes "-" and the accelerator
// ampersand is dropped, so "&Plik" compares as "Plik".
QStringList menuTexts(QMenu *aMenu)
{
    QStringList out;
    for (QAction *a : aMenu->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : QString(a->text()).remove(u'&'));
    return out;
}

} // namespace

// Checks the caption, the first and last menus, that every accelerator is unique, the exact tail
// of the file menu and the drop-down of the toolbar's open button.
TEST(MainForm, CaptionMenusAndToolbar)
{
    TVEDRAMainForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("KARVENT Pelmar 1.1.6"));
    const auto menus = form.menuBar()->actions();
    ASSERT_GE(menus.size(), 2);
    EXPECT_EQ(menus.first()->text(), QStringLiteral("&Plik"));
    EXPECT_EQ(menus.last()->text(), QStringLiteral("P&omoc"));
    // Every entry of the menu bar and of each menu has its own Alt accelerator.
    QList<QList<QAction *>> levels{menus};
    // The first level is the menu bar itself; each top-level action must carry a submenu, because
    // menu() is dereferenced here.
    for (QAction *m : menus)
        levels << m->menu()->actions();
    for (const QList<QAction *> &level : levels) {
        QSet<QChar> keys;
        for (QAction *a : level) {
            if (a->isSeparator())
                continue;
            const QString t = a->text();
            // Exactly one ampersand per caption; the letter after it is the key, taken in lower
            // case, so "P&omoc" gives 'o'.
            ASSERT_EQ(t.count(u'&'), 1) << t.toStdString();
            const QChar key = t.at(t.indexOf(u'&') + 1).toLower();
            // The set is rebuilt per level, so the same letter may appear in different menus but
            // not twice in one.
            EXPECT_FALSE(keys.contains(key)) << t.toStdString();
            keys.insert(key);
        }
    }
    const QStringList help = menuTexts(menus.last()->menu());
    EXPECT_EQ(help,
              (QStringList{QStringLiteral("Pomoc"), QStringLiteral("-"), QStringLiteral("O programie")}));
    const QStringList file = menuTexts(menus.first()->menu());
    EXPECT_TRUE(file.contains(QStringLiteral("Otwórz")));
    // Only the part from "Zapisz" to the end is fixed; entries before it may change, as long as
    // "Otwórz" is among them.
    EXPECT_EQ(
        file.mid(file.indexOf(QStringLiteral("Zapisz"))),
        (QStringList{QStringLiteral("Zapisz"), QStringLiteral("-"), QStringLiteral("Drukuj"),
                     QStringLiteral("Podgląd wydruku"), QStringLiteral("-"), QStringLiteral("Zamknij")}));
    // Every entry does something: no action of a later subsystem is shown.
    for (const QString &t : file + help)
        EXPECT_FALSE(t == QStringLiteral("Import") || t == QStringLiteral("Ustawienia"));
    // The toolbar's open button must have a drop-down menu that also offers "Otwórz".
    auto *open = form.findChild<QToolButton *>(QStringLiteral("tbOpen"));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->text(), QStringLiteral("Otwórz"));
    ASSERT_NE(open->menu(), nullptr);
    EXPECT_TRUE(menuTexts(open->menu()).contains(QStringLiteral("Otwórz")));
}

// The extension is matched without regard to case: ".LOG" opens a text viewer and ".FP3" a report
// preview.
TEST(MainForm, OpenFileChoosesTheWindowByExtension)
{
    QTemporaryDir dir;
    TVEDRAMainForm form;
    const QString log = dir.filePath(QStringLiteral("notes.LOG"));
    // Bytes are cp1250 with CRLF; the viewer must decode the Polish letters and show the line
    // break as a single "\n".
    writeFile(log, cp1250(QStringLiteral("Zażółć gęślą jaźń\r\ndruga")));
    auto *viewer = qobject_cast<TVEDRATextViewForm *>(form.OpenFile(log));
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->windowTitle(), log);
    EXPECT_EQ(viewer->Text(), QStringLiteral("Zażółć gęślą jaźń\ndruga"));
    EXPECT_EQ(form.MdiArea()->subWindowList().size(), 1);

    // A saved report comes back in the preview with its title and lines.
    const QString fp3 = dir.filePath(QStringLiteral("raport.FP3"));
    // The blank second line must survive the round trip; the third member of the document is left
    // empty.
    SaveReportFile(fp3, {QStringLiteral("Raport okresowy (ABC12345678)\r\nZakres wg numerów: 1 - 5"),
                         {QStringLiteral("linia 1"), QString(), QStringLiteral("Suma: 12,50")},
                         {}});
    auto *preview = qobject_cast<TMyPreviewForm *>(form.OpenFile(fp3));
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Document().Title,
              QStringLiteral("Raport okresowy (ABC12345678)\r\nZakres wg numerów: 1 - 5"));
    EXPECT_EQ(preview->Document().Lines,
              (QStringList{QStringLiteral("linia 1"), QString(), QStringLiteral("Suma: 12,50")}));
    // Its toolbar saves the report as ".fp3".
    EXPECT_NE(preview->findChild<QAction *>(QStringLiteral("acSaveReport")), nullptr);
    // Only the text viewer remains as an MDI child after this, which the final count relies on.
    preview->close();

    // A missing file or a foreign .fp3 is an error and opens nothing.
    writeFile(dir.filePath(QStringLiteral("obcy.fp3")), "PK\x03\x04");
    // Bytes that are not a report raise EFileFormatError, and a missing file raises EInOutError;
    // neither leaves a new window behind.
    EXPECT_THROW(form.OpenFile(dir.filePath(QStringLiteral("obcy.fp3"))), EFileFormatError);
    EXPECT_THROW(form.OpenFile(dir.filePath(QStringLiteral("brak.txt"))), EInOutError);
    EXPECT_EQ(form.MdiArea()->subWindowList().size(), 1);
}

TEST(MainForm, ReportFileKeepsPolishTextAndCrLf)
{
    QTemporaryDir dir;
    const QString fp3 = dir.filePath(QStringLiteral("r.fp3"));
    SaveReportFile(fp3, {QStringLiteral("Raport dobowy nr 5 (ABC12345678)"),
                         {QStringLiteral("NALEŻNOŚĆ  12,50"), QStringLiteral("#!#%$002 FF00")},
                         {}});
    // The file on disk is checked byte for byte: cp1250 text with CRLF after each line.
    const QByteArray raw = readFile(fp3);
    EXPECT_TRUE(raw.contains(cp1250(QStringLiteral("NALEŻNOŚĆ  12,50\r\n"))));
    const TReportDocument d = LoadReportFile(fp3);
    EXPECT_EQ(d.Lines.value(0), QStringLiteral("NALEŻNOŚĆ  12,50"));
    // A graphics row comes back unchanged from the file; turning it into a picture is left to
    // DecodeReportRow.
    EXPECT_EQ(d.Lines.value(1), QStringLiteral("#!#%$002 FF00"));
}

TEST(MainForm, SavePrintAndPreviewGoOnlyToAPrintoutsWindow)
{
    QTemporaryDir dir;
    TVEDRAMainForm form;
    form.show();
    const QString pdf = dir.filePath(QStringLiteral("none.pdf"));
    // Printing goes to a PDF file, so whether that file exists tells if anything was printed.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    // No child window: nothing happens.
    EXPECT_FALSE(form.PrintActive(printer));
    EXPECT_EQ(form.PreviewActive(), nullptr);
    form.SaveActive(dir.filePath(QStringLiteral("x.txt")));

    // A text viewer is active: still nothing.
    writeFile(dir.filePath(QStringLiteral("a.txt")), "abc");
    // A text viewer is not a printouts window, so printing still produces no file.
    form.OpenFile(dir.filePath(QStringLiteral("a.txt")));
    EXPECT_FALSE(form.PrintActive(printer));
    EXPECT_FALSE(QFileInfo::exists(pdf));

    // The user cancelled the choice of documents: nothing printed, no preview.
    auto *fake = new TFakePrintouts;
    // Lines is still unset here, which reads as a cancelled choice, yet SaveActive still reaches
    // the child.
    form.AddChild(fake, QStringLiteral("Fake"));
    EXPECT_FALSE(form.PrintActive(printer));
    EXPECT_EQ(form.PreviewActive(), nullptr);
    form.SaveActive(dir.filePath(QStringLiteral("x.txt")));
    EXPECT_EQ(fake->SavedTo, dir.filePath(QStringLiteral("x.txt")));

    // An empty list is said so: no blank page, no empty preview.
    TRecordingInteraction shown;
    SetInteraction(&shown);
    // Blank and whitespace-only lines count as no data; print and preview each show the message
    // once, so two equal texts are recorded.
    fake->Lines = QStringList{QString(), QStringLiteral("   ")};
    EXPECT_FALSE(form.PrintActive(printer));
    EXPECT_EQ(form.PreviewActive(), nullptr);
    EXPECT_EQ(shown.messageTexts(), QStringList(2, QStringLiteral("Brak danych do wydruku")));
    EXPECT_FALSE(QFileInfo::exists(pdf));
    // Still only the text viewer and the fake child: no preview window was added.
    EXPECT_EQ(form.MdiArea()->subWindowList().size(), 2);
    SetInteraction(nullptr);

    // The title and lines go into the preview document unchanged.
    fake->Lines = QStringList{QStringLiteral("a"), QStringLiteral("b")};
    fake->Title = QStringLiteral("Tytuł");
    TMyPreviewForm *preview = form.PreviewActive();
    ASSERT_NE(preview, nullptr);
    EXPECT_EQ(preview->Document().Title, QStringLiteral("Tytuł"));
    EXPECT_EQ(preview->Document().Lines, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    preview->close();
}

TEST(MainForm, PrintToPdfHoldsTitlePagesAndLines)
{
    QTemporaryDir dir;
    TVEDRAMainForm form;
    auto *fake = new TFakePrintouts;
    fake->Title = QStringLiteral("Raport okresowy (ABC12345678)\r\nZakres wg numerów: 1 - 300");
    QStringList lines;
    // Numbers are padded to four digits, e.g. 7 gives "Wiersz raportu 0007   suma 7,00", so the
    // search for 0001 cannot also match 0010 or 0100.
    for (int i = 1; i <= 300; ++i)
        lines << QStringLiteral("Wiersz raportu %1   suma %2,00").arg(i, 4, 10, QLatin1Char('0')).arg(i);
    fake->Lines = lines;
    form.AddChild(fake, QStringLiteral("Fake"));
    const QString pdf = dir.filePath(QStringLiteral("raport.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    // The renderer sets up the printer before the output is switched to PDF, as for real printing.
    TReportRenderer::SetupPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(form.PrintActive(printer));
    const QString text = pdfText(pdf);
    // Both lines of the two-line title must appear, along with page numbers for at least two
    // pages.
    EXPECT_TRUE(text.contains(QStringLiteral("Raport okresowy (ABC12345678)")))
        << text.left(400).toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Zakres wg numerów: 1 - 300")));
    EXPECT_TRUE(text.contains(QStringLiteral("Strona 1")));
    EXPECT_TRUE(text.contains(QStringLiteral("Strona 2")));
    // Every line reaches the paper once (two columns per page, several pages).
    for (int i : {1, 150, 300})
        EXPECT_EQ(text.count(QStringLiteral("Wiersz raportu %1").arg(i, 4, 10, QLatin1Char('0'))), 1) << i;
}

// A list of many thousand documents: the user is asked before hundreds of pages are built, the
// window stays alive while they are painted, and Esc stops the printing.
TEST(MainForm, ALongListAsksFirstAndEscStopsThePrinting)
{
    QTemporaryDir dir;
    TRecordingInteraction shown;
    SetInteraction(&shown);
    TVEDRAMainForm form;
    auto *fake = new TFakePrintouts;
    // Sixty thousand lines are enough to trigger the question about the page count.
    fake->Lines = QStringList(60000, QStringLiteral("PARAGON FISKALNY   12,50"));
    form.AddChild(fake, QStringLiteral("Fake"));
    const QString pdf = dir.filePath(QStringLiteral("duzo.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    TReportRenderer::SetupPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);

    // "Nie": nothing is built or printed.
    shown.Answers = {TAnswer::No};
    // With "Nie" nothing is built: one question captioned "Pytanie" that mentions pages, and no
    // PDF.
    EXPECT_FALSE(form.PrintActive(printer));
    ASSERT_EQ(shown.Questions.size(), 1);
    EXPECT_EQ(shown.Questions[0].Caption, QStringLiteral("Pytanie"));
    EXPECT_TRUE(shown.Questions[0].Text.contains(QStringLiteral("stron")))
        << shown.Questions[0].Text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_EQ(form.PreviewActive(), nullptr); // asked again, and the default is "Nie"
    EXPECT_EQ(shown.Questions.size(), 2);

    // "Tak", then Esc after a few pages: the printing stops with a message of its own.
    shown.Answers = {TAnswer::Yes};
    // The interaction reports Esc after its third keep-alive call; PrintActive then throws
    // EUserBreak instead of returning false.
    shown.EscapeAfterKeepAlives = 3;
    try {
        form.PrintActive(printer);
        ADD_FAILURE() << "Esc did not stop the printing";
    } catch (const EUserBreak &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Drukowanie przerwane")))
            << e.message().toStdString();
    }
    // At least three keep-alives were needed for the Esc, and fewer than ten show that printing
    // stopped soon after it.
    EXPECT_GE(shown.KeepAliveCount, 3);
    EXPECT_LT(shown.KeepAliveCount, 10);
    // Stopped cleanly: no part of a printout left as a file, the cursor and the progress gone.
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A short list is printed without a question.
    shown.Questions.clear();
    // -1 turns the simulated Esc off for the rest of the test.
    shown.EscapeAfterKeepAlives = -1;
    // One hundred lines stay below the threshold for the question.
    fake->Lines = QStringList(100, QStringLiteral("linia"));
    printer.setOutputFileName(dir.filePath(QStringLiteral("krotko.pdf")));
    EXPECT_TRUE(form.PrintActive(printer));
    EXPECT_TRUE(shown.Questions.isEmpty());
    SetInteraction(nullptr);
}

TEST(MainForm, HelpTopicPerWindowKeyword)
{
    // Each built-in topic must exist and hold more than 200 characters of text; an unknown keyword
    // is refused.
    for (const char *k :
         {"O programie", "Generowanie raportów", "Pobieranie danych", "Ustawienia", "Zapis danych"}) {
        THelpWindow help;
        EXPECT_TRUE(help.ShowTopic(QString::fromUtf8(k))) << k;
        EXPECT_GT(help.Text().size(), 200) << k;
    }
    THelpWindow help;
    EXPECT_FALSE(help.ShowTopic(QStringLiteral("Nie ma")));

    TVEDRAMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    auto *child = new TFakePrintouts;
    // The keyword is attached to the child before AddChild, so HelpForActive finds it on the
    // active window.
    SetHelpKeyword(child, QStringLiteral("Generowanie raportów"));
    form.AddChild(child, QStringLiteral("Fake"));
    form.HelpForActive();
    ASSERT_NE(form.HelpWindow(), nullptr);
    EXPECT_EQ(form.HelpWindow()->CurrentTopic(), QStringLiteral("Generowanie raportów"));
    form.MdiArea()->closeAllSubWindows();
    // With no child left, help falls back to the "O programie" topic.
    form.HelpForActive();
    EXPECT_EQ(form.HelpWindow()->CurrentTopic(), QStringLiteral("O programie"));
}

TEST(MainForm, ARestoredChildWindowStaysInsideTheFrame)
{
    // The placement store is cleared before and after, so entries from other tests cannot move the
    // window.
    QSettings(QStringLiteral("KARVENT"), QStringLiteral("Ordeno")).clear();
    {
        // Stored on a larger frame, far to the right and below.
        QWidget big;
        big.setGeometry(3000, 2500, 900, 700);
        // Stored under the same key "Fake" that AddChild uses, at a position and size that lie
        // outside an 800x600 frame.
        StorePlacement(&big, QStringLiteral("Fake"));
    }
    TVEDRAMainForm form;
    form.resize(800, 600);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QMdiSubWindow *sub = form.AddChild(new TFakePrintouts, QStringLiteral("Fake"));
    const QRect frame = form.MdiArea()->viewport()->rect();
    // The restored child must lie wholly inside the MDI viewport, so the stored geometry was
    // pulled back or shrunk.
    EXPECT_TRUE(frame.contains(sub->geometry()))
        << sub->geometry().x() << ',' << sub->geometry().y() << ' ' << sub->width() << 'x' << sub->height();
    QSettings(QStringLiteral("KARVENT"), QStringLiteral("Ordeno")).clear();
}

TEST(MainForm, PlacementKeptPerWindow)
{
    QSettings(QStringLiteral("KARVENT"), QStringLiteral("Ordeno")).clear();
    {
        TVEDRAMainForm form;
        form.setGeometry(40, 50, 700, 500);
        form.show();
        // Closing the form writes its geometry under "VEDRAMainForm/Geometry".
        form.close();
    }
    QSettings s(QStringLiteral("KARVENT"), QStringLiteral("Ordeno"));
    EXPECT_FALSE(s.value(QStringLiteral("VEDRAMainForm/Geometry")).toByteArray().isEmpty());
    TVEDRAMainForm again;
    // A new form has the stored size as soon as it is constructed, before it is shown.
    EXPECT_EQ(again.size(), QSize(700, 500));
}

TEST(ReportRows, GraphicsRowsBecomePicturesAndCopiesAreMarked)
{
    // A graphics row becomes a 16x2 picture with no text; four pixels are checked against black
    // and white.
    const TReportRow picture = DecodeReportRow(QStringLiteral("#!#%$004 FF000F0F"));
    ASSERT_FALSE(picture.Picture.isNull());
    EXPECT_EQ(picture.Picture.size(), QSize(16, 2));
    EXPECT_TRUE(picture.Text.isEmpty());
    EXPECT_EQ(QColor(picture.Picture.pixel(0, 0)), QColor(Qt::black));
    EXPECT_EQ(QColor(picture.Picture.pixel(8, 0)), QColor(Qt::white));
    EXPECT_EQ(QColor(picture.Picture.pixel(4, 1)), QColor(Qt::black));
    EXPECT_EQ(QColor(picture.Picture.pixel(0, 1)), QColor(Qt::white));

    // Markers are blanked on paper; a line with the end mark inside becomes blank.
    EXPECT_EQ(DecodeReportRow(QStringLiteral("Chleb\u00A0 3,50\u00A8A")).Text,
              QStringLiteral("Chleb  3,50 A"));

    // Two rows that start with U+201D, following the "P A R A G O N" heading, become a centred "K
    // O P I A" line and a graphics row; the count of five lines is kept.
    const QStringList lines = PrepareReportLines({QStringLiteral("1234567890123456789012345678901234567890"),
                                                  QStringLiteral("   P A R A G O N   F I S K A L N Y"),
                                                  QStringLiteral("\u201DFF00"), QStringLiteral("\u201D0F0F"),
                                                  QStringLiteral("koniec")});
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[2], QString(15, u' ') + QStringLiteral("K O P I A"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("#!#%$004 ")));
    EXPECT_EQ(lines[4], QStringLiteral("koniec"));
}

namespace
{

// Rows for paper counted as they are read: a page is built from the rows only when needed.
class TCountingSource : public TReportSource
{
public:
    // Each piece yields ten text rows and one blank, so EstimatedRows gives 11 per piece, e.g.
    // 6000 pieces give 66,000 rows.
    explicit TCountingSource(int aPieces)
        : FPieces(aPieces)
    {
    }
    int PieceCount() const override { return FPieces; }
    QStringList Piece(int aIndex) override
    {
        // Counts every call, so a test can tell how many pieces were read and when.
        ++Reads;
        QStringList rows;
        for (int i = 0; i < 10; ++i)
            rows << QStringLiteral("Dokument %1 wiersz %2   12,50").arg(aIndex).arg(i);
        rows << QString();
        return rows;
    }
    qsizetype EstimatedRows() const override { return qsizetype(FPieces) * 11; }
    bool IsBlank() const override { return FPieces == 0; }
    int Reads = 0;

private:
    int FPieces;
};

// Hands the main window a row source instead of a line list, while the test keeps its own pointer
// to read Reads.
class TStreamedPrintouts : public TFakePrintouts
{
public:
    std::shared_ptr<TCountingSource> Source;
    std::shared_ptr<TReportSource> GetPrintoutSource() override { return Source; }
};

QList<TMyPreviewForm *> previewWindows()
{
    // Windows closed with deleteLater are deleted first, so a closed preview is not found among
    // the top-level widgets.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<TMyPreviewForm *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *p = qobject_cast<TMyPreviewForm *>(w))
            out << p;
    return out;
}

} // namespace

// The question comes before any row is read; the preview lays the pages out once and paints
// only those in view, keeping a few; what it shows is what is printed.
TEST(MainForm, APreviewBuildsOnlyThePagesInView)
{
    QTemporaryDir dir;
    TRecordingInteraction shown;
    SetInteraction(&shown);
    TVEDRAMainForm form;
    auto *child = new TStreamedPrintouts;
    child->Source = std::make_shared<TCountingSource>(6000); // 66,000 rows
    form.AddChild(child, QStringLiteral("Fake"));

    // The question is answered from EstimatedRows alone: after "Nie", no piece has been read.
    shown.Answers = {TAnswer::No};
    EXPECT_EQ(form.PreviewActive(), nullptr);
    ASSERT_EQ(shown.Questions.size(), 1);
    EXPECT_EQ(child->Source->Reads, 0);

    shown.Answers = {TAnswer::Yes};
    TMyPreviewForm *preview = form.PreviewActive();
    ASSERT_NE(preview, nullptr);
    EXPECT_GT(preview->PageCount(), 300);
    // Laying out reads every piece once, in order.
    EXPECT_EQ(child->Source->Reads, 6000);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(preview));
    // Lets the first paint happen, so PaintedPages counts only what is in view, between one and
    // three pages.
    QCoreApplication::processEvents();
    TReportPageView *view = preview->PageView();
    EXPECT_GE(view->PaintedPages(), 1);
    EXPECT_LE(view->PaintedPages(), 3);
    // Jumps to the middle, the last page and back; repaint paints at once, so each page is built
    // before the check.
    for (int page : {100, preview->PageCount() - 1, 5, 250}) {
        view->ShowPage(page);
        view->viewport()->repaint();
        EXPECT_EQ(view->CurrentPage(), page);
    }
    // At most twelve pages painted and six kept, and fewer than 240 extra piece reads (20 per
    // painted page).
    EXPECT_LE(view->PaintedPages(), 12);
    EXPECT_LE(view->KeptPages(), 6);
    EXPECT_LT(child->Source->Reads, 6000 + 12 * 20);
    preview->close();
    SetInteraction(nullptr);
}

// Esc while a long preview is laid out: no window, no wait cursor, no progress left behind.
TEST(MainForm, EscStopsALongPreviewCleanly)
{
    TRecordingInteraction shown;
    SetInteraction(&shown);
    TVEDRAMainForm form;
    auto *child = new TStreamedPrintouts;
    child->Source = std::make_shared<TCountingSource>(6000);
    form.AddChild(child, QStringLiteral("Fake"));
    shown.Answers = {TAnswer::Yes};
    // Esc comes after four keep-alives, during layout, so fewer than 6000 pieces are read.
    shown.EscapeAfterKeepAlives = 4;
    EXPECT_THROW(form.PreviewActive(), EUserBreak);
    EXPECT_LT(child->Source->Reads, 6000);
    EXPECT_TRUE(previewWindows().isEmpty());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // No progress dialog may remain visible after the break.
    for (QWidget *w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<QProgressDialog *>(w) && w->isVisible());
    SetInteraction(nullptr);
}

// The progress dialog's own way out: Esc (or "Przerwij") stops at the next page.
TEST(PrintProgress, EscInTheDialogStops)
{
    // Constructing it shows the dialog and sets a wait cursor; 1000 is the page count.
    TPrintProgress progress(nullptr, QStringLiteral("Drukowanie"), 1000);
    ASSERT_TRUE(progress.Dialog()->isVisible());
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(progress.Step(1));
    // The key press is queued; the loop can stop before page 1000 only if Step lets queued events
    // run and then reports the cancel.
    QTimer::singleShot(0, progress.Dialog(), [&] { QTest::keyClick(progress.Dialog(), Qt::Key_Escape); });
    int page = 2;
    while (page < 1000 && progress.Step(page))
        ++page;
    EXPECT_LT(page, 1000);
}

// The preview and the paper agree page for page.
TEST(MainForm, PreviewAndPrintoutHaveTheSamePages)
{
    QTemporaryDir dir;
    TVEDRAMainForm form;
    auto *child = new TStreamedPrintouts;
    // With 400 pieces, the preview is built first and then the same child is printed.
    child->Source = std::make_shared<TCountingSource>(400);
    child->Title = QStringLiteral("Wyniki wyszukiwania (ABC12345678)\r\nTyp dokumentu: Wszystkie");
    form.AddChild(child, QStringLiteral("Fake"));
    TMyPreviewForm *preview = form.PreviewActive();
    ASSERT_NE(preview, nullptr);
    const QString pdf = dir.filePath(QStringLiteral("r.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    TReportRenderer::SetupPrinter(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(form.PrintActive(printer));
    const QString text = pdfText(pdf);
    // The PDF's last page number equals the preview's page count, and no page past it is printed.
    EXPECT_TRUE(text.contains(QStringLiteral("Strona %1").arg(preview->PageCount())));
    EXPECT_FALSE(text.contains(QStringLiteral("Strona %1").arg(preview->PageCount() + 1)));
    for (int d : {0, 199, 399})
        EXPECT_EQ(text.count(QStringLiteral("Dokument %1 wiersz 9 ").arg(d)), 1) << d;
    preview->close();
}
