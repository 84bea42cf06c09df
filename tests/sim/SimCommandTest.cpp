/*
 * Runs the simulator as a child process and checks what it does from outside: bad command lines,
 * an archive written with options, and served devices ended by a signal. The first two tests go
 * through sim(), which gives back the exit code and standard error. The signal test starts the
 * program itself with QProcess and sets TMPDIR so that everything it writes lands in a folder the
 * test can list. Each case makes its own temporary folder, so no case sees another's output.
 */
#include "SimTestUtil.h"
#include "TestUtil.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using pelmar::test::sim;

// Wrong usage is refused with status 2 and a Polish message, and writes nothing.
TEST(SimCommand, WrongUsageIsRefused)
{
    // One refused command line: the options added after "archive <out>", and a piece of text
    // standard error must contain.
    struct TCase {
        QStringList Args;
        const char *Message;
    };
    // Each case breaks one rule: line width, unique number form, report count, report range, copy
    // version, date, unknown option, or an option with no value.
    const TCase cases[] = {
        {{QStringLiteral("--line-len"), QStringLiteral("42")}, "Szerokość wydruku"},
        {{QStringLiteral("--unique-no"), QStringLiteral("../12345678")}, "Numer unikatowy"},
        {{QStringLiteral("--unique-no"), QStringLiteral("ABC1234567")}, "Numer unikatowy"},
        {{QStringLiteral("--reports"), QStringLiteral("0")}, "--reports"},
        {{QStringLiteral("--first-report"), QStringLiteral("2100"), QStringLiteral("--reports"),
          QStringLiteral("50")},
         "2143"},
        {{QStringLiteral("--ecopy-version"), QStringLiteral("1.00")}, "Wersja kopii"},
        {{QStringLiteral("--start-date"), QStringLiteral("31-02-2014")}, "Błędna data"},
        {{QStringLiteral("--colour")}, "Nieznana opcja"},
        {{QStringLiteral("--seed")}, "Brak wartości"},
    };
    for (const TCase &c : cases) {
        QTemporaryDir dir;
        // The output folder is named but never made, so the check below catches any run that
        // creates it before refusing.
        const QString out = dir.filePath(QStringLiteral("out"));
        const auto r = sim(QStringList{QStringLiteral("archive"), out} + c.Args);
        EXPECT_EQ(r.ExitCode, 2) << c.Args.join(u' ').toStdString();
        // Both sides are decoded from UTF-8, so Polish letters in the expected text match the
        // program's output.
        EXPECT_TRUE(QString::fromUtf8(r.Err).contains(QString::fromUtf8(c.Message))) << r.Err.constData();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
    // "archive" with no output folder and "replay" with an unusable argument are refused the same
    // way, while --help ends with status 0.
    EXPECT_EQ(sim({QStringLiteral("archive")}).ExitCode, 2);
    EXPECT_EQ(sim({QStringLiteral("replay"), QStringLiteral("x")}).ExitCode, 2);
    EXPECT_EQ(sim({QStringLiteral("--help")}).ExitCode, 0);
}

// Writes three reports from 199 with a given unique number, card layout and start date, then
// checks where they land and which dates they carry.
TEST(SimCommand, ArchiveWithOptions)
{
    QTemporaryDir dir;
    const auto r =
        sim({QStringLiteral("archive"), dir.path(), QStringLiteral("--unique-no"),
             QStringLiteral("XYZ00000042"), QStringLiteral("--reports"), QStringLiteral("3"),
             QStringLiteral("--first-report"), QStringLiteral("199"), QStringLiteral("--card-layout"),
             QStringLiteral("--start-date"), QStringLiteral("2021-01-01")});
    // ASSERT, not EXPECT, because the file checks below mean nothing if the run failed.
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    // The unique number XYZ00000042 becomes the folder XYZ00000.042, and reports are grouped by
    // hundreds: 199 falls under 0100 and 201 under 0200.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("XYZ00000.042/0100/0199.txt"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("XYZ00000.042/0200/0201.txt"))));
    const QByteArray first =
        pelmar::sim::test::readAll(dir.filePath(QStringLiteral("XYZ00000.042/0100/0199.txt")));
    EXPECT_TRUE(first.contains("Nr unikatowy: XYZ00000042"));
    EXPECT_TRUE(first.contains("Data raportu: 01-01-2021"));
    // 3 January 2021 is a Sunday: the shop is closed and the next report is on Monday.
    const QByteArray last =
        pelmar::sim::test::readAll(dir.filePath(QStringLiteral("XYZ00000.042/0200/0201.txt")));
    EXPECT_TRUE(last.contains("Data raportu: 04-01-2021"));
}

// A served device ended by SIGTERM or SIGINT (how tests, scripts and Ctrl+C end it) removes what
// it wrote into the temporary folder and ends normally.
TEST(SimCommand, ASignalEndsServingAndLeavesNoTemporaryFolder)
{
    // Four ways of serving: printer over a pseudo-terminal, printer over TCP on port 0, cash
    // register over a pseudo-terminal, and a hub with one printer channel. Each is tried with both
    // signals.
    const QStringList modes[] = {
        {QStringLiteral("printer"), QStringLiteral("--pty"), QStringLiteral("--reports"),
         QStringLiteral("2")},
        {QStringLiteral("printer"), QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--reports"),
         QStringLiteral("2")},
        {QStringLiteral("cash"), QStringLiteral("--pty"), QStringLiteral("--reports"), QStringLiteral("2")},
        {QStringLiteral("hub"), QStringLiteral("--name"), QStringLiteral("pelmar-sim-signal-test"),
         QStringLiteral("--channel"), QStringLiteral("1=printer:--reports,2")},
    };
    for (const QStringList &mode : modes) {
        for (const int sig : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(mode.join(u' ').toStdString() + (sig == SIGTERM ? " SIGTERM" : " SIGINT"));
            QTemporaryDir temp;
            ASSERT_TRUE(temp.isValid());
            QProcess served;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            // The generated device goes to TMPDIR, so pointing it at this fresh folder lets the
            // test see exactly what was made and what was left behind.
            env.insert(QStringLiteral("TMPDIR"), temp.path());
            served.setProcessEnvironment(env);
            served.start(pelmar::test::simPath(), mode);
            ASSERT_TRUE(served.waitForStarted(10000));
            // Waits for the first full line of output, taken as the sign that serving has started.
            // The loop also stops if the process exits early, and the ASSERT then shows its
            // standard error.
            while (!served.canReadLine() && served.state() == QProcess::Running)
                served.waitForReadyRead(60000);
            ASSERT_TRUE(served.canReadLine()) << served.readAllStandardError().constData();
            // Listed before the signal; the message on the final check prints these names if any
            // are left.
            const QStringList made = QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            EXPECT_FALSE(made.isEmpty()); // the device it generated
            ::kill(pid_t(served.processId()), sig);
            const bool ended = served.waitForFinished(60000);
            // A process that ignored the signal is killed here, so no stray child outlives the
            // test; the ASSERT still fails the case.
            if (!ended)
                served.kill();
            ASSERT_TRUE(ended);
            // NormalExit with code 0 means the program handled the signal and returned, not that
            // the signal killed it.
            EXPECT_EQ(served.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(served.exitCode(), 0) << served.readAllStandardError().constData();
            EXPECT_EQ(QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
                << made.join(u' ').toStdString();
        }
    }
}
