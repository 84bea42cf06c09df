/*
 * Tests TStagedFolder, which gathers new files for a target folder in a staging folder beside it
 * and shows them in the target only on Commit. In merge mode the staged files replace those of the
 * same name and the rest stay; in replace mode the target ends up holding only the staged files.
 * If the object goes away without Commit, the tree stays as it was. RemoveLeftovers deletes the
 * staging folders a killed run left for one target and brings an old copy back under the target's
 * name. File refuses names that lead out of the staging folder.
 */
#include "core/common/StagedFolder.h"

#include "TestUtil.h"
#include "core/common/Errors.h"
#include "core/common/FileUtils.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

// A device folder as an earlier import left it.
QString makeDevice(const QTemporaryDir &aRoot)
{
    // The folder holds two files at the top and numbered reports in a subfolder, so a merge is
    // checked at both levels.
    const QString dev = aRoot.path() + QStringLiteral("/CDData/ABC12345678");
    writeFile(dev + QStringLiteral("/id.txt"), "old id");
    writeFile(dev + QStringLiteral("/idhist.txt"), "old history");
    writeFile(dev + QStringLiteral("/0000/0001.txt"), "report 1");
    writeFile(dev + QStringLiteral("/0000/0002.txt"), "report 2");
    return dev;
}

} // namespace

TEST(StagedFolder, MergeReplacesWhatItBringsAndKeepsTheRest)
{
    QTemporaryDir root;
    const QString dev = makeDevice(root);
    {
        TStagedFolder staged(dev, TStagedFolder::smMerge);
        // File takes the path relative to the target, so the staged file lands at the same
        // relative place after the commit.
        WriteFileAtomic(staged.File(QStringLiteral("0000/0002.txt")), "report 2 again");
        WriteFileAtomic(staged.File(QStringLiteral("0000/0003.txt")), "report 3");
        // Nothing is visible before the commit.
        EXPECT_EQ(readFile(dev + QStringLiteral("/0000/0002.txt")), "report 2");
        EXPECT_FALSE(QFile::exists(dev + QStringLiteral("/0000/0003.txt")));
        staged.Commit();
    }
    const QMap<QString, QByteArray> expected{{QStringLiteral("id.txt"), "old id"},
                                             {QStringLiteral("idhist.txt"), "old history"},
                                             {QStringLiteral("0000/0001.txt"), "report 1"},
                                             {QStringLiteral("0000/0002.txt"), "report 2 again"},
                                             {QStringLiteral("0000/0003.txt"), "report 3"}};
    // snapshotTree maps relative paths to contents. The id files and report 1 are kept, report 2
    // is replaced and report 3 is added.
    EXPECT_EQ(snapshotTree(dev), expected);
    // No staging folder is left beside the target.
    EXPECT_EQ(QDir(root.path() + QStringLiteral("/CDData"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("ABC12345678")});
}

TEST(StagedFolder, WithoutCommitTheTargetStaysByteIdentical)
{
    // Each mode gets a fresh temporary root, so both start from the same four files.
    for (const auto mode : {TStagedFolder::smMerge, TStagedFolder::smReplace}) {
        QTemporaryDir root;
        const QString dev = makeDevice(root);
        // The whole root is snapshotted, not only the target, so a staging folder left beside the
        // target also fails the check.
        const auto before = snapshotTree(root.path());
        {
            TStagedFolder staged(dev, mode);
            WriteFileAtomic(staged.File(QStringLiteral("id.txt")), "new id");
        } // the import failed here
        EXPECT_EQ(snapshotTree(root.path()), before) << mode;
    }
}

TEST(StagedFolder, ReplaceSwapsTheWholeFolder)
{
    QTemporaryDir root;
    const QString fm = root.path() + QStringLiteral("/FMData/ABC12345678");
    writeFile(fm + QStringLiteral("/0001.fmr"), "old 1");
    writeFile(fm + QStringLiteral("/0002.fmr"), "old 2");
    TStagedFolder staged(fm, TStagedFolder::smReplace);
    WriteFileAtomic(staged.File(QStringLiteral("0001.fmr")), "new 1");
    staged.Commit();
    // Only the staged file remains; the target's 0002.fmr is gone, not merged.
    EXPECT_EQ(snapshotTree(fm), (QMap<QString, QByteArray>{{QStringLiteral("0001.fmr"), "new 1"}}));
    EXPECT_EQ(QDir(root.path() + QStringLiteral("/FMData"))
                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("ABC12345678")});
    // A second Commit on the same object throws EInOutError instead of swapping again.
    EXPECT_THROW(staged.Commit(), EInOutError);
}

TEST(StagedFolder, ReplaceCreatesAMissingTarget)
{
    QTemporaryDir root;
    const QString fm = root.path() + QStringLiteral("/FMData/ABC12345678");
    // Neither the target nor its parent FMData folder exists before staging.
    TStagedFolder staged(fm, TStagedFolder::smReplace);
    WriteFileAtomic(staged.File(QStringLiteral("range.txt")), "r");
    staged.Commit();
    EXPECT_EQ(readFile(fm + QStringLiteral("/range.txt")), "r");
}

TEST(StagedFolder, LeftoversOfAKilledRunAreRemovedOrRestored)
{
    QTemporaryDir root;
    const QString dev = makeDevice(root);
    const auto before = snapshotTree(dev);
    const QString parent = root.path() + QStringLiteral("/CDData");
    // A run killed while staging, and one killed between the two renames of a replace.
    writeFile(parent + QStringLiteral("/.ABC12345678.staging-1234/0000/0009.txt"), "half");
    // The target itself is moved away, so only the old copy holds its files, and RemoveLeftovers
    // has to rename it back.
    ASSERT_TRUE(QDir().rename(dev, parent + QStringLiteral("/.ABC12345678.old-5678")));
    TStagedFolder::RemoveLeftovers(dev);
    EXPECT_EQ(snapshotTree(dev), before);
    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("ABC12345678")});
    // Another device's folders are not touched.
    writeFile(parent + QStringLiteral("/.XYZ12345678.staging-1/a.txt"), "x");
    TStagedFolder::RemoveLeftovers(dev);
    EXPECT_TRUE(QFile::exists(parent + QStringLiteral("/.XYZ12345678.staging-1/a.txt")));
}

TEST(StagedFolder, NamesOutsideTheStagingFolderAreRefused)
{
    QTemporaryDir root;
    TStagedFolder staged(root.path() + QStringLiteral("/CDData/ABC12345678"), TStagedFolder::smMerge);
    // After its first part, each name climbs above the staging folder, "a/../../z.txt" included,
    // so every one must throw.
    for (const char *bad : {"../x.txt", "../../CDData/y.txt", "a/../../z.txt"})
        EXPECT_THROW(staged.File(QString::fromLatin1(bad)), EInOutError) << bad;
}
