// The archive audit over archives pelmar-sim writes with seeded faults: each fault found
// exactly, nothing else, and nothing at all on a clean archive.
#include "AuditTruth.h"
#include "TestUtil.h"

#include "core/archive/ArchiveAudit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

// Parameterised test that runs the simulator to write a one-device archive with the defects named
// in each case, then audits that device folder. The audit findings must match the manifest of
// seeded faults line for line, and the archive tree must be unchanged afterwards. Two standalone
// tests cover findings that need hand-made damage: stray files and leftover folders across a whole
// root, and a spoiled digest line in the history file. TCase holds one archive format version and
// one defect spec.
struct TCase {
    // Passed verbatim to the simulator as the --ecopy-version value.
    const char *Version;
    // Defect spec for --defects; an empty string means a clean archive and the flag is left out.
    const char *Defects;
};

class ArchiveAuditSeeded : public ::testing::TestWithParam<TCase>
{
};

TEST_P(ArchiveAuditSeeded, FindsExactlyWhatWasSeeded)
{
    const TCase c = GetParam();
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // Seed 7 fixes the generated content, so the manifest and the audit see the same archive on
    // every run.
    QStringList args = {QStringLiteral("archive"),
                        temp.path(),
                        QStringLiteral("--seed"),
                        QStringLiteral("7"),
                        QStringLiteral("--reports"),
                        QStringLiteral("14"),
                        QStringLiteral("--cards"),
                        QStringLiteral("3"),
                        QStringLiteral("--receipts-per-day"),
                        QStringLiteral("6"),
                        QStringLiteral("--invoices"),
                        QStringLiteral("--ecopy-version"),
                        QString::fromLatin1(c.Version)};
    if (*c.Defects)
        args << QStringLiteral("--defects") << QString::fromLatin1(c.Defects);
    // The simulator runs as a separate process; its stderr is printed if it fails, to show why.
    const auto sim = test::sim(args);
    ASSERT_EQ(sim.ExitCode, 0) << sim.Err.constData();
    const QString device = temp.filePath(QStringLiteral("ABC12345678"));
    // Snapshot taken before the audit so the read-only check below compares like with like.
    const auto before = test::snapshotTree(temp.path());

    TArchiveAudit audit;
    const TAuditResult result = audit.Run({AuditDeviceOfFolder(device)});

    // The manifest lists what the simulator seeded; the audit's findings are compared against it.
    const QList<test::TTruth> truth = test::ReadTruth(temp.filePath(QStringLiteral("manifest.txt")), false);
    // A clean case must produce an empty manifest; any seeded case must produce a non-empty one.
    EXPECT_EQ(*c.Defects == 0, truth.isEmpty());
    // An empty string from CompareWithTruth means no finding is missing or extra.
    EXPECT_EQ(test::CompareWithTruth(result.Findings, truth), QString());
    EXPECT_EQ(result.Devices, 1);
    // Only a lower bound, because seeded defects such as missing or duplicate files change the
    // exact count.
    EXPECT_GE(result.Files, 13);
    // It only reads.
    EXPECT_EQ(test::snapshotTree(temp.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Archives, ArchiveAuditSeeded,
                         ::testing::Values(TCase{"1.00.300", ""}, TCase{"1.00.400", ""},
                                           TCase{"1.00.300", "missing:5"}, TCase{"1.00.400", "duplicate:6"},
                                           TCase{"1.00.300", "unreadable:7"}, TCase{"1.00.400", "receipt:8"},
                                           TCase{"1.00.300", "gap:2"}, TCase{"1.00.400", "overlap:3"},
                                           TCase{"1.00.300", "stray"}, TCase{"1.00.300", "all"},
                                           TCase{"1.00.400", "all"}),
                         [](const ::testing::TestParamInfo<TCase> &aInfo) {
                             // Builds a test name from the case, e.g. {"1.00.300", "missing:5"}
                             // gives "100300_missing_5" and {"1.00.400", ""} gives "100400_clean".
                             QString name = QString::fromLatin1(aInfo.param.Version).remove(u'.') + u'_' +
                                            (*aInfo.param.Defects ? QString::fromLatin1(aInfo.param.Defects)
                                                                  : QStringLiteral("clean"));
                             // Colons are replaced because gtest accepts only letters, digits and
                             // underscores in parameter names.
                             name.replace(u':', u'_');
                             return name.toStdString();
                         });

// Files that are no part of the archive, and folders of dead imports, are listed and left alone.
TEST(ArchiveAudit, ListsStrayFilesAndLeftoversOfARoot)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString root = temp.filePath(QStringLiteral("Karvent"));
    const auto sim =
        test::sim({QStringLiteral("archive"), root + QStringLiteral("/CDData"), QStringLiteral("--reports"),
                   QStringLiteral("3"), QStringLiteral("--receipts-per-day"), QStringLiteral("4")});
    ASSERT_EQ(sim.ExitCode, 0) << sim.Err.constData();
    // The manifest is removed so that the only strays left are the ones planted below.
    QFile::remove(root + QStringLiteral("/CDData/manifest.txt"));
    // A staging folder stands for an interrupted import and should be reported once as a leftover.
    QDir().mkpath(root + QStringLiteral("/CDData/.ABC12345678.staging-x1/0001"));
    QDir().mkpath(root + QStringLiteral("/CDData/ABC12345678/0001/inne"));
    test::writeFile(root + QStringLiteral("/CDData/ABC12345678/0001/0002 kopia.txt"), "x");
    QDir().mkpath(root + QStringLiteral("/FMData/XYZ00000001"));
    test::writeFile(root + QStringLiteral("/FMData/XYZ00000001/zapis.doc"), "x");
    // A folder of data files without its ID files (a file of another device, too).
    QDir().mkpath(root + QStringLiteral("/CDData/QQQ00000001/0001"));
    // The copied data file belongs to the device ABC12345678, so auditing it under QQQ00000001
    // should yield a unique-number mismatch, besides the stray for the missing ID files.
    QFile::copy(root + QStringLiteral("/CDData/ABC12345678/0001/0001.txt"),
                root + QStringLiteral("/CDData/QQQ00000001/0001/0001.txt"));
    const auto before = test::snapshotTree(temp.path());

    TArchiveAudit audit;
    // Unlike the parameterised test, the devices are discovered from the whole root, which brings
    // in both the CDData and FMData trees.
    const TAuditResult result = audit.Run(AuditDevicesOfRoot(root));
    QStringList rows;
    for (const TAuditFinding &f : result.Findings)
        rows << QStringLiteral("%1 %2 %3 %4").arg(f.Device, AuditKindId(f.Kind), f.File, f.Subject);
    // Sorting makes the comparison independent of the order in which the audit reports findings.
    rows.sort();
    const QStringList expected = {
        QStringLiteral("ABC12345678 stray  Pozostałość przerwanego importu"),
        QStringLiteral("ABC12345678 stray 0001/0002 kopia.txt Plik"),
        QStringLiteral("ABC12345678 stray 0001/inne/ Folder"),
        QStringLiteral("QQQ00000001 mismatch 0001/0001.txt Nr unikatowy:"),
        QStringLiteral("QQQ00000001 stray  Folder bez plików identyfikacyjnych"),
        QStringLiteral("XYZ00000001 stray FMData/zapis.doc Plik"),
    };
    EXPECT_EQ(rows.join(u'\n'), expected.join(u'\n'));
    EXPECT_EQ(test::snapshotTree(temp.path()), before);
}

// A spoiled digest of the history file is its own finding; the cards are then not read.
TEST(ArchiveAudit, DigestOfTheHistoryFile)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    ASSERT_EQ(test::sim({QStringLiteral("archive"), temp.path(), QStringLiteral("--reports"),
                         QStringLiteral("3"), QStringLiteral("--receipts-per-day"), QStringLiteral("4")})
                  .ExitCode,
              0);
    const QString history = temp.filePath(QStringLiteral("ABC12345678/idhist.txt"));
    QByteArray data = test::readFile(history);
    // In "Rozmiar linii: 40", offset 15 is the '4', so the write below turns 40 into 50 and breaks
    // the digest.
    const qsizetype at = data.indexOf("Rozmiar linii: 40");
    ASSERT_GE(at, 0);
    data[at + 15] = '5';
    test::writeFile(history, data);

    TArchiveAudit audit;
    const TAuditResult result =
        audit.Run({AuditDeviceOfFolder(temp.filePath(QStringLiteral("ABC12345678")))});
    // Exactly one finding confirms that the damaged history digest stops the cards from being read
    // and reported.
    ASSERT_EQ(result.Findings.size(), 1);
    EXPECT_EQ(result.Findings[0].Kind, TAuditKind::Mismatch);
    EXPECT_EQ(result.Findings[0].File, QStringLiteral("idhist.txt"));
    EXPECT_EQ(result.Findings[0].Subject, QStringLiteral("Podpis NP:"));
}

} // namespace
