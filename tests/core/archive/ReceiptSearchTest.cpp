/*
 * Checks the receipt search over archived printouts against synthetic data. A simulator program
 * writes a device archive and a dump once, each with a semicolon-separated manifest that lists
 * every printed document, and most tests compare what TReceiptSearch finds with the documents the
 * manifest says should match. Other tests cover the file pre-filter built from the criteria,
 * turning panel input into a search record, and threaded search against sequential search. They
 * also cover filtering and sorting of found rows, dump totals, CSV export, inventory and report
 * saving, and the printouts session. The fixture sets global Polish format settings and a
 * recording interaction, so user messages become data the tests assert on; TearDown resets both.
 */
#include "core/archive/ReceiptSearch.h"

#include "core/analysis/DailyReportFormatter.h"
#include "core/analysis/PLUList.h"
#include "core/archive/ArchiveLayout.h"
#include "core/archive/PrintoutsSession.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FormatSettings.h"
#include "core/common/Interaction.h"
#include "core/common/TextCodecs.h"
#include "core/config/Config.h"
#include "core/formats/IDFile.h"

#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

// Every field of a found row.
QByteArray rowText(const TFoundRow &r)
{
    // Puts all nine fields on one line so two result sets can be compared as bytes. The
    // fractional-day date keeps eight decimals, about a millisecond, so times are compared too and
    // not only days.
    return QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
        .arg(r.RCPNo)
        .arg(r.PrintoutNo)
        .arg(r.Date, 0, 'f', 8)
        .arg(r.File)
        .arg(r.StartLine)
        .arg(r.EndLine)
        .arg(r.Line)
        .arg(r.DocType)
        .arg(r.Type)
        .toUtf8();
}

// The simulator that writes the synthetic archives; PELMAR_SIM overrides the built one.
QString simProgram()
{
    // When the environment variable is set it wins over simPath(), so the tests can run against
    // another simulator build.
    return qEnvironmentVariable("PELMAR_SIM", simPath());
}

// One row of a manifest, by column name.
struct TManifestRow {
    // Maps column name to cell text. An unknown column or a row shorter than the header gives an
    // empty string, which num() and amount() both read as 0.
    QHash<QString, QString> F;
    QString operator[](const char *aName) const { return F.value(QString::fromLatin1(aName)); }
    // A non-numeric cell also reads as 0 through toInt().
    int num(const char *aName) const { return (*this)[aName].toInt(); }
    // Amounts with a dot and two decimals, as ten-thousandths.
    TAmount amount(const char *aName) const
    {
        // Parses without locale: an optional minus, whole units, then up to two decimals as cents,
        // giving ten-thousandths.
        const QString t = (*this)[aName];
        const bool neg = t.startsWith(u'-');
        const QStringList p = t.mid(neg ? 1 : 0).split(u'.');
        // leftJustified pads on the right, so "12.3" gives 12*10000 + 30*100 = 123000, and "0.05"
        // gives 5*100 = 500.
        const TAmount v =
            p.value(0).toLongLong() * 10000 + p.value(1).leftJustified(2, u'0').toLongLong() * 100;
        // The sign is stripped before parsing and applied to the whole value, so "-0.05" gives
        // -500 and not +500.
        return neg ? -v : v;
    }
    TDateTime date() const
    {
        // The manifest holds no seconds, so documents are compared with criteria at minute
        // precision.
        const QDate d = QDate::fromString((*this)["Date"], QStringLiteral("dd-MM-yyyy"));
        const QTime t = QTime::fromString((*this)["Time"], QStringLiteral("hh:mm"));
        return FromQDateTime(QDateTime(d, t));
    }
};

QList<TManifestRow> readManifest(const QString &aFile)
{
    // Splits on LF or CRLF and drops empty lines, so a trailing newline adds no row.
    const QStringList lines = QString::fromUtf8(readFile(aFile))
                                  .split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    QList<TManifestRow> rows;
    // The first line gives the column names; every later line becomes one row keyed by them.
    const QStringList head = lines.value(0).split(u';');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(u';');
        TManifestRow r;
        for (qsizetype k = 0; k < head.size(); ++k)
            r.F.insert(head[k], f.value(k));
        rows.append(r);
    }
    return rows;
}

// A synthetic device folder, made once for the whole program.
struct TSample {
    // Owns every generated file; the folder is removed when the static sample is destroyed at
    // program exit.
    QTemporaryDir Dir;
    // The device folder inside the archive; the report files are listed from it.
    QString DeviceDir;
    QList<TManifestRow> Manifest;
    // The report files with their printout numbers, in the order ListStoredFiles gives, as passed
    // to each Search.
    QList<TSearchFile> Files;
    // A single dump file with its own manifest, searched with the dump flag set.
    QString Dump;
    QList<TManifestRow> DumpManifest;
    // True only when both simulator runs succeeded and files and manifest were found.
    bool Ok = false;
};

TSample &sample()
{
    // A function-local static built by an immediately invoked lambda, so the simulator runs once
    // on first use and every later test reuses the same folder. Tests must therefore only read it.
    static TSample s = [] {
        TSample t;
        const QString root = t.Dir.path() + QStringLiteral("/a");
        // Archive of 4 reports with 8 receipts a day, invoices and cards; expected results come
        // from the manifest the run writes, not from constants.
        const TRun a =
            run(simProgram(), {QStringLiteral("archive"), root, QStringLiteral("--reports"),
                               QStringLiteral("4"), QStringLiteral("--receipts-per-day"), QStringLiteral("8"),
                               QStringLiteral("--invoices"), QStringLiteral("--cards"), QStringLiteral("2"),
                               QStringLiteral("--seed"), QStringLiteral("3")});
        // The dump run writes d.dmp and, next to it, d.manifest.txt, which is read below.
        t.Dump = t.Dir.path() + QStringLiteral("/d.dmp");
        const TRun d =
            run(simProgram(), {QStringLiteral("dump"), t.Dump, QStringLiteral("--reports"),
                               QStringLiteral("2"), QStringLiteral("--receipts-per-day"), QStringLiteral("5"),
                               QStringLiteral("--seed"), QStringLiteral("9")});
        // On a failed run the sample is returned with Ok false, so REQUIRE_SAMPLE fails each
        // dependent test instead of a later step crashing on empty data.
        if (a.ExitCode != 0 || d.ExitCode != 0)
            return t;
        t.DeviceDir = root + QStringLiteral("/ABC12345678");
        t.Manifest = readManifest(root + QStringLiteral("/manifest.txt"));
        t.DumpManifest = readManifest(t.Dir.path() + QStringLiteral("/d.manifest.txt"));
        // Lists stored files over the whole report range, 0 to LastReportNumber, and keeps only
        // file name and printout number.
        for (const TStoredFile &f : ListStoredFiles(t.DeviceDir, 0, LastReportNumber).Rows)
            t.Files.append({f.File, f.PrintoutNo});
        t.Ok = !t.Files.isEmpty() && !t.Manifest.isEmpty();
        return t;
    }();
    return s;
}

// A fixture that cannot be made fails every test that needs it.
#define REQUIRE_SAMPLE() ASSERT_TRUE(sample().Ok) << "pelmar-sim could not write the sample archive"

// The printout numbers of the documents, once each, in the order found.
QList<int> printouts(const QList<TFoundRow> &aRows)
{
    // One document can give several rows, one per matching line. Consecutive rows of the same
    // printout collapse to one entry, so rows of printouts 2, 2, 4 give {2, 4}. A printout that
    // came back after another would be listed again, so equality also checks that each document's
    // rows are grouped.
    QList<int> r;
    for (const TFoundRow &row : aRows) {
        if (r.isEmpty() || r.back() != row.PrintoutNo)
            r.append(row.PrintoutNo);
    }
    return r;
}

// Printout numbers of manifest documents (Kind "D") that aWanted accepts, in manifest order. The
// default argument is evaluated at each call and builds the sample on first use.
QList<int> expected(const std::function<bool(const TManifestRow &)> &aWanted,
                    const QList<TManifestRow> &aManifest = sample().Manifest)
{
    QList<int> r;
    for (const TManifestRow &m : aManifest) {
        if (m["Kind"] == QStringLiteral("D") && aWanted(m))
            r.append(m.num("Printout"));
    }
    return r;
}

class ReceiptSearchTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The expected texts below assume Polish settings, such as the decimal comma in "9,38".
        // Resetting here also undoes the separator change one test makes.
        FormatSettings() = TFormatSettings::Polish();
        // Messages go to FShown instead of a dialog, so tests can count them and check text,
        // caption and icon.
        SetInteraction(&FShown);
        ASSERT_TRUE(FTemp.isValid());
        // Saved files go under the fixture's temporary folder and vanish with it.
        Config().SaveDirectory = FTemp.path() + QStringLiteral("/save");
    }
    void TearDown() override
    {
        // FShown dies with the fixture, so the global interaction must not keep pointing at it.
        SetInteraction(nullptr);
        Config().SaveDirectory.clear();
    }
    // One search without the dump flag and with default threads, reduced to the printout list for
    // comparison with expected().
    QList<int> find(const TSearchCriteria &aCriteria)
    {
        TReceiptSearch s;
        s.Search(aCriteria, sample().Files, false);
        return printouts(s.AllRows());
    }

    TRecordingInteraction FShown;
    QTemporaryDir FTemp;
};

TDateTime day(int aDay)
{
    // Every sample document falls in March 2014. A whole day has fraction 0, so day(n) + 0.5 is
    // noon.
    return EncodeDate(2014, 3, aDay);
}

TEST_F(ReceiptSearchTest, FindsExactlyTheManifestsDocumentsInFileOrder)
{
    // Table-driven: each case sets criteria and gives the manifest predicate those criteria must
    // reproduce exactly, in file order.
    REQUIRE_SAMPLE();
    const auto itemsOf = [](std::initializer_list<TItemCriterion> aItems) {
        return QList<TItemCriterion>(aItems);
    };
    (void)itemsOf;
    struct TCase {
        const char *Name;
        std::function<void(TSearchCriteria &)> Fill;
        std::function<bool(const TManifestRow &)> Wanted;
    };
    const TCase cases[] = {
        {"everything", [](TSearchCriteria &) {}, [](const TManifestRow &) { return true; }},
        {"receipts", [](TSearchCriteria &c) { c.DocTypeIndex = 0; },
         [](const TManifestRow &m) { return m.num("Type") == 1; }},
        {"invoices", [](TSearchCriteria &c) { c.DocTypeIndex = 1; },
         [](const TManifestRow &m) { return m.num("Type") == 2; }},
        {"printouts 10-30",
         [](TSearchCriteria &c) {
             // Both printout bounds are inclusive: printouts 10 and 30 belong to the result.
             c.PrintoutNoFrom = QStringLiteral("10");
             c.PrintoutNoTo = QStringLiteral("30");
         },
         [](const TManifestRow &m) { return m.num("Printout") >= 10 && m.num("Printout") <= 30; }},
        {"printouts from 40", [](TSearchCriteria &c) { c.PrintoutNoFrom = QStringLiteral("40"); },
         [](const TManifestRow &m) { return m.num("Printout") >= 40; }},
        {"receipt numbers 5-15",
         [](TSearchCriteria &c) {
             // DocTypeIndex 0 is receipts (manifest Type 1) and 1 is invoices (Type 2); the number
             // range applies to the chosen type's own numbering.
             c.DocTypeIndex = 0;
             c.DocNoFrom = QStringLiteral("5");
             c.DocNoTo = QStringLiteral("15");
         },
         [](const TManifestRow &m) { return m.num("Type") == 1 && m.num("Doc") >= 5 && m.num("Doc") <= 15; }},
        {"invoice numbers 3-5",
         [](TSearchCriteria &c) {
             c.DocTypeIndex = 1;
             c.DocNoFrom = QStringLiteral("3");
             c.DocNoTo = QStringLiteral("5");
         },
         [](const TManifestRow &m) { return m.num("Type") == 2 && m.num("Doc") >= 3 && m.num("Doc") <= 5; }},
        {"days 4-5 without times",
         [](TSearchCriteria &c) {
             c.UseDateFrom = c.UseDateTo = true;
             c.DateFrom = day(4) + 0.7; // a time on the picker counts only when its box is ticked
             // Without a time, DateTo covers the whole day: the predicate takes everything before
             // day 6.
             c.DateTo = day(5);
         },
         [](const TManifestRow &m) { return m.date() >= day(4) && m.date() < day(6); }},
        {"up to the last day at 23:59",
         [](TSearchCriteria &c) {
             // With hh:mm times, a document printed at 23:59 on day 5 still passes, so this
             // matches the whole-day case.
             c.UseDateTo = c.UseTimeTo = true;
             c.DateTo = day(5);
             c.TimeTo = EncodeTime(23, 59, 0, 0);
         },
         [](const TManifestRow &m) { return m.date() < day(6); }},
        {"from day 4 10:00 to day 5 12:00",
         [](TSearchCriteria &c) {
             // Date and time join into one bound on each side: day 4 10:00 through day 5 12:00,
             // both inclusive.
             c.UseDateFrom = c.UseTimeFrom = c.UseDateTo = c.UseTimeTo = true;
             c.DateFrom = day(4);
             c.TimeFrom = EncodeTime(10, 0, 0, 0);
             c.DateTo = day(5);
             c.TimeTo = EncodeTime(12, 0, 0, 0);
         },
         [](const TManifestRow &m) {
             return m.date() >= day(4) + EncodeTime(10, 0, 0, 0) &&
                    m.date() <= day(5) + EncodeTime(12, 0, 0, 0);
         }},
        {"storno", [](TSearchCriteria &c) { c.OnlyStorno = true; },
         [](const TManifestRow &m) { return m.num("Storno") == 1; }},
        {"rate D", [](TSearchCriteria &c) { c.PTU = QStringLiteral("D"); },
         [](const TManifestRow &m) { return m.amount("TotalD") != 0; }},
        {"rate E of receipts",
         [](TSearchCriteria &c) {
             // Index 3 takes receipts of every kind but no invoices (Type != 2). The rate then
             // keeps documents with a nonzero total in E.
             c.DocTypeIndex = 3;
             c.PTU = QStringLiteral("E");
         },
         [](const TManifestRow &m) { return m.num("Type") != 2 && m.amount("TotalE") != 0; }},
    };
    for (const TCase &c : cases) {
        // Names the failing case in the gtest output, since every case runs in one test.
        SCOPED_TRACE(c.Name);
        TSearchCriteria criteria;
        c.Fill(criteria);
        const QList<int> want = expected(c.Wanted);
        // Guards against a case passing because the sample holds no matching document at all.
        ASSERT_FALSE(want.isEmpty());
        EXPECT_EQ(find(criteria), want);
    }
}

TEST_F(ReceiptSearchTest, TextFindsTheDocumentThatPrintsIt)
{
    REQUIRE_SAMPLE();
    // Every document prints its own control code, so the code finds that document alone.
    int checked = 0;
    for (const TManifestRow &m : sample().Manifest) {
        // Samples every fifth document. Non-documents skip before the increment, so checked counts
        // documents only.
        if (m["Kind"] != QStringLiteral("D") || checked++ % 5 != 0)
            continue;
        TSearchCriteria c;
        // The Hash column is text the document prints, unique to it.
        c.Text = m["Hash"];
        TReceiptSearch s;
        s.Search(c, sample().Files, false);
        // The code must find exactly that printout and no other.
        ASSERT_EQ(printouts(s.AllRows()), QList<int>{m.num("Printout")}) << qPrintable(m["Hash"]);
        // The hit is the line that printed it: 1-based, and shown in red in the preview. (A
        // storno line is a hit of its own.)
        bool shown = false;
        for (const TFoundRow &row : s.AllRows()) {
            // The hit is at least two lines after the document's start line.
            EXPECT_GT(row.Line, row.StartLine + 1);
            // The preview covers StartLine through EndLine inclusive, marks the hit with RedLine
            // and scrolls to it.
            const TReceiptSearch::TPreview p = TReceiptSearch::Preview(row);
            ASSERT_GE(p.RedLine, 0);
            EXPECT_EQ(p.Scroll, p.RedLine);
            EXPECT_EQ(p.Lines.size(), row.EndLine - row.StartLine + 1);
            // With storno, one document gives several rows, so the code only has to be on the red
            // line of one of them.
            shown = shown || p.Lines[p.RedLine].contains(m["Hash"]);
        }
        EXPECT_TRUE(shown);
    }
    // At least eleven documents, so at least three were sampled (counts 0, 5, 10).
    EXPECT_GT(checked, 10);
}

TEST_F(ReceiptSearchTest, ItemsMatchTheDocumentsThatPrintTheirNames)
{
    REQUIRE_SAMPLE();
    // The goods of the sample; a name printed in a document is one of its items.
    const QString a = QStringLiteral("CHLEB");
    const QString b = QStringLiteral("PIWO");
    // The set of printouts whose text contains the name, the reference for the item searches.
    const auto byText = [&](const QString &aText) {
        TSearchCriteria c;
        c.Text = aText;
        const QList<int> found = find(c);
        return QSet<int>(found.begin(), found.end());
    };
    const QSet<int> withA = byText(a);
    const QSet<int> withB = byText(b);
    ASSERT_FALSE(withA.isEmpty());
    ASSERT_FALSE(withB.isEmpty());

    // Besides the set, checks that printout numbers rise through the result, i.e. file order with
    // each document once.
    const auto byItems = [&](bool aAll, QList<TItemCriterion> aItems) {
        TSearchCriteria c;
        c.AllItems = aAll;
        c.Items = aItems;
        const QList<int> found = find(c);
        // in file order, each document once
        QList<int> sorted = found;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(found, sorted);
        return QSet<int>(found.begin(), found.end());
    };
    // Item names are trimmed and uppercased (see RequestFromThePanel), so "chleb " finds the same
    // documents as the text CHLEB.
    EXPECT_EQ(byItems(false, {{QStringLiteral("chleb "), {}}}), withA);
    // AllItems false means any listed item: the union of both text searches.
    EXPECT_EQ(byItems(false, {{a, {}}, {b, {}}}), withA | withB);
    // AllItems true means every listed item: the intersection.
    EXPECT_EQ(byItems(true, {{a, {}}, {b, {}}}), withA & withB);
    // A rate narrows the goods to those sold in it.
    const QSet<int> inWrongRate = byItems(false, {{a, QStringLiteral("g")}});
    EXPECT_TRUE(inWrongRate.isEmpty());
}

TEST_F(ReceiptSearchTest, NothingFoundSaysSoForTheChosenType)
{
    REQUIRE_SAMPLE();
    const struct {
        int Type;
        const char *Text;
    } cases[] = {{1, "Nie znaleziono paragonów spełniających zadane kryteria"},
                 {2, "Nie znaleziono faktur spełniających zadane kryteria"}};
    for (const auto &c : cases) {
        FShown.Messages.clear();
        TSearchCriteria criteria;
        // The case's Type is 1-based and the index 0-based, so Type 1 means index 0 (receipts).
        criteria.DocTypeIndex = c.Type - 1;
        criteria.Text = QStringLiteral("nie ma takiego tekstu");
        TReceiptSearch s;
        // Nothing is found, so Search returns 0 and shows exactly one warning whose wording names
        // the chosen document type.
        EXPECT_EQ(s.Search(criteria, sample().Files, false), 0);
        ASSERT_EQ(FShown.Messages.size(), 1);
        EXPECT_EQ(FShown.Messages[0].Text, QString::fromUtf8(c.Text));
        EXPECT_EQ(FShown.Messages[0].Caption, QStringLiteral("Informacja"));
        EXPECT_EQ(FShown.Messages[0].Icon, TMsgIcon::Warning);
    }
}

TEST_F(ReceiptSearchTest, WorkerThreadsGiveWhatOneFileAfterAnotherGives)
{
    // Builds its own larger archive, 24 reports of 15 receipts a day, so two or three threads each
    // get several files; it does not depend on the shared sample.
    QTemporaryDir dir;
    const TRun r =
        run(simProgram(), {QStringLiteral("archive"), dir.path(), QStringLiteral("--reports"),
                           QStringLiteral("24"), QStringLiteral("--receipts-per-day"), QStringLiteral("15"),
                           QStringLiteral("--invoices"), QStringLiteral("--seed"), QStringLiteral("11")});
    ASSERT_EQ(r.ExitCode, 0) << "pelmar-sim could not write the archive: " << r.Err.toStdString();
    QList<TSearchFile> files;
    for (const TStoredFile &f :
         ListStoredFiles(dir.path() + QStringLiteral("/ABC12345678"), 0, LastReportNumber).Rows)
        files.append({f.File, f.PrintoutNo});
    // A file that is no report file is skipped with its message at its turn.
    const QString bad = dir.path() + QStringLiteral("/ABC12345678/0001/0005.txt");
    writeFile(bad, "nie raport\r\n");
    files.insert(3, {bad, 5});
    ASSERT_GT(files.size(), 20);

    TSearchCriteria all;
    TSearchCriteria text;
    text.Text = QStringLiteral("Kasjer");
    TSearchCriteria storno;
    storno.OnlyStorno = true;
    // Each of three criteria is run with and without the dump flag, sequentially, then on 2 and 3
    // threads.
    for (const TSearchCriteria &c : {all, text, storno}) {
        for (bool dump : {false, true}) {
            TReceiptSearch one;
            // The sequential run is the reference; its messages are kept and the recorder cleared
            // before the threaded runs.
            one.SearchSequential(c, files, dump);
            const QStringList shownOne = FShown.messageTexts();
            FShown.Messages.clear();
            for (int threads : {2, 3}) {
                TReceiptSearch many;
                many.Threads = threads;
                many.Search(c, files, dump);
                // Same count, then the same identity fields row by row, so threads must not change
                // row order.
                ASSERT_EQ(many.AllRows().size(), one.AllRows().size());
                for (qsizetype i = 0; i < one.AllRows().size(); ++i) {
                    const TFoundRow &x = one.AllRows()[i], &y = many.AllRows()[i];
                    ASSERT_TRUE(x.File == y.File && x.PrintoutNo == y.PrintoutNo && x.Line == y.Line &&
                                x.StartLine == y.StartLine && x.EndLine == y.EndLine && x.RCPNo == y.RCPNo &&
                                x.Date == y.Date)
                        << i;
                }
                EXPECT_EQ(many.Totals().FileTotal, one.Totals().FileTotal);
                EXPECT_EQ(many.Totals().Taxes, one.Totals().Taxes);
                EXPECT_EQ(many.Totals().FirstReceiptNo, one.Totals().FirstReceiptNo);
                EXPECT_EQ(many.Totals().LastReceiptNo, one.Totals().LastReceiptNo);
                // Messages come out in the same order as sequentially, not in the order workers
                // finish.
                EXPECT_EQ(FShown.messageTexts(), shownOne);
                FShown.Messages.clear();
                // Rows formatted on the worker threads and not kept: the same rows, filtered.
                for (const TCancelledFilter filter : {TCancelledFilter::All, TCancelledFilter::HideCancelled,
                                                      TCancelledFilter::OnlyCancelled}) {
                    TReceiptSearch printed;
                    printed.Threads = threads;
                    // With KeepRows off, nothing is stored: FormatRow turns each row into text on
                    // a worker thread and RowsText receives the text. Their concatenation must
                    // equal the filtered sequential rows, so chunks must arrive in file order.
                    printed.KeepRows = false;
                    printed.Filter = filter;
                    printed.FormatRow = [](const TFoundRow &aRow, QByteArray &aText) {
                        aText += rowText(aRow);
                    };
                    QByteArray printedText;
                    printed.RowsText = [&](QByteArrayView aText) { printedText.append(aText); };
                    // Search counts every found row whatever the Filter, so the count equals the
                    // unfiltered sequential total even when rows are hidden.
                    EXPECT_EQ(printed.Search(c, files, dump), one.AllRows().size());
                    EXPECT_TRUE(printed.AllRows().isEmpty());
                    // The reference uses Rows() under the same filter, and the filter is reset so
                    // later iterations compare against all rows.
                    one.Filter = filter;
                    QByteArray expected;
                    for (const TFoundRow &row : one.Rows())
                        expected += rowText(row);
                    one.Filter = TCancelledFilter::All;
                    EXPECT_EQ(printedText, expected);
                    EXPECT_EQ(printed.Totals().FirstReceiptNo, one.Totals().FirstReceiptNo);
                    EXPECT_EQ(printed.Totals().LastReceiptDate, one.Totals().LastReceiptDate);
                    EXPECT_EQ(printed.Totals().FileTotal, one.Totals().FileTotal);
                    EXPECT_EQ(FShown.messageTexts(), shownOne);
                    FShown.Messages.clear();
                }
            }
        }
    }
}

TEST_F(ReceiptSearchTest, FileFiltersSkipFilesOutsideTheRanges)
{
    const auto header = [](int aP1, int aP2, int aR1, int aR2, int aI1, int aI2, TDateTime aD1,
                           TDateTime aD2) {
        // Zero receipt or invoice bounds stand for a file that holds none of that type, as the
        // cases below use.
        TReportFileHeader h;
        h.FirstPrintout = aP1;
        h.LastPrintout = aP2;
        h.FirstReceipt = aR1;
        h.LastReceipt = aR2;
        h.FirstInvoiceNo = aI1;
        h.LastInvoiceNo = aI2;
        h.FirstPrintoutDate = aD1;
        h.LastPrintoutDate = aD2;
        return h;
    };
    const struct {
        const char *Name;
        std::function<void(TSearchCriteria &)> Fill;
        TReportFileHeader Header;
        bool Kept;
    } cases[] = {
        {"90-105 in 100-120",
         [](TSearchCriteria &c) {
             c.PrintoutNoFrom = QStringLiteral("100");
             c.PrintoutNoTo = QStringLiteral("120");
         },
         header(90, 105, 0, 0, 0, 0, 0, 0), true},
        {"118-300 in 100-120",
         [](TSearchCriteria &c) {
             c.PrintoutNoFrom = QStringLiteral("100");
             c.PrintoutNoTo = QStringLiteral("120");
         },
         header(118, 300, 0, 0, 0, 0, 0, 0), true},
        {"121-200 in 100-120",
         [](TSearchCriteria &c) {
             c.PrintoutNoFrom = QStringLiteral("100");
             c.PrintoutNoTo = QStringLiteral("120");
         },
         header(121, 200, 0, 0, 0, 0, 0, 0), false},
        {"105-110 in 100-120",
         [](TSearchCriteria &c) {
             c.PrintoutNoFrom = QStringLiteral("100");
             c.PrintoutNoTo = QStringLiteral("120");
         },
         header(105, 110, 0, 0, 0, 0, 0, 0), true},
        {"1-4 from 5", [](TSearchCriteria &c) { c.PrintoutNoFrom = QStringLiteral("5"); },
         header(1, 4, 0, 0, 0, 0, 0, 0), false},
        {"3-9 from 5", [](TSearchCriteria &c) { c.PrintoutNoFrom = QStringLiteral("5"); },
         header(3, 9, 0, 0, 0, 0, 0, 0), true},
        {"900-950 from 5", [](TSearchCriteria &c) { c.PrintoutNoFrom = QStringLiteral("5"); },
         header(900, 950, 0, 0, 0, 0, 0, 0), true},
        {"not a number is no bound", [](TSearchCriteria &c) { c.PrintoutNoFrom = QStringLiteral("x"); },
         header(1, 4, 0, 0, 0, 0, 0, 0), true},
        {"invoices by invoice numbers",
         [](TSearchCriteria &c) {
             // The invoice numbers 1-9 miss 50-60, so the file is skipped even though its receipt
             // numbers would match.
             c.DocTypeIndex = 1;
             c.DocNoFrom = QStringLiteral("50");
             c.DocNoTo = QStringLiteral("60");
         },
         header(1, 99, 50, 60, 1, 9, 0, 0), false},
        {"receipts by receipt numbers",
         [](TSearchCriteria &c) {
             c.DocTypeIndex = 0;
             c.DocNoFrom = QStringLiteral("50");
             c.DocNoTo = QStringLiteral("60");
         },
         header(1, 99, 50, 60, 1, 9, 0, 0), true},
        {"pharmacy by receipt numbers",
         [](TSearchCriteria &c) {
             // Pharmacy receipts are bounded by receipt numbers: 5-6 lies outside 50-60, so the
             // file is skipped although invoices 1-9 contain it.
             c.DocTypeIndex = 2;
             c.DocNoFrom = QStringLiteral("5");
             c.DocNoTo = QStringLiteral("6");
         },
         header(1, 99, 50, 60, 1, 9, 0, 0), false},
        {"all by the union",
         [](TSearchCriteria &c) {
             // With every type, receipts 50-60 and invoices 1-9 form the span 1-60, which covers
             // 20-30; the gap between the two ranges is not checked.
             c.DocNoFrom = QStringLiteral("20");
             c.DocNoTo = QStringLiteral("30");
         },
         header(1, 99, 50, 60, 1, 9, 0, 0), true},
        {"all: a file without invoices by its receipts",
         [](TSearchCriteria &c) {
             // Without invoices only receipts 50-60 remain, and 20-30 misses them.
             c.DocNoFrom = QStringLiteral("20");
             c.DocNoTo = QStringLiteral("30");
         },
         header(1, 99, 50, 60, 0, 0, 0, 0), false},
        {"all: a file without receipts by its invoices",
         [](TSearchCriteria &c) {
             c.DocNoFrom = QStringLiteral("20");
             c.DocNoTo = QStringLiteral("30");
         },
         header(1, 99, 0, 0, 50, 60, 0, 0), false},
        {"all: a file without invoices, its receipts in range",
         [](TSearchCriteria &c) { c.DocNoFrom = c.DocNoTo = QStringLiteral("55"); },
         header(1, 99, 50, 60, 0, 0, 0, 0), true},
        {"all from 0 keeps the union",
         [](TSearchCriteria &c) {
             c.DocNoFrom = QStringLiteral("0");
             c.DocNoTo = QStringLiteral("3");
         },
         header(1, 99, 50, 60, 0, 0, 0, 0), true},
        {"all receipts by the union",
         [](TSearchCriteria &c) {
             // Index 3 also uses the union 1-60, which ends below 70, so the file is skipped.
             c.DocTypeIndex = 3;
             c.DocNoFrom = QStringLiteral("70");
         },
         header(1, 99, 50, 60, 1, 9, 0, 0), false},
        {"dates whole days",
         [](TSearchCriteria &c) {
             // Dates filter by whole days: the 0.9 fraction is dropped, so a file printed from 0.3
             // to 0.5 of day 5 is kept.
             c.UseDateFrom = true;
             c.DateFrom = day(5) + 0.9;
         },
         header(1, 9, 0, 0, 0, 0, day(5) + 0.3, day(5) + 0.5), true},
        {"dates before",
         [](TSearchCriteria &c) {
             // A to-date of day 4 ends before the file's first day 5, so it is skipped.
             c.UseDateTo = true;
             c.DateTo = day(4);
         },
         header(1, 9, 0, 0, 0, 0, day(5) + 0.3, day(6) + 0.5), false},
        {"dates over",
         [](TSearchCriteria &c) {
             c.UseDateFrom = c.UseDateTo = true;
             c.DateFrom = day(1);
             c.DateTo = day(9);
         },
         header(1, 9, 0, 0, 0, 0, day(5) + 0.3, day(6) + 0.5), true},
        {"time alone filters no file",
         [](TSearchCriteria &c) {
             // A time without a date bound does not exclude files; only rows are filtered by it.
             c.UseTimeFrom = true;
             c.TimeFrom = 0.5;
         },
         header(1, 9, 0, 0, 0, 0, day(5), day(5)), true},
    };
    // Overlap decides: 90-105, 118-300 and 105-110 touch 100-120, while 121-200 does not. An open
    // end keeps 3-9 and 900-950 from 5 but not 1-4, and a non-numeric bound counts as no bound.
    for (const auto &c : cases) {
        TSearchCriteria criteria;
        c.Fill(criteria);
        EXPECT_EQ(TFileFilter::FromCriteria(criteria).Accepts(c.Header), c.Kept) << c.Name;
    }
    // A dump is searched whatever the numbers asked, invoices included.
    TSearchCriteria inv;
    inv.DocTypeIndex = 1;
    inv.DocNoFrom = QStringLiteral("5");
    // The dump header passes even an invoice number bound, so dumps are always read.
    EXPECT_TRUE(TFileFilter::FromCriteria(inv).Accepts(DumpFileHeader()));
}

TEST_F(ReceiptSearchTest, RequestFromThePanel)
{
    TSearchCriteria c;
    // Surrounding spaces are trimmed, giving 12.
    c.PrintoutNoFrom = QStringLiteral(" 12 ");
    // Text that is not a number becomes -1, meaning no bound.
    c.PrintoutNoTo = QStringLiteral("abc");
    // Index 2 maps to dtPharmacyReceipt.
    c.DocTypeIndex = 2;
    c.UseTimeFrom = true; // without its date: the time of day alone
    // Only the fraction 0.25 survives, because the date part is not used.
    c.TimeFrom = day(3) + 0.25;
    c.UseDateTo = true;
    // Without its time the bound keeps only the date: day(7).
    c.DateTo = day(7) + 0.5;
    // Names and rates are trimmed and uppercased, Polish letters included (mąka becomes MĄKA); the
    // blank name is dropped, leaving two items.
    c.Items = {{QStringLiteral(" chleb "), QStringLiteral(" a ")},
               {QStringLiteral("   "), QStringLiteral("B")},
               {QStringLiteral("mąka"), {}}};
    const TSearchRec r = MakeSearchRec(c);
    EXPECT_EQ(r.PrintoutNoFrom, 12);
    EXPECT_EQ(r.PrintoutNoTo, -1);
    EXPECT_EQ(r.DocNoFrom, -1);
    EXPECT_EQ(r.DocType, dtPharmacyReceipt);
    EXPECT_DOUBLE_EQ(r.PrintoutDateFrom, 0.25);
    EXPECT_DOUBLE_EQ(r.PrintoutDateTo, day(7));
    ASSERT_EQ(r.Items.Count(), 2);
    EXPECT_EQ(r.Items.GetItem(0)->Name, QStringLiteral("CHLEB"));
    EXPECT_EQ(r.Items.GetItem(0)->PTU, QStringLiteral("A"));
    EXPECT_EQ(r.Items.GetItem(1)->Name, QStringLiteral("MĄKA"));
    EXPECT_FALSE(r.OneDocMode);
}

TEST_F(ReceiptSearchTest, ListFiltersSortingTitleAndPrinting)
{
    REQUIRE_SAMPLE();
    TSearchCriteria c;
    c.PrintoutNoFrom = QStringLiteral("1");
    c.Text = QStringLiteral("Kasjer");
    c.DocTypeIndex = 0;
    c.UseDateFrom = true;
    c.DateFrom = day(3);
    c.Items = {{QStringLiteral("chleb"), QStringLiteral("c")}};
    TReceiptSearch s;
    s.Search(c, sample().Files, false);
    // The title lists each criterion that was set on its own CRLF line, the date as d.MM.yyyy and
    // the item with its rate uppercased.
    EXPECT_EQ(
        s.ReportTitle("ABC12345678").toStdString(),
        QStringLiteral("Wyniki wyszukiwania (ABC12345678)\r\nNr wydruku od: 1\r\nZawiera tekst: Kasjer\r\n"
                       "Typ dokumentu: Paragon\r\nData wydruku od: 3.03.2014\r\n"
                       "Zawiera towar \"CHLEB\" w stawce C")
            .toStdString());

    TSearchCriteria all;
    s.Search(all, sample().Files, false);
    // The cancelled documents from the manifest, the reference for both filters.
    const qsizetype cancelled =
        expected([](const TManifestRow &m) { return m.num("Cancelled") == 1; }).size();
    ASSERT_GT(cancelled, 0);
    s.Filter = TCancelledFilter::OnlyCancelled;
    // OnlyCancelled shows exactly those; HideCancelled shows the rest. AllRows ignores the filter.
    EXPECT_EQ(s.Rows().size(), cancelled);
    s.Filter = TCancelledFilter::HideCancelled;
    EXPECT_EQ(s.Rows().size(), s.AllRows().size() - cancelled);
    s.Filter = TCancelledFilter::All;

    // true sorts descending, so each RCPNo is at least the next one.
    s.Sort(TFoundColumn::RCPNo, true);
    for (qsizetype i = 1; i < s.AllRows().size(); ++i)
        ASSERT_GE(s.AllRows()[i - 1].RCPNo, s.AllRows()[i].RCPNo);
    // Without the flag the sort is ascending, and "Faktura" comes before "Paragon".
    s.Sort(*FoundColumnByName(QStringLiteral("type")));
    EXPECT_EQ(s.AllRows().front().Type, QStringLiteral("Faktura"));
    EXPECT_EQ(s.AllRows().back().Type, QStringLiteral("Paragon"));

    // Printing all: each document once, followed by an empty line, markers blanked.
    TSearchCriteria two;
    two.PrintoutNoFrom = QStringLiteral("2");
    two.PrintoutNoTo = QStringLiteral("3");
    two.Text = QStringLiteral("Kasjer");
    s.Search(two, sample().Files, false);
    ASSERT_EQ(printouts(s.AllRows()), (QList<int>{2, 3}));
    // Each of the two documents matches on more than one line.
    ASSERT_GT(s.AllRows().size(), 2); // the number line and the cashier line of each
    const QStringList lines = s.GetAllRcpLines();
    const TFoundRow &a = s.AllRows().front();
    const TFoundRow &b = s.AllRows().back();
    // Each document's lines StartLine..EndLine, plus one empty line after each.
    EXPECT_EQ(lines.size(), (a.EndLine - a.StartLine + 2) + (b.EndLine - b.StartLine + 2));
    // The empty line sits right after the first document's last line.
    EXPECT_TRUE(lines[a.EndLine - a.StartLine + 1].isEmpty());
    // The three marker characters must not reach printed text.
    for (const QString &l : lines)
        EXPECT_FALSE(l.contains(QChar(0x00A4)) || l.contains(QChar(0x00BB)) || l.contains(QChar(0x2021)))
            << qPrintable(l);
}

TEST_F(ReceiptSearchTest, DumpSearchTotalsTheFoundReceipts)
{
    REQUIRE_SAMPLE();
    TReceiptSearch s;
    TSearchCriteria c;
    c.DocTypeIndex = 3;
    // The dump is searched as one file with printout 1 and the dump flag set; index 3 takes all
    // receipts.
    s.Search(c, {{sample().Dump, 1}}, true);
    const QList<int> want =
        expected([](const TManifestRow &m) { return m.num("Type") != 2; }, sample().DumpManifest);
    ASSERT_EQ(printouts(s.AllRows()), want);
    // Sums the manifest per rate over non-invoice documents that were not cancelled, the rows
    // whose sums were printed.
    TRateAmounts gross{}, tax{};
    TAmount total = 0;
    int first = 0, last = 0;
    for (const TManifestRow &m : sample().DumpManifest) {
        // a cancelled receipt prints no sums
        if (m["Kind"] != QStringLiteral("D") || m.num("Type") == 2 || m.num("Cancelled") == 1)
            continue;
        const char *g[] = {"TotalA", "TotalB", "TotalC", "TotalD", "TotalE", "TotalF", "TotalG"};
        const char *t[] = {"TaxA", "TaxB", "TaxC", "TaxD", "TaxE", "TaxF", "TaxG"};
        for (size_t x = 0; x < RateCount; ++x) {
            gross[x] += m.amount(g[x]);
            tax[x] += m.amount(t[x]);
        }
        total += m.amount("Total");
        if (m.num("Doc") != 0) {
            // First is the first nonzero document number in manifest order, last the largest.
            first = first == 0 ? m.num("Doc") : first;
            last = std::max(last, m.num("Doc"));
        }
    }
    EXPECT_EQ(s.Totals().TotalsInTax, gross);
    EXPECT_EQ(s.Totals().Taxes, tax);
    EXPECT_EQ(s.Totals().FileTotal, total);
    EXPECT_EQ(s.Totals().FirstReceiptNo, first);
    EXPECT_EQ(s.Totals().LastReceiptNo, last);

    // The quick tax report splits each rate's gross into tax and net and ends with the total.
    TDailyReportFormatter f;
    // The report is CP1250 with CRLF lines, decoded before its labels are looked up.
    const QStringList report = cp1250ToUnicode(QuickTaxReport(f, s.Totals())).split(QStringLiteral("\r\n"));
    EXPECT_EQ(f.LineLen, 44);
    // Reads the last word of the labelled line with a comma or dot. For "-1,25": -1*10000 + 25*100
    // = -7500, and subtracting 2*2500 gives -12500. A missing label fails the test and counts as
    // 0.
    const auto value = [&](const QString &aLabel) -> TAmount {
        for (const QString &l : report) {
            if (l.startsWith(aLabel)) {
                const QString t = l.section(u' ', -1).replace(u',', u'.');
                const TAmount v =
                    t.section(u'.', 0, 0).toLongLong() * 10000 + t.section(u'.', 1).toLongLong() * 100;
                return t.startsWith(u'-') ? v - 2 * (t.section(u'.', 1).toLongLong() * 100) : v;
            }
        }
        ADD_FAILURE() << qPrintable(aLabel);
        return 0;
    };
    EXPECT_EQ(report.front().trimmed(), QStringLiteral("Podsumowanie sprzedaży na podstawie paragonów"));
    for (int x = 0; x < RateCount; ++x) {
        const QString letter(QChar(u'A' + x));
        // Per rate, the tax plus the net (SP.OP.) line must equal the gross summed from the
        // manifest.
        EXPECT_EQ(value(QStringLiteral("Kwota PTU ") + letter) + value(QStringLiteral("SP.OP.") + letter),
                  gross[static_cast<size_t>(x)])
            << x;
    }
    EXPECT_GT(value(QStringLiteral("Kwota PTU A")), 0);
    // The amount due ends the report and equals the manifest total.
    EXPECT_EQ(value(QStringLiteral("Należność:")), total);
}

TEST_F(ReceiptSearchTest, ExportLineOfTheTwelveThirtyReceipt)
{
    TReceipt r;
    r.Timestamp = day(3) + EncodeTime(14, 5, 0, 0);
    r.No = 17;
    // Amounts are ten-thousandths: 123000 is 12,30 gross, 23000 is 2,30 tax, so net is 10,00, all
    // in rate A.
    r.Total = 123000;
    r.TotalTax = 23000;
    r.SaleInPTU[0] = 123000;
    r.Taxes[0] = 23000;
    // Fields are LP, time, number, gross/net/tax overall, then gross/net/tax for each of seven
    // rates: 6 + 21 = 27, with zeros for empty rates.
    EXPECT_EQ(ExportLine(1, r), QByteArray("1;14:05:00;17;12,30;10,00;2,30;12,30;10,00;2,30"
                                           ";0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00;0,00"
                                           ";0,00;0,00;0,00;0,00;0,00;0,00"));
    // The global separator switches export amounts to dots; SetUp restores the Polish one for the
    // next test.
    FormatSettings().DecimalSeparator = u'.';
    EXPECT_TRUE(ExportLine(2, r).startsWith("2;14:05:00;17;12.30;10.00;2.30;12.30;10.00;2.30;0.00;"));
    r.Total = -5;
    // Rounds to cents half away from zero: -50 ten-thousandths is half a cent and gives -0.01,
    // while -49 gives 0.00.
    EXPECT_EQ(FormatExportAmount(-50), QStringLiteral("-0.01"));
    EXPECT_EQ(FormatExportAmount(-49), QStringLiteral("0.00"));

    const QByteArray head = ExportHeaderLine();
    // 27 names to match each line, with no trailing separator.
    EXPECT_EQ(head.split(';').size(), 27);
    EXPECT_FALSE(head.endsWith(';'));
    // The header is CP1250 and names with spaces are quoted.
    EXPECT_TRUE(head.startsWith(
        cp1250(QStringLiteral("LP;Czas;\"Nr paragonu\";\"Brutto ogółem\";\"Netto ogółem\";"
                              "\"Vat ogółem\";\"Brutto A\";\"Netto A\";\"Vat A\";\"Brutto B\""))));
    EXPECT_TRUE(head.endsWith("\"Brutto G\";\"Netto G\";\"Vat G\""));
}

TEST_F(ReceiptSearchTest, ExportWalksEachListedPrintoutOnce)
{
    REQUIRE_SAMPLE();
    // Printouts 2, 2 and 4: two lines.
    const auto docOf = [](int aPrintout) {
        for (const TManifestRow &m : sample().Manifest) {
            if (m["Kind"] == QStringLiteral("D") && m.num("Printout") == aPrintout)
                return m;
        }
        return TManifestRow();
    };
    TReceiptSearch s;
    TSearchCriteria c;
    // Receipts with Kasjer in printouts 2-4; the sample yields printouts 2 and 4.
    c.PrintoutNoFrom = QStringLiteral("2");
    c.PrintoutNoTo = QStringLiteral("4");
    c.Text = QStringLiteral("Kasjer");
    c.DocTypeIndex = 0;
    c.Items = {};
    s.Search(c, sample().Files, false);
    QList<TFoundRow> rows = s.AllRows();
    ASSERT_EQ(printouts(rows), (QList<int>{2, 4}));
    ASSERT_EQ(rows.size(), 4); // each printout found on two lines
    const QString csv = FTemp.path() + QStringLiteral("/out.csv");
    // ExportCSV returns the number of lines written, one per document, so four rows give two
    // lines.
    EXPECT_EQ(s.ExportCSV(csv), 2);
    const QByteArray data = readFile(csv);
    const QList<QByteArray> lines = data.split('\n');
    // Splitting on '\n' after the final CRLF leaves an empty tail: header, two lines and that
    // tail.
    ASSERT_EQ(lines.size(), 4); // header, two lines, nothing after the last CR LF
    EXPECT_TRUE(data.endsWith("\r\n"));
    EXPECT_EQ(data.count("\r\n"), 3);
    // LP counts from 1 and is followed by time, receipt number and gross, net and tax overall.
    EXPECT_TRUE(lines[1].startsWith("1;08:53:00;2;9,38;7,69;1,69;"));
    EXPECT_TRUE(lines[2].startsWith("2;10:40:00;3;9,79;8,02;1,77;")) << lines[2].constData();
    (void)docOf;

    // Only what passes the list's filter goes out.
    TSearchCriteria every;
    s.Search(every, sample().Files, false);
    // Export honours the list filter: only cancelled documents go out.
    s.Filter = TCancelledFilter::OnlyCancelled;
    const QList<int> cancelled = expected([](const TManifestRow &m) { return m.num("Cancelled") == 1; });
    EXPECT_EQ(s.ExportCSV(csv), cancelled.size());

    // Other programs read the file: Python's csv module, semicolons, Windows-1250.
    s.Filter = TCancelledFilter::HideCancelled;
    const int n = s.ExportCSV(csv);
    // Python checks every row has 27 fields. It prints header column 3, the row count, the count
    // of positive receipt numbers and the gross sum with the comma read as a dot.
    const QString script =
        QStringLiteral("import csv,sys\n"
                       "rows=list(csv.reader(open(sys.argv[1],newline='',encoding='cp1250'),delimiter=';'))\n"
                       "assert all(len(r)==27 for r in rows), [len(r) for r in rows]\n"
                       "print(rows[0][3]); print(len(rows)-1); print(sum(int(r[2])>0 for r in rows[1:]))\n"
                       "print('%.2f' % sum(float(r[3].replace(',','.')) for r in rows[1:]))\n");
    // Needs python3 on the PATH; a failing assert in the script shows up in the exit code and Err.
    const TRun py = run(QStringLiteral("python3"), {QStringLiteral("-c"), script, csv});
    ASSERT_EQ(py.ExitCode, 0) << py.Err.constData();
    TAmount total = 0;
    for (const TManifestRow &m : sample().Manifest) {
        if (m["Kind"] == QStringLiteral("D") && m.num("Cancelled") == 0)
            total += m.amount("Total");
    }
    const QStringList out = QString::fromUtf8(py.Out).split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(out.size(), 4);
    EXPECT_EQ(out[0], QStringLiteral("Brutto ogółem"));
    EXPECT_EQ(out[1].toInt(), n);
    EXPECT_EQ(out[2].toInt(), n);
    // Formats the manifest total the way the script prints it, e.g. 123000 as "12.30".
    EXPECT_EQ(out[3],
              QStringLiteral("%1.%2").arg(total / 10000).arg((total % 10000) / 100, 2, 10, QChar(u'0')));
}

TEST_F(ReceiptSearchTest, InventorySumsTheGoodsOfTheListedReceipts)
{
    REQUIRE_SAMPLE();
    TReceiptSearch s;
    TSearchCriteria c;
    c.DocTypeIndex = 0;
    s.Search(c, sample().Files, false);
    // The inventory is built from what the filter shows, so cancelled receipts add no goods.
    s.Filter = TCancelledFilter::HideCancelled;
    TPLUList list;
    s.FillInventory(list);
    TAmount want = 0;
    for (const TManifestRow &m : sample().Manifest) {
        if (m["Kind"] == QStringLiteral("D") && m.num("Type") == 1 && m.num("Cancelled") == 0)
            want += m.amount("Total");
    }
    QStringList csv;
    list.FillCSVList(csv);
    TAmount sum = 0;
    // Skips the header and reads the last column with a comma. The sign applies to the cents too,
    // so "-1,25" gives -10000 - 2500 = -12500.
    for (qsizetype i = 1; i < csv.size(); ++i) {
        const QString t = csv[i].section(u';', -1);
        sum += t.section(u',', 0, 0).toLongLong() * 10000 +
               (t.startsWith(u'-') ? -1 : 1) * t.section(u',', 1).toLongLong() * 100;
    }
    EXPECT_EQ(sum, want); // storno entries included, with their negative amounts

    const std::optional<QString> file = s.SaveInventoryCSV();
    ASSERT_TRUE(file);
    // The file goes to GetDataPath() as inventory.csv.
    EXPECT_EQ(*file, GetDataPath() + QStringLiteral("inventory.csv"));
    QByteArray expect;
    for (const QString &l : csv)
        expect += unicodeToCp1250(l) + "\r\n";
    EXPECT_EQ(readFile(*file), expect);
    const std::optional<QStringList> text = s.InventoryText();
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->back().startsWith(QStringLiteral("Suma sprzedaży: ")));
    // Success shows no message.
    EXPECT_TRUE(FShown.Messages.isEmpty());
}

TEST_F(ReceiptSearchTest, InventoryWithoutGoodsWritesNothing)
{
    REQUIRE_SAMPLE();
    TReceiptSearch s;
    TRcpData none; // a printout the file does not hold
    none.FileName = sample().Files.front().File;
    // No such printout in the file, so the inventory finds no goods.
    none.PrintoutNo = 9999;
    s.AddRcpData(none, 0);
    // Both outputs return empty optionals, each showing one no-data message, and no CSV file is
    // written.
    EXPECT_FALSE(s.SaveInventoryCSV());
    EXPECT_FALSE(s.InventoryText());
    EXPECT_EQ(FShown.messageTexts(),
              (QStringList{QStringLiteral("Brak danych"), QStringLiteral("Brak danych")}));
    EXPECT_EQ(FShown.Messages[0].Caption, QStringLiteral("Brak danych"));
    EXPECT_FALSE(QFile::exists(GetDataPath() + QStringLiteral("inventory.csv")));
}

TEST_F(ReceiptSearchTest, SavingThePeriodicalReport)
{
    const QString file = FTemp.path() + QStringLiteral("/raport.txt");
    // Lines are written in CP1250, each ended with CRLF, the last one included.
    EXPECT_TRUE(SavePeriodicalReport(file, {QStringLiteral("ŁĄCZNY RAPORT"), QStringLiteral("x")}));
    EXPECT_EQ(readFile(file), cp1250(QStringLiteral("ŁĄCZNY RAPORT\r\nx\r\n")));
    // A path below an existing file cannot be created, so saving fails with exactly one error
    // message.
    EXPECT_FALSE(
        SavePeriodicalReport(FTemp.path() + QStringLiteral("/raport.txt/w/pliku.txt"), QStringList()));
    ASSERT_EQ(FShown.Messages.size(), 1);
    EXPECT_TRUE(FShown.Messages[0].Text.startsWith(QStringLiteral("Nie można zapisać pliku raportu: ")));
    EXPECT_EQ(FShown.Messages[0].Caption, QStringLiteral("Błąd"));
}

} // namespace

namespace
{

TEST_F(ReceiptSearchTest, SessionSearchesItsFilesAndShowsTheDumpReport)
{
    REQUIRE_SAMPLE();
    TPrintoutsSession session;
    // The session opens the shared dump and searches it.
    session.OpenFile(sample().Dump);
    TSearchCriteria c;
    c.Text = QStringLiteral("Kasjer");
    EXPECT_GT(session.SearchReceipts(c), 0);
    // The search has finished by the time SearchReceipts returns.
    EXPECT_FALSE(session.Loading());
    const QByteArrayList report = session.ReportLines();
    ASSERT_FALSE(report.isEmpty());
    // For a dump the report ends with the Należność: line, as in the quick tax report.
    EXPECT_TRUE(report.back().startsWith(cp1250(QStringLiteral("Należność:"))));
    EXPECT_TRUE(session.GetReportTitle(TPrintoutsTab::Documents, 0)
                    .startsWith(QStringLiteral("Wyniki wyszukiwania (")));
    const std::optional<QStringList> lines = session.GetPrintoutLines(TPrintoutsTab::Documents, 0);
    ASSERT_TRUE(lines);
    // The session gives every line of each found document, which is more lines than found rows.
    EXPECT_GT(lines->size(), session.ReceiptSearch().AllRows().size());
}

} // namespace
