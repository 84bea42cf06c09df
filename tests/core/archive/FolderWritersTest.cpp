// The folder writers' rules on a fiscal-memory folder made by hand: what a reading keeps,
// replaces and refuses, the user's files, the device lock and the swap with its recovery.
#include "core/archive/FolderWriters.h"

#include "TestUtil.h"
#include "core/archive/ArchiveLayout.h"
#include "core/common/StagedFolder.h"
#include "core/config/Config.h"
#include "core/formats/DeviceInfo.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

// The device key names the device's folder, its stage and its lock.
const QByteArray Key = "ABC12345678";

// The date is derived from the number so that reports differ. The total defaults to "1,00", and
// other totals mark which copy of a report survived.
RFMRecord Daily(int aNumber, const char *aTotal = "1,00")
{
    RFMRecord r;
    r.RecordType = fmrtNewDailyReport;
    r.ReportNumber = QByteArray::number(aNumber);
    r.Date = 45000 + aNumber;
    r.TotalSale = aTotal;
    return r;
}

// Every rate slot gets the same value. Kinds shows only the first.
RFMRecord Rates(const char *aRate)
{
    RFMRecord r;
    r.RecordType = fmrtPTUChange;
    r.Date = 45000;
    r.PTU.fill(QByteArray(aRate));
    return r;
}

RFMRecord Reset(int aNumber)
{
    RFMRecord r;
    r.RecordType = fmrtRAMReset;
    r.ResetNumber = QByteArray::number(aNumber);
    r.Date = 45000;
    return r;
}

// What a record list looks like: kind and number, in order.
QStringList Kinds(const QString &aFolder)
{
    // Reads the four-character .fmr files in name order and encodes each one: "D<report>:<total>",
    // "R<first rate>", or "X<reset number>" for anything else.
    QStringList out;
    for (const QString &f : QDir(aFolder).entryList({QStringLiteral("????.fmr")}, QDir::Files, QDir::Name)) {
        RFMRecord r;
        LoadFMRecord(QDir(aFolder).filePath(f), r);
        if (IsDailyReportKind(r.RecordType))
            out << QStringLiteral("D%1:%2").arg(QString::fromLatin1(r.ReportNumber),
                                                QString::fromLatin1(r.TotalSale));
        else if (r.RecordType == fmrtPTUChange)
            out << QStringLiteral("R") + QString::fromLatin1(r.PTU[0]);
        else
            out << QStringLiteral("X") + QString::fromLatin1(r.ResetNumber);
    }
    return out;
}

// Points SaveDirectory at a temporary root for each test and restores it afterwards, so no test
// writes outside that root.
class FolderWriters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        FSaved = Config().SaveDirectory;
        Config().SaveDirectory = FRoot.path();
    }
    void TearDown() override { Config().SaveDirectory = FSaved; }

    // One reading committed; the texts a stand-in for the formatter's.
    void Read(const QList<RFMRecord> &aRecords, bool aFull)
    {
        // Each Read makes its own writer, commits, and destroys it, so the device lock is released
        // between readings.
        TFMFolderWriter w(Key, true);
        for (const RFMRecord &r : aRecords)
            w.Add(r);
        TDeviceInfo info;
        info.NIP = "1234567890";
        // The callback writes range.txt into the stage folder before it replaces the device
        // folder.
        w.Commit(aFull, info,
                 [](const QString &aStage) { writeFile(aStage + QStringLiteral("range.txt"), "r"); });
    }
    // The path ends with a separator, since file names are appended to it directly.
    QString Folder() const { return DeviceDataDir(Key, false, true); }

    QTemporaryDir FRoot;
    QString FSaved;
};

} // namespace

// One table: what is stored, what a reading brings, what the folder holds afterwards.
TEST_F(FolderWriters, AReadingReplacesWhatItReadAndKeepsTheRest)
{
    struct TCase {
        const char *Name;
        QList<RFMRecord> Stored;
        QList<RFMRecord> Read;
        bool Full;
        const char *Expected;
    };
    // In the narrow case only D2 is replaced, by 7,00. In the next case, the reading's Reset(9)
    // comes before its first report, D2, so it replaces X1, which stood between D1 and D2. In the
    // last case, the reading's Reset(6) after D2 gives way to the stored X5 and D3.
    const QList<TCase> cases{
        {"first reading", {}, {Rates("23"), Daily(1), Daily(2)}, true, "R23 D1:1,00 D2:1,00"},
        {"whole reading replaces all",
         {Rates("23"), Daily(1), Daily(2)},
         {Rates("23"), Daily(1, "5,00"), Daily(2), Daily(3)},
         true,
         "R23 D1:5,00 D2:1,00 D3:1,00"},
        {"narrow reading keeps the others",
         {Rates("23"), Daily(1), Reset(1), Daily(2), Daily(3), Daily(4)},
         {Daily(2, "7,00")},
         false,
         "R23 D1:1,00 X1 D2:7,00 D3:1,00 D4:1,00"},
        {"records before the first report read are replaced when read",
         {Rates("23"), Daily(1), Reset(1), Daily(2), Daily(3)},
         {Reset(9), Daily(2, "7,00"), Daily(3, "8,00")},
         false,
         "R23 D1:1,00 X9 D2:7,00 D3:8,00"},
        {"reading beyond what is stored adds",
         {Rates("23"), Daily(1), Daily(2)},
         {Daily(2), Daily(3), Reset(4)},
         false,
         "R23 D1:1,00 D2:1,00 D3:1,00 X4"},
        {"the tail of a narrow reading gives way to what is stored after it",
         {Rates("23"), Daily(1), Daily(2), Reset(5), Daily(3)},
         {Daily(2), Reset(6)},
         false,
         "R23 D1:1,00 D2:1,00 X5 D3:1,00"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts from an empty device folder. Any stored state is then laid down by a
        // whole reading.
        QDir(Folder()).removeRecursively();
        if (!c.Stored.isEmpty())
            Read(c.Stored, true);
        Read(c.Read, c.Full);
        EXPECT_EQ(Kinds(Folder()).join(u' '), QString::fromLatin1(c.Expected));
    }
}

// The folder's files are R23, D1 and D2, so 0003.fmr holds report 2. It was read without a rate
// record and carries the stored rate 23.
TEST_F(FolderWriters, ADailyReportReadWithoutItsRatesTakesTheStoredOnes)
{
    Read({Rates("23"), Daily(1), Daily(2), Daily(3)}, true);
    Read({Daily(2, "7,00")}, false);
    RFMRecord r;
    LoadFMRecord(Folder() + QStringLiteral("0003.fmr"), r);
    EXPECT_EQ(r.ReportNumber, "2");
    EXPECT_EQ(r.PTU[0], "23");
}

// The folder holds reports up to 4 and a whole reading stops at 2. The writer throws, naming both
// numbers, and the whole tree, user notes included, must match the snapshot byte for byte.
TEST_F(FolderWriters, AWholeReadingCutShortChangesNothing)
{
    Read({Rates("23"), Daily(1), Daily(2), Daily(3), Daily(4)}, true);
    writeFile(Folder() + QStringLiteral("notatki/moje.txt"), "mine");
    const auto before = snapshotTree(FRoot.path());
    try {
        Read({Rates("23"), Daily(1), Daily(2)}, true);
        FAIL() << "a cut reading must fail";
    } catch (const ECutReading &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("raporcie nr 2"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("do nr 4"))) << e.what();
    }
    EXPECT_EQ(snapshotTree(FRoot.path()), before);
}

TEST_F(FolderWriters, FilesAndFoldersOfTheUserStayUntouched)
{
    Read({Rates("23"), Daily(1)}, true);
    const QString f = Folder();
    writeFile(f + QStringLiteral("notatki/moje.txt"), "mine");
    writeFile(f + QStringLiteral(".ukryty"), "hidden");
    writeFile(f + QStringLiteral("uwagi.doc"), "doc");
    struct stat before {
    };
    ASSERT_EQ(::stat(QFile::encodeName(f + QStringLiteral("uwagi.doc")).constData(), &before), 0);
    Read({Rates("23"), Daily(1), Daily(2)}, true);
    EXPECT_EQ(readFile(f + QStringLiteral("notatki/moje.txt")), "mine");
    EXPECT_EQ(readFile(f + QStringLiteral(".ukryty")), "hidden");
    EXPECT_EQ(readFile(f + QStringLiteral("uwagi.doc")), "doc");
    struct stat after {
    };
    ASSERT_EQ(::stat(QFile::encodeName(f + QStringLiteral("uwagi.doc")).constData(), &after), 0);
    // The same inode shows that the user's file stayed where it was instead of being moved through
    // the stage.
    EXPECT_EQ(after.st_ino, before.st_ino) << "the same file, not a copy";
    EXPECT_EQ(Kinds(f).join(u' '), QStringLiteral("R23 D1:1,00 D2:1,00"));
}

// The first writer holds the device lock until the end of the test. The second writer, and an
// e-copy writer for the same key, are refused. A different key is not affected, and the folder
// stays unchanged.
TEST_F(FolderWriters, ASecondImportOfTheDeviceIsRefusedWhileTheFirstRuns)
{
    Read({Rates("23"), Daily(1)}, true);
    const auto before = snapshotTree(Folder());
    TFMFolderWriter first(Key, true);
    try {
        TFMFolderWriter second(Key, true);
        FAIL() << "two imports of one device";
    } catch (const EFolderBusy &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Trwa już import urządzenia ABC12345678")))
            << e.what();
    }
    // An e-copy import of the same device waits for the same lock.
    EXPECT_THROW(TECopyFolderWriter(Key, true), EFolderBusy);
    // Another device is free.
    EXPECT_NO_THROW(TFMFolderWriter("XYZ12345678", true));
    EXPECT_EQ(snapshotTree(Folder()), before);
}

// The stage is named .<key>.staging-<suffix> next to the device folder. The start-up cleaning
// removes it only when no live holder has the device locked.
TEST_F(FolderWriters, ALiveImportsStageIsKeptADeadOnesIsRemoved)
{
    Read({Rates("23"), Daily(1)}, true);
    const QString parent = FRoot.path() + QStringLiteral("/Karvent/FMData/");
    writeFile(parent + QStringLiteral(".ABC12345678.staging-live/0001.fmr"), "being written");
    {
        // A live holder (this process) keeps its stage: the start's cleaning passes it by.
        const auto held = LockDevice(QStringLiteral("ABC12345678"));
        CleanArchiveLeftovers();
        EXPECT_TRUE(QFile::exists(parent + QStringLiteral(".ABC12345678.staging-live/0001.fmr")));
    }
    CleanArchiveLeftovers();
    EXPECT_FALSE(QFileInfo::exists(parent + QStringLiteral(".ABC12345678.staging-live")));
}

// The device folder is renamed to its .old name, and a stage and a half-written temporary are left
// behind. Cleaning must restore the folder to its name, delete the stage and the temporary, and
// leave only the two device folders, with XYZ empty.
TEST_F(FolderWriters, AFolderLeftUnderItsOldNameIsPutBackAtStart)
{
    Read({Rates("23"), Daily(1)}, true);
    const auto before = snapshotTree(Folder());
    const QString parent = FRoot.path() + QStringLiteral("/Karvent/FMData/");
    // Killed between the two renames of a swap on a file system that cannot exchange.
    ASSERT_TRUE(QDir().rename(Folder(), parent + QStringLiteral(".ABC12345678.old-1234")));
    writeFile(parent + QStringLiteral(".ABC12345678.staging-5678/0001.fmr"), "new");
    writeFile(parent + QStringLiteral("XYZ12345678/range.txt.AbC123"), "half");
    CleanArchiveLeftovers();
    EXPECT_EQ(snapshotTree(Folder()), before);
    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("ABC12345678"), QStringLiteral("XYZ12345678")}));
    EXPECT_TRUE(QDir(parent + QStringLiteral("XYZ12345678")).isEmpty());
}

TEST_F(FolderWriters, TheSwapWithoutExchangeGivesTheSameFolder)
{
    // Both modes must produce the same records and leave nothing beside the device folder.
    for (const bool exchange : {true, false}) {
        SCOPED_TRACE(exchange);
        TStagedFolder::SetExchangeAllowed(exchange);
        QDir(Folder()).removeRecursively();
        Read({Rates("23"), Daily(1)}, true);
        Read({Rates("23"), Daily(1), Daily(2)}, true);
        EXPECT_EQ(Kinds(Folder()).join(u' '), QStringLiteral("R23 D1:1,00 D2:1,00"));
        EXPECT_EQ(QDir(FRoot.path() + QStringLiteral("/Karvent/FMData"))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("ABC12345678")});
    }
    // The exchange setting is global to the process, so it is turned back on for the tests that
    // follow.
    TStagedFolder::SetExchangeAllowed(true);
}

// Stage, old and lock names start with a dot and the key. A write temporary is a data file name
// with a six-character suffix. The same suffix on another name, such as notes.txt, does not make
// it temporary.
TEST(TemporaryNames, StagesLocksAndWriteTemporariesAreNeverData)
{
    for (const char *name : {".ABC12345678.staging-0a1b2c", ".ABC12345678.old-12", ".ABC12345678.lock",
                             "0002.txt.KYXMPB", "range.txt.a1B2c3", "0001.fmr.ZZZZZZ"})
        EXPECT_TRUE(TStagedFolder::IsTemporaryName(QString::fromLatin1(name))) << name;
    for (const char *name : {"0002.txt", "range.txt", "notes.txt.KYXMPB", "ABC12345678", "uwagi.doc"})
        EXPECT_FALSE(TStagedFolder::IsTemporaryName(QString::fromLatin1(name))) << name;
}
