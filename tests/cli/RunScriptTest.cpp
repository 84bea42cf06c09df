// make run without a display: scripts/run.sh runs the command-line demo and imports from a
// simulated printer, then leaves nothing behind (no simulator, no scratch folder).
#include "TestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

#include <signal.h>

using namespace pelmar;

namespace
{

class RunScript : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTmp.isValid());
        FTag = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The script finds the programs under the build folder it is given.
        FBuild =
            QFileInfo(QFileInfo(test::cliPath()).absolutePath() + QStringLiteral("/..")).canonicalFilePath();
        ASSERT_EQ(QFileInfo(test::simPath()).canonicalFilePath(), FBuild + QStringLiteral("/sim/pelmar-sim"));
        FScript = QFileInfo(test::dataPath(QStringLiteral("../../scripts/run.sh"))).canonicalFilePath();
        ASSERT_FALSE(FScript.isEmpty());
    }

    // A test that stopped half-way ends what it started (only processes with its tag).
    void TearDown() override
    {
        for (const QString &l : leftovers())
            ::kill(pid_t(l.section(u' ', 0, 0).toInt()), SIGTERM);
    }

    // Headless (or with a display that the offscreen platform stands in for), with its own TMPDIR
    // (where the scratch folders go) and a tag in the environment that every process it starts
    // inherits.
    void start(QProcess &aProcess, bool aDisplay = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        if (aDisplay) {
            env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        env.remove(QStringLiteral("PELMAR_DEMO_KEEP"));
        env.insert(QStringLiteral("TMPDIR"), FTmp.path());
        env.insert(QStringLiteral("PELMAR_RUN_SCRIPT_TEST"), FTag);
        aProcess.setProcessEnvironment(env);
        aProcess.start(QStringLiteral("bash"), {FScript, FBuild});
        ASSERT_TRUE(aProcess.waitForStarted(30000));
    }

    // Processes of ours still carrying the tag: what the script left running ("PID command line").
    QStringList leftovers() const
    {
        const QByteArray mark = "PELMAR_RUN_SCRIPT_TEST=" + FTag.toLatin1();
        QStringList found;
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            if (pid.toInt() <= 0)
                continue;
            QFile env(QStringLiteral("/proc/") + pid + QStringLiteral("/environ"));
            if (!env.open(QIODevice::ReadOnly))
                continue;
            if (env.readAll().split('\0').contains(mark)) {
                QFile cmd(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
                cmd.open(QIODevice::ReadOnly);
                found << pid + u' ' + QString::fromLocal8Bit(cmd.readAll().replace('\0', ' '));
            }
        }
        return found;
    }

    // The simulator may take a moment to go after the script has reaped it.
    void expectNothingLeft()
    {
        EXPECT_TRUE(QTest::qWaitFor([&] { return leftovers().isEmpty(); }, 30000))
            << leftovers().join(u'\n').toStdString();
        const QStringList left =
            QDir(FTmp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << left.join(u' ').toStdString();
    }

    QTemporaryDir FTmp;
    QString FTag;
    QString FBuild;
    QString FScript;
};

} // namespace

TEST_F(RunScript, HeadlessDemoImportsFromTheSimulatedPrinterAndCleansUp)
{
    QProcess p;
    start(p);
    ASSERT_TRUE(p.waitForFinished(300000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();

    EXPECT_TRUE(out.contains(QStringLiteral("pelmar-cli demo"))) << out.toStdString();
    // The import lists every report of the printer as a file of the scratch archive.
    const QStringList lines = out.split(u'\n');
    const qsizetype from =
        lines.indexOf(QStringLiteral("PrintoutNo;Date;File"),
                      lines.indexOf(QRegularExpression(QStringLiteral("Import z drukarki .*"))));
    ASSERT_GT(from, 0) << out.toStdString();
    int files = 0;
    for (qsizetype i = from + 1; i < lines.size() && !lines[i].isEmpty(); ++i) {
        EXPECT_TRUE(lines[i].startsWith(QString::number(files + 1) + u';')) << lines[i].toStdString();
        EXPECT_TRUE(lines[i].contains(QStringLiteral("/dane/Karvent/CDData/ABC12345678/")))
            << lines[i].toStdString();
        EXPECT_TRUE(lines[i].section(u';', 2).startsWith(FTmp.path() + QStringLiteral("/pelmar-demo.")))
            << lines[i].toStdString();
        ++files;
    }
    EXPECT_EQ(files, 40);
    // The periodical report of what came covers them all.
    const qsizetype report = lines.indexOf(QStringLiteral("Raport okresowy pobranych danych:"));
    ASSERT_GT(report, from);
    EXPECT_TRUE(lines.mid(report).contains(QRegularExpression(QStringLiteral("^Zakres nr:\\s+1\\s+40$"))))
        << out.toStdString();

    expectNothingLeft();
}

// Stopped once the simulator is up: the script still ends it and removes its folder.
TEST_F(RunScript, StoppedDemoCleansUp)
{
    QProcess p;
    start(p);
    const auto simStarted = [&] {
        for (const QString &d : QDir(FTmp.path()).entryList({QStringLiteral("pelmar-demo.*")}, QDir::Dirs))
            if (QFileInfo(FTmp.path() + u'/' + d + QStringLiteral("/sim.out")).size() > 0)
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(simStarted, 120000));
    ::kill(pid_t(p.processId()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(300000));
    expectNothingLeft();
}

// With a display: the desktop program starts on settings of the scratch folder that name the
// simulated printer's line, its documents and window placement in the scratch folder too; when it
// ends, the simulator and the folder go. (A build without the desktop program runs the
// command-line demo instead.)
TEST_F(RunScript, DesktopDemoStartsTheProgramOnTheSimulatedPrinter)
{
    const QString gui = FBuild + QStringLiteral("/app/pelmar");
    QProcess p;
    start(p, true);
    if (!QFileInfo(gui).isExecutable()) {
        ASSERT_TRUE(p.waitForFinished(300000));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_TRUE(p.readAllStandardOutput().contains("pelmar-cli demo"));
        expectNothingLeft();
        return;
    }
    QString pid;
    QStringList args;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString &l : leftovers()) {
                QStringList words = l.split(u' ', Qt::SkipEmptyParts);
                if (words.size() > 1 &&
                    QFileInfo(words[1]).canonicalFilePath() == QFileInfo(gui).canonicalFilePath()) {
                    pid = words.takeFirst();
                    args = words;
                    return true;
                }
            }
            return false;
        },
        120000))
        << leftovers().join(u'\n').toStdString();
    const QString scratch = FTmp.path() + QStringLiteral("/pelmar-demo.");
    ASSERT_EQ(args.size(), 3) << args.join(u' ').toStdString();
    EXPECT_EQ(args[1], QStringLiteral("--config"));
    EXPECT_TRUE(args[2].startsWith(scratch)) << args[2].toStdString();
    const QByteArray config = test::readFile(args[2]);
    const QString folder = QFileInfo(args[2]).absolutePath();
    const QByteArray port = test::readFile(folder + QStringLiteral("/sim.out")).split('\n').value(0);
    ASSERT_FALSE(port.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(port)));
    EXPECT_TRUE(config.contains("PortName=\"" + port + '"')) << config.constData();
    EXPECT_TRUE(config.contains("SaveDirectory=\"" + folder.toUtf8() + "/dane\"")) << config.constData();
    QFile env(QStringLiteral("/proc/") + pid + QStringLiteral("/environ"));
    ASSERT_TRUE(env.open(QIODevice::ReadOnly));
    const QList<QByteArray> vars = env.readAll().split('\0');
    EXPECT_TRUE(vars.contains("PELMAR_DOCUMENTS=" + folder.toUtf8() + "/Dokumenty"));
    EXPECT_TRUE(vars.contains("XDG_CONFIG_HOME=" + folder.toUtf8() + "/config"));

    ::kill(pid_t(pid.toInt()), SIGTERM);
    ASSERT_TRUE(p.waitForFinished(300000));
    expectNothingLeft();
}
