/*
 * Exercises the search command of the command-line program on data the simulator writes once for
 * the whole suite: a folder archive of three reports with eight receipts a day and invoices, and a
 * separate dump file. The tests check the semicolon-separated rows (printout number, receipt
 * number, type, date, file, start line, end line, line), the cancelled filters with CSV and
 * inventory export, and the messages and exit 1 when nothing is found. They also check the tax
 * summary that ends a dump search and number columns of every length. A failed simulator run is
 * kept in FOk and FWhy, and SetUp then fails each test with the reason instead of the suite setup
 * stopping.
 */
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

// Splits standard output into lines and drops empty ones, so a trailing newline adds no row.
QStringList outLines(const test::TRun &aRun)
{
    return QString::fromUtf8(aRun.Out).split(u'\n', Qt::SkipEmptyParts);
}

class SearchCli : public ::testing::Test
{
protected:
    // Runs once before the first test. The fixed seeds 3 and 9 give the same documents on each
    // run, which the expected numbers and ranges below depend on.
    static void SetUpTestSuite()
    {
        FDir = new QTemporaryDir;
        const test::TRun a = test::sim(
            {QStringLiteral("archive"), FDir->path() + QStringLiteral("/a"), QStringLiteral("--reports"),
             QStringLiteral("3"), QStringLiteral("--receipts-per-day"), QStringLiteral("8"),
             QStringLiteral("--invoices"), QStringLiteral("--seed"), QStringLiteral("3")});
        const test::TRun d =
            test::sim({QStringLiteral("dump"), FDir->path() + QStringLiteral("/d.dmp"),
                       QStringLiteral("--reports"), QStringLiteral("2"), QStringLiteral("--receipts-per-day"),
                       QStringLiteral("5"), QStringLiteral("--seed"), QStringLiteral("9")});
        // Both exit codes are judged together and both error outputs joined, so SetUp can say why
        // either run failed.
        FOk = a.ExitCode == 0 && d.ExitCode == 0;
        FWhy = QString::fromUtf8(a.Err + d.Err);
    }
    // Deleting the folder also removes everything the tests wrote into it, such as c.csv and
    // inv.csv.
    static void TearDownTestSuite()
    {
        delete FDir;
        FDir = nullptr;
    }
    void SetUp() override
    {
        // A fixture that cannot be made fails every test that needs it.
        ASSERT_TRUE(FOk) << "pelmar-sim could not write the archive: " << FWhy.toStdString();
    }
    // The device folder the simulator writes under the archive root. path() names files directly
    // in the temporary root.
    static QString folder() { return FDir->path() + QStringLiteral("/a/ABC12345678"); }
    static QString dump() { return FDir->path() + QStringLiteral("/d.dmp"); }
    static QString path(const char *aName) { return FDir->path() + u'/' + QString::fromUtf8(aName); }

    // Static so the suite setup and every test share one folder. It is held by pointer because it
    // must outlive each fixture object and is removed only in TearDownTestSuite.
    static inline QTemporaryDir *FDir = nullptr;
    static inline bool FOk = false;
    static inline QString FWhy;
};

TEST_F(SearchCli, ListsTheFoundDocumentsOfEveryFile)
{
    // Printouts 2 and 20 lie in different files; each is found on its number line.
    const test::TRun r =
        test::cli({QStringLiteral("search"), folder(), QStringLiteral("--printout"), QStringLiteral("2-20"),
                   QStringLiteral("--type"), QStringLiteral("paragon")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    const QStringList lines = outLines(r);
    ASSERT_GT(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("PrintoutNo;RCPNo;Type;Date;File;StartLine;EndLine;Line"));
    QList<int> numbers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(u';');
        ASSERT_EQ(f.size(), 8) << qPrintable(lines[i]);
        EXPECT_EQ(f[2], QStringLiteral("Paragon"));
        EXPECT_TRUE(QFile::exists(f[4]));
        EXPECT_EQ(f[7].toInt(), f[5].toInt() + 2); // the line after the start marker, 1-based
        numbers << f[0].toInt();
    }
    // The first row is printout 2, the lower bound itself. Rows must come in ascending printout
    // order and never pass the upper bound 20.
    EXPECT_EQ(numbers.front(), 2);
    EXPECT_LE(numbers.back(), 20);
    EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
    // Different File values in the first and last rows prove the range was gathered from more than
    // one file.
    EXPECT_GT(QSet<QString>({lines[1].section(u';', 4, 4), lines.back().section(u';', 4, 4)}).size(), 1);

    // A folder of device folders is searched device by device.
    const test::TRun parent = test::cli({QStringLiteral("search"), FDir->path() + QStringLiteral("/a"),
                                         QStringLiteral("--printout"), QStringLiteral("2-20"),
                                         QStringLiteral("--type"), QStringLiteral("paragon")});
    // Searching the parent archive folder must give byte for byte the same output as searching the
    // one device folder.
    EXPECT_EQ(parent.Out, r.Out);
}

TEST_F(SearchCli, CancelledFiltersExportAndInventory)
{
    const test::TRun all = test::cli({QStringLiteral("search"), folder()});
    const test::TRun hidden =
        test::cli({QStringLiteral("search"), folder(), QStringLiteral("--hide-cancelled")});
    const test::TRun only = test::cli({QStringLiteral("search"), folder(), QStringLiteral("--only-cancelled"),
                                       QStringLiteral("--csv"), path("c.csv"), QStringLiteral("--inventory"),
                                       path("inv.csv"), QStringLiteral("--inventory-text")});
    ASSERT_EQ(only.ExitCode, 0) << only.Err.constData();
    // Data rows with 0 in the RCPNo column are counted as the cancelled documents listed. The
    // sales sum and inventory text lines do not match this pattern.
    const QStringList onlyRows = outLines(only).filter(QRegularExpression(QStringLiteral("^\\d+;0;")));
    ASSERT_FALSE(onlyRows.isEmpty());
    // Every row of the full search is either kept by --hide-cancelled or listed by
    // --only-cancelled. The header line is in both the full and the hidden output, so it cancels
    // out of the sum.
    EXPECT_EQ(outLines(all).size(), outLines(hidden).size() + onlyRows.size());
    const QByteArray csv = test::readFile(path("c.csv"));
    // Each CSV line ends in CRLF: one per cancelled row, plus the header.
    EXPECT_EQ(csv.count("\r\n"), onlyRows.size() + 1);
    // The inventory file is compared as bytes, so the expected quoted header with CRLF is first
    // converted by test::cp1250.
    EXPECT_TRUE(
        test::readFile(path("inv.csv"))
            .startsWith(test::cp1250(QStringLiteral("\"Nazwa\";\"Ilość\";\"Wartość sprzedaży\"\r\n"))));
    EXPECT_TRUE(QString::fromUtf8(only.Out).contains(QStringLiteral("Suma sprzedaży: ")));

    const test::TRun both = test::cli({QStringLiteral("search"), folder(), QStringLiteral("--hide-cancelled"),
                                       QStringLiteral("--only-cancelled")});
    // The two cancelled filters exclude each other, which is wrong usage (exit 2).
    EXPECT_EQ(both.ExitCode, 2);
}

TEST_F(SearchCli, NothingFoundAndNoGoods)
{
    const test::TRun none =
        test::cli({QStringLiteral("search"), folder(), QStringLiteral("--type"), QStringLiteral("faktura"),
                   QStringLiteral("--text"), QStringLiteral("nie ma")});
    // No match is exit 1. Standard output holds only the header line, and the message goes to
    // standard error.
    EXPECT_EQ(none.ExitCode, 1);
    EXPECT_EQ(outLines(none).size(), 1);
    EXPECT_TRUE(QString::fromUtf8(none.Err).contains(
        QStringLiteral("Nie znaleziono faktur spełniających zadane kryteria")));

    // Cancelled receipts only, but the goods of a printout that is not in the file: no goods.
    const test::TRun noGoods =
        test::cli({QStringLiteral("search"), folder(), QStringLiteral("--printout"), QStringLiteral("9999"),
                   QStringLiteral("--inventory"), path("none.csv")});
    // Asking for an inventory when nothing matches is exit 1, and no CSV file is created at all.
    EXPECT_EQ(noGoods.ExitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(noGoods.Err).contains(QStringLiteral("Brak danych")));
    EXPECT_FALSE(QFile::exists(path("none.csv")));
}

TEST_F(SearchCli, DumpSearchEndsWithTheQuickTaxReport)
{
    const test::TRun r =
        test::cli({QStringLiteral("search"), dump(), QStringLiteral("--type"), QStringLiteral("paragony")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    const QString out = QString::fromUtf8(r.Out);
    EXPECT_TRUE(out.contains(QStringLiteral("Podsumowanie sprzedaży na podstawie paragonów")));
    const QStringList lines = outLines(r);
    EXPECT_TRUE(lines.back().startsWith(QStringLiteral("Należność:")));
    // One tax amount line for each rate letter A to G, seven in all.
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^Kwota PTU [A-G] "))).size(), 7);
}

// The row's numbers are written digit pair by digit pair: every length of a number, up to the
// largest a printout or a receipt number can be, comes out as it was printed.
TEST_F(SearchCli, RowNumbersOfEveryLength)
{
    // Numbers with odd and even digit counts, from one digit up to 2147483647 (the largest int). A
    // pairwise digit split that goes wrong on an odd count or on the last pair shows up as a
    // mismatch.
    const QList<int> numbers = {7, 10, 99, 100, 1000, 65535, 1234567, 999999999, 2147483647};
    QByteArray data;
    // Each number gives one receipt of six lines, with the same number after W and after F. So
    // receipt k starts six lines after receipt k-1, and the PrintoutNo and RCPNo columns are
    // equal.
    for (const int n : numbers) {
        const QByteArray no = QByteArray::number(n);
        data += test::cp1250(QStringLiteral("¤      P A R A G O N   F I S K A L N Y\r\n"));
        data += " 12-03-2014                     W" + no + "\r\n";
        data += test::cp1250(QStringLiteral(" CHLEB\u00A0   2 x1,50 ¨3,00A\r\n"));
        data += " F" + no + test::cp1250(QStringLiteral("¦                      ˇ08:15\r\n"));
        data +=
            test::cp1250(QStringLiteral(" » ABC 12345678\r\n‡                                      \r\n"));
    }
    test::writeFile(path("numbers.dmp"), data);
    const test::TRun r = test::cli(
        {QStringLiteral("search"), path("numbers.dmp"), QStringLiteral("--text"), QStringLiteral("CHLEB")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    const QStringList lines = outLines(r);
    ASSERT_GT(lines.size(), numbers.size());
    for (qsizetype k = 0; k < numbers.size(); ++k) {
        // Row k+1, because row 0 is the header.
        const QStringList f = lines[k + 1].split(u';');
        ASSERT_EQ(f.size(), 8) << qPrintable(lines[k + 1]);
        EXPECT_EQ(f[0], QString::number(numbers[k]));
        EXPECT_EQ(f[1], QString::number(numbers[k]));
        EXPECT_EQ(f[5], QString::number(k * 6));
        EXPECT_EQ(f[7], QString::number(k * 6 + 3));
    }
}

} // namespace
