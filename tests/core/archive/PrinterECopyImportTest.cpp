/*
 * Tests how TPrintoutsSession imports a printer's electronic copy into the archive folder: what
 * files it stores, how a number or date range limits what it reads, and what it leaves behind on a
 * failure, a broken file or Esc. TCardPrinter plays the e-copy driver. It serves the files of a
 * card folder that the sim helper generates in SetUp, records each report number asked for, and
 * can inject a failing report, a truncated report, a missing named file or a failed date search.
 * Each test builds a session with Session(), calls OpenData or TransferDataFromPrinter, then
 * compares the archive tree with the card tree.
 */
#include "core/archive/ArchiveLayout.h"
#include "core/archive/PrinterECopy.h"
#include "core/archive/PrintoutsSession.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FormatSettings.h"
#include "core/common/Interaction.h"
#include "core/common/TextCodecs.h"
#include "core/config/Config.h"
#include "core/formats/IDFile.h"

#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

// The unique number given to the simulator and to the session; the archive folder of every test is
// named after it.
const QByteArray Key = "ABC12345678";

// The session's side of the e-copy driver, answering from a card folder written by pelmar-sim:
// what the import does with files, ranges and failures, without a line.
class TCardPrinter : public IPrinterECopy
{
public:
    QString Card; // the ABC12345.678 folder
    QByteArray Version = "KARMO E/4.03";
    int FailAt = -1;         // the line gives out at this report
    int DamageAt = -1;       // this report arrives with a broken header
    QByteArray FailFile;     // this named file does not come (the line gives out)
    bool RangeFails = false; // the date search gets no valid answer
    // Every report number requested by number, in order; tests check its ends, or that it stays
    // empty when the import must stop before any report.
    QList<int> Asked;
    // Mirrors whether the last callback set was non-empty, so a false value after an import shows
    // the session cleared its callback again.
    bool CallbackSet = false;
    int Progressed = 0;

    QByteArray ECopyReadVersion() override { return Version; }
    // A cache read always serves cache.txt, whatever the name. FailFile is matched against the
    // requested name, so it fails id.txt or idhist.txt before any file is read.
    TECopyFile ECopyGetFile(const QByteArray &aFileName, const QByteArray &aUniqueID,
                            bool aReadCache) override
    {
        EXPECT_TRUE(aUniqueID.isEmpty());
        const QString name = aReadCache ? QStringLiteral("cache.txt") : QString::fromLatin1(aFileName);
        if (!FailFile.isEmpty() && aFileName == FailFile)
            return {TECopyOutcome::Failed, {}, aFileName, QStringLiteral("Brak odpowiedzi drukarki.")};
        return Serve(Card + u'/' + name, aFileName);
    }
    // Besides serving the file, this checks that the session's arguments make ECopyCardPath give
    // the card path of that report's hundreds folder under this card.
    TECopyFile ECopyGetFileByNo(int aReportNo, bool aFiscal, const QByteArray &aUniqueID,
                                bool aInternal) override
    {
        Asked.append(aReportNo);
        EXPECT_EQ(ECopyCardPath(aUniqueID, aFiscal, aInternal, aReportNo),
                  "1:ABC12345.678\\" + HundredsFolder(aReportNo).toLatin1());
        const QByteArray name = ECopyReportFileName(aReportNo, aInternal);
        // The failure comes before the file is served, so a failing report is recorded in Asked
        // but writes nothing.
        if (aReportNo == FailAt)
            return {TECopyOutcome::Failed, {}, name, QStringLiteral("Brak odpowiedzi drukarki.")};
        TECopyFile f =
            Serve(Card + u'/' + HundredsFolder(aReportNo) + u'/' + QString::fromLatin1(name), name);
        // Cutting the data to its first 200 bytes gives a report whose header no longer reads.
        if (aReportNo == DamageAt)
            f.Data = f.Data.left(200);
        return f;
    }
    // The search ignores the dates and answers 97 as the first number and 0 as the last, so in the
    // date test only the report dates can end the reading.
    bool ECopyGetReportRange(TDateTime, TDateTime, int &aFromNo, int &aToNo) override
    {
        if (RangeFails)
            throw EPelmarError(QStringLiteral("Wyszukiwanie raportów z zakresu dat nie powiodło się: brak "
                                              "odpowiedzi drukarki."));
        aFromNo = 97;
        aToNo = 0;
        return true;
    }
    void SetOnProgressCallback(TOnProgress aCallback) override
    {
        FCallback = std::move(aCallback);
        CallbackSet = bool(FCallback);
    }
    void ECopyRaiseTimeout(int) override {}

private:
    // A missing file is NotFound, not Failed. Progress is reported only while a callback is set,
    // as (file size, 1000).
    TECopyFile Serve(const QString &aPath, const QByteArray &aName)
    {
        if (!QFileInfo(aPath).isFile())
            return {TECopyOutcome::NotFound, {}, aName, {}};
        const QByteArray data = readFile(aPath);
        if (FCallback) {
            FCallback(data.size(), 1000);
            ++Progressed;
        }
        return {TECopyOutcome::Ok, data, aName, {}};
    }
    TOnProgress FCallback;
};

// Relative path -> content of every file below a folder.
QMap<QString, QByteArray> Tree(const QString &aFolder, const QStringList &aSkip = {})
{
    // QDir::Hidden keeps hidden files in the map, and aSkip holds relative paths, so only a file
    // at exactly that path is left out.
    QMap<QString, QByteArray> t;
    QDirIterator it(aFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString rel = QDir(aFolder).relativeFilePath(f);
        if (!aSkip.contains(rel))
            t.insert(rel, readFile(f));
    }
    return t;
}

class PrinterECopyImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        // Format settings and Config are shared state, so each test starts from Polish formats and
        // a fresh config whose save folder lies inside this test's temporary folder.
        FormatSettings() = TFormatSettings::Polish();
        Config() = TConfig();
        Config().SaveDirectory = FTemp.filePath(QStringLiteral("root"));
        SetInteraction(&FShown);
        // The card gets ten reports numbered from 95, so 95 to 104, plus the ID files that the
        // next assertion checks for.
        const TRun r =
            sim({QStringLiteral("archive"), FTemp.filePath(QStringLiteral("card")),
                 QStringLiteral("--card-layout"), QStringLiteral("--first-report"), QStringLiteral("95"),
                 QStringLiteral("--reports"), QStringLiteral("10"), QStringLiteral("--receipts-per-day"),
                 QStringLiteral("3"), QStringLiteral("--unique-no"), QString::fromLatin1(Key)});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
        FPrinter.Card = FTemp.filePath(QStringLiteral("card/ABC12345.678"));
        ASSERT_TRUE(QFileInfo(FPrinter.Card + QStringLiteral("/id.txt")).isFile());
        // A cache file on the card for the cache test; CardTree leaves it out so the report tests
        // can compare whole trees.
        writeFile(FPrinter.Card + QStringLiteral("/cache.txt"), "PARAGON FISKALNY\r\n");
    }
    // The interaction points at FShown, a member of this fixture, so it is cleared before the
    // fixture is destroyed.
    void TearDown() override { SetInteraction(nullptr); }

    // The trailing slash lets callers append relative file names directly.
    QString Archive() const { return FTemp.filePath(QStringLiteral("root/Karvent/CDData/ABC12345678/")); }
    QMap<QString, QByteArray> CardTree() const { return Tree(FPrinter.Card, {QStringLiteral("cache.txt")}); }
    // range.txt is left out of the archive side, so the comparison covers only what the card also
    // holds.
    QMap<QString, QByteArray> ArchiveTree() const { return Tree(Archive(), {QStringLiteral("range.txt")}); }

    // A full-range import from 0 to 2143 with this card's identity. Status messages arrive in
    // CP1250 and are decoded into FStatus so tests can match them as text.
    std::unique_ptr<TPrintoutsSession> Session(TSourceTypes aSource = SDCardTransmission)
    {
        auto s = std::make_unique<TPrintoutsSession>();
        s->SourceType = aSource;
        s->FullRange = true;
        s->FromNo = 0;
        s->ToNo = 2143;
        s->SetPrinterIdentity(Key, true);
        s->SetPrinterECopy(&FPrinter);
        s->OnUpdateStatus = [this](const QByteArray &, const QByteArray &aMessage, int) {
            FStatus.append(cp1250ToUnicode(aMessage));
        };
        return s;
    }
    // Places one report in the archive exactly as the card holds it, under the same relative path;
    // 97 becomes "0097.txt" inside its hundreds folder.
    void CopyFromCard(int aNumber)
    {
        const QString rel =
            HundredsFolder(aNumber) + QStringLiteral("/%1.txt").arg(aNumber, 4, 10, QLatin1Char('0'));
        writeFile(Archive() + rel, readFile(FPrinter.Card + u'/' + rel));
    }

    QTemporaryDir FTemp;
    TRecordingInteraction FShown;
    TCardPrinter FPrinter;
    QStringList FStatus;
};

} // namespace

// A full import stores a copy of every card file, with one row per report from 95 to 104.
TEST_F(PrinterECopyImportTest, AllDataMatchesTheCard)
{
    auto s = Session();
    s->OpenData();
    EXPECT_EQ(ArchiveTree(), CardTree());
    EXPECT_EQ(s->Rows().size(), 10);
    EXPECT_EQ(s->Rows().front().PrintoutNo, 95);
    EXPECT_EQ(s->Rows().back().File, Archive() + QStringLiteral("0100/0104.txt"));
    EXPECT_TRUE(s->NewData());
    // The ID file's range bounds the reading: nothing before 95 or after 104 is asked for.
    EXPECT_EQ(FPrinter.Asked.front(), 95);
    EXPECT_EQ(FPrinter.Asked.back(), 104);
    EXPECT_EQ(FStatus.back(), QStringLiteral("Koniec"));
    EXPECT_TRUE(FStatus.contains(QStringLiteral("Pobieranie raportu nr 100")));
    EXPECT_TRUE(std::any_of(FStatus.begin(), FStatus.end(),
                            [](const QString &t) { return t.startsWith(QStringLiteral("Przesłano: ")); }));
    EXPECT_FALSE(FPrinter.CallbackSet);
    // The history came with the data: "Wszystkie" and a line per entry.
    EXPECT_GE(s->IDFileReader().Count(), 2);
    EXPECT_EQ(s->CardItems().size(), s->IDFileReader().Count() + 1);
}

TEST_F(PrinterECopyImportTest, NewDataAfterAPartialArchive)
{
    // Reports 95 to 99 and a stale id.txt stand for an earlier import; the tree comparison below
    // also shows that the stale id.txt is replaced by the card's.
    for (int n = 95; n <= 99; ++n)
        CopyFromCard(n);
    writeFile(Archive() + QStringLiteral("id.txt"), "old id file");
    auto s = Session();
    s->FullRange = false;
    s->OnlyNew = true;
    s->OpenData();
    // The first report not stored, 100, is the first one asked for.
    EXPECT_EQ(FPrinter.Asked.front(), 100);
    EXPECT_EQ(ArchiveTree(), CardTree());
    EXPECT_EQ(s->Rows().size(), 10); // the stored rows stay and the new ones follow
}

TEST_F(PrinterECopyImportTest, NumberAndDateRanges)
{
    {
        auto s = Session();
        s->FullRange = false;
        s->RangeType = rtFromNumber;
        s->FromNo = 97;
        s->ToNo = 101;
        s->OpenData();
        // Exactly the five requested numbers are read, no more.
        EXPECT_EQ(FPrinter.Asked, (QList<int>{97, 98, 99, 100, 101}));
        EXPECT_EQ(s->Rows().size(), 5);
    }
    QMap<QString, QByteArray> expected = CardTree();
    const QMap<QString, QByteArray> got = ArchiveTree();
    for (auto it = got.begin(); it != got.end(); ++it)
        EXPECT_EQ(it.value(), expected.value(it.key())) << it.key().toStdString();
    // A range import holds a subset of the card: seven files, each equal to its card copy.
    EXPECT_EQ(got.size(), 7); // two ID files and five reports

    // By dates: the first number comes from the printer, the reading stops after ToDate.
    FPrinter.Asked.clear();
    TReportFileHeader h;
    ASSERT_TRUE(ReadReportFileHeader(FPrinter.Card + QStringLiteral("/0001/0098.txt"), h, true));
    auto s = Session();
    s->FullRange = false;
    s->RangeType = rtFromDate;
    // The range runs from one day before report 98's date to that date, and the search gives 97 as
    // the first number. Report 99 is still read, falls after ToDate and ends the reading without
    // becoming a row.
    s->FromDate = h.ReportDate - 1;
    s->ToDate = h.ReportDate;
    s->OpenData();
    ASSERT_EQ(s->Rows().size(), 2);
    EXPECT_EQ(s->Rows()[0].PrintoutNo, 97);
    EXPECT_EQ(s->Rows()[1].PrintoutNo, 98);
    EXPECT_EQ(FPrinter.Asked, (QList<int>{97, 98, 99}));
}

TEST_F(PrinterECopyImportTest, FailureAfterTheFirstFileIsAFailure)
{
    // An older cache file that the report import must leave alone.
    writeFile(Archive() + QStringLiteral("cache.txt"), "earlier cache");
    FPrinter.FailAt = 100;
    auto s = Session();
    try {
        s->OpenData();
        FAIL() << "no failure reported";
    } catch (const EPelmarError &e) {
        // The message names both the reports that arrived, 95 to 99, and the report that failed.
        EXPECT_TRUE(e.message().contains(QStringLiteral("95–99"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("raportu nr 100"))) << e.message().toStdString();
    }
    EXPECT_NE(FStatus.back(), QStringLiteral("Koniec"));
    EXPECT_FALSE(FPrinter.CallbackSet);
    EXPECT_EQ(FPrinter.Asked.back(), 100);
    // Only complete files: the five that came, the ID files, and what the folder held before.
    const QMap<QString, QByteArray> got = ArchiveTree();
    const QMap<QString, QByteArray> card = CardTree();
    // Eight files: reports 95 to 99, the two ID files and the earlier cache.txt.
    EXPECT_EQ(got.size(), 8);
    for (auto it = got.begin(); it != got.end(); ++it) {
        if (it.key() != QStringLiteral("cache.txt")) {
            EXPECT_EQ(it.value(), card.value(it.key())) << it.key().toStdString();
        }
    }
    EXPECT_EQ(got.value(QStringLiteral("cache.txt")), QByteArray("earlier cache"));
}

// A line that gives out before the first report (an ID file, the date search) is a failure with
// its message, never an empty import, and the stored ID files stay as they were.
TEST_F(PrinterECopyImportTest, LineFailureBeforeTheReportsLeavesTheArchiveAsItWas)
{
    writeFile(Archive() + QStringLiteral("id.txt"), "stored id file");
    writeFile(Archive() + QStringLiteral("idhist.txt"), "stored history");
    CopyFromCard(95);
    // The snapshot includes range.txt, so every case checks that nothing at all was written.
    const QMap<QString, QByteArray> before = Tree(Archive());
    struct TCase {
        const char *Name;
        QByteArray FailFile;
        bool RangeFails;
        const char *Message;
    } cases[] = {
        {"id.txt", "id.txt", false, "Pobieranie pliku id.txt nie powiodło się: Brak odpowiedzi"},
        {"idhist.txt", "idhist.txt", false, "Pobieranie pliku idhist.txt nie powiodło się: Brak odpowiedzi"},
        {"date search", {}, true, "Wyszukiwanie raportów z zakresu dat nie powiodło się"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        FPrinter.FailFile = c.FailFile;
        FPrinter.RangeFails = c.RangeFails;
        // Asked and FStatus are cleared per case; an empty Asked shows the failure came before any
        // report was requested.
        FPrinter.Asked.clear();
        FStatus.clear();
        auto s = Session();
        s->FullRange = false;
        s->RangeType = rtFromDate;
        s->FromDate = EncodeDate(2014, 3, 1);
        s->ToDate = EncodeDate(2014, 3, 31);
        try {
            s->OpenData();
            ADD_FAILURE() << "a line failure was reported as success";
        } catch (const EPelmarError &e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.Message))) << e.message().toStdString();
        }
        EXPECT_FALSE(FStatus.contains(QStringLiteral("Koniec")));
        EXPECT_TRUE(FPrinter.Asked.isEmpty());
        EXPECT_FALSE(FPrinter.CallbackSet);
        EXPECT_EQ(Tree(Archive()), before);
    }
}

TEST_F(PrinterECopyImportTest, FileWithABrokenHeaderIsNotStored)
{
    // Report 96 is stored and 97 is not; 98 is never written, because the damaged file ends the
    // import with an error.
    FPrinter.DamageAt = 97;
    auto s = Session();
    EXPECT_THROW(s->OpenData(), EPelmarError);
    EXPECT_TRUE(QFileInfo::exists(Archive() + QStringLiteral("0001/0096.txt")));
    EXPECT_FALSE(QFileInfo::exists(Archive() + QStringLiteral("0001/0097.txt")));
    EXPECT_FALSE(QFileInfo::exists(Archive() + QStringLiteral("0001/0098.txt")));
    // The next import of new data starts at the damaged report again.
    FPrinter.DamageAt = -1;
    FPrinter.Asked.clear();
    auto again = Session();
    again->FullRange = false;
    again->OnlyNew = true;
    again->OpenData();
    // Since 97 was never stored, a new-data import starts there and then completes the archive.
    EXPECT_EQ(FPrinter.Asked.front(), 97);
    EXPECT_EQ(ArchiveTree(), CardTree());
}

TEST_F(PrinterECopyImportTest, BrokenIdFilesDoNotReplaceStoredOnes)
{
    writeFile(Archive() + QStringLiteral("idhist.txt"), "stored history");
    // An idhist.txt that is not a valid history file on the card; the stored one stays, and the
    // reports are still imported.
    writeFile(FPrinter.Card + QStringLiteral("/idhist.txt"), "not a history file\r\n");
    auto s = Session();
    s->OpenData();
    EXPECT_EQ(readFile(Archive() + QStringLiteral("idhist.txt")), QByteArray("stored history"));
    EXPECT_EQ(s->Rows().size(), 10);
}

TEST_F(PrinterECopyImportTest, CacheGoesToCacheTxt)
{
    // FullRange is off, yet the cache source yields one dump-file row from cache.txt.
    auto s = Session(PrinterCacheMemory);
    s->FullRange = false;
    s->OpenData();
    EXPECT_EQ(readFile(Archive() + QStringLiteral("cache.txt")), QByteArray("PARAGON FISKALNY\r\n"));
    ASSERT_EQ(s->Rows().size(), 1);
    EXPECT_TRUE(s->IsDumpFile());
    EXPECT_FALSE(FPrinter.CallbackSet);

    // Without cache.txt the driver answers NotFound; this must be reported as a read error and
    // must not wipe the stored cache.txt.
    QFile::remove(FPrinter.Card + QStringLiteral("/cache.txt"));
    auto missing = Session(PrinterCacheMemory);
    try {
        missing->OpenData();
        FAIL();
    } catch (const EPelmarError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Błąd odczytu z pamięci podręcznej")));
    }
    EXPECT_EQ(readFile(Archive() + QStringLiteral("cache.txt")), QByteArray("PARAGON FISKALNY\r\n"));
}

TEST_F(PrinterECopyImportTest, LowSpeedQuestionForQxE)
{
    // A QX E printer on port type 0 at 38400 triggers the speed question. The answer No ends the
    // transfer with "Koniec", reads nothing and stores nothing.
    FPrinter.Version = "QX E/1.00";
    Config().PortTypeID = 0;
    Config().PortSpeed = 38400;
    FShown.Answers = {TAnswer::No};
    auto s = Session();
    s->ReadDeviceIdentity();
    s->TransferDataFromPrinter(false);
    ASSERT_EQ(FShown.Questions.size(), 1);
    EXPECT_EQ(FShown.Questions[0].Text,
              QStringLiteral("Niska prędkość komunikacji dla tego urządzenia. Kontynuować ?"));
    EXPECT_TRUE(FPrinter.Asked.isEmpty());
    EXPECT_EQ(FStatus.back(), QStringLiteral("Koniec"));
    EXPECT_TRUE(ArchiveTree().isEmpty());

    // Yes raises the time-out and reads; a fast line or TCP is not asked.
    FShown.Answers = {TAnswer::Yes};
    // Yes raises Config().Timeout and then reads the reports.
    s->TransferDataFromPrinter(false);
    EXPECT_GE(Config().Timeout, 100000);
    EXPECT_FALSE(FPrinter.Asked.isEmpty());
    Config().PortSpeed = 115200;
    s->TransferDataFromPrinter(false);
    // At 115200 no further question is asked, so the count stays at the two from the earlier
    // calls.
    EXPECT_EQ(FShown.Questions.size(), 2);
}

TEST_F(PrinterECopyImportTest, EscStopsBetweenFilesAndIsReportedAsAFailure)
{
    // Esc held from the third file on; the first question is answered No, the second Yes.
    FShown.EscapeAfterKeepAlives = 3;
    // The first Esc question, answered No, lets reading go on; the second, answered Yes, stops it.
    FShown.Answers = {TAnswer::No, TAnswer::Yes};
    auto s = Session();
    try {
        s->OpenData();
        FAIL() << "a cancelled import reported success";
    } catch (const EPelmarError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Przerwano"))) << e.message().toStdString();
    }
    ASSERT_EQ(FShown.Questions.size(), 2);
    EXPECT_EQ(FShown.Questions[0].Text, QStringLiteral("Czy przerwac odczyt?"));
    EXPECT_NE(FStatus.back(), QStringLiteral("Koniec"));
    EXPECT_FALSE(FPrinter.CallbackSet);
    const QMap<QString, QByteArray> got = ArchiveTree();
    const QMap<QString, QByteArray> card = CardTree();
    // A stopped import holds fewer files than the card, and each stored file is complete and
    // equals its card copy.
    EXPECT_LT(got.size(), card.size());
    for (auto it = got.begin(); it != got.end(); ++it)
        EXPECT_EQ(it.value(), card.value(it.key())) << it.key().toStdString();
}
