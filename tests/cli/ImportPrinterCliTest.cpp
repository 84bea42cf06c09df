// pelmar-cli import printer --fm against pelmar-sim printer on a fixed seed.
#include "SimServer.h"
#include "TestUtil.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

// Replaces the temporary folder's path with <TMP>, and today's date in dd-MM-yyyy form, with an
// optional " HH:MM" after it, with <DZIŚ>. This keeps the golden text the same across runs and
// machines.
QString Normalized(const QByteArray &aOut, const QString &aTemp)
{
    QString s = QString::fromUtf8(aOut);
    s.replace(aTemp, QStringLiteral("<TMP>"));
    const QString today = QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy"));
    s.replace(QRegularExpression(QRegularExpression::escape(today) + QStringLiteral("( \\d\\d:\\d\\d)?")),
              QStringLiteral("<DZIŚ>"));
    return s;
}

void ExpectGolden(const QString &aName, const QString &aText)
{
    const QString path = test::dataPath(QStringLiteral("golden/") + aName);
    // With PELMAR_UPDATE_GOLDEN=1 the golden file is overwritten first, so the comparison that
    // follows passes on that run.
    if (qEnvironmentVariableIntValue("PELMAR_UPDATE_GOLDEN") == 1)
        test::writeFile(path, aText.toUtf8());
    EXPECT_EQ(aText, QString::fromUtf8(test::readFile(path))) << aName.toStdString();
}

class ImportPrinterCli : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
    test::TRun Cli(QStringList aArgs) const
    {
        // Appended after the command's own arguments. The config path names a file these tests
        // never write, and the data root keeps every import inside the temporary folder.
        aArgs << QStringLiteral("--config") << FTemp.filePath(QStringLiteral("none.xml"))
              << QStringLiteral("--data-root") << FTemp.filePath(QStringLiteral("root"));
        return test::cli(aArgs);
    }
    QTemporaryDir FTemp;
};

// A fixed seed and report count make the simulator's answers repeatable. The unique number is the
// device folder name checked under FMData.
const QStringList Device{QStringLiteral("--seed"),      QStringLiteral("5"),
                         QStringLiteral("--reports"),   QStringLiteral("4"),
                         QStringLiteral("--unique-no"), QStringLiteral("ABC12345678")};

TEST_F(ImportPrinterCli, FiscalMemoryOverTcpGolden)
{
    auto sim = test::TSimServer::printerTcp(Device);
    ASSERT_TRUE(sim->ok()) << sim->error().toStdString();
    const auto r = Cli({QStringLiteral("import"), QStringLiteral("printer"), QStringLiteral("--fm"),
                        QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(sim->tcpPort()),
                        QStringLiteral("--timeout"), QStringLiteral("2000")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    ExpectGolden(QStringLiteral("import-printer-fm.txt"), Normalized(r.Out, FTemp.path()));
    // A full fiscal-memory import stores range.txt in the device's folder under the data root's
    // Karvent/FMData.
    EXPECT_TRUE(
        QFileInfo::exists(FTemp.filePath(QStringLiteral("root/Karvent/FMData/ABC12345678/range.txt"))));
}

TEST_F(ImportPrinterCli, SameOutputOverAPseudoTerminalForARange)
{
    auto sim = test::TSimServer::printerPty(Device);
    ASSERT_TRUE(sim->ok()) << sim->error().toStdString();
    // The same simulator, this time over a pseudo terminal; --from 2 --to 3 limits the import to
    // that range of records.
    const auto r = Cli({QStringLiteral("import"), QStringLiteral("printer"), QStringLiteral("--fm"),
                        QStringLiteral("--port"), sim->portPath(), QStringLiteral("--from"),
                        QStringLiteral("2"), QStringLiteral("--to"), QStringLiteral("3"),
                        QStringLiteral("--timeout"), QStringLiteral("2000")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    ExpectGolden(QStringLiteral("import-printer-fm-2-3.txt"), Normalized(r.Out, FTemp.path()));
}

TEST_F(ImportPrinterCli, WrongUsage)
{
    // Each case is wrong usage and must exit with 2: no connection, both --port and --tcp, a TCP
    // address without a port, --cache together with --fm, and --from greater than --to.
    const QList<QStringList> cases = {
        {QStringLiteral("--fm")},
        {QStringLiteral("--fm"), QStringLiteral("--port"), QStringLiteral("/dev/null"),
         QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:1")},
        {QStringLiteral("--fm"), QStringLiteral("--tcp"), QStringLiteral("127.0.0.1")},
        // Without --fm the electronic copy is read; its modes do not mix with the fiscal memory.
        {QStringLiteral("--fm"), QStringLiteral("--cache"), QStringLiteral("--port"),
         QStringLiteral("/dev/null")},
        {QStringLiteral("--fm"), QStringLiteral("--port"), QStringLiteral("/dev/null"),
         QStringLiteral("--from"), QStringLiteral("5"), QStringLiteral("--to"), QStringLiteral("2")},
    };
    for (const QStringList &c : cases) {
        const auto r = Cli(QStringList{QStringLiteral("import"), QStringLiteral("printer")} + c);
        EXPECT_EQ(r.ExitCode, 2) << c.join(u' ').toStdString() << ": " << r.Err.constData();
    }
}

TEST_F(ImportPrinterCli, DamagedRecordFailsAndStoresNothing)
{
    // The simulator is started with --fm-bad-record 3. The import must then fail with a checksum
    // message.
    auto sim = test::TSimServer::printerTcp(
        Device + QStringList{QStringLiteral("--fm-bad-record"), QStringLiteral("3")});
    ASSERT_TRUE(sim->ok()) << sim->error().toStdString();
    const auto r = Cli({QStringLiteral("import"), QStringLiteral("printer"), QStringLiteral("--fm"),
                        QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(sim->tcpPort()),
                        QStringLiteral("--timeout"), QStringLiteral("2000")});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(r.Err).contains(QStringLiteral("Błędna suma kontrolna")))
        << r.Err.constData();
    // A failed import leaves not even the device folder behind, so a partial import is never
    // stored.
    EXPECT_FALSE(QFileInfo::exists(FTemp.filePath(QStringLiteral("root/Karvent/FMData/ABC12345678"))));
}

} // namespace

// The taxi meter through the same command line: its records, the periodical report with the
// flat-rate and lump-sum letters, the file list.
using ImportTaxiCli = ImportPrinterCli;

TEST_F(ImportTaxiCli, TaxiMeterOverTcpGolden)
{
    // Built directly rather than through printerTcp; it is given port 0, and the port actually
    // used is read back with tcpPort().
    test::TSimServer sim({QStringLiteral("taxi"), QStringLiteral("--tcp"), QStringLiteral("0"),
                          QStringLiteral("--reports"), QStringLiteral("3")});
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    const auto r = Cli({QStringLiteral("import"), QStringLiteral("taxi"), QStringLiteral("--tcp"),
                        QStringLiteral("127.0.0.1:%1").arg(sim.tcpPort()), QStringLiteral("--timeout"),
                        QStringLiteral("2000")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    ExpectGolden(QStringLiteral("import-taxi.txt"), Normalized(r.Out, FTemp.path()));
}
