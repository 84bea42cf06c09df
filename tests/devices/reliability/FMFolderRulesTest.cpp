// The rules of the fiscal-memory folder, one table over every fiscal-memory source (printer,
// cash register, taxi meter), each imported by pelmar-cli from pelmar-sim over a pseudo-terminal:
// a whole reading cut short, a narrow reading, the user's files, two imports of one device at
// once, and the import killed at every step that changes the file system. After each, the
// archive is what it was plus only complete records, and the next whole import completes it.
#include "SimServer.h"
#include "TestUtil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

using TTree = QMap<QString, QByteArray>;

struct TFMSource {
    const char *Name;
    const char *Device;    // pelmar-sim device
    bool FromArchive;      // served from a pelmar-sim archive folder (else the meter's own plan)
    const char *Import;    // pelmar-cli arguments before the range and the line
    const char *WholeArgs; // the range of a whole reading ("" when the default)
};

void PrintTo(const TFMSource &aSource, std::ostream *aOut)
{
    *aOut << aSource.Name;
}

const TFMSource Sources[] = {
    {"printer", "printer", true, "import printer --fm", ""},
    {"cash_register", "cash", true, "import cash --fm", "--all"},
    {"taxi_meter", "taxi", false, "import taxi", ""},
};

QStringList Split(const char *aText)
{
    const QString t = QString::fromLatin1(aText);
    return t.isEmpty() ? QStringList() : t.split(u' ');
}

// The files of a tree without the hidden names of stages, locks and temporary files.
TTree Visible(const TTree &aTree)
{
    TTree out;
    for (auto it = aTree.cbegin(); it != aTree.cend(); ++it) {
        bool hidden = false;
        for (const QString &part : it.key().split(u'/'))
            hidden = hidden || part.startsWith(u'.');
        if (!hidden && !it.key().endsWith(u'/'))
            out.insert(it.key(), it.value());
    }
    return out;
}

QStringList Differences(const TTree &aGot, const TTree &aExpected)
{
    QStringList out;
    for (auto it = aExpected.cbegin(); it != aExpected.cend(); ++it)
        if (!aGot.contains(it.key()) || aGot.value(it.key()) != it.value())
            out << QStringLiteral("missing or different: ") + it.key();
    for (auto it = aGot.cbegin(); it != aGot.cend(); ++it)
        if (!aExpected.contains(it.key()))
            out << QStringLiteral("unexpected: ") + it.key();
    return out;
}

// The user's own files in the device's fiscal-memory folder.
void AddUserFiles(const QString &aFolder)
{
    test::writeFile(aFolder + QStringLiteral("/notatki/spis.txt"), "moje notatki\r\n");
    test::writeFile(aFolder + QStringLiteral("/.ustawienia"), "ukryty\r\n");
    test::writeFile(aFolder + QStringLiteral("/uwagi.doc"), "dokument\r\n");
}

class FMFolderRules : public ::testing::TestWithParam<TFMSource>
{
protected:
    static void SetUpTestSuite()
    {
        FDevices = new QTemporaryDir;
        ASSERT_TRUE(FDevices->isValid());
        for (const int reports : {4, 2}) {
            const auto r = test::sim({QStringLiteral("archive"), FDevices->filePath(QString::number(reports)),
                                      QStringLiteral("--seed"), QStringLiteral("5"),
                                      QStringLiteral("--reports"), QString::number(reports),
                                      QStringLiteral("--receipts-per-day"), QStringLiteral("2"),
                                      QStringLiteral("--unique-no"), QStringLiteral("ABC12345678")});
            ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
        }
    }
    static void TearDownTestSuite()
    {
        delete FDevices;
        FDevices = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }

    // The device on a pseudo-terminal: its whole memory has aReports daily reports.
    std::unique_ptr<test::TSimServer> Sim(int aReports = 4, int aBaud = 0) const
    {
        QStringList args{QString::fromLatin1(GetParam().Device), QStringLiteral("--pty")};
        if (GetParam().FromArchive)
            args << QStringLiteral("--device") << FDevices->filePath(QString::number(aReports));
        else
            args << QStringLiteral("--reports") << QString::number(aReports);
        if (aBaud > 0)
            args << QStringLiteral("--baud") << QString::number(aBaud);
        auto sim = std::make_unique<test::TSimServer>(args);
        EXPECT_TRUE(sim->ok()) << sim->error().toStdString();
        return sim;
    }
    QStringList Args(const test::TSimServer &aSim, const QString &aRoot, const QStringList &aRange = {}) const
    {
        return Split(GetParam().Import) + (aRange.isEmpty() ? Split(GetParam().WholeArgs) : aRange) +
               QStringList{QStringLiteral("--port"),      aSim.portPath(),
                           QStringLiteral("--timeout"),   QStringLiteral("5000"),
                           QStringLiteral("--config"),    FTemp.filePath(QStringLiteral("none.xml")),
                           QStringLiteral("--data-root"), aRoot};
    }
    test::TRun Import(const QString &aRoot, const QStringList &aRange = {}, int aReports = 4)
    {
        auto sim = Sim(aReports);
        return test::cli(Args(*sim, aRoot, aRange));
    }
    // The device's fiscal-memory folder in a root (the one folder under FMData).
    static QString FMFolder(const QString &aRoot)
    {
        const QString fm = aRoot + QStringLiteral("/Karvent/FMData");
        const QStringList names = QDir(fm).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        return names.size() == 1 ? fm + u'/' + names.first() : QString();
    }
    QString Root(const char *aName) const { return FTemp.filePath(QString::fromLatin1(aName)); }
    // The archive of one whole import.
    TTree Whole()
    {
        const QString root = Root("whole");
        if (!QFileInfo::exists(root)) {
            const auto r = Import(root);
            EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
        }
        return Visible(test::snapshotTree(root));
    }

    static QTemporaryDir *FDevices;
    QTemporaryDir FTemp;
};

QTemporaryDir *FMFolderRules::FDevices = nullptr;

QStringList Narrow()
{
    return {QStringLiteral("--numbers"), QStringLiteral("2"), QStringLiteral("3")};
}

TEST_P(FMFolderRules, AWholeReadingCutShortFailsAndChangesNothing)
{
    const QString root = Root("root");
    ASSERT_EQ(Import(root).ExitCode, 0);
    AddUserFiles(FMFolder(root));
    const TTree before = test::snapshotTree(root);
    // The device's memory ends at report 2 as a cut line would end it: the protocol cannot tell.
    const auto cut = Import(root, {}, 2);
    EXPECT_NE(cut.ExitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(cut.Err).contains(QStringLiteral("odczyt był niepełny")))
        << cut.Err.constData();
    EXPECT_EQ(Differences(Visible(test::snapshotTree(root)), Visible(before)), QStringList());
    // The next whole import completes it, the user's files untouched.
    ASSERT_EQ(Import(root).ExitCode, 0);
    EXPECT_EQ(Differences(Visible(test::snapshotTree(root)), Visible(before)), QStringList());
}

TEST_P(FMFolderRules, ANarrowReadingKeepsEveryOtherRecord)
{
    const TTree whole = Whole();
    const QString root = Root("root");
    // Into an empty archive: only records of the whole memory.
    const auto first = Import(root, Narrow());
    ASSERT_EQ(first.ExitCode, 0) << first.Err.constData();
    const QString folder = FMFolder(root);
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/range.txt")));
    // A whole import completes it.
    ASSERT_EQ(Import(root).ExitCode, 0);
    EXPECT_EQ(Differences(Visible(test::snapshotTree(root)), whole), QStringList());
    // A narrow reading of a whole archive drops nothing: the same records, the texts of the
    // reports it did not read as they were.
    AddUserFiles(folder);
    const TTree before = Visible(test::snapshotTree(root));
    const auto again = Import(root, Narrow());
    ASSERT_EQ(again.ExitCode, 0) << again.Err.constData();
    const TTree after = Visible(test::snapshotTree(root));
    EXPECT_EQ(after.keys(), before.keys());
    static const QRegularExpression kept(QStringLiteral("/(0001|0004)\\.txt$|/[^/]*\\.doc$|notatki/"));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
        if (kept.match(it.key()).hasMatch()) {
            EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
        }
}

// Viewing what an import wrote rewrites nothing: the import made its texts the way the viewer
// makes them.
TEST_P(FMFolderRules, TheReportOfAFreshlyImportedFolderChangesNoByte)
{
    const QString root = Root("root");
    ASSERT_EQ(Import(root).ExitCode, 0);
    const QString folder = FMFolder(root);
    const TTree before = test::snapshotTree(folder);
    const auto r =
        test::cli({QStringLiteral("report"), folder, QStringLiteral("--config"),
                   FTemp.filePath(QStringLiteral("none.xml")), QStringLiteral("--data-root"), root});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    EXPECT_EQ(Differences(test::snapshotTree(folder), before), QStringList());
    // The report of the whole folder is its range.txt.
    EXPECT_FALSE(r.Out.isEmpty());
}

TEST_P(FMFolderRules, TwoImportsOfOneDeviceAtOnceOneRefusedNothingLost)
{
    const TTree whole = Whole();
    const QString root = Root("root");
    auto slow = Sim(4, 4000);
    auto fast = Sim(4);
    QProcess first;
    first.start(test::cliPath(), Args(*slow, root));
    ASSERT_TRUE(first.waitForStarted());
    // The first holds the device's lock while it reads.
    QDeadlineTimer deadline(10000);
    bool locked = false;
    while (!locked && !deadline.hasExpired() && first.state() == QProcess::Running) {
        locked = !QDir(root + QStringLiteral("/Karvent"))
                      .entryList({QStringLiteral(".*.lock")}, QDir::Files | QDir::Hidden)
                      .isEmpty();
        if (!locked)
            QThread::msleep(10);
    }
    ASSERT_TRUE(locked) << "the first import never took the lock";
    const auto second = test::cli(Args(*fast, root));
    EXPECT_NE(second.ExitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(second.Err).contains(QStringLiteral("Trwa już import urządzenia")))
        << second.Err.constData();
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().constData();
    EXPECT_EQ(Differences(Visible(test::snapshotTree(root)), whole), QStringList());
}

// Killed at each step of the folder writer that changes the file system (with and without the
// exchange of two folders in one step): before the next start the archive is what it was or
// what the import makes, plus hidden leftovers; after it (which puts back a folder left under its
// old name and removes the rest) exactly one of the two, with nothing hidden left.
TEST_P(FMFolderRules, KilledAtEveryFileSystemStepLeavesTheOldOrTheNewFolder)
{
    const QString root = Root("root");
    ASSERT_EQ(Import(root, Narrow()).ExitCode, 0);
    AddUserFiles(FMFolder(root));
    const TTree before = test::snapshotTree(root);

    // The steps of a whole import over it, and what it makes.
    const QString stepLog = FTemp.filePath(QStringLiteral("steps.log"));
    QStringList steps;
    TTree after;
    {
        const QString probe = Root("probe");
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            test::writeFile(probe + u'/' + it.key(), it.value());
        auto sim = Sim();
        QProcess cli;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PELMAR_TEST_STEP_LOG"), stepLog);
        cli.setProcessEnvironment(env);
        cli.start(test::cliPath(), Args(*sim, probe));
        ASSERT_TRUE(cli.waitForFinished(60000));
        ASSERT_EQ(cli.exitCode(), 0) << cli.readAllStandardError().constData();
        steps = QString::fromUtf8(test::readFile(stepLog)).split(u'\n', Qt::SkipEmptyParts);
        after = test::snapshotTree(probe);
    }
    ASSERT_GT(steps.size(), 3);
    // By default the steps from the texts on (the user's files and the swap) and the first; every
    // step in the crash run.
    const bool every = qEnvironmentVariableIntValue("PELMAR_KILLS") > 0;
    QList<int> chosen;
    bool swapPart = false;
    for (const QString &s : std::as_const(steps)) {
        const int n = s.section(u' ', 0, 0).toInt();
        swapPart = swapPart || s.contains(QStringLiteral("texts"));
        if (every || swapPart || n == 1)
            chosen << n;
    }
    for (const bool exchange : {true, false}) {
        for (const int n : std::as_const(chosen)) {
            SCOPED_TRACE(QStringLiteral("step %1, %2")
                             .arg(n)
                             .arg(exchange ? QStringLiteral("exchange") : QStringLiteral("two renames"))
                             .toStdString());
            QDir(root).removeRecursively();
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                test::writeFile(root + u'/' + it.key(), it.value());
            auto sim = Sim();
            QProcess cli;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("PELMAR_TEST_KILL_AT"), QString::number(n));
            if (!exchange)
                env.insert(QStringLiteral("PELMAR_TEST_NO_EXCHANGE"), QStringLiteral("1"));
            cli.setProcessEnvironment(env);
            cli.start(test::cliPath(), Args(*sim, root));
            ASSERT_TRUE(cli.waitForFinished(60000));
            EXPECT_NE(cli.exitCode(), 0) << "the kill at step " << n << " did not happen";
            // Right after the kill: no visible file other than one of before or one the whole
            // import makes.
            const TTree killed = Visible(test::snapshotTree(root));
            for (auto it = killed.cbegin(); it != killed.cend(); ++it)
                EXPECT_TRUE(before.value(it.key()) == it.value() || after.value(it.key()) == it.value())
                    << "partial or wrong: " << it.key().toStdString();
            // The next start clears the leftovers and puts a folder back.
            const auto start = test::cli({QStringLiteral("datapath"), QStringLiteral("--data-root"), root});
            ASSERT_EQ(start.ExitCode, 0) << start.Err.constData();
            const TTree cleaned = test::snapshotTree(root);
            EXPECT_TRUE(Differences(Visible(cleaned), Visible(before)).isEmpty() ||
                        Differences(Visible(cleaned), Visible(after)).isEmpty())
                << Differences(Visible(cleaned), Visible(before)).join(u'\n').toStdString();
            for (const QString &path : cleaned.keys())
                EXPECT_FALSE(path.contains(QStringLiteral("staging-")) ||
                             path.contains(QStringLiteral(".old-")))
                    << "leftover: " << path.toStdString();
        }
    }
    // The next whole import completes it.
    ASSERT_EQ(Import(root).ExitCode, 0);
    EXPECT_EQ(Differences(Visible(test::snapshotTree(root)), Visible(after)), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Sources, FMFolderRules, ::testing::ValuesIn(Sources),
                         [](const ::testing::TestParamInfo<TFMSource> &aInfo) {
                             return std::string(aInfo.param.Name);
                         });

} // namespace
