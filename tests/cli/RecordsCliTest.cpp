/*
 * Runs the command-line program on record files and device folders and checks its output and exit
 * statuses. The fmr command is compared with a stored expected text, datapath with the environment
 * variable and with a given data root, and stored with a folder of printout files whose
 * modification times are fixed. Each test builds its inputs in its own temporary folder, so
 * nothing carries over between tests. In the asserts, exit 1 stands for a file or folder that
 * cannot be used and exit 2 for wrong arguments.
 */
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

// Fixes a file's modification time so the Date column of the stored listing is known in advance.
// An ASSERT inside a void helper returns only from the helper, so a failure is recorded but the
// calling test carries on.
void setFileTime(const QString &aFile, const QDateTime &aWhen)
{
    QFile f(aFile);
    // The file must be open before setFileTime can change the time through its handle.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(aWhen, QFileDevice::FileModificationTime));
}

} // namespace

TEST(RecordsCli, FmrListsEveryField)
{
    const auto r = test::cli({QStringLiteral("fmr"), test::dataPath(QStringLiteral("fmr/0001.fmr"))});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
    EXPECT_EQ(r.Out, test::readFile(test::dataPath(QStringLiteral("fmr/0001.fmr.txt"))));

    QTemporaryDir dir;
    const QString cut = dir.filePath(QStringLiteral("0002.fmr"));
    // Keeping only the first 100 bytes of a valid record makes a truncated file. It must fail with
    // exit 1, print nothing on standard output and put the format message on standard error.
    test::writeFile(cut, test::readFile(test::dataPath(QStringLiteral("fmr/0001.fmr"))).left(100));
    const auto bad = test::cli({QStringLiteral("fmr"), cut});
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_TRUE(bad.Out.isEmpty());
    EXPECT_TRUE(QString::fromUtf8(bad.Err).startsWith(QStringLiteral("Błędny format pliku")))
        << bad.Err.constData();

    EXPECT_EQ(test::cli({QStringLiteral("fmr"), dir.filePath(QStringLiteral("none.fmr"))}).ExitCode, 1);
    // A file that is not there is exit 1, while a missing argument is exit 2.
    EXPECT_EQ(test::cli({QStringLiteral("fmr")}).ExitCode, 2);
}

TEST(RecordsCli, DataPath)
{
    QTemporaryDir dir;
    const QString noConfig = dir.filePath(QStringLiteral("none.xml"));
    // Points the documents root at a folder of the temporary directory. It is unset before the
    // asserts, so a failing expectation cannot leave it set for later tests.
    qputenv("PELMAR_DOCUMENTS", dir.filePath(QStringLiteral("docs")).toUtf8());
    const auto shared = test::cli({QStringLiteral("datapath"), QStringLiteral("--config"), noConfig});
    const auto given = test::cli({QStringLiteral("datapath"), QStringLiteral("--config"), noConfig,
                                  QStringLiteral("--data-root"), dir.filePath(QStringLiteral("arch"))});
    qunsetenv("PELMAR_DOCUMENTS");
    EXPECT_EQ(shared.ExitCode, 0) << shared.Err.constData();
    EXPECT_EQ(QString::fromUtf8(shared.Out), dir.filePath(QStringLiteral("docs/Karvent/")) + u'\n');
    EXPECT_EQ(QString::fromUtf8(given.Out), dir.filePath(QStringLiteral("arch/Karvent/")) + u'\n');
    EXPECT_FALSE(QDir(dir.path()).exists(QStringLiteral("docs"))); // naming the root creates nothing
}

TEST(RecordsCli, StoredListsTheDeviceFolder)
{
    QTemporaryDir dir;
    const QString dev = dir.filePath(QStringLiteral("ABC12345678/"));
    const QDateTime when(QDate(2024, 3, 5), QTime(21, 15));
    // a/b/0124.txt and id.txt must not appear in the listing. All five files get the same time, so
    // every listed row shows 05-03-2024 21:15.
    for (const char *name : {"0001/0057.txt", "0100/0123.txt", "1800/1830.txt", "a/b/0124.txt", "id.txt"}) {
        test::writeFile(dev + QString::fromLatin1(name), "x");
        setFileTime(dev + QString::fromLatin1(name), when);
    }

    const auto all = test::cli({QStringLiteral("stored"), dev});
    EXPECT_EQ(all.ExitCode, 0) << all.Err.constData();
    // Replacing the folder path with <dev>/ keeps the expectation free of the temporary path. The
    // printout number is the file name without leading zeros (0057 gives 57), and the Highest line
    // gives the largest one.
    EXPECT_EQ(QString::fromUtf8(all.Out).replace(dev, QStringLiteral("<dev>/")),
              QStringLiteral("PrintoutNo;Date;File\n"
                             "57;05-03-2024 21:15;<dev>/0001/0057.txt\n"
                             "123;05-03-2024 21:15;<dev>/0100/0123.txt\n"
                             "1830;05-03-2024 21:15;<dev>/1800/1830.txt\n"
                             "Highest;1830\n"));

    // Both the separate form (--from 100) and the joined form (--to=1000) are accepted. Only 123
    // lies in 100..1000, yet Highest still reports 1830 from the whole folder.
    const auto some = test::cli({QStringLiteral("stored"), dev, QStringLiteral("--from"),
                                 QStringLiteral("100"), QStringLiteral("--to=1000")});
    EXPECT_EQ(
        QString::fromUtf8(some.Out).replace(dev, QStringLiteral("<dev>/")),
        QStringLiteral("PrintoutNo;Date;File\n123;05-03-2024 21:15;<dev>/0100/0123.txt\nHighest;1830\n"));
    EXPECT_TRUE(QFile::exists(dev + QStringLiteral("id.txt"))); // a listing deletes nothing

    EXPECT_EQ(test::cli({QStringLiteral("stored"), dir.filePath(QStringLiteral("none"))}).ExitCode, 1);
    // A non-numeric bound is wrong usage (exit 2), unlike the missing folder above (exit 1).
    EXPECT_EQ(
        test::cli({QStringLiteral("stored"), dev, QStringLiteral("--from"), QStringLiteral("x")}).ExitCode,
        2);
}
