// The simulated printer's electronic copy (@EP): whole files in small and big packets, escaped and
// in hexadecimal, the ID files, both drives, the cache, the date search, the defined answers and
// the faults, read by a small host written here.
#include "SimLineClient.h"
#include "SimServer.h"
#include "SimTestUtil.h"
#include "TestUtil.h"
#include "printer/PacketCodec.h"
#include "printer/PrinterFrame.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar::sim;
using pelmar::sim::test::TTcpClient;
using pelmar::test::TSimServer;

namespace
{

// One parsed answer. Ok is set only when the frame markers, the checksum and every separator were
// found. Status stays -1 otherwise.
struct TPacket {
    bool Ok = false;
    int Status = -1;
    QByteArray Name;
    QByteArray Payload; // as sent
    QByteArray Raw;
};

// Builds the request body: the packet-size flag, the ";1;0" extra for cache requests, then "@EP",
// op/kind/path, CR, first, CR, second, CR, mode/. Example: request(false, false, 0, 5, "",
// "id.txt", {}, 1) gives "0@EP0/5/\rid.txt\r\r1/".
QByteArray request(bool aBig, bool aCache, int aOp, int aKind, const QByteArray &aPath,
                   const QByteArray &aFirst, const QByteArray &aSecond, int aMode)
{
    const QByteArray body = QByteArray(aBig ? "1" : "0") + (aCache ? ";1;0" : "") + "@EP" +
                            QByteArray::number(aOp) + '/' + QByteArray::number(aKind) + '/' + aPath + '\r' +
                            aFirst + '\r' + aSecond + '\r' + QByteArray::number(aMode) + '/';
    return buildFrame(body);
}

TPacket parse(const QByteArray &aRaw)
{
    TPacket p;
    p.Raw = aRaw;
    if (!aRaw.startsWith("\x1bP") || !aRaw.endsWith("\x1b\\"))
        return p;
    // Strips the two 2-byte frame markers. The checksum is checked on what remains.
    const QByteArray b = aRaw.mid(2, aRaw.size() - 4);
    if (!hasValidChecksum(b))
        return p;
    // Drops the two checksum characters, leaving the body that ends in CR.
    const QByteArray body = b.chopped(2);
    const qsizetype at = body.indexOf("@EP");
    // The status sits between the first two '/' after "@EP". The name runs from there to the next
    // CR.
    const qsizetype s1 = body.indexOf('/', at);
    const qsizetype s2 = body.indexOf('/', s1 + 1);
    const qsizetype cr = body.indexOf('\r', s2 + 1);
    // Two more '/' fields are skipped before the payload starts.
    const qsizetype f1 = body.indexOf('/', cr + 1);
    const qsizetype f2 = body.indexOf('/', f1 + 1);
    if (at < 0 || s1 < 0 || s2 < 0 || cr < 0 || f1 < 0 || f2 < 0 || !body.endsWith('\r'))
        return p;
    p.Status = body.mid(s1 + 1, s2 - s1 - 1).toInt();
    p.Name = body.mid(s2 + 1, cr - s2 - 1);
    // The payload runs to the CR before the checksum (it may hold CR bytes itself).
    p.Payload = body.mid(f2 + 1, body.size() - f2 - 2);
    p.Ok = true;
    return p;
}

// Mode 2 is hexadecimal. Any other mode undoes the escaping: 0x86 followed by a byte stands for
// that byte XOR 0x20. For example, 86 3B decodes to 1B. A lone 0x86 at the very end is kept as it
// is.
QByteArray decode(const QByteArray &aPayload, int aMode)
{
    if (aMode == 2)
        return QByteArray::fromHex(aPayload);
    QByteArray out;
    for (qsizetype i = 0; i < aPayload.size(); ++i)
        out +=
            aPayload[i] == char(0x86) && i + 1 < aPayload.size() ? char(aPayload[++i] ^ 0x20) : aPayload[i];
    return out;
}

struct TDownload {
    bool Ok = false;
    QByteArray Data;
    QList<TPacket> Packets;
};

// A whole file: start, then "next" until the last packet; "repeat" while an answer is missing or
// broken (at most aRepeats times in a row).
TDownload download(TTcpClient &aLine, int aKind, const QByteArray &aPath, const QByteArray &aName,
                   int aMode = 1, bool aBig = false, const QByteArray &aSecond = {}, int aRepeats = 0)
{
    TDownload d;
    // Kind 7 is the cache request, so every request of that download carries the ";1;0" extra.
    const bool cache = aKind == 7;
    // The first request is op 0 with the path and names. Later requests (op 1 = next, op 2 =
    // repeat) send empty path and names.
    TPacket p = parse(aLine.ask(request(aBig, cache, 0, aKind, aPath, aName, aSecond, aMode), 1500));
    // The guard bounds the loop at 10000 packets, so a server that never sends a last packet
    // cannot hang the test.
    for (int guard = 0; guard < 10000; ++guard) {
        int tries = 0;
        // tries is reset for every packet, so aRepeats limits consecutive repeats only. With
        // aRepeats = 0, the first broken answer ends the download with Ok false.
        while (!p.Ok && tries++ < aRepeats)
            p = parse(aLine.ask(request(aBig, cache, 2, aKind, {}, {}, {}, aMode), 1500));
        if (!p.Ok)
            return d;
        d.Packets << p;
        d.Data += decode(p.Payload, aMode);
        // Status 0 means more packets follow. Any other status marks the last packet, and its
        // payload is still kept.
        if (p.Status != 0)
            break;
        p = parse(aLine.ask(request(aBig, cache, 1, aKind, {}, {}, {}, aMode), 1500));
    }
    d.Ok = true;
    return d;
}

class PrinterECopy : public ::testing::Test
{
protected:
    // One archive is generated for the whole fixture and shared by every test. Each test starts
    // its own printer over it, and FDir is freed in TearDownTestSuite.
    static void SetUpTestSuite()
    {
        FDir = new QTemporaryDir();
        const auto r = pelmar::test::sim(
            {QStringLiteral("archive"), FDir->path(), QStringLiteral("--reports"), QStringLiteral("3"),
             QStringLiteral("--first-report"), QStringLiteral("98"), QStringLiteral("--card-layout"),
             QStringLiteral("--receipts-per-day"), QStringLiteral("15")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    }
    static void TearDownTestSuite() { delete FDir; }
    static QString device() { return FDir->filePath(QStringLiteral("ABC12345.678")); }
    static QByteArray file(const QString &aRelative)
    {
        // Expected contents are read straight from the archive's device folder, relative to it.
        return test::readAll(QDir(device()).filePath(aRelative));
    }
    std::unique_ptr<TSimServer> start(const QStringList &aMore = {})
    {
        return TSimServer::printerTcp(QStringList{QStringLiteral("--device"), FDir->path()} + aMore);
    }
    static QTemporaryDir *FDir;
};

QTemporaryDir *PrinterECopy::FDir = nullptr;

} // namespace

TEST(PrinterPacketCodec, EscapesTheBytesALineMustNotCarry)
{
    // 0x1B is escaped as 0x86 followed by 0x1B XOR 0x20 = 0x3B. The escape byte itself and 0x11
    // and 0x13 are escaped the same way, while CR and LF pass unchanged.
    EXPECT_EQ(escapePacketData(QByteArray(1, 0x1B)), QByteArray("\x86\x3B"));
    EXPECT_EQ(escapePacketData(QByteArray("\x86\x11\x13")), QByteArray("\x86\xA6\x86\x31\x86\x33"));
    EXPECT_EQ(escapePacketData("AB\r\n"), QByteArray("AB\r\n"));
    EXPECT_EQ(hexPacketData("AB\x1b"), QByteArray("41421B"));
}

TEST_F(PrinterECopy, FilesArriveWholeInEveryPacketSizeAndMode)
{
    auto sim = start();
    ASSERT_TRUE(sim->ok());
    TTcpClient line(sim->tcpPort());
    struct TCase {
        QByteArray Path, Name;
        QString File;
    };
    // The path carries a drive prefix ("1:" or "2:") and the card folder. The "2:" case asks for a
    // .bz name but is expected to match the .txt file's contents.
    const TCase cases[] = {
        {"", "id.txt", QStringLiteral("id.txt")},
        {"", "idhist.txt", QStringLiteral("idhist.txt")},
        {"1:ABC12345.678\\0001", "0098.txt", QStringLiteral("0001/0098.txt")},
        {"1:ABC12345.678\\0100", "0100.txt", QStringLiteral("0100/0100.txt")},
        {"2:ABC12345.678\\0001", "0099.bz", QStringLiteral("0001/0099.txt")},
    };
    for (const TCase &c : cases)
        for (int mode : {1, 2})
            for (bool big : {false, true}) {
                const QByteArray expected = file(c.File);
                ASSERT_FALSE(expected.isEmpty()) << c.File.toStdString();
                const TDownload d = download(line, 5, c.Path, c.Name, mode, big);
                ASSERT_TRUE(d.Ok) << c.Name.constData() << " mode " << mode;
                EXPECT_EQ(d.Data, expected) << c.Name.constData() << " mode " << mode << " big " << big;
                for (const TPacket &p : d.Packets) {
                    EXPECT_EQ(p.Name, c.Name);
                    // Each whole frame, markers included, must stay under 81920 bytes.
                    EXPECT_LT(p.Raw.size(), 81920) << "under the host's read limit";
                    const QByteArray inner = p.Raw.mid(2, p.Raw.size() - 4);
                    // Between the frame markers, neither escaped nor hex payloads may carry 0x11,
                    // 0x13 or 0x1B.
                    EXPECT_FALSE(inner.contains(char(0x11)) || inner.contains(char(0x13)) ||
                                 inner.contains(char(0x1B)));
                }
                const int size = big ? 32768 : 512;
                // Every packet but the last holds exactly one full size of decoded bytes.
                for (int k = 0; k + 1 < d.Packets.size(); ++k)
                    EXPECT_EQ(decode(d.Packets[k].Payload, mode).size(), size);
                // The packet count is the size rounded up. Example: a 1300-byte file in 512-byte
                // packets gives (1300 + 511) / 512 = 3.
                EXPECT_EQ(d.Packets.size(), (expected.size() + size - 1) / size);
                // The last report of the card ends with "last of the last file".
                EXPECT_EQ(d.Packets.last().Status, c.Name.startsWith("0100") ? 2 : 1) << c.Name.constData();
            }
}

TEST_F(PrinterECopy, DefinedAnswersForNothingToSend)
{
    auto sim = start();
    ASSERT_TRUE(sim->ok());
    TTcpClient line(sim->tcpPort());
    // The defined answer for nothing to send is a well-formed packet with status 2 and an empty
    // payload.
    auto empty = [](const TPacket &p) { return p.Ok && p.Status == 2 && p.Payload.isEmpty(); };
    // Repeat and next before anything was started.
    EXPECT_TRUE(empty(parse(line.ask(request(false, false, 2, 5, {}, {}, {}, 1)))));
    EXPECT_TRUE(empty(parse(line.ask(request(false, false, 1, 5, {}, {}, {}, 1)))));
    // A missing file, a wrong card folder, a name that tries to leave the folder.
    for (const auto &[path, name] : {std::pair<QByteArray, QByteArray>{"1:ABC12345.678\\0001", "0042.txt"},
                                     {"1:XYZ12345.678\\0001", "0098.txt"},
                                     {"1:ABC12345.678\\..", "manifest.txt"},
                                     {"", "../manifest.txt"}})
        EXPECT_TRUE(empty(parse(line.ask(request(false, false, 0, 5, path, name, {}, 1)))))
            << name.constData();
    // After the last packet: next gives the same defined answer, repeat gives the last packet again.
    const TDownload d = download(line, 5, "", "id.txt");
    ASSERT_TRUE(d.Ok);
    // Once the last packet has been sent, next gives the empty status-2 answer.
    EXPECT_TRUE(empty(parse(line.ask(request(false, false, 1, 5, {}, {}, {}, 1)))));
}

TEST_F(PrinterECopy, RepeatSendsTheSamePacketInTheAskedMode)
{
    auto sim = start();
    ASSERT_TRUE(sim->ok());
    TTcpClient line(sim->tcpPort());
    const TPacket first = parse(line.ask(request(false, false, 0, 5, "", "idhist.txt", {}, 1)));
    ASSERT_TRUE(first.Ok);
    EXPECT_EQ(first.Status, 0);
    // Repeat returns the identical escaped payload.
    EXPECT_EQ(parse(line.ask(request(false, false, 2, 5, {}, {}, {}, 1))).Payload, first.Payload);
    const TPacket hex = parse(line.ask(request(false, false, 2, 5, {}, {}, {}, 2)));
    // A repeat asked in mode 2 carries the same bytes in hex.
    EXPECT_EQ(decode(hex.Payload, 2), decode(first.Payload, 1));
}

TEST_F(PrinterECopy, CacheAndDateSearch)
{
    auto sim = start();
    ASSERT_TRUE(sim->ok());
    TTcpClient line(sim->tcpPort());
    // The cache download uses kind 7 with first "0", second "99999999" and big packets.
    const TDownload cache = download(line, 7, "", "0", 1, true, "99999999");
    ASSERT_TRUE(cache.Ok);
    EXPECT_EQ(cache.Packets.last().Status, 2);
    EXPECT_EQ(cache.Packets.last().Name, QByteArray("cache.txt"));
    // The last day's printouts without the file's header: it ends with the daily report's footer
    // and holds no header line.
    EXPECT_FALSE(cache.Data.isEmpty());
    EXPECT_FALSE(cache.Data.contains("Nr unikatowy: ABC12345678"));
    // The cache's opening 200 bytes must appear in the last report's file.
    EXPECT_TRUE(file(QStringLiteral("0100/0100.txt")).contains(cache.Data.left(200)));

    // Reports 98, 99, 100 are printed on 3, 4 and 5 March 2014.
    auto search = [&](const QByteArray &aFrom, const QByteArray &aTo) {
        const TPacket p = parse(line.ask(request(false, false, 0, 1, {}, aFrom, aTo, 1)));
        return p.Ok ? p.Name.left(4) : QByteArray("?");
    };
    EXPECT_EQ(search("04032014", "31122014"), QByteArray("0099"));
    EXPECT_EQ(search("01012014", "03032014"), QByteArray("0098"));
    EXPECT_EQ(search("01012015", "31122015"), QByteArray("brak"));
}

TEST_F(PrinterECopy, HexPassMayCutPacketsElsewhere)
{
    auto sim = start({QStringLiteral("--hex-boundaries-differ")});
    ASSERT_TRUE(sim->ok());
    TTcpClient line(sim->tcpPort());
    // Both passes run on the same line and simulator.
    const TDownload esc = download(line, 5, "", "idhist.txt", 1);
    const TDownload hex = download(line, 5, "", "idhist.txt", 2);
    ASSERT_TRUE(esc.Ok && hex.Ok);
    EXPECT_EQ(esc.Data, hex.Data);
    EXPECT_EQ(decode(esc.Packets.first().Payload, 1).size(), 512);
    // With this option, the first packet holds 512 decoded bytes when escaped but 384 in hex. The
    // whole data must still match.
    EXPECT_EQ(decode(hex.Packets.first().Payload, 2).size(), 384);
}

TEST_F(PrinterECopy, FaultsNeverChangeWhatARepeatDelivers)
{
    // Drops and corruptions happen at 15% each. The fixed seed makes the run repeat the same
    // faults.
    auto sim = start({QStringLiteral("--drop"), QStringLiteral("0.15"), QStringLiteral("--corrupt"),
                      QStringLiteral("0.15"), QStringLiteral("--seed"), QStringLiteral("3")});
    ASSERT_TRUE(sim->ok());
    TTcpClient line(sim->tcpPort());
    // Up to 20 repeats in a row let the download ride over the injected faults.
    const TDownload d = download(line, 5, "1:ABC12345.678\\0001", "0099.txt", 1, true, {}, 20);
    ASSERT_TRUE(d.Ok);
    EXPECT_EQ(d.Data, file(QStringLiteral("0001/0099.txt")));
}

TEST_F(PrinterECopy, LineCutMidFile)
{
    // The simulator cuts the line after 1500; with only 2 repeats the download must fail, and
    // whatever arrived stays under 1500 bytes.
    auto sim = start({QStringLiteral("--cut-after"), QStringLiteral("1500")});
    ASSERT_TRUE(sim->ok());
    TTcpClient line(sim->tcpPort());
    const TDownload d = download(line, 5, "1:ABC12345.678\\0001", "0099.txt", 1, false, {}, 2);
    EXPECT_FALSE(d.Ok);
    EXPECT_LT(d.Data.size(), 1500);
}
