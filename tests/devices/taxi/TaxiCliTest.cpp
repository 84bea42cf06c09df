// pelmar-cli import taxi over a pseudo-terminal: the same listing and summary as over TCP, and a
// refused or silent meter ends with its message, exit code 1 and no archive folder.
#include "SimServer.h"
#include "TestUtil.h"

#include <QDate>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

// Makes CLI output comparable with a golden file. The temporary folder becomes <TMP>, and today's
// date, with a following " hh:mm" when present, becomes <DZIŚ>, so the text does not depend on
// where or when the test runs.
QString normalized(const QByteArray &aOut, const QString &aTemp)
{
    QString s = QString::fromUtf8(aOut);
    s.replace(aTemp, QStringLiteral("<TMP>"));
    const QString today = QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"));
    s.replace(QRegularExpression(QRegularExpression::escape(today) + QStringLiteral("( \\d\\d:\\d\\d)?")),
              QStringLiteral("<DZIŚ>"));
    return s;
}

class TaxiCli : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
    // Starts a taxi simulator on a pseudo-terminal and runs the CLI import against its port, with
    // a two-second timeout and a data root inside the temporary folder. The simulator is a local,
    // so it lives exactly as long as the CLI run. A simulator that fails to start is recorded as a
    // test failure and yields an empty run.
    test::TRun importOverPty(const QStringList &aSimOptions, const QStringList &aCliOptions = {})
    {
        test::TSimServer sim(QStringList{QStringLiteral("taxi"), QStringLiteral("--pty")} + aSimOptions);
        EXPECT_TRUE(sim.ok()) << sim.error().toStdString();
        if (!sim.ok())
            return {};
        return test::cli(QStringList{QStringLiteral("import"), QStringLiteral("taxi"),
                                     QStringLiteral("--port"), sim.portPath(), QStringLiteral("--timeout"),
                                     QStringLiteral("2000"), QStringLiteral("--config"),
                                     FTemp.filePath(QStringLiteral("none.xml")),
                                     QStringLiteral("--data-root"), FTemp.filePath(QStringLiteral("root"))} +
                         aCliOptions);
    }
    // The meter's archive folder under the data root, named by its unique number; the failure
    // cases check that it is never created.
    QString folder() const { return FTemp.filePath(QStringLiteral("root/Karvent/FMData/ABC12345678")); }
    QTemporaryDir FTemp;
};

} // namespace

TEST_F(TaxiCli, PseudoTerminalGivesTheSameOutputAsTcp)
{
    const test::TRun r = importOverPty({QStringLiteral("--reports"), QStringLiteral("3")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    EXPECT_EQ(normalized(r.Out, FTemp.path()),
              QString::fromUtf8(test::readFile(test::dataPath(QStringLiteral("golden/import-taxi.txt")))));
}

TEST_F(TaxiCli, PseudoTerminalNumberRange)
{
    // Six reports with numbers 2 to 4 asked for: the header shows the range, and listing lines,
    // which start with a report number and ";", must hold report 4 but neither 1 nor 5.
    const test::TRun r =
        importOverPty({QStringLiteral("--reports"), QStringLiteral("6")},
                      {QStringLiteral("--numbers"), QStringLiteral("2"), QStringLiteral("4")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    const QString out = QString::fromUtf8(r.Out);
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("\\nZakres nr: +2 +4\\n"))))
        << r.Out.constData();
    EXPECT_FALSE(out.contains(QStringLiteral("\n1;"))) << r.Out.constData();
    EXPECT_TRUE(out.contains(QStringLiteral("\n4;05-01-2024 21:04;"))) << r.Out.constData();
    EXPECT_FALSE(out.contains(QStringLiteral("\n5;"))) << r.Out.constData();
}

TEST_F(TaxiCli, PseudoTerminalFailuresStoreNothing)
{
    const struct {
        QStringList Options;
        const char *Message;
    } cases[] = {
        {{QStringLiteral("--nak")}, "Urządzenie nie zaakceptowało przesłanych danych."},
        {{QStringLiteral("--silent-after"), QStringLiteral("2")},
         "Taksometr nie odpowiada; odczyt pamięci fiskalnej nie został ukończony."},
    };
    // All cases share one data root, so a folder left by an earlier case would also fail the later
    // case's check.
    for (const auto &c : cases) {
        const test::TRun r =
            importOverPty(QStringList{QStringLiteral("--reports"), QStringLiteral("3")} + c.Options);
        EXPECT_EQ(r.ExitCode, 1) << c.Message;
        EXPECT_TRUE(QString::fromUtf8(r.Err).contains(QString::fromUtf8(c.Message))) << r.Err.constData();
        EXPECT_FALSE(QFileInfo::exists(folder())) << c.Message;
    }
}
