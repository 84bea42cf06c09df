/*
 * Tests pelmar-cli's browsing commands (open, report, card, ecb and demo) by running each one as a
 * process over a temporary data root. Committed fixtures are first copied with one fixed file
 * time. Each output is normalized by replacing the temporary path and today's date, then compared
 * with a golden file. Most tests also check the files a command leaves under the data root, such
 * as range.txt, a copied card file or printouts.txt.
 */
#include "TestUtil.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

// A copy of a committed fixture whose files carry one fixed time, so the listing's dates hold.
void CopyFixture(const QString &aFrom, const QString &aTo)
{
    // One fixed modification time for every copied file, so dates shown in listings match the
    // golden files.
    const QDateTime when(QDate(2014, 3, 7), QTime(22, 0));
    QDirIterator it(aFrom, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        // Keeps each file's place below the fixture. For example, aFrom/0100/0123.txt becomes
        // aTo/0100/0123.txt.
        const QString dst = aTo + src.mid(aFrom.size());
        QDir().mkpath(QFileInfo(dst).absolutePath());
        ASSERT_TRUE(QFile::copy(src, dst));
        QFile f(dst);
        // QFileDevice::setFileTime works on an open file, hence the open before it.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
}

// What changes from run to run: the temporary folder and today's date (the report's header).
QString Normalized(const QByteArray &aOut, const QString &aTemp)
{
    QString s = QString::fromUtf8(aOut);
    // Replacing the temporary path first keeps every path in the output the same across runs.
    s.replace(aTemp, QStringLiteral("<TMP>"));
    const QString today = QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"));
    // Replaces today's date in dd-MM-yyyy form, with an optional " HH:MM" after it. Escaping makes
    // the date's characters match literally.
    s.replace(QRegularExpression(QRegularExpression::escape(today) + QStringLiteral("( \\d\\d:\\d\\d)?")),
              QStringLiteral("<DZIŚ>"));
    return s;
}

// Compares with tests/data/golden/NAME; PELMAR_UPDATE_GOLDEN=1 rewrites the file instead.
void ExpectGolden(const QString &aName, const QString &aText)
{
    const QString path = test::dataPath(QStringLiteral("golden/") + aName);
    // When the variable is 1, the golden file is rewritten first, so the comparison that follows
    // passes. Otherwise the golden file is only read and compared.
    if (qEnvironmentVariableIntValue("PELMAR_UPDATE_GOLDEN") == 1)
        test::writeFile(path, aText.toUtf8());
    EXPECT_EQ(aText, QString::fromUtf8(test::readFile(path))) << aName.toStdString();
}

class BrowserCli : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
    // Same isolation as the audit fixture: an unwritten config path and a data root under the
    // temporary folder.
    test::TRun Cli(QStringList aArgs) const
    {
        aArgs << QStringLiteral("--config") << FTemp.filePath(QStringLiteral("none.xml"))
              << QStringLiteral("--data-root") << FTemp.filePath(QStringLiteral("root"));
        return test::cli(aArgs);
    }
    QString Path(const QString &aRelative) const { return FTemp.filePath(aRelative); }
    QTemporaryDir FTemp;
};

} // namespace

TEST_F(BrowserCli, OpenListsTheFolder)
{
    CopyFixture(test::dataPath(QStringLiteral("sample/ABC12345678")), Path(QStringLiteral("ABC12345678")));
    const auto r = Cli({QStringLiteral("open"), Path(QStringLiteral("ABC12345678"))});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    ExpectGolden(QStringLiteral("open-sample.txt"), Normalized(r.Out, FTemp.path()));
    // Opening a folder also writes range.txt for the device into the data root's CDData.
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("root/Karvent/CDData/ABC12345678/range.txt"))));

    // A folder that is not named after a device, and wrong usage.
    QDir().mkpath(Path(QStringLiteral("Raporty")));
    // A folder not named after a unique number ends with code 1 and the message below. A missing
    // argument is a usage error with code 2.
    const auto bad = Cli({QStringLiteral("open"), Path(QStringLiteral("Raporty"))});
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(bad.Err).startsWith(
        QStringLiteral("Brak numeru unikatowego lub komunikacji: katalog ")))
        << bad.Err.toStdString();
    EXPECT_EQ(Cli({QStringLiteral("open")}).ExitCode, 2);
}

TEST_F(BrowserCli, ReportByNumbersAndDates)
{
    CopyFixture(test::dataPath(QStringLiteral("sample/ABC12345678")), Path(QStringLiteral("ABC12345678")));
    const QString dev = Path(QStringLiteral("ABC12345678"));
    // --summary comes after --numbers in one case and before --dates in another, so both
    // placements of the option are tried.
    const struct {
        const char *Golden;
        QStringList Args;
    } cases[] = {
        {"report-full.txt", {}},
        {"report-numbers-full.txt", {QStringLiteral("--numbers"), QStringLiteral("2"), QStringLiteral("3")}},
        {"report-numbers-summary.txt",
         {QStringLiteral("--numbers"), QStringLiteral("2"), QStringLiteral("3"),
          QStringLiteral("--summary")}},
        {"report-dates-full.txt",
         {QStringLiteral("--dates"), QStringLiteral("04-03-2014"), QStringLiteral("05-03-2014")}},
        {"report-dates-summary.txt",
         {QStringLiteral("--summary"), QStringLiteral("--dates"), QStringLiteral("04-03-2014"),
          QStringLiteral("06-03-2014")}},
    };
    for (const auto &c : cases) {
        const auto r = Cli(QStringList{QStringLiteral("report"), dev} + c.Args);
        ASSERT_EQ(r.ExitCode, 0) << c.Golden << r.Err.constData();
        ExpectGolden(QString::fromUtf8(c.Golden), Normalized(r.Out, FTemp.path()));
    }
    // --out writes the same text in the program's file format.
    const auto saved = Cli({QStringLiteral("report"), dev, QStringLiteral("--numbers"), QStringLiteral("2"),
                            QStringLiteral("3"), QStringLiteral("--out"), Path(QStringLiteral("r.txt"))});
    ASSERT_EQ(saved.ExitCode, 0) << saved.Err.constData();
    const QByteArray file = test::readFile(Path(QStringLiteral("r.txt")));
    EXPECT_TRUE(file.contains("\r\n"));
    EXPECT_TRUE(file.contains(test::cp1250(QStringLiteral("ŁĄCZNY RAPORT OKRESOWY"))));

    // A non-numeric number is a data error with code 1 and a validation message. A single number
    // after --numbers is a usage error with code 2.
    const auto wrong = Cli({QStringLiteral("report"), dev, QStringLiteral("--numbers"), QStringLiteral("x"),
                            QStringLiteral("5")});
    EXPECT_EQ(wrong.ExitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(wrong.Err).contains(QStringLiteral("Wprowadź poprawne dane")));
    EXPECT_EQ(Cli({QStringLiteral("report"), dev, QStringLiteral("--numbers"), QStringLiteral("1")}).ExitCode,
              2);
}

// A fiscal-memory folder: the report is the one written to its archive folder's range.txt.
TEST_F(BrowserCli, ReportOfAFiscalMemoryFolder)
{
    const QString dev = Path(QStringLiteral("ABC12345678"));
    QDir().mkpath(dev);
    ASSERT_TRUE(
        QFile::copy(test::dataPath(QStringLiteral("fmr/0001.fmr")), dev + QStringLiteral("/0001.fmr")));
    // Runs twice: a folder of .fmr records must be reported as fiscal memory both with and without
    // --fm.
    for (const QStringList &extra : {QStringList(), QStringList{QStringLiteral("--fm")}}) {
        const auto r = Cli(QStringList{QStringLiteral("report"), dev} + extra);
        ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
        EXPECT_TRUE(r.Out.contains("ŁĄCZNY RAPORT OKRESOWY")) << r.Out.constData();
        // The report ends with the unique number written with a space after its letters.
        EXPECT_TRUE(r.Out.endsWith("ABC 12345678\n")) << r.Out.constData();
        // Line for line the report file the folder's records were turned into.
        const QByteArray file =
            test::readFile(Path(QStringLiteral("root/Karvent/FMData/ABC12345678/range.txt")));
        ASSERT_FALSE(file.isEmpty());
        // Stdout ends its lines with LF and the saved file with CRLF, so the counts match only if
        // every line is there.
        EXPECT_EQ(r.Out.count('\n'), file.count("\r\n"));
    }
}

TEST_F(BrowserCli, CardAndEcb)
{
    // The fixture folder's name has a dot in it. The card's file must land byte for byte under
    // CDData/ABC12345678, without the dot.
    CopyFixture(test::dataPath(QStringLiteral("sample-400/ABC12345.678")),
                Path(QStringLiteral("karta/ABC12345.678")));
    const auto card = Cli({QStringLiteral("card"), Path(QStringLiteral("karta/ABC12345.678"))});
    ASSERT_EQ(card.ExitCode, 0) << card.Err.constData();
    ExpectGolden(QStringLiteral("card.txt"), Normalized(card.Out, FTemp.path()));
    EXPECT_EQ(test::readFile(Path(QStringLiteral("root/Karvent/CDData/ABC12345678/0100/0123.txt"))),
              test::readFile(test::dataPath(QStringLiteral("sample-400/ABC12345.678/0100/0123.txt"))));

    const auto ecb =
        Cli({QStringLiteral("ecb"), test::dataPath(QStringLiteral("sample-files/printouts.ecb"))});
    ASSERT_EQ(ecb.ExitCode, 0) << ecb.Err.constData();
    ExpectGolden(QStringLiteral("ecb.txt"), Normalized(ecb.Out, FTemp.path()));
    // Reading an ecb file leaves printouts.txt directly under Karvent in the data root.
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("root/Karvent/printouts.txt"))));
}

TEST_F(BrowserCli, DemoMakesAndShowsASyntheticDevice)
{
    const auto r = Cli({QStringLiteral("demo")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    const QStringList lines = QString::fromUtf8(r.Out).split(u'\n');
    ASSERT_GT(lines.size(), 10);
    EXPECT_EQ(lines[0], QStringLiteral("Pliki kopii elektronicznej - ABC12345678"));
    EXPECT_EQ(lines[2], QStringLiteral("PrintoutNo;Date;File"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("1;")));
    EXPECT_TRUE(r.Out.contains("ŁĄCZNY RAPORT OKRESOWY"));
    EXPECT_TRUE(r.Out.contains("Należność:"));
    // The temporary data root is gone afterwards.
    const QString folder = QFileInfo(lines[3].section(u';', 2)).absolutePath();
    EXPECT_FALSE(QFileInfo::exists(folder));
}
