/*
 * Runs the analysis command-line tool through test::cli on fixed data files under analysis/ and
 * checks its exit code, stderr and stdout. The commands covered are receipts, show, parse, serial
 * and hash. The tests expect exit code 0 on success, 1 when nothing matches or the input cannot be
 * read, and 2 for bad arguments. Receipt hits are compared as whole semicolon-separated lines
 * under one header row.
 */
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <QStringList>

using namespace pelmar;

namespace
{

// Turns a bare file name into its path under the test data's analysis folder.
QString file(const char *aName)
{
    return test::dataPath(QStringLiteral("analysis/") + QString::fromUtf8(aName));
}

QStringList outLines(const test::TRun &aRun)
{
    // Empty lines are dropped, so the trailing newline does not add an empty last entry.
    return QString::fromUtf8(aRun.Out).split(u'\n', Qt::SkipEmptyParts);
}

TEST(AnalysisCli, ReceiptsListsOneLinePerHit)
{
    // Each case lists the extra arguments after "receipts" and the file, together with the
    // expected hit lines. The header row is prepended to the expected lines in the loop.
    struct {
        QStringList Args;
        QStringList Out;
    } cases[] = {
        {{QStringLiteral("--type"), QStringLiteral("faktura")},
         {QStringLiteral("103;1;2;12-03-2014 12:00;52;64;52")}},
        // Whole days include the receipt printed at 23:59.
        {{QStringLiteral("--type"), QStringLiteral("paragon"), QStringLiteral("--from"),
          QStringLiteral("12-03-2014"), QStringLiteral("--to"), QStringLiteral("12-03-2014")},
         {QStringLiteral("101;23;1;12-03-2014 08:15;34;46;44"),
          QStringLiteral("105;25;1;12-03-2014 23:59;79;90;88")}},
        {{QStringLiteral("--from"), QStringLiteral("12-03-2014 12:00"), QStringLiteral("--to"),
          QStringLiteral("12-03-2014 15:30"), QStringLiteral("--doc"), QStringLiteral("1-23")},
         {QStringLiteral("103;1;2;12-03-2014 12:00;52;64;62"),
          QStringLiteral("103;1;2;12-03-2014 12:00;52;64;62")}},
        {{QStringLiteral("--item"), QStringLiteral("chleb:A"), QStringLiteral("--item"),
          QStringLiteral("mleko"), QStringLiteral("--all-items"), QStringLiteral("--summary")},
         {QStringLiteral("105;25;1;12-03-2014 23:59;79;90;79"), QStringLiteral("Suma;10.00;1.19"),
          QStringLiteral("PTU;A;23.00;4.00;0.75"), QStringLiteral("PTU;B;8.00;6.00;0.44"),
          QStringLiteral("Pozycja;CHLEB RAZOWY;A;1;4.00"), QStringLiteral("Pozycja;MLEKO;B;3;6.00")}},
        {{QStringLiteral("--storno"), QStringLiteral("--printout"), QStringLiteral("100-104"),
          QStringLiteral("--text"), QStringLiteral("APAP")},
         {QStringLiteral("104;24;4;12-03-2014 15:30;65;74;66"),
          QStringLiteral("104;24;4;12-03-2014 15:30;65;74;67"),
          QStringLiteral("104;24;4;12-03-2014 15:30;65;74;68")}},
    };
    for (const auto &c : cases) {
        // Every case reads the same data file, so the cases differ only in their filters.
        const test::TRun r =
            test::cli(QStringList{QStringLiteral("receipts"), file("day-1.00.400.txt")} + c.Args);
        // The arguments are printed with any failure so the failing case can be identified.
        EXPECT_EQ(r.ExitCode, 0) << c.Args.join(u' ').toStdString() << r.Err.toStdString();
        // The whole output is compared in order: the header first, then one line per hit. In the
        // summary case, the hit line is followed by the sum, tax and item lines.
        EXPECT_EQ(outLines(r),
                  QStringList{QStringLiteral("PrintoutNo;RcpNo;DocType;Date;FirstLine;LastLine;Line")} +
                      c.Out)
            << c.Args.join(u' ').toStdString() << '\n'
            << r.Out.toStdString();
    }
}

// Exit code 1 with "Brak danych" on stderr when nothing matches. Exit code 2 for an unknown
// document type ("rachunek") and for an unparsable date ("jutro"). Exit code 1 with a non-empty
// stderr for a missing file.
TEST(AnalysisCli, ReceiptsNothingFoundAndWrongUsage)
{
    test::TRun r = test::cli({QStringLiteral("receipts"), file("day-1.00.300.txt"), QStringLiteral("--text"),
                              QStringLiteral("NIE MA TAKIEGO")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.Err).contains(QStringLiteral("Brak danych")));
    r = test::cli({QStringLiteral("receipts"), file("day-1.00.300.txt"), QStringLiteral("--type"),
                   QStringLiteral("rachunek")});
    EXPECT_EQ(r.ExitCode, 2);
    r = test::cli({QStringLiteral("receipts"), file("day-1.00.300.txt"), QStringLiteral("--from"),
                   QStringLiteral("jutro")});
    EXPECT_EQ(r.ExitCode, 2);
    r = test::cli({QStringLiteral("receipts"), file("brak.txt")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_FALSE(r.Err.isEmpty());
}

TEST(AnalysisCli, ShowFiltersNewerFilesForDisplay)
{
    const test::TRun shown = test::cli({QStringLiteral("show"), file("day-1.00.400.txt")});
    ASSERT_EQ(shown.ExitCode, 0);
    const QStringList l = QString::fromUtf8(shown.Out).split(u'\n');
    // The first line is the file header, padded with spaces to 48 characters.
    EXPECT_EQ(l.value(0), QStringLiteral("Plik: 0012.txt").leftJustified(48));
    EXPECT_EQ(l.value(34), QStringLiteral("       P A R A G O N   F I S K A L N Y"));
    EXPECT_EQ(l.value(46).trimmed(), QString(QChar(0x2021))); // an end mark in front stays
    // The display form must not contain the "¤" character at all.
    EXPECT_FALSE(QString::fromUtf8(shown.Out).contains(QChar(0x00A4)));

    const test::TRun raw =
        test::cli({QStringLiteral("show"), file("day-1.00.400.txt"), QStringLiteral("--raw")});
    ASSERT_EQ(raw.ExitCode, 0);
    const QStringList rl = QString::fromUtf8(raw.Out).split(u'\n');
    EXPECT_TRUE(rl.value(34).endsWith(QStringLiteral("¤      P A R A G O N   F I S K A L N Y")));
    EXPECT_EQ(rl.value(34).size(), 8 + 38);
}

TEST(AnalysisCli, ParseSerialAndHash)
{
    const test::TRun p = test::cli({QStringLiteral("parse"), file("day-1.00.300.txt")});
    ASSERT_EQ(p.ExitCode, 0) << p.Err.toStdString();
    // Records are separated by a blank line. This file yields exactly two records, and the second
    // holds the listed fields but no PTUAStat field.
    const QStringList blocks = QString::fromUtf8(p.Out).split(QStringLiteral("\n\n"));
    ASSERT_EQ(blocks.size(), 2);
    EXPECT_TRUE(blocks[0].startsWith(QStringLiteral("RecordType;fmrtRAMReset\n")));
    const QStringList report = blocks[1].split(u'\n', Qt::SkipEmptyParts);
    EXPECT_EQ(report.value(0), QStringLiteral("RecordType;fmrtNewDailyReport"));
    for (const char *f : {"ReportNumber;0012", "TotalSale;160.00", "TotalTax;22.40", "SaleA;100",
                          "PTUG;98.99", "Date;12-03-2014 21:05:00"})
        EXPECT_TRUE(report.contains(QString::fromUtf8(f))) << f;
    EXPECT_FALSE(blocks[1].contains(QStringLiteral("PTUAStat")));

    const test::TRun first =
        test::cli({QStringLiteral("parse"), file("day-1.00.300.txt"), QStringLiteral("--first")});
    // With --first, the output starts with a different record type than the plain parse does.
    EXPECT_TRUE(first.Out.startsWith("RecordType;fmrtPTUChange\n"));

    const test::TRun bad =
        test::cli({QStringLiteral("parse"), test::dataPath(QStringLiteral("analysis/../analysis"))});
    // A directory in place of a file ends with exit code 1.
    EXPECT_EQ(bad.ExitCode, 1);

    // serial and hash each print a single line followed by a newline.
    EXPECT_EQ(test::cli({QStringLiteral("serial"), file("day-1.00.400.txt")}).Out,
              QByteArray("ABC12345678\n"));
    EXPECT_EQ(test::cli({QStringLiteral("hash"), file("day-1.00.300.txt")}).Out, QByteArray("12345678\n"));
}

} // namespace
