/*
 * Checks the command-line program's usage rules without any device. Every command given a path
 * that is not there prints one message and exits 1, and help fits in eighty columns. Conflicting
 * or incomplete ranges for the printer import are refused with exit 2.
 */
#include "TestUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;

// A folder that is not there gets one message and exit status 1 from every command.
TEST(UsageCli, AMissingFolderIsOneMessageAndExitOne)
{
    QTemporaryDir temp;
    const QString missing = temp.filePath(QStringLiteral("brak"));
    const QList<QStringList> runs{
        {QStringLiteral("open"), missing},
        {QStringLiteral("open"), missing, QStringLiteral("--fm")},
        {QStringLiteral("report"), missing},
        {QStringLiteral("stored"), missing},
        {QStringLiteral("card"), missing},
        {QStringLiteral("search"), missing, QStringLiteral("--text"), QStringLiteral("x")},
        {QStringLiteral("receipts"), missing},
    };
    for (const QStringList &args : runs) {
        // The temporary folder is given as data root for every run.
        const auto r = test::cli(args + QStringList{QStringLiteral("--data-root"), temp.path()});
        EXPECT_EQ(r.ExitCode, 1) << args.join(u' ').toStdString();
        // trimmed() allows surrounding whitespace only, so a second message line would make the
        // comparison fail.
        EXPECT_EQ(QString::fromUtf8(r.Err).trimmed(),
                  QStringLiteral("Nie ma takiego pliku ani katalogu: ") + missing)
            << args.join(u' ').toStdString();
    }
}

TEST(UsageCli, HelpFitsEightyColumns)
{
    const auto r = test::cli({QStringLiteral("help")});
    EXPECT_EQ(r.ExitCode, 0);
    const QStringList lines = QString::fromUtf8(r.Out).split(u'\n');
    // Requiring more than 20 lines keeps an empty or cut help text from passing the width check.
    EXPECT_GT(lines.size(), 20);
    for (const QString &line : lines)
        EXPECT_LE(line.size(), 80) << line.toStdString();
}

TEST(ImportPrinterECopyUsage, ConflictingRangesAndIncompleteNumbersAreWrongUsage)
{
    // The port cannot be opened, yet exit 2 is expected in each case, so these arguments must be
    // refused as usage errors.
    const QString port = QStringLiteral("/nonexistent/port");
    // --all with --cache and --new with --numbers each name two ranges. --numbers and --dates with
    // one bound are incomplete, and 9 to 5 runs backwards.
    const QList<QStringList> wrong = {
        {QStringLiteral("--all"), QStringLiteral("--cache")},
        {QStringLiteral("--new"), QStringLiteral("--numbers"), QStringLiteral("1"), QStringLiteral("5")},
        {QStringLiteral("--numbers"), QStringLiteral("5")},
        {QStringLiteral("--numbers"), QStringLiteral("9"), QStringLiteral("5")},
        {QStringLiteral("--dates"), QStringLiteral("01-02-2014")},
    };
    for (const QStringList &w : wrong) {
        const pelmar::test::TRun r =
            pelmar::test::cli(QStringList{QStringLiteral("import"), QStringLiteral("printer")}
                              << w << QStringLiteral("--port") << port);
        EXPECT_EQ(r.ExitCode, 2) << w.join(u' ').toStdString() << r.Err.constData();
    }
}
