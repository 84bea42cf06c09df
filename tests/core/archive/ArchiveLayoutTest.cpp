/*
 * Tests how the archive is laid out on disk: the data root chosen from SaveDirectory or the
 * PELMAR_DOCUMENTS folder, per-device folders named from a checked device key, and four-digit
 * report files grouped in hundreds folders. They also check how stored files are listed and
 * numbered, and how a new download range is prepared from what is already stored. The fixture
 * points every root into a fresh QTemporaryDir and resets the shared Config and Logger afterwards,
 * so tests can create, clear and list files freely. A hand-written QDir listing serves as the
 * reference that ListStoredFiles must match row for row, dates included.
 */
#include "core/archive/ArchiveLayout.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"
#include "core/common/Logger.h"
#include "core/config/Config.h"

#include "TestUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace pelmar;

namespace
{

// Every test works below its own temporary folder: documents folder and SaveDirectory alike.
class ArchiveLayoutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        // The documents folder is taken from this environment variable, so the fallback root lands
        // in the temporary folder too.
        qputenv("PELMAR_DOCUMENTS", path(QStringLiteral("docs")).toUtf8());
        Config().SaveDirectory = path(QStringLiteral("save"));
    }
    void TearDown() override
    {
        // The logger is stopped and the shared config and environment are reset, so no later test
        // writes into this test's removed folder.
        Logger().Stop();
        Config().SaveDirectory.clear();
        qunsetenv("PELMAR_DOCUMENTS");
    }
    QString path(const QString &aRelative) const { return FTemp.filePath(aRelative); }
    // Data lives under a Karvent folder of the root. The path ends with a slash, as GetDataPath's
    // results do.
    QString root() const { return path(QStringLiteral("save/Karvent/")); }

    // Every entry below the temporary folder, hidden ones included.
    QStringList tree() const
    {
        // The whole tree is recorded, hidden and special entries included, so a before/after
        // comparison catches anything created or deleted.
        QStringList all;
        QDirIterator it(FTemp.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            all << it.next();
        all.sort();
        return all;
    }

    void startLog() { Logger().StartIn(path(QStringLiteral("log"))); }
    QStringList logLines() const
    {
        // Log lines end in CR LF. Splitting on that and skipping empties yields one entry per
        // logged line.
        return QString::fromLatin1(test::readFile(Logger().FileName()))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }

    QTemporaryDir FTemp;
};

} // namespace

TEST_F(ArchiveLayoutTest, DataRootWithAndWithoutSaveDirectory)
{
    startLog();
    EXPECT_EQ(GetDataPath(), root());
    // A trailing slash on SaveDirectory must not double the separator in the result.
    Config().SaveDirectory = path(QStringLiteral("save/"));
    EXPECT_EQ(GetDataPath(), root());
    Config().SaveDirectory.clear();
    EXPECT_EQ(GetDataPath(), path(QStringLiteral("docs/Karvent/")));
    // Each GetDataPath call logs two lines: the SaveDirectory value as given, then the result.
    EXPECT_EQ(logLines(),
              (QStringList{
                  QStringLiteral("GetDataPath: Config.SaveDirectory:") + path(QStringLiteral("save")),
                  QStringLiteral("GetDataPath: Result:") + root(),
                  QStringLiteral("GetDataPath: Config.SaveDirectory:") + path(QStringLiteral("save/")),
                  QStringLiteral("GetDataPath: Result:") + root(),
                  QStringLiteral("GetDataPath: Config.SaveDirectory:"),
                  QStringLiteral("GetDataPath: Result:") + path(QStringLiteral("docs/Karvent/")),
              }));
    // Naming the root creates nothing.
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("save"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("docs"))));
}

TEST_F(ArchiveLayoutTest, DeviceFolders)
{
    const QString ext = path(QStringLiteral("external"));
    const struct {
        const char *Key;
        bool ECopy, Fiscal;
        bool External;
        QString Expected;
    } cases[] = {
        {"ABC12345678", true, true, false, root() + QStringLiteral("CDData/ABC12345678/")},
        {"ABC12345678", false, true, false, root() + QStringLiteral("FMData/ABC12345678/")},
        {"ABC12345678", true, false, false, root() + QStringLiteral("CDData/-BC12345678/")},
        {"ABC12345678", false, false, false, root() + QStringLiteral("FMData/-BC12345678/")},
        {" ABC 12345678 ", true, true, false, root() + QStringLiteral("CDData/ABC12345678/")},
        {"ABC12345678", true, false, true, ext + QStringLiteral("/-BC12345678/")},
        {"ABC12345678", false, true, true, ext + QStringLiteral("/ABC12345678/")},
        {"-BC12345678", false, true, false, root() + QStringLiteral("FMData/-BC12345678/")},
    };
    for (const auto &c : cases) {
        // ECopy picks CDData over FMData. A non-fiscal device gets its key's first character
        // replaced by '-'. Spaces are stripped from the key, and an external folder replaces both
        // the root and the CDData/FMData level. A key that already starts with '-' is kept as it
        // is.
        const QString dir = CreateDataDir(c.Key, c.ECopy, c.Fiscal, c.External ? ext : QString());
        EXPECT_EQ(dir, c.Expected) << c.Key;
        EXPECT_TRUE(QFileInfo(dir).isDir()) << c.Key;
    }
}

TEST_F(ArchiveLayoutTest, HundredsFolders)
{
    const struct {
        const char *Name;
        const char *Expected;
    } cases[] = {
        {"0057.txt", "0001/0057.txt"},
        {"0100.txt", "0100/0100.txt"},
        {"1830.txt", "1800/1830.txt"},
        {"0001.bz", "0001/0001.bz"},
        {"0099.txt", "0001/0099.txt"},
        {"2143.txt", "2100/2143.txt"},
        {"0000.txt", "0000.txt"},
        {"id.txt", "id.txt"},
        {"cache.txt", "cache.txt"},
        {"12.txt", "12.txt"},
        {"", ""},
    };
    // A four-digit name goes into the folder of its hundred, with 1 to 99 going into 0001,
    // whatever the extension. 0000, non-numeric names, short names and the empty name stay at the
    // top level.
    for (const auto &c : cases)
        EXPECT_EQ(ArchiveSubPath(QString::fromLatin1(c.Name)), QString::fromLatin1(c.Expected)) << c.Name;
}

TEST_F(ArchiveLayoutTest, SecondPreparationClearsOnlyTopLevelFiles)
{
    startLog();
    // The first call creates the folder, and the files written into it then stand for an earlier
    // import.
    const QString dir = CreateDataDir("ABC12345678", true, false);
    for (const char *name :
         {"id.txt", "idhist.txt", "range.txt", "cache.txt", "0100/0123.txt", ".hidden", "0100/id.txt"})
        test::writeFile(dir + QString::fromLatin1(name), "x");
#ifdef Q_OS_UNIX
    // A named pipe is made so the clearing step meets a special file it must leave alone.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + QStringLiteral("fifo")).constData(), 0600), 0);
#endif

    // The key with a space maps to the same folder, and this second preparation clears that
    // folder's top-level regular files.
    EXPECT_EQ(CreateDataDir("ABC 12345678", true, false), dir);
    QStringList left;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        left << it.next().mid(dir.size());
    left.sort();
    // Survivors: the hidden file, the hundreds folder and everything in it, including an id.txt
    // below the top level.
    QStringList kept{QStringLiteral(".hidden"), QStringLiteral("0100"), QStringLiteral("0100/0123.txt"),
                     QStringLiteral("0100/id.txt")};
#ifdef Q_OS_UNIX
    kept << QStringLiteral("fifo"); // special files are not the import's
#endif
    kept.sort();
    EXPECT_EQ(left, kept);

    const QStringList log = logLines();
    ASSERT_GE(log.size(), 6);
    // The first three log lines echo the arguments, the key after spaces are removed; true is
    // logged as -1 and false as 0.
    EXPECT_EQ(log.mid(0, 3), (QStringList{QStringLiteral("CreateDataDir: aFiscalNo:ABC12345678"),
                                          QStringLiteral("CreateDataDir: aECopy:-1"),
                                          QStringLiteral("CreateDataDir: aFiscal:0")}));
    EXPECT_EQ(log[5], QStringLiteral("CreateDataDir: lTmp:") + dir);
}

TEST_F(ArchiveLayoutTest, SearchGoesOneLevelDown)
{
    const QString dir = path(QStringLiteral("dev/"));
    for (const char *name :
         {"0100/0123.txt", "a/b/0124.txt", "id.txt", "cache.txt", "0005.txt", "0001/0057.txt",
          "0001/abcd.txt", "2100/2150.txt", "0001/0000.txt", "0100/0123.bz", "0100/0120.TXT"})
        test::writeFile(dir + QString::fromLatin1(name), "x");

    const TStoredFiles all = ListStoredFiles(dir, 0, 2143);
    QStringList files;
    QList<int> numbers;
    for (const auto &r : all.Rows) {
        files << r.File.mid(dir.size());
        numbers << r.PrintoutNo;
    }
    EXPECT_EQ(files, (QStringList{QStringLiteral("0001/0057.txt"), QStringLiteral("0005.txt"),
                                  QStringLiteral("0100/0120.TXT"), QStringLiteral("0100/0123.txt")}));
    EXPECT_EQ(numbers, (QList<int>{57, 5, 120, 123}));
    EXPECT_EQ(all.Highest, 2150); // counted though outside the range

    // Bounds are inclusive: 100 to 123 keeps 120 and 123 but drops 57 and 5, while Highest still
    // reflects every numbered file.
    const TStoredFiles some = ListStoredFiles(dir, 100, 123);
    ASSERT_EQ(some.Rows.size(), 2);
    EXPECT_EQ(some.Rows[0].PrintoutNo, 120);
    EXPECT_EQ(some.Highest, 2150);

    // A folder that does not exist lists nothing and reports Highest 0.
    EXPECT_EQ(ListStoredFiles(path(QStringLiteral("none")), 0, 2143).Highest, 0);
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("id.txt"))); // listing alone changes nothing
}

// What QDir lists for the same folder: the listing reads the directories itself and must give
// the same rows in the same order, with the same dates.
TStoredFiles listedByQDir(const QString &aFolder, int aFrom, int aTo)
{
    // Four characters then ".txt". QDir matches the mask without regard to case on the platforms
    // the test checks, the same as the listing's case-insensitive extension.
    const QStringList mask{QStringLiteral("????.txt")};
    QStringList files;
    const QDir top(aFolder);
    for (const QFileInfo &info : top.entryInfoList(mask, QDir::Files))
        files << top.filePath(info.fileName());
    // Only one level of subfolders is read, which is why a/b/0124.txt stays out.
    for (const QString &sub : top.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir d(top.filePath(sub));
        for (const QFileInfo &info : d.entryInfoList(mask, QDir::Files))
            files << d.filePath(info.fileName());
    }
    // Files are sorted by whole path without regard to case, the order the real listing must
    // reproduce.
    std::sort(files.begin(), files.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    TStoredFiles result;
    for (const QString &f : files) {
        int n = -1;
        // Names whose first four characters are not a number get -1, which neither raises Highest
        // nor yields a row.
        if (!TryStrToInt(QFileInfo(f).fileName().left(4).toLatin1(), n))
            n = -1;
        result.Highest = std::max(result.Highest, n);
        // Number 0 is never a row, even when the lower bound is 0.
        if (n > 0 && n >= aFrom && n <= aTo)
            result.Rows.append(
                {n, FromQDateTime(QFileInfo(f).fileTime(QFileDevice::FileModificationTime).toLocalTime()),
                 f});
    }
    return result;
}

TEST_F(ArchiveLayoutTest, TheListingGivesWhatQDirGives)
{
    const QString dir = path(QStringLiteral("dev"));
    for (const char *name :
         {"0100/0123.txt",   "0100/0120.TXT", "0100/0121.Txt", "0005.txt",       "0001/0057.txt",
          "0001/0000.txt",   "a/b/0124.txt",  "id.txt",        "0001/abcd.txt",  "0001/00012.txt",
          "0001/001.txt",    "0100/0123.bz",  "0100/ 124.txt", "0100/+125.txt",  "0100/-126.txt",
          "0100/ąą12.txt",   "0100/ą12.txt",  ".0007.txt",     "0001/.0008.txt", ".ukryty/0009.txt",
          "Zażółć/0010.txt", "zz/0011.txt",   "ZZ/0012.txt",   "2100/2150.txt",  "0001/0002.txt/0003.txt"})
        test::writeFile(dir + u'/' + QString::fromUtf8(name), "x");
#ifdef Q_OS_UNIX
    // Links to a file and to a folder count as what they lead to; a broken link and a pipe do not.
    ASSERT_EQ(::symlink("0100/0123.txt", QFile::encodeName(dir + QStringLiteral("/0130.txt")).constData()),
              0);
    ASSERT_EQ(::symlink("0100", QFile::encodeName(dir + QStringLiteral("/łącze")).constData()), 0);
    ASSERT_EQ(::symlink("nic", QFile::encodeName(dir + QStringLiteral("/0131.txt")).constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + QStringLiteral("/0132.txt")).constData(), 0600), 0);
#endif
    // One file gets a known modification time with milliseconds, so the dates compared below also
    // test sub-second precision.
    QFile f(dir + QStringLiteral("/0005.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(
        f.setFileTime(QDateTime(QDate(2021, 2, 3), QTime(4, 5, 6, 789)), QFileDevice::FileModificationTime));
    f.close();

    // Names of ASCII alone take a quicker sort than names with other letters: both orders must
    // be Qt's case-insensitive one ('[' and '_' lie between the capitals and the small letters).
    const QString ascii = path(QStringLiteral("ascii"));
    for (const char *name : {"0100/0120.TXT", "0100/0121.Txt", "0100/0119.txt", "AB/0013.txt", "ab/0014.txt",
                             "Ab/0020.txt", "_x/0015.txt", "0005.txt", "0005/0016.txt", "Z0/0017.txt",
                             "[/0018.txt", "a.b/0019.txt", "0001/0057.txt", "0001/0002.txt"})
        test::writeFile(ascii + u'/' + QString::fromUtf8(name), "x");

    // The same folder spelled with one or two trailing slashes, or through "./", must list the
    // same rows.
    for (const QString &folder : {dir, dir + u'/', dir + QStringLiteral("//"),
                                  dir + QStringLiteral("/./0100"), ascii, ascii + QStringLiteral("/0100")}) {
        // INT_MAX as the upper bound checks that the inclusive comparison does not overflow.
        for (const auto &[from, to] : {std::pair{0, 2143}, std::pair{100, 125}, std::pair{1, INT_MAX}}) {
            const TStoredFiles want = listedByQDir(folder, from, to);
            const TStoredFiles got = ListStoredFiles(folder, from, to);
            // With dating turned off, the rows must be the same except that every date is 0.
            const TStoredFiles undated = ListStoredFiles(folder, from, to, false);
            EXPECT_EQ(got.Highest, want.Highest) << folder.toStdString();
            EXPECT_EQ(undated.Highest, want.Highest);
            ASSERT_EQ(got.Rows.size(), want.Rows.size()) << folder.toStdString();
            ASSERT_EQ(undated.Rows.size(), want.Rows.size());
            for (qsizetype i = 0; i < want.Rows.size(); ++i) {
                EXPECT_EQ(got.Rows[i].File, want.Rows[i].File);
                EXPECT_EQ(got.Rows[i].PrintoutNo, want.Rows[i].PrintoutNo);
                EXPECT_EQ(got.Rows[i].Date, want.Rows[i].Date) << got.Rows[i].File.toStdString();
                EXPECT_EQ(undated.Rows[i].File, want.Rows[i].File);
                EXPECT_EQ(undated.Rows[i].Date, 0);
            }
        }
    }
    // Totals over the full range pin down how many of the odd names each folder keeps.
    EXPECT_EQ(ListStoredFiles(dir, 0, 2143).Rows.size(), 16);
    EXPECT_EQ(ListStoredFiles(ascii, 0, 2143).Rows.size(), 14);
}

TEST_F(ArchiveLayoutTest, NewDataStartsAfterTheHighestStoredReport)
{
    const QString dir = CreateDataDir("ABC12345678", true, true);
    // ArchiveSubPath places the 1234 files into hundreds folders, as an earlier import would have
    // stored them.
    for (int n = 1; n <= 1234; ++n)
        test::writeFile(dir + ArchiveSubPath(QStringLiteral("%1.txt").arg(n, 4, 10, QLatin1Char('0'))), "x");
    test::writeFile(dir + QStringLiteral("id.txt"), "x");

    // Stored files exist for this source and folder, so only numbers after the highest stored one
    // are read, and nothing is cleared.
    const TNewDataRange r = PrepareNewDataRange(SDCardTransmission, "ABC12345678", true, true);
    EXPECT_FALSE(r.FullRange);
    EXPECT_FALSE(r.ClearData);
    // The highest stored number is 1234, so reading resumes at 1235.
    EXPECT_EQ(r.FromNo, 1235);
    EXPECT_EQ(r.ToNo, 2143);
    ASSERT_EQ(r.StoredRows.size(), 1234);
    for (int i = 0; i < r.StoredRows.size(); ++i)
        ASSERT_EQ(r.StoredRows[i].PrintoutNo, i + 1);
    // Rows come back in number order, with full paths through the hundreds folders.
    EXPECT_EQ(r.StoredRows.back().File, dir + QStringLiteral("1200/1234.txt"));
    // The ID files stay until the import has downloaded their successors.
    EXPECT_TRUE(QFileInfo::exists(dir + QStringLiteral("id.txt")));

    // An empty folder, or a source that keeps nothing in the archive, reads everything.
    for (const auto source : {CDCardCashTransmission, SDCard}) {
        // Both the unused key with its empty folder and these sources give a full range that
        // starts at 0 and clears the data.
        const TNewDataRange full = PrepareNewDataRange(source, "XYZ00000001", true, true);
        EXPECT_TRUE(full.FullRange);
        EXPECT_TRUE(full.ClearData);
        EXPECT_EQ(full.FromNo, 0);
        EXPECT_EQ(full.ToNo, 2143);
    }
    // Preparing a full range still creates the device folder.
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("CDData/XYZ00000001")));
}

TEST_F(ArchiveLayoutTest, FiscalMemoryFolderIsReadInFull)
{
    const QString dir = CreateDataDir("ABC12345678", false, true);
    for (const char *name : {"0001.fmr", "0002.fmr", "0001.txt", "0917.txt", "range.txt", "device.xml"})
        test::writeFile(dir + QString::fromLatin1(name), "x");

    // A fiscal-memory source is always read in full, so stored files are neither listed nor kept.
    const TNewDataRange r = PrepareNewDataRange(PrinterFiscalMemory, "ABC12345678", false, true);
    EXPECT_TRUE(r.FullRange);
    EXPECT_TRUE(r.ClearData);
    EXPECT_EQ(r.FromNo, 0);
    EXPECT_EQ(r.ToNo, 2143);
    EXPECT_TRUE(r.StoredRows.isEmpty());
    EXPECT_TRUE(QDir(dir).isEmpty()); // every top-level file is the product of the coming import
}

TEST_F(ArchiveLayoutTest, HostileKeyIsRefusedBeforeAnythingIsTouched)
{
    const QString ext = path(QStringLiteral("external"));
    ASSERT_TRUE(QDir().mkpath(root()));
    test::writeFile(root() + QStringLiteral("CDData/keep.txt"), "x");
    test::writeFile(path(QStringLiteral("abc/keep.txt")), "x");
    // The tree is captured before any bad key is tried, so the final comparison proves that no
    // call created or removed anything.
    const QStringList before = tree();

    // The rejected keys include path separators and dots, lengths other than eleven, empty and
    // all-blank keys, a non-ASCII letter, an embedded NUL and a tab.
    const QByteArray keys[] = {
        "..\\..\\abc",
        "a/b",
        "../../abcde",
        "..\\..\\abcd",
        "ABC/1234567",
        "ABC.2345678",
        "",
        "           ",
        "ABC1234567",
        "ABC123456789",
        unicodeToCp1250(QStringLiteral("ABĆ12345678")),
        QByteArray("ABC1234\0"
                   "567",
                   11),
        "ABC\t2345678",
    };
    for (const QByteArray &key : keys) {
        try {
            CreateDataDir(key, true, true);
            // Reaching this line means the key was accepted, which counts as a failure.
            ADD_FAILURE() << "accepted: " << key.constData();
        } catch (const EArchiveError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Nieprawidłowy numer unikatowy"))) << e.what();
        }
        // Every entry point that takes a key, with any flags or an external folder, must refuse it
        // by throwing EArchiveError.
        EXPECT_THROW(CreateDataDir(key, false, false, ext), EArchiveError);
        EXPECT_THROW(LoadStoredFiles(0, 2143, key, true, true), EArchiveError);
        EXPECT_THROW(PrepareNewDataRange(SDCardTransmission, key, true, true), EArchiveError);
        EXPECT_THROW(DeviceDataDir(key, true, true), EArchiveError);
    }
    EXPECT_EQ(tree(), before);
}

TEST_F(ArchiveLayoutTest, FileDate)
{
    const QString file = path(QStringLiteral("0001.txt"));
    test::writeFile(file, "x");
    // The chosen time has whole seconds, and the checks below allow 1e-8 of a day, well under one
    // second.
    const QDateTime when(QDate(2023, 5, 17), QTime(14, 30, 15));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
    }
    // GetFileDate gives the modification time in the same encoding EncodeDateTime produces for
    // that local date and time.
    EXPECT_NEAR(GetFileDate(file), EncodeDateTime(2023, 5, 17, 14, 30, 15), 1e-8);
    // A missing file gives date 0.
    EXPECT_EQ(GetFileDate(path(QStringLiteral("none.txt"))), 0);
    // The listing gives the same date from its own file information.
    const TStoredFiles listed = ListStoredFiles(QFileInfo(file).absolutePath(), 1, 9999);
    ASSERT_EQ(listed.Rows.size(), 1);
    // Canonical paths are compared, since the listing may spell the temporary folder differently
    // from the path used to write the file.
    EXPECT_EQ(QFileInfo(listed.Rows[0].File).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
    EXPECT_NEAR(listed.Rows[0].Date, EncodeDateTime(2023, 5, 17, 14, 30, 15), 1e-8);
}

TEST(FiscalMemoryFolder, TheFilesWhereTheReaderLooksDecide)
{
    struct TCase {
        const char *File; // made below the folder; empty for none
        bool Expected;
    } cases[] = {
        {"", false},
        {"0001.fmr", true},
        {"0001/0017.fmr", true}, // a hundreds folder, read by the fiscal-memory reader
        {"a/b/0001.fmr", false}, // deeper than the reader looks
        {"001.fmr", false},      // not four characters
        {"0001.txt", false},     // an electronic copy
        {"0001/0001.FMR.x", false},
    };
    // Each case gets its own temporary folder, so files from one row cannot affect the next.
    for (const TCase &c : cases) {
        QTemporaryDir dir;
        const QString file = QString::fromLatin1(c.File);
        if (!file.isEmpty()) {
            // The parent folder is created first so that nested cases such as 0001/0017.fmr can be
            // written.
            ASSERT_TRUE(QDir(dir.path()).mkpath(QFileInfo(dir.filePath(file)).path()));
            QFile f(dir.filePath(file));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        // The cases show that a folder counts as fiscal memory when a four-character .fmr file
        // lies at the top or one level down.
        EXPECT_EQ(IsFiscalMemoryFolder(dir.path()), c.Expected) << c.File;
    }
}
