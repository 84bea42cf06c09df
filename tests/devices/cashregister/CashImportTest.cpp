/*
 * End-to-end tests of the cash-register import against the pelmar-sim register simulator.
 * SetUpTestSuite builds two register archives from one fixed plan. Each test starts a simulator
 * server on a pseudo-terminal, loopback TCP or hub channel, points a TQ5Device at it, and runs
 * TPrintoutsSession::OpenData into a per-test save directory. Results are checked by comparing
 * whole file trees (relative path to bytes), session rows and card items, parsed FM records and
 * the report text. SetUp replaces the global format settings, save directory and interaction
 * object, and TearDown restores them in reverse order, so each test starts from the same globals.
 */
#include "core/analysis/DailyReportFormatter.h"
#include "core/archive/PrintoutsSession.h"
#include "core/config/Config.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/FormatSettings.h"
#include "core/common/Interaction.h"
#include "core/common/TextCodecs.h"
#include "core/formats/DeviceInfo.h"
#include "core/formats/FMRecord.h"
#include "devices/cashregister/Q5Device.h"
#include "devices/cashregister/Q5PortPreparation.h"
#include "devices/transport/HubChannel.h"

#include "SimServer.h"
#include "TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pelmar
{
namespace
{

using test::TSimServer;

// Serial ports and sockets want an application object on the thread that waits on them.
void ensureApplication()
{
    // These are static because QCoreApplication keeps references to argc and argv, which must
    // outlive it; the application is created once and never deleted, so later calls do nothing.
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// Every file below aRoot (relative path -> bytes), without the names in aSkip.
QMap<QString, QByteArray> tree(const QString &aRoot, const QStringList &aSkip = {})
{
    // QMap::remove matches whole keys and ignores absent ones, so aSkip takes relative paths such
    // as "range.txt".
    QMap<QString, QByteArray> out = test::snapshotTree(aRoot);
    for (const QString &s : aSkip)
        out.remove(s);
    return out;
}

// "pelmar-sim cash" with the given options.
QStringList cashArgs(const QStringList &aArgs)
{
    // Prepends the simulator's "cash" subcommand, so callers pass only options.
    return QStringList{QStringLiteral("cash")} + aArgs;
}

// One plan shared by the suite's archives and every simulator start, so the register served always
// matches the reference tree; "ABC12345678" is the device folder name that simTree() and archive()
// build on, and the four reports are why tests expect four session rows.
const QStringList kPlan = {QStringLiteral("--seed"),
                           QStringLiteral("7"),
                           QStringLiteral("--reports"),
                           QStringLiteral("4"),
                           QStringLiteral("--receipts-per-day"),
                           QStringLiteral("6"),
                           QStringLiteral("--unique-no"),
                           QStringLiteral("ABC12345678")};

enum class TLine { Pty, Tcp };

// Ok is true only when OpenData returned without an EPelmarError. Message holds the simulator's
// start error or the exception text, plus the simulator's stderr on failure. Ms times OpenData
// alone.
struct TOutcome {
    bool Ok = false;
    QString Message;
    TStatistics Stats;
    qint64 Ms = 0;
};

class CashImport : public ::testing::Test
{
protected:
    // Runs once per suite, since generating an archive is shared work; the second archive is the
    // same plan on two cards and serves the tests of closed cards.
    static void SetUpTestSuite()
    {
        ensureApplication();
        FSource = new QTemporaryDir;
        const test::TRun r = test::sim(QStringList{QStringLiteral("archive"), FSource->path()} + kPlan);
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        FTwoCards = new QTemporaryDir;
        const test::TRun r2 = test::sim(QStringList{QStringLiteral("archive"), FTwoCards->path()} + kPlan +
                                        QStringList{QStringLiteral("--cards"), QStringLiteral("2")});
        ASSERT_EQ(r2.ExitCode, 0) << r2.Err.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete FSource;
        FSource = nullptr;
        delete FTwoCards;
        FTwoCards = nullptr;
    }
    // Polish format settings keep the expected report texts stable, and pointing SaveDirectory at
    // FRoot sends every import of the test into its own temporary folder.
    void SetUp() override
    {
        FSavedFormat = FormatSettings();
        FormatSettings() = TFormatSettings::Polish();
        FSavedRoot = Config().SaveDirectory;
        Config().SaveDirectory = FRoot.path();
        SetInteraction(&FInteraction);
    }
    // Restores in reverse order of SetUp, so the interaction object is detached before
    // FInteraction is destroyed.
    void TearDown() override
    {
        SetInteraction(nullptr);
        Config().SaveDirectory = FSavedRoot;
        FormatSettings() = FSavedFormat;
    }

    // The device folder the simulator generated: the reference for what an electronic copy must
    // contain.
    static QString simTree() { return FSource->filePath(QStringLiteral("ABC12345678")); }
    // Where an import of the given kind lands under the save directory; "CDData" for the
    // electronic copy, "FMData" for the fiscal memory.
    QString archive(const char *aKind = "CDData") const
    {
        return FRoot.filePath(QStringLiteral("Karvent/%1/ABC12345678").arg(QLatin1String(aKind)));
    }

    // Runs one import against a fresh simulator. TCP gets port argument "0" and reads the port
    // back through tcpPort(). aSimArgs come last, after the fixture's own --device and plan
    // options. aToNo of 0 imports the full range; otherwise numbers 1 to aToNo are imported.
    TOutcome import(TLine aLine, const QStringList &aSimArgs, TSourceTypes aSource = CDCardCashTransmission,
                    int aTimeout = 400, TPrintoutsSession *aSession = nullptr, int aToNo = 0)
    {
        TSimServer sim(
            cashArgs(QStringList{aLine == TLine::Pty ? QStringLiteral("--pty") : QStringLiteral("--tcp")} +
                     (aLine == TLine::Tcp ? QStringList{QStringLiteral("0")} : QStringList{}) +
                     QStringList{QStringLiteral("--device"), FSource->path()} + kPlan + aSimArgs));
        TQ5Device device;
        if (aLine == TLine::Pty)
            device.SetSerialLine(sim.portPath(), 115200);
        else
            device.SetTcpLine(QStringLiteral("127.0.0.1"), sim.tcpPort());
        device.SetTimeout(aTimeout);
        TPrintoutsSession own;
        // Tests that inspect rows or card items afterwards pass their own session; others use a
        // local one.
        TPrintoutsSession &session = aSession ? *aSession : own;
        session.CashRegister = &device;
        session.SourceType = aSource;
        session.FullRange = aToNo == 0;
        session.RangeType = rtFromNumber;
        session.FromNo = 1;
        session.ToNo = aToNo;
        TOutcome o;
        // The session is configured before the simulator check, so a failed start returns Ok false
        // with the start error and default statistics.
        if (!sim.ok()) {
            o.Message = sim.error();
            return o;
        }
        QElapsedTimer t;
        t.start();
        try {
            session.OpenData();
            o.Ok = true;
        } catch (const EPelmarError &e) {
            o.Message = e.message();
        }
        o.Ms = t.elapsed();
        // Simulator stderr is appended only to failures, where it explains what the register side
        // did.
        if (const QByteArray simError = sim.standardError(); !o.Ok && !simError.isEmpty())
            o.Message += QStringLiteral(" (pelmar-sim: %1)").arg(QString::fromUtf8(simError));
        // Statistics are read before the port is closed.
        o.Stats = device.Statistics();
        device.CloseComPort();
        return o;
    }

    // Raw pointers, because the folders live for the whole suite and are deleted in
    // TearDownTestSuite.
    static QTemporaryDir *FSource;
    static QTemporaryDir *FTwoCards; // the same plan written on two cards
    // A fresh save root per test, removed when the test object is destroyed.
    QTemporaryDir FRoot;
    TRecordingInteraction FInteraction;
    TFormatSettings FSavedFormat;
    QString FSavedRoot;
};

QTemporaryDir *CashImport::FSource = nullptr;
QTemporaryDir *CashImport::FTwoCards = nullptr;

// The same tests run once per line kind, through the values given to INSTANTIATE_TEST_SUITE_P.
class CashImportLines : public CashImport, public ::testing::WithParamInterface<TLine>
{
};

// range.txt exists only in the archive, so it is skipped on that side alone; every other file must
// match byte for byte, and the second import with OnlyNew must leave that tree unchanged.
TEST_P(CashImportLines, ElectronicCopyEqualsTheRegistersTree)
{
    TPrintoutsSession session;
    const TOutcome o = import(GetParam(), {}, CDCardCashTransmission, 400, &session);
    ASSERT_TRUE(o.Ok) << o.Message.toStdString();
    const auto got = tree(archive(), {QStringLiteral("range.txt")});
    const auto want = tree(simTree());
    EXPECT_EQ(got.keys(), want.keys());
    EXPECT_TRUE(got == want);
    EXPECT_EQ(session.Rows().size(), 4);
    EXPECT_TRUE(session.NewData());
    ASSERT_GE(session.CardItems().size(), 2);
    // With a card history, item 1 names the first card; a register without one offers only
    // "Wszystkie".
    EXPECT_EQ(session.CardItems()[1], QStringLiteral("Karta nr 1"));

    // Again for new data only: nothing new, the ID files (just downloaded again) stay.
    TPrintoutsSession again;
    again.OnlyNew = true;
    const TOutcome o2 = import(GetParam(), {}, CDCardCashTransmission, 400, &again);
    ASSERT_TRUE(o2.Ok) << o2.Message.toStdString();
    EXPECT_TRUE(tree(archive(), {QStringLiteral("range.txt")}) == want);
}

// The register on a channel of the communication hub: the hub service passes the bytes to the
// register simulator on loopback TCP; the driver speaks to the service through the hub client.
TEST_F(CashImport, ElectronicCopyThroughTheHub)
{
    // The register simulator listens on TCP; the hub simulator below forwards its channel 2 to the
    // address the register prints on its first line.
    TSimServer sim(cashArgs(QStringList{QStringLiteral("--tcp"), QStringLiteral("0"),
                                        QStringLiteral("--device"), FSource->path()} +
                            kPlan));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("hub"));
    test::TSimServer hub({QStringLiteral("hub"), QStringLiteral("--name"), name, QStringLiteral("--channel"),
                          QStringLiteral("2=tcp:") + sim.firstLine()});
    ASSERT_TRUE(hub.ok()) << hub.error().toStdString();
    THubChannelInfo channel;
    // Looking up the hub port name must yield a channel, which SetHubLine then joins through the
    // hub named by a path in the temporary folder.
    ASSERT_TRUE(LookupHubChannel(QStringLiteral("ZELCOMMHUB FOXEN"), channel));
    TQ5Device device;
    device.SetHubLine(name, channel);
    device.SetTimeout(400);
    TPrintoutsSession session;
    session.CashRegister = &device;
    session.SourceType = CDCardCashTransmission;
    session.FullRange = true;
    // An import error becomes a test failure carrying its message, instead of an uncaught
    // exception.
    try {
        session.OpenData();
    } catch (const EPelmarError &e) {
        FAIL() << e.message().toStdString();
    }
    device.CloseComPort();
    EXPECT_TRUE(tree(archive(), {QStringLiteral("range.txt")}) == tree(simTree()));
    EXPECT_EQ(session.Rows().size(), 4);
}

TEST_P(CashImportLines, CacheBecomesOneFile)
{
    // The cache memory source stores its data in one cache.txt; more than 100 bytes shows it
    // received real content.
    const TOutcome o = import(GetParam(), {}, CashCacheMemory);
    ASSERT_TRUE(o.Ok) << o.Message.toStdString();
    EXPECT_TRUE(QFileInfo(archive() + QStringLiteral("/cache.txt")).size() > 100);
}

// Names the instances "Pty" and "Tcp" so the failing line shows in the test name.
INSTANTIATE_TEST_SUITE_P(Lines, CashImportLines, ::testing::Values(TLine::Pty, TLine::Tcp),
                         [](const auto &i) { return i.param == TLine::Pty ? "Pty" : "Tcp"; });

// Every fault ends in bounded time: either the import completes with the register's exact
// files, or it fails with a message and leaves the previous archive as it was.
TEST_F(CashImport, FaultsEndBoundedWithWholeFilesOnly)
{
    // A first full import gives every fault case a non-empty previous archive that a failed import
    // must leave untouched.
    const TOutcome first = import(TLine::Tcp, {});
    ASSERT_TRUE(first.Ok) << first.Message.toStdString();
    const auto want = tree(simTree());

    // Each row is a simulator fault given as space-separated options, and whether the import is
    // expected to complete in spite of it.
    const struct {
        const char *Name;
        const char *Args;
        bool Completes;
    } table[] = {
        {"no answer to one start packet", "--no-start-answer 1", true},
        {"no answer to the start packet", "--no-start-answer 2", false},
        {"bad checksums now and then", "--corrupt 0.2", true},
        {"bad checksums always", "--corrupt 1", false},
        {"late answers", "--late 1 --late-ms 1500", false},
        {"line cut mid-file", "--cut-after 6000", false},
        {"EOT mid-file", "--eot-mid-file", false},
        {"a packet of a file missing", "--packet-gap", false},
        {"duplicated packets", "--duplicate 0.5", true},
        {"start byte other than ENQ", "--bad-start-byte", false},
        {"byte by byte", "--byte-by-byte", true},
        {"garbage before frames", "--garbage 0.2", true},
        {"waits before the answer", "--waits 3", true},
        {"hostile file name", "--hostile-name ../../../evil.txt", false},
        {"hostile file name 2", "--hostile-name 0001/0002.txt", false},
        {"oversize data count", "--oversize-count", false},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.Name);
        // Snapshot taken before each row, range.txt included, because a failed import must change
        // nothing at all.
        const auto before = tree(archive());
        // One printout file is enough to place every fault.
        const TOutcome o = import(TLine::Tcp,
                                  QString::fromLatin1(t.Args).split(u' ') +
                                      QStringList{QStringLiteral("--packet-data"), QStringLiteral("300")},
                                  CDCardCashTransmission, 400, nullptr, 1);
        EXPECT_EQ(o.Ok, t.Completes) << o.Message.toStdString();
        // Every case must end within 60 seconds, completed or failed.
        EXPECT_LT(o.Ms, 60000);
        if (o.Ok) {
            // A completed import must hold exactly the register's files, the same as the first
            // full import.
            EXPECT_TRUE(tree(archive(), {QStringLiteral("range.txt")}) == want);
        } else {
            EXPECT_FALSE(o.Message.isEmpty());
            EXPECT_TRUE(tree(archive()) == before);
        }
        // The hostile file names must not reach the save root or the Karvent folder.
        EXPECT_FALSE(QFileInfo::exists(FRoot.filePath(QStringLiteral("evil.txt"))));
        EXPECT_FALSE(QFileInfo::exists(FRoot.filePath(QStringLiteral("Karvent/evil.txt"))));
    }
}

// A register without a card history: nothing is written in its place, not even an empty file,
// and the rest of the copy comes as usual.
TEST_F(CashImport, AnIdFileTheRegisterLacksIsNotCreated)
{
    // Builds a device folder from the reference tree minus idhist.txt; keys ending in '/' are
    // skipped, as they are not files to write.
    QTemporaryDir device;
    const QString dir = device.filePath(QStringLiteral("ABC12345678"));
    ASSERT_TRUE(QDir().mkpath(dir));
    const QMap<QString, QByteArray> files = tree(simTree());
    for (auto it = files.cbegin(); it != files.cend(); ++it) {
        if (it.key() == QStringLiteral("idhist.txt") || it.key().endsWith(u'/'))
            continue;
        QDir().mkpath(QFileInfo(dir + u'/' + it.key()).path());
        test::writeFile(dir + u'/' + it.key(), it.value());
    }
    // The manifest sits at the device root, one level above the device folder, so the simulator
    // serves this copy with the same plan.
    test::writeFile(device.filePath(QStringLiteral("manifest.txt")),
                    test::readFile(FSource->filePath(QStringLiteral("manifest.txt"))));
    TPrintoutsSession session;
    // This --device comes after the fixture's own in the argument list.
    const TOutcome o = import(TLine::Tcp, {QStringLiteral("--device"), device.path()}, CDCardCashTransmission,
                              400, &session);
    ASSERT_TRUE(o.Ok) << o.Message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(archive() + QStringLiteral("/idhist.txt")));
    EXPECT_EQ(session.CardItems(), QStringList{QStringLiteral("Wszystkie")});
    // Compared against the reduced copy: no idhist.txt appears in the archive, and every other
    // file matches.
    EXPECT_TRUE(tree(archive(), {QStringLiteral("range.txt")}) == tree(dir));
    EXPECT_EQ(session.Rows().size(), 4);
}

TEST_F(CashImport, WaitsAreCountedNotResent)
{
    // Three wait answers from the register must be counted as WACK and must not lead to any packet
    // being sent again.
    const TOutcome o = import(TLine::Pty, {QStringLiteral("--waits"), QStringLiteral("3")});
    ASSERT_TRUE(o.Ok) << o.Message.toStdString();
    EXPECT_GE(o.Stats.Counters.WACK, 3u);
    EXPECT_EQ(o.Stats.Counters.Retransmissions, 0u);
}

TEST_F(CashImport, EscCancelsAndKeepsTheArchive)
{
    const TOutcome first = import(TLine::Tcp, {});
    ASSERT_TRUE(first.Ok) << first.Message.toStdString();
    const auto before = tree(archive());
    // The recording interaction asks for Escape after 300 keep-alive calls, which cancels the
    // second import midway.
    FInteraction.EscapeAfterKeepAlives = 300;
    const TOutcome o = import(TLine::Pty, {QStringLiteral("--baud"), QStringLiteral("115200")});
    EXPECT_FALSE(o.Ok);
    // Cancellation fails with exactly this message, and the archive from the first import stays as
    // it was.
    EXPECT_EQ(o.Message, QStringLiteral("Błędna komunikacja z kasą przerwana przez użytkownika"));
    EXPECT_TRUE(tree(archive()) == before);
}

} // namespace
} // namespace pelmar

namespace pelmar
{
namespace
{

// The summary block of a periodical report, compared line by line, every rate's sales and tax
// included; only spacing and separator widths follow the line length.
QStringList summaryBlock(const QString &aReportFile)
{
    // Decodes CP1250, splits on CRLF, trims and collapses runs of spaces, and keeps every line
    // from the heading on; "in" is never reset, so the block runs to the end of the file. A line
    // made only of '~' becomes "~", so "  A   B " gives "A B" and "~~~~~~" gives "~", whatever the
    // line length.
    const QStringList lines = cp1250ToUnicode(test::readFile(aReportFile)).split(QStringLiteral("\r\n"));
    QStringList out;
    bool in = false;
    static const QRegularExpression spaces(QStringLiteral(" +"));
    for (QString l : lines) {
        l = l.trimmed().replace(spaces, QStringLiteral(" "));
        if (l.contains(QStringLiteral("ŁĄCZNY RAPORT OKRESOWY")))
            in = true;
        if (!in)
            continue;
        if (!l.isEmpty() && l.count(u'~') == l.size())
            l = QStringLiteral("~");
        out << l;
    }
    return out;
}

// The electronic copy's summary is the reference; the fiscal memory of each register kind must
// print the same summary block.
TEST_F(CashImport, FiscalMemoryOfThreeRegisterKindsAgreesWithTheElectronicCopy)
{
    const TOutcome ecopy = import(TLine::Tcp, {});
    ASSERT_TRUE(ecopy.Ok) << ecopy.Message.toStdString();
    const QStringList want = summaryBlock(archive() + QStringLiteral("/range.txt"));
    // More than ten lines shows the heading was found and the block is not empty.
    ASSERT_GT(want.size(), 10);

    const struct {
        const char *Name;
        const char *Args;
        TFMRecordType Daily;
        int LineLen;
        bool Totals;
    } table[] = {
        {"basic", "--model Mini", fmrtNewDailyReport, 48, false},
        {"new format", "--model DYNA", fmrtNewDailyReportWithTotals, 40, true},
        {"2013", "--model Mini --nip-ex", fmrtNewDailyReport2013, 48, true},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.Name);
        TPrintoutsSession session;
        const TOutcome o =
            import(TLine::Pty, QString::fromLatin1(t.Args).split(u' '), CashFiscalMemory, 400, &session);
        ASSERT_TRUE(o.Ok) << o.Message.toStdString();
        const QString fm = archive("FMData");
        EXPECT_EQ(summaryBlock(fm + QStringLiteral("/range.txt")), want);
        EXPECT_EQ(session.Rows().size(), 4);
        TDeviceInfo info;
        ASSERT_TRUE(info.LoadFromFile(fm + QStringLiteral("/device.xml")));
        EXPECT_EQ(info.LineLen, t.LineLen);
        EXPECT_EQ(info.HasTotals, t.Totals);
        EXPECT_EQ(info.NIP, QByteArray("526-000-12-46"));
        int daily = 0;
        QString firstDaily;
        // Only four-character record names are read; records with an empty ReportNumber are not
        // daily reports and are skipped, so daily counts 1 to 4 in name order and must equal each
        // report's number.
        for (const QString &f : QDir(fm).entryList({QStringLiteral("????.fmr")}, QDir::Files, QDir::Name)) {
            RFMRecord r;
            LoadFMRecord(fm + u'/' + f, r);
            if (r.ReportNumber.isEmpty())
                continue;
            if (++daily == 1)
                firstDaily = f;
            EXPECT_EQ(r.RecordType, t.Daily);
            EXPECT_EQ(r.ReportNumber.toInt(), daily); // ten digits, as the register sends them
            // Round-tripping through toInt() shows the count carries no leading zeros, e.g. "12"
            // stays "12" while "012" would fail.
            EXPECT_EQ(r.ReceiptCount, QByteArray::number(r.ReceiptCount.toInt())); // no leading zeros
        }
        EXPECT_EQ(daily, 4);
        // The 2013 format keeps the fiscalization date with the first daily report.
        if (t.Daily == fmrtNewDailyReport2013) {
            // The fiscalization date is kept with the first report (the texts are made from it).
            RFMRecord first;
            LoadFMRecord(fm + QStringLiteral("/") + firstDaily, first);
            EXPECT_GT(first.FiscalizationDate, 0);
        }
    }
}

} // namespace
} // namespace pelmar

namespace pelmar
{
namespace
{

// The simulator serves the device of the folder it is given, the archive root or the device
// folder itself: the folder's manifest is the plan, whatever plan options come along.
TEST_F(CashImport, TheDeviceFolderOutweighsOtherPlanOptions)
{
    // A different seed, report count and unique number; the served device must still be the
    // suite's, shown by the same tree and four rows, not two.
    const QStringList other = {QStringLiteral("--seed"),      QStringLiteral("9"),
                               QStringLiteral("--reports"),   QStringLiteral("2"),
                               QStringLiteral("--unique-no"), QStringLiteral("XYZ00000000")};
    // Passed both as the archive root and as the device folder itself.
    for (const QString &dir : {FSource->path(), simTree()}) {
        SCOPED_TRACE(dir.toStdString());
        const TOutcome ecopy = import(TLine::Tcp, QStringList{QStringLiteral("--device"), dir} + other);
        ASSERT_TRUE(ecopy.Ok) << ecopy.Message.toStdString();
        EXPECT_TRUE(tree(archive(), {QStringLiteral("range.txt")}) == tree(simTree()));
        TPrintoutsSession session;
        const TOutcome fm = import(TLine::Pty, QStringList{QStringLiteral("--device"), dir} + other,
                                   CashFiscalMemory, 400, &session);
        ASSERT_TRUE(fm.Ok) << fm.Message.toStdString();
        EXPECT_EQ(session.Rows().size(), 4);
    }
}

// The records the register writes besides daily reports and rate changes: the currency set at
// fiscalization (8), resets by either letter (2, 3), a closed card (9), and the daily report that
// ends the fiscal mode (flag 128).
TEST_F(CashImport, EveryKindOfRegisterRecordIsImported)
{
    const struct {
        const char *Name;
        const char *Args;
        bool Y2013;
    } table[] = {
        {"basic", "--model Mini", false},
        {"new format", "--model DYNA", false},
        {"2013", "--model Mini --nip-ex", true},
    };
    for (const auto &t : table) {
        SCOPED_TRACE(t.Name);
        TPrintoutsSession session;
        // The two-card archive with the fiscal mode closed yields resets, currencies and a closed
        // card besides daily reports.
        const TOutcome o = import(
            TLine::Tcp,
            QStringList{QStringLiteral("--device"), FTwoCards->path(), QStringLiteral("--fiscal-closed")} +
                QString::fromLatin1(t.Args).split(u' '),
            CashFiscalMemory, 400, &session);
        ASSERT_TRUE(o.Ok) << o.Message.toStdString();
        const QString fm = archive("FMData");
        // Records are sorted by type; daily reports and rate changes fall in no list.
        QList<RFMRecord> resets, currencies, cards;
        for (const QString &f : QDir(fm).entryList({QStringLiteral("????.fmr")}, QDir::Files, QDir::Name)) {
            RFMRecord r;
            LoadFMRecord(fm + u'/' + f, r);
            if (r.RecordType == fmrtRAMReset || r.RecordType == fmrtRAMReset2013)
                resets << r;
            else if (r.RecordType == fmrtFirstCurrencySet || r.RecordType == fmrtCurrencyChange)
                currencies << r;
            else if (r.RecordType == fmrtCloseCard || r.RecordType == fmrtCloseCard2013)
                cards << r;
        }
        // One reset sent with letter 2, the next with letter 3.
        ASSERT_EQ(resets.size(), 2);
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(resets[k].RecordType, t.Y2013 ? fmrtRAMReset2013 : fmrtRAMReset);
            // Reset numbers are sent as plain text "1" and "2", in name order.
            EXPECT_EQ(resets[k].ResetNumber, QByteArray::number(k + 1));
        }
        EXPECT_EQ(DateOf(resets[0].Date), EncodeDate(2014, 3, 5));
        EXPECT_EQ(DateOf(resets[1].Date), EncodeDate(2014, 3, 6));
        if (t.Y2013) {
            // Only the 2013 records carry a reset type and a sale-after-reset flag.
            EXPECT_EQ(resets[0].ResetType, 0x0001);
            EXPECT_FALSE(resets[0].SaleAfterReset);
            EXPECT_EQ(resets[1].ResetType, 0x0098);
            EXPECT_TRUE(resets[1].SaleAfterReset);
        }
        // The first currency comes before the change to EUR.
        ASSERT_EQ(currencies.size(), 2);
        EXPECT_EQ(currencies[0].RecordType, fmrtFirstCurrencySet);
        EXPECT_EQ(currencies[0].Currency.Name, QByteArray("PLN"));
        EXPECT_EQ(currencies[0].Currency.RecordDate, EncodeDate(2014, 3, 3));
        EXPECT_EQ(currencies[1].RecordType, fmrtCurrencyChange);
        EXPECT_EQ(currencies[1].Currency.Name, QByteArray("EUR"));
        // Card 1 was closed five minutes after its last report (no. 2, 04-03-2014 21:16).
        ASSERT_EQ(cards.size(), 1);
        EXPECT_EQ(cards[0].RecordType, t.Y2013 ? fmrtCloseCard2013 : fmrtCloseCard);
        EXPECT_EQ(cards[0].Card.CardNo, 1);
        // Closed at 21:21, five minutes after card 1's last report at 21:16.
        EXPECT_EQ(cards[0].Card.CloseDate, EncodeDate(2014, 3, 4) + EncodeTime(21, 21, 0, 0));

        // The report shows the card's closing and the end of the fiscal mode right before the
        // report that ended it.
        const QStringList report =
            cp1250ToUnicode(test::readFile(fm + QStringLiteral("/range.txt"))).split(QStringLiteral("\r\n"));
        // Returns the first line containing the text, or -1 when none does.
        auto lineOf = [&report](const QString &aText) {
            for (int k = 0; k < report.size(); ++k)
                if (report[k].contains(aText))
                    return k;
            return -1;
        };
        const int closed = lineOf(QStringLiteral("ZAMKNIĘCIE NOŚNIKA"));
        // The card closing must appear between report 2 and report 3.
        EXPECT_GT(closed, lineOf(QStringLiteral("Nr raportu:  0002")));
        EXPECT_LT(closed, lineOf(QStringLiteral("Nr raportu:  0003")));
        if (t.Y2013) {
            // The card's label is not kept in a record file: the texts made from the stored
            // records give its number.
            EXPECT_TRUE(report.value(closed + 1).contains(QStringLiteral(".0001")))
                << report.value(closed + 1).toStdString();
        }
        const int end = lineOf(QStringLiteral("KONIEC TRYBU FISKALNEGO"));
        EXPECT_GT(end, lineOf(QStringLiteral("Nr raportu:  0003")));
        EXPECT_LT(end, lineOf(QStringLiteral("Nr raportu:  0004")));
        // Exactly one end-of-fiscal-mode line, placed between reports 3 and 4.
        EXPECT_EQ(report.filter(QStringLiteral("KONIEC TRYBU FISKALNEGO")).size(), 1);
    }
}

// A register that sends an unused rate as 99: a basic register's rate change stores it as
// "99,99" (the unused rate), a new-format register's keeps "99".
TEST_F(CashImport, RateNinetyNineOfABasicRegisterIsTheUnusedRate)
{
    const struct {
        const char *Model;
        const char *Unused;
    } table[] = {{"Mini", "99,99"}, {"DYNA", "99"}};
    for (const auto &t : table) {
        SCOPED_TRACE(t.Model);
        // "--unused-99" makes the simulator send the unused rate as 99; how it is stored depends
        // on the model in the row.
        const TOutcome o =
            import(TLine::Tcp,
                   {QStringLiteral("--unused-99"), QStringLiteral("--model"), QString::fromLatin1(t.Model)},
                   CashFiscalMemory);
        ASSERT_TRUE(o.Ok) << o.Message.toStdString();
        const QString fm = archive("FMData");
        int changes = 0;
        for (const QString &f : QDir(fm).entryList({QStringLiteral("????.fmr")}, QDir::Files, QDir::Name)) {
            RFMRecord r;
            LoadFMRecord(fm + u'/' + f, r);
            if (r.RecordType != fmrtPTUChange)
                continue;
            ++changes;
            // Index 6 of PTU is checked in every rate change; changes above zero shows at least
            // one was checked.
            EXPECT_EQ(r.PTU[6], QByteArray(t.Unused)); // G is never used by the plan
        }
        EXPECT_GT(changes, 0);
    }
}

TEST_F(CashImport, PortPreparationFollowsTheSettings)
{
    TQ5Device device;
    TPortSettings tcp;
    // Port type 1 with TCP settings selects a TCP connection even though a serial port name is
    // given.
    tcp.PortTypeID = 1;
    tcp.TCPHost = QStringLiteral("127.0.0.1");
    tcp.TCPPort = 5001;
    EXPECT_FALSE(OpenCashPort(device, QStringLiteral("/dev/ttyS0"), tcp));
    EXPECT_EQ(device.DeviceType(), dtTcpConnection);

    TQ5Device none;
    // The port name " Brak " yields a device that neither prepares nor opens.
    EXPECT_FALSE(OpenCashPort(none, QStringLiteral(" Brak "), {}));
    EXPECT_FALSE(none.Open());

    TSimServer sim(
        cashArgs(QStringList{QStringLiteral("--pty"), QStringLiteral("--device"), simTree()} + kPlan));
    ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
    TQ5Device serial;
    // A serial port that exists, the simulator's pseudo-terminal, opens at 115200.
    EXPECT_TRUE(OpenCashPort(serial, sim.portPath(), {}, 115200));
    EXPECT_EQ(serial.DeviceType(), dtSerialPort);
    // A hub port name: the register goes to that channel of the hub, as the printer would.
    TQ5Device hubbed;
    // A hub port name sets the hub type and channel 2 even though the hub at the given path does
    // not exist, so opening fails.
    EXPECT_FALSE(OpenCashPort(hubbed, QStringLiteral("ZELCOMMHUB FOXEN"), {}, 9600,
                              FRoot.filePath(QStringLiteral("no-hub"))));
    EXPECT_EQ(hubbed.DeviceType(), dtConnectionHub);
    EXPECT_EQ(hubbed.Channel.ChannelID, 2);
    // A port this platform cannot open fails with a message, never silently another line.
    TQ5Device missing;
    // A port that does not exist fails instead of opening another line.
    EXPECT_FALSE(OpenCashPort(missing, QStringLiteral("/dev/pelmar-no-such-port"), {}));
}

} // namespace
} // namespace pelmar
