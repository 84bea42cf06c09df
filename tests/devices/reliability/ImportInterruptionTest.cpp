// Imports that are cut short from outside: the importing process killed (SIGKILL) at moments of
// a transfer, and a disk that fills up (the file-size limit of the process: write() fails with
// EFBIG exactly as on a full disk). Each time the archive must be what it was before plus only
// complete files equal to what a whole import brings; the next import completes it and leaves
// nothing of the killed one behind.
#include "SimServer.h"
#include "TestUtil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace pelmar;

namespace
{

struct TImportKind {
    const char *Name;
    const char *Device;        // pelmar-sim device
    bool FromArchive;          // the simulator serves the shared device folder (else its own plan)
    QStringList Import;        // pelmar-cli arguments before the line
    int Baud;                  // pace of the slowed simulator, so that a kill lands inside the transfer
    QList<QStringList> Faults; // seeded line faults that once made this import store a wrong file
};

void PrintTo(const TImportKind &aKind, std::ostream *aOut)
{
    *aOut << aKind.Name;
}

QStringList Args(const char *aText)
{
    return QString::fromLatin1(aText).split(u' ');
}

const TImportKind Kinds[] = {
    {"printer_ecopy",
     "printer",
     true,
     Args("import printer --all"),
     400000,
     {Args("--seed 1 --corrupt 0.21 --late 0.13 --late-ms 450")}},
    {"printer_fm", "printer", true, Args("import printer --fm"), 20000, {Args("--seed 19 --duplicate 0.9")}},
    {"cash_ecopy",
     "cash",
     true,
     Args("import cash --all"),
     400000,
     {Args("--seed 10 --late 0.24 --late-ms 450 --duplicate 0.2")}},
    {"cash_fm",
     "cash",
     true,
     Args("import cash --fm"),
     20000,
     {Args("--seed 5 --late 0.18 --late-ms 450"), Args("--seed 19 --duplicate 0.9")}},
    // A taxi meter's memory of its own plan (300 daily reports); its faults are seeded by the
    // simulator's default seed.
    {"taxi_fm",
     "taxi",
     false,
     Args("import taxi"),
     80000, // 300 reports: a faster line keeps the run short, the kills still land inside it
     {Args("--late 0.2 --late-ms 450"), Args("--duplicate 0.5 --corrupt 0.05"), Args("--bad-xor 40"),
      Args("--no-etx 120"), Args("--silent-after 200")}},
};

using TTree = QMap<QString, QByteArray>;

// A staging or old folder of a killed run: a hidden name somewhere in the path.
bool IsLeftover(const QString &aPath)
{
    for (const QString &part : aPath.split(u'/'))
        if (part.startsWith(u'.'))
            return true;
    return false;
}

// What may be in the archive after an interrupted import: every file of before as it was or as
// the whole import makes it, every other file (leftovers aside, when allowed) as the whole
// import makes it. Returns the differences, empty when none.
// The path a file of a replaced folder had, when a run killed between the two renames of the
// swap left that folder under its hidden old name (".NAME.old-…", put back by the next run).
QString BeforeTheSwap(const QString &aPath)
{
    QStringList parts = aPath.split(u'/');
    for (QString &part : parts) {
        const qsizetype old = part.indexOf(QStringLiteral(".old-"));
        if (part.startsWith(u'.') && old > 1)
            part = part.mid(1, old - 1);
    }
    return parts.join(u'/');
}

QStringList Violations(const TTree &aBefore, const TTree &aAfter, const TTree &aWhole, bool aLeftoversAllowed)
{
    QStringList out;
    TTree recoverable;
    if (aLeftoversAllowed)
        for (auto it = aAfter.cbegin(); it != aAfter.cend(); ++it)
            if (IsLeftover(it.key()))
                recoverable.insert(BeforeTheSwap(it.key()), it.value());
    for (auto it = aBefore.cbegin(); it != aBefore.cend(); ++it) {
        // An empty folder (a killed run's) holds no data: the next run may fill or replace it.
        if (IsLeftover(it.key()) || it.key().endsWith(u'/'))
            continue;
        if (!aAfter.contains(it.key()) &&
            !(recoverable.contains(it.key()) && recoverable.value(it.key()) == it.value()))
            out << QStringLiteral("lost: ") + it.key();
    }
    for (auto it = aAfter.cbegin(); it != aAfter.cend(); ++it) {
        if (IsLeftover(it.key())) {
            if (!aLeftoversAllowed)
                out << QStringLiteral("leftover: ") + it.key();
            continue;
        }
        if (it.key().endsWith(u'/'))
            continue; // an empty folder
        const bool asBefore = aBefore.contains(it.key()) && aBefore.value(it.key()) == it.value();
        const bool asWhole = aWhole.contains(it.key()) && aWhole.value(it.key()) == it.value();
        if (!asBefore && !asWhole)
            out << QStringLiteral("partial or wrong: ") + it.key();
    }
    return out;
}

// The files of a tree, without a killed run's leftovers and empty folders.
TTree Data(const TTree &aTree)
{
    TTree out;
    for (auto it = aTree.cbegin(); it != aTree.cend(); ++it)
        if (!IsLeftover(it.key()) && !it.key().endsWith(u'/'))
            out.insert(it.key(), it.value());
    return out;
}

// The paths where two trees differ.
QStringList Differences(const TTree &aGot, const TTree &aExpected)
{
    QStringList out;
    for (auto it = aExpected.cbegin(); it != aExpected.cend(); ++it)
        if (aGot.value(it.key()) != it.value() || !aGot.contains(it.key()))
            out << QStringLiteral("missing or different: ") + it.key();
    for (auto it = aGot.cbegin(); it != aGot.cend(); ++it)
        if (!aExpected.contains(it.key()))
            out << QStringLiteral("unexpected: ") + it.key();
    return out;
}

class ImportInterruption : public ::testing::TestWithParam<TImportKind>
{
protected:
    static void SetUpTestSuite()
    {
        FDeviceDir = new QTemporaryDir;
        ASSERT_TRUE(FDeviceDir->isValid());
        const auto r = test::sim({QStringLiteral("archive"), FDeviceDir->path(), QStringLiteral("--seed"),
                                  QStringLiteral("5"), QStringLiteral("--reports"), QStringLiteral("4"),
                                  QStringLiteral("--receipts-per-day"), QStringLiteral("6"),
                                  QStringLiteral("--unique-no"), QStringLiteral("ABC12345678")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    }
    static void TearDownTestSuite()
    {
        delete FDeviceDir;
        FDeviceDir = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }

    std::unique_ptr<test::TSimServer> Sim(int aBaud, const QStringList &aFaults = {}) const
    {
        QStringList args{QString::fromLatin1(GetParam().Device), QStringLiteral("--tcp"),
                         QStringLiteral("0")};
        if (GetParam().FromArchive)
            args << QStringLiteral("--device") << FDeviceDir->path() << QStringLiteral("--reports")
                 << QStringLiteral("4") << QStringLiteral("--seed") << QStringLiteral("1");
        else
            args << QStringLiteral("--reports") << QStringLiteral("300");
        if (aBaud > 0)
            args << QStringLiteral("--baud") << QString::number(aBaud);
        args << aFaults;
        return std::make_unique<test::TSimServer>(args);
    }
    // Fault-free imports wait long for an answer: a loaded machine must not turn one into a failure.
    QStringList ImportArgs(const test::TSimServer &aSim, const QString &aRoot, int aTimeoutMs = 15000) const
    {
        return GetParam().Import +
               QStringList{QStringLiteral("--tcp"),       QStringLiteral("127.0.0.1:%1").arg(aSim.tcpPort()),
                           QStringLiteral("--timeout"),   QString::number(aTimeoutMs),
                           QStringLiteral("--config"),    FTemp.filePath(QStringLiteral("none.xml")),
                           QStringLiteral("--data-root"), aRoot};
    }
    // The archive a whole, undisturbed import makes (the seed also shapes some of the data).
    TTree Whole(const QStringList &aSeed = {})
    {
        auto sim = Sim(0, aSeed);
        EXPECT_TRUE(sim->ok()) << sim->error().toStdString();
        const QString root = FTemp.filePath(QStringLiteral("whole%1").arg(++FWholeRuns));
        const auto r = test::cli(ImportArgs(*sim, root));
        EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
        const TTree tree = test::snapshotTree(root);
        EXPECT_FALSE(tree.isEmpty());
        return tree;
    }

    static QTemporaryDir *FDeviceDir;
    QTemporaryDir FTemp;
    int FWholeRuns = 0;
};

QTemporaryDir *ImportInterruption::FDeviceDir = nullptr;

TEST_P(ImportInterruption, KilledMidTransferLeavesOnlyCompleteFiles)
{
    const TTree whole = Whole();
    const QString root = FTemp.filePath(QStringLiteral("root"));

    // How long the slowed import takes, to spread the kills over it.
    QElapsedTimer clock;
    clock.start();
    {
        auto sim = Sim(GetParam().Baud);
        ASSERT_TRUE(sim->ok()) << sim->error().toStdString();
        const QString measured = FTemp.filePath(QStringLiteral("measured"));
        const auto r = test::cli(ImportArgs(*sim, measured));
        ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
        EXPECT_EQ(Differences(test::snapshotTree(measured), whole), QStringList());
    }
    const qint64 span = clock.elapsed();

    // PELMAR_KILLS raises the count for a longer crash run (the moments stay spread evenly).
    const int kills =
        qEnvironmentVariableIntValue("PELMAR_KILLS") > 0 ? qEnvironmentVariableIntValue("PELMAR_KILLS") : 5;
    int interrupted = 0, asBefore = 0, plusComplete = 0, violations = 0;
    for (int k = 1; k <= kills; ++k) {
        SCOPED_TRACE(k);
        // A device of its own for every run: the register's side of a killed exchange is not
        // what this test is about.
        auto sim = Sim(GetParam().Baud);
        ASSERT_TRUE(sim->ok()) << sim->error().toStdString();
        const TTree before = test::snapshotTree(root);
        QProcess cli;
        cli.start(test::cliPath(), ImportArgs(*sim, root));
        ASSERT_TRUE(cli.waitForStarted());
        QThread::msleep(qMax<qint64>(5, span * k / (kills + 1)));
        if (cli.state() == QProcess::Running) {
            ::kill(pid_t(cli.processId()), SIGKILL);
            ++interrupted;
        }
        ASSERT_TRUE(cli.waitForFinished(30000));
        const TTree after = test::snapshotTree(root);
        const QStringList bad = Violations(before, after, whole, true);
        EXPECT_TRUE(bad.isEmpty()) << bad.join(u'\n').toStdString();
        if (!bad.isEmpty())
            ++violations;
        else if (Differences(Data(after), Data(before)).isEmpty())
            ++asBefore;
        else
            ++plusComplete;
    }
    EXPECT_GT(interrupted, kills / 2) << "the kills should land inside the transfer";
    std::printf("kills %s: %d, inside the transfer %d; archive as before %d, plus complete files %d, "
                "violations %d\n",
                GetParam().Name, kills, interrupted, asBefore, plusComplete, violations);

    // The next import completes the archive, and nothing of the killed runs is left or read.
    auto sim = Sim(0);
    ASSERT_TRUE(sim->ok()) << sim->error().toStdString();
    const auto r = test::cli(ImportArgs(*sim, root));
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    EXPECT_EQ(Differences(test::snapshotTree(root), whole), QStringList());
}

TEST_P(ImportInterruption, FullDiskFailsWithMessageAndKeepsTheArchive)
{
    const TTree whole = Whole();
    const QString root = FTemp.filePath(QStringLiteral("root"));
    // An archive with a file of its own, which the failing import must not touch.
    test::writeFile(root + QStringLiteral("/Karvent/notes.txt"), "mine\r\n");
    const TTree before = test::snapshotTree(root);
    qint64 largest = 0;
    for (const QByteArray &data : whole)
        largest = qMax<qint64>(largest, data.size());
    ASSERT_GT(largest, 600);

    auto sim = Sim(0);
    ASSERT_TRUE(sim->ok()) << sim->error().toStdString();
    QProcess cli;
    // No file larger than half of the largest can be written: the disk is "full" part-way.
    const rlim_t limit = rlim_t(largest / 2);
    cli.setChildProcessModifier([limit] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit r{limit, limit};
        setrlimit(RLIMIT_FSIZE, &r);
    });
    cli.start(test::cliPath(), ImportArgs(*sim, root));
    ASSERT_TRUE(cli.waitForFinished(60000));
    const QByteArray err = cli.readAllStandardError();
    EXPECT_NE(cli.exitCode(), 0) << err.constData();
    EXPECT_FALSE(err.trimmed().isEmpty());
    const TTree after = test::snapshotTree(root);
    const QStringList bad = Violations(before, after, whole, false);
    EXPECT_TRUE(bad.isEmpty()) << bad.join(u'\n').toStdString() << "\n" << err.constData();

    // With room again the same import completes.
    const auto r = test::cli(ImportArgs(*sim, root));
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    TTree expected = whole;
    expected.insert(QStringLiteral("Karvent/notes.txt"), "mine\r\n");
    EXPECT_EQ(Differences(test::snapshotTree(root), expected), QStringList());
}

// Seeded faults on the line that once stored a packet of another file in a report (late answers
// of the electronic copy) and a record twice (a late cash register frame and its repeat both
// taken; a frame or an answer sent twice read as the next record): either the whole archive or a
// failure that added only complete files.
TEST_P(ImportInterruption, SeededLineFaultsNeverStoreAWrongFile)
{
    int run = 0;
    for (const QStringList &faults : GetParam().Faults) {
        SCOPED_TRACE(faults.join(u' ').toStdString());
        // The seed also shapes some of the data: the truth is made with it.
        const qsizetype seedAt = faults.indexOf(QStringLiteral("--seed"));
        const TTree whole = Whole(seedAt >= 0 ? faults.mid(seedAt, 2) : QStringList());
        const QString root = FTemp.filePath(QStringLiteral("root%1").arg(++run));
        auto sim = Sim(0, faults);
        ASSERT_TRUE(sim->ok()) << sim->error().toStdString();
        const auto r = test::cli(ImportArgs(*sim, root, 300));
        const TTree after = test::snapshotTree(root);
        const QStringList bad =
            r.ExitCode == 0 ? Differences(after, whole) : Violations({}, after, whole, false);
        EXPECT_TRUE(bad.isEmpty()) << "exit " << r.ExitCode << "\n" << bad.join(u'\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Imports, ImportInterruption, ::testing::ValuesIn(Kinds),
                         [](const ::testing::TestParamInfo<TImportKind> &aInfo) {
                             return std::string(aInfo.param.Name);
                         });

} // namespace
