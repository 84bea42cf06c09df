// "pelmar-cli import printer" against pelmar-sim printer over a pseudo-terminal and over TCP:
// the imported device folder is the simulator's card folder byte for byte, for all data, new
// data, ranges and the cache; a lossy line or a cut line never leaves a partial or wrong file.
#include "SimServer.h"
#include "TestUtil.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar::test;

namespace
{

enum class TLine { Pty, Tcp };

using TTree = QMap<QString, QByteArray>;

// The names that differ between two trees, readable in a failure ("" when identical).
std::string Differences(const TTree &aGot, const TTree &aWanted)
{
    QStringList d;
    for (auto it = aWanted.cbegin(); it != aWanted.cend(); ++it) {
        if (!aGot.contains(it.key()))
            d << QStringLiteral("missing ") + it.key();
        else if (aGot.value(it.key()) != it.value())
            d << QStringLiteral("different ") + it.key();
    }
    for (auto it = aGot.cbegin(); it != aGot.cend(); ++it)
        if (!aWanted.contains(it.key()))
            d << QStringLiteral("extra ") + it.key();
    return d.join(QStringLiteral(", ")).toStdString();
}

class ECopyImportDevice : public ::testing::TestWithParam<TLine>
{
protected:
    QTemporaryDir Tmp;
    QString Device; // written by pelmar-sim archive
    QString Card;   // the device's folder on its card
    QString Root;   // the archive the import writes into
    QString Folder; // the device's folder in that archive

    void SetUp() override
    {
        ASSERT_TRUE(Tmp.isValid());
        Device = Tmp.filePath(QStringLiteral("device"));
        Card = Device + QStringLiteral("/ABC12345.678");
        Root = Tmp.filePath(QStringLiteral("root"));
        Folder = Root + QStringLiteral("/Karvent/CDData/ABC12345678");
        const TRun made =
            sim({QStringLiteral("archive"), Device, QStringLiteral("--card-layout"),
                 QStringLiteral("--reports"), QStringLiteral("6"), QStringLiteral("--receipts-per-day"),
                 QStringLiteral("12"), QStringLiteral("--seed"), QStringLiteral("5")});
        ASSERT_EQ(made.ExitCode, 0) << made.Err.constData();
        ASSERT_TRUE(QDir(Card).exists());
    }

    // One import from a freshly started simulator with the given faults.
    TRun Import(const QStringList &aRange, const QStringList &aFaults = {}, int aTimeoutMs = 400)
    {
        const QStringList options = QStringList{QStringLiteral("--device"), Device} + aFaults;
        const std::unique_ptr<TSimServer> s =
            GetParam() == TLine::Tcp ? TSimServer::printerTcp(options) : TSimServer::printerPty(options);
        if (!s->ok())
            return {-1, {}, s->error().toUtf8()};
        const QStringList line =
            GetParam() == TLine::Tcp
                ? QStringList{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(s->tcpPort())}
                : QStringList{QStringLiteral("--port"), s->portPath()};
        return cli(QStringList{QStringLiteral("--data-root"), Root, QStringLiteral("import"),
                               QStringLiteral("printer")} +
                   aRange + line + QStringList{QStringLiteral("--timeout"), QString::number(aTimeoutMs)});
    }

    // The device folder without the range note the import keeps for itself.
    TTree Imported() const
    {
        TTree t = snapshotTree(Folder);
        t.remove(QStringLiteral("range.txt"));
        return t;
    }

    TTree CardFiles(const QStringList &aOnly = {}) const
    {
        TTree t = snapshotTree(Card);
        if (aOnly.isEmpty())
            return t;
        TTree picked;
        for (const QString &k : aOnly)
            picked.insert(k, t.value(k));
        return picked;
    }

    void Seed(const QStringList &aFiles) const
    {
        for (const QString &f : aFiles)
            writeFile(Folder + u'/' + f, readFile(Card + u'/' + f));
    }

    // After a failed import: every file is either as it was before or a whole file of the card.
    void ExpectOnlyWholeFiles(const TTree &aBefore) const
    {
        const TTree card = CardFiles();
        const TTree now = Imported();
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (it.key().endsWith(u'/'))
                continue;
            const bool asBefore = aBefore.contains(it.key()) && aBefore.value(it.key()) == it.value();
            EXPECT_TRUE(asBefore || card.value(it.key()) == it.value())
                << "partial or wrong: " << qPrintable(it.key());
        }
        for (auto it = aBefore.cbegin(); it != aBefore.cend(); ++it)
            EXPECT_TRUE(now.contains(it.key())) << "lost: " << qPrintable(it.key());
    }
};

const QStringList IdFiles = {QStringLiteral("id.txt"), QStringLiteral("idhist.txt")};

} // namespace

INSTANTIATE_TEST_SUITE_P(Lines, ECopyImportDevice, ::testing::Values(TLine::Pty, TLine::Tcp),
                         [](const auto &aInfo) { return aInfo.param == TLine::Tcp ? "Tcp" : "Pty"; });

TEST_P(ECopyImportDevice, AllDataIsTheCard)
{
    const TRun r = Import({QStringLiteral("--all")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    EXPECT_EQ(Differences(Imported(), CardFiles()), "");
    EXPECT_TRUE(r.Out.contains("0006.txt")) << r.Out.constData();
}

TEST_P(ECopyImportDevice, NewDataAfterAPartialArchive)
{
    Seed(IdFiles + QStringList{QStringLiteral("0001/0001.txt"), QStringLiteral("0001/0002.txt")});
    const TRun r = Import({QStringLiteral("--new")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    EXPECT_EQ(Differences(Imported(), CardFiles()), "");
    EXPECT_FALSE(r.Err.contains("raportu nr 2\n")) << "a stored report was read again";
}

TEST_P(ECopyImportDevice, NumberAndDateRanges)
{
    {
        const TRun r = Import({QStringLiteral("--numbers"), QStringLiteral("2"), QStringLiteral("4")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
        EXPECT_EQ(Differences(Imported(), CardFiles(IdFiles + QStringList{QStringLiteral("0001/0002.txt"),
                                                                          QStringLiteral("0001/0003.txt"),
                                                                          QStringLiteral("0001/0004.txt")})),
                  "");
    }
    QDir(Folder).removeRecursively();
    {
        // Reports are a day apart from 03-03-2014: the 5th and 6th fall on these days.
        const TRun r =
            Import({QStringLiteral("--dates"), QStringLiteral("07-03-2014"), QStringLiteral("08-03-2014")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
        EXPECT_EQ(Differences(Imported(), CardFiles(IdFiles + QStringList{QStringLiteral("0001/0005.txt"),
                                                                          QStringLiteral("0001/0006.txt")})),
                  "");
    }
}

// The printer's cache over the line is the simulator's cache byte for byte: the printout data of
// the last report's file, without its header. A lossy line gives the same bytes or a failure; a
// cache that does not come leaves the stored one and the reports as they were.
TEST_P(ECopyImportDevice, CacheIsTheSimulatorsCacheByteForByte)
{
    const QByteArray last = readFile(Card + QStringLiteral("/0001/0006.txt"));
    auto headerValue = [&](const char *aLabel) {
        const qsizetype at = last.indexOf(aLabel);
        return at < 0 ? -1
                      : last.mid(at + qstrlen(aLabel), last.indexOf('\r', at) - at - qstrlen(aLabel))
                            .trimmed()
                            .toLongLong();
    };
    const qint64 offset = headerValue("Offset Danych Wydruku: ");
    const qint64 size = headerValue("Rozmiar Danych Wydruku: ");
    ASSERT_GT(offset, 0);
    ASSERT_GT(size, 1024) << "a cache of more than one small packet";
    const QByteArray cache = last.mid(offset, size);
    ASSERT_EQ(cache.size(), size);

    Seed(IdFiles + QStringList{QStringLiteral("0001/0001.txt")});
    writeFile(Folder + QStringLiteral("/cache.txt"), "stored cache");
    const TTree before = Imported();
    const struct {
        const char *Name;
        QStringList Faults;
        bool MayFail;
        bool Fails;
    } cases[] = {
        {"clean line", {}, false, false},
        {"lossy line",
         {QStringLiteral("--drop"), QStringLiteral("0.05"), QStringLiteral("--corrupt"),
          QStringLiteral("0.05"), QStringLiteral("--seed"), QStringLiteral("3")},
         true,
         false},
        {"no answer", {QStringLiteral("--ecopy-fault"), QStringLiteral("cache:silent")}, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        writeFile(Folder + QStringLiteral("/cache.txt"), "stored cache");
        const TRun r = Import({QStringLiteral("--cache")}, c.Faults);
        TTree now = Imported();
        if (r.ExitCode == 0) {
            EXPECT_FALSE(c.Fails);
            EXPECT_EQ(now.take(QStringLiteral("cache.txt")), cache);
            TTree rest = before;
            rest.remove(QStringLiteral("cache.txt"));
            EXPECT_EQ(Differences(now, rest), "");
        } else {
            EXPECT_TRUE(c.MayFail) << r.Err.constData();
            EXPECT_EQ(r.ExitCode, 1);
            EXPECT_TRUE(r.Err.contains("Błąd odczytu z pamięci podręcznej")) << r.Err.constData();
            EXPECT_EQ(Differences(now, before), "");
        }
    }
}

// The internal copy: report files are asked for on drive "2:" as NNNN.bz and stored under those
// names, with the same bytes as the card's files; the ID files are not read from it.
TEST_P(ECopyImportDevice, InternalCopyGivesTheBzFiles)
{
    const TRun r = Import({QStringLiteral("--all"), QStringLiteral("--internal")});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    TTree wanted;
    const TTree card = CardFiles();
    for (auto it = card.cbegin(); it != card.cend(); ++it)
        if (it.key().contains(u'/'))
            wanted.insert(it.key().chopped(4) + QStringLiteral(".bz"), it.value());
    ASSERT_EQ(wanted.size(), 6);
    EXPECT_EQ(Differences(Imported(), wanted), "");
    EXPECT_FALSE(r.Err.contains("Pobieranie pliku id")) << r.Err.constData();
    for (int n = 1; n <= 6; ++n)
        EXPECT_TRUE(r.Out.contains(QStringLiteral("000%1.bz").arg(n).toLatin1())) << r.Out.constData();
}

// 5 % of answers dropped and 5 % corrupted over the whole card: the import repeats what it
// must and ends identical, or fails with a message leaving only whole files.
TEST_P(ECopyImportDevice, LossyLineGivesTheCardOrAFailureWithWholeFiles)
{
    for (const char *seed : {"3", "11"}) {
        SCOPED_TRACE(seed);
        QDir(Folder).removeRecursively();
        const TRun r = Import({QStringLiteral("--all")},
                              {QStringLiteral("--drop"), QStringLiteral("0.05"), QStringLiteral("--corrupt"),
                               QStringLiteral("0.05"), QStringLiteral("--seed"), QString::fromLatin1(seed)});
        if (r.ExitCode == 0) {
            EXPECT_EQ(Differences(Imported(), CardFiles()), "");
        } else {
            EXPECT_FALSE(r.Err.trimmed().isEmpty());
            ExpectOnlyWholeFiles({});
        }
    }
}

// The line cut in the middle of a file: the import fails, the stored ID files and reports stay
// as they were, and no partial report is left.
TEST_P(ECopyImportDevice, CutLineLeavesNoPartialFile)
{
    Seed(IdFiles + QStringList{QStringLiteral("0001/0001.txt")});
    const TTree before = Imported();
    const qint64 cardBytes = readFile(Card + QStringLiteral("/0001/0002.txt")).size();
    const TRun r =
        Import({QStringLiteral("--all")}, {QStringLiteral("--cut-after"), QString::number(cardBytes * 2)});
    EXPECT_NE(r.ExitCode, 0) << r.Out.constData();
    EXPECT_FALSE(r.Err.trimmed().isEmpty());
    ExpectOnlyWholeFiles(before);
    const TTree now = Imported();
    for (const QString &f : IdFiles)
        EXPECT_EQ(now.value(f), before.value(f)) << qPrintable(f);
}

// The line gives out before the first report: an ID file or the date search gets no valid
// answer. The import fails with its message and the device folder stays byte for byte as it
// was. A range the printer holds no report of is an empty import, not a failure.
TEST_P(ECopyImportDevice, LineFailureBeforeTheReportsIsAFailure)
{
    Seed({QStringLiteral("0001/0001.txt")});
    writeFile(Folder + QStringLiteral("/id.txt"), "stored id file");
    writeFile(Folder + QStringLiteral("/idhist.txt"), "stored history");
    const TTree before = snapshotTree(Folder);
    const QStringList dates = {QStringLiteral("--dates"), QStringLiteral("07-03-2014"),
                               QStringLiteral("08-03-2014")};
    const char *const search = "Wyszukiwanie raportów z zakresu dat nie powiodło się: ";
    const struct {
        const char *Fault;
        QString Message;
    } cases[] = {
        {"search:silent", QString::fromUtf8(search) + QStringLiteral("brak odpowiedzi drukarki.")},
        {"search:checksum", QString::fromUtf8(search) + QStringLiteral("błędna suma kontrolna")},
        {"search:malformed", QString::fromUtf8(search) + QStringLiteral("błędna odpowiedź drukarki.")},
        {"id:silent", QStringLiteral("Pobieranie pliku id.txt nie powiodło się: ")},
        {"idhist:checksum", QStringLiteral("Pobieranie pliku idhist.txt nie powiodło się: ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Fault);
        const TRun r = Import(dates, {QStringLiteral("--ecopy-fault"), QString::fromLatin1(c.Fault)}, 1000);
        EXPECT_EQ(r.ExitCode, 1) << r.Err.constData();
        EXPECT_TRUE(QString::fromUtf8(r.Err).contains(c.Message)) << r.Err.constData();
        EXPECT_FALSE(r.Err.contains("Koniec")) << r.Err.constData();
        EXPECT_EQ(Differences(snapshotTree(Folder), before), "");
    }

    const TRun r = Import(
        {QStringLiteral("--dates"), QStringLiteral("01-01-2015"), QStringLiteral("31-12-2015")}, {}, 1000);
    EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
    EXPECT_TRUE(r.Err.contains("Koniec")) << r.Err.constData();
    EXPECT_EQ(Differences(Imported(), CardFiles(IdFiles + QStringList{QStringLiteral("0001/0001.txt")})), "");
}

// A date range finds its first report in the fiscal memory when the memory's daily reports are
// of the kinds that carry a number (codes 20 and 32): the electronic copy's own search is not
// asked (here it would never answer). Other memories (2013 reports, code 34) and a position past
// the memory's end leave the search to the electronic copy.
TEST_P(ECopyImportDevice, DateRangeStartsFromTheFiscalMemory)
{
    const QStringList silentSearch = {QStringLiteral("--ecopy-fault"), QStringLiteral("search:silent")};
    const QStringList days56 = {QStringLiteral("--dates"), QStringLiteral("07-03-2014"),
                                QStringLiteral("08-03-2014")};
    const QStringList reports56 = {QStringLiteral("0001/0005.txt"), QStringLiteral("0001/0006.txt")};
    const struct {
        const char *Name;
        const char *Daily;
        QStringList Dates;
        QStringList Faults;
        QStringList Reports;
    } cases[] = {
        {"code 20", "20", days56, silentSearch, reports56},
        {"code 32", "32", days56, silentSearch, reports56},
        {"code 34, the electronic copy's search", "34", days56, {}, reports56},
        {"first report after the range",
         "32",
         {QStringLiteral("--dates"), QStringLiteral("01-01-2014"), QStringLiteral("02-03-2014")},
         silentSearch,
         {}},
        {"past the memory's end",
         "32",
         {QStringLiteral("--dates"), QStringLiteral("01-01-2015"), QStringLiteral("31-12-2015")},
         {},
         {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(Folder).removeRecursively();
        const TRun r =
            Import(c.Dates,
                   QStringList{QStringLiteral("--fm-daily"), QString::fromLatin1(c.Daily)} + c.Faults, 3000);
        ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
        EXPECT_TRUE(r.Err.contains("Koniec")) << r.Err.constData();
        EXPECT_EQ(Differences(Imported(), CardFiles(IdFiles + c.Reports)), "");
    }
}
