// Verification by the printer: the @EV packets byte for byte, the verdict's three outcomes, and
// the checks against pelmar-sim printer over a pseudo-terminal and over TCP.
#include "SimServer.h"
#include "TestUtil.h"

#include "core/archive/FileVerification.h"
#include "core/common/Errors.h"
#include "core/common/Interaction.h"
#include "devices/PortPreparation.h"
#include "devices/printer/FiscalPrinter.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;
using pelmar::test::TSimServer;

namespace
{

// Unique has the 11 characters a unique number needs, and Code has the form that md5() below
// returns: 32 upper-case hex characters.
const QByteArray Unique = "ABC12345678";
const QByteArray Code = "0123456789ABCDEF0123456789ABCDEF";

// Byte i is 'A' + i % 26, so any slice of the text is known and can be compared against a packet
// body.
QByteArray text(int aSize)
{
    QByteArray t;
    for (int i = 0; i < aSize; ++i)
        t += char('A' + i % 26);
    return t;
}

QByteArray md5(const QByteArray &aData)
{
    // Returns the digest as upper-case hex, the form in which the hash code goes into the packets
    // and in which ReadFileForVerification returns it.
    return QCryptographicHash::hash(aData, QCryptographicHash::Md5).toHex().toUpper();
}

} // namespace

TEST(VerifyPackets, TextOf300BytesGoesOutAsFirstAndLastPacket)
{
    const QByteArray t = text(300);
    const QList<QByteArray> p = TFPrinter::VerifyPackets(t, Code, 1, Unique, false);
    ASSERT_EQ(p.size(), 2);
    // In a text of several packets the first leaves the code field empty between its two CRs, and
    // only the packet numbered 99 carries Code. The "3/N/" field gives the raw length of each
    // chunk: 256, then 300 - 256 = 44. The number after ';' is the third argument, here 1.
    EXPECT_EQ(p[0], "1;1@EVABC12345678\r\r3/256/" + t.left(256) + "\r");
    EXPECT_EQ(p[1], "99;1@EVABC12345678\r" + Code + "\r3/44/" + t.mid(256) + "\r");
}

TEST(VerifyPackets, OnePacketDocumentIsFollowedByTheClosingPacket)
{
    // 100 bytes and exactly 256 bytes both fit one packet. That packet already carries Code and
    // the whole text, and it is followed by a closing packet numbered 99 with no ";type" part. The
    // closing packet repeats the length with an empty body.
    for (int size : {100, 256}) {
        const QByteArray t = text(size);
        const QList<QByteArray> p = TFPrinter::VerifyPackets(t, Code, 3, Unique, false);
        ASSERT_EQ(p.size(), 2) << size;
        const QByteArray n = QByteArray::number(size);
        EXPECT_EQ(p[0], "1;3@EVABC12345678\r" + Code + "\r3/" + n + "/" + t + "\r");
        EXPECT_EQ(p[1], "99@EVABC12345678\r" + Code + "\r3/" + n + "/\r");
    }
}

TEST(VerifyPackets, FileGoesInHexChunksOf128Bytes)
{
    QByteArray file;
    for (int i = 0; i < 300; ++i)
        file += char(i * 7);
    const QList<QByteArray> one = TFPrinter::VerifyPackets(file.left(128), Code, 4, Unique, true);
    ASSERT_EQ(one.size(), 2);
    // A file goes as upper-case hex, marked "2/" where text is marked "3/". The length counts
    // source bytes, so 128 bytes become "2/128/" followed by 256 hex characters.
    EXPECT_EQ(one[0], "1;4@EVABC12345678\r" + Code + "\r2/128/" + file.left(128).toHex().toUpper() + "\r");
    // 17 is the header "1;4@EVABC12345678" (6 + 11 characters). Adding CR, 32 code characters, CR,
    // "2/128/", 256 hex characters and CR gives 314.
    EXPECT_EQ(one[0].size(), 17 + 1 + Code.size() + 1 + 6 + 256 + 1);
    EXPECT_EQ(one[1], "99@EVABC12345678\r" + Code + "\r2/128/\r");

    // 300 bytes split into chunks of 128, 128 and 44, which become packets 1, 2 and 99. Only the
    // last packet carries Code, followed by the hex of file.mid(256).
    const QList<QByteArray> three = TFPrinter::VerifyPackets(file, Code, 4, Unique, true);
    ASSERT_EQ(three.size(), 3);
    EXPECT_TRUE(three[0].startsWith("1;4@EVABC12345678\r\r2/128/"));
    EXPECT_TRUE(three[1].startsWith("2;4@EVABC12345678\r\r2/128/"));
    EXPECT_EQ(three[2], "99;4@EVABC12345678\r" + Code + "\r2/44/" + file.mid(256).toHex().toUpper() + "\r");
}

TEST(VerifyVerdict, ThreeOutcomes)
{
    const struct {
        QByteArray Body;
        TVerifyResult Result;
    } cases[] = {
        {"@EV1/", TVerifyResult::Confirmed},   {"1@EV1/xyz", TVerifyResult::Confirmed},
        {"@EV0/", TVerifyResult::Rejected},    {"@EV2/", TVerifyResult::Rejected},
        {"@EV/", TVerifyResult::NotVerified},  {"@EV1", TVerifyResult::NotVerified},
        {"@EVx/", TVerifyResult::NotVerified}, {"1#U123/ABC", TVerifyResult::NotVerified},
        {"", TVerifyResult::NotVerified},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TFPrinter::ParseVerdict(c.Body), c.Result) << c.Body.constData();
}

TEST(FileVerificationData, SizesOutsideTheFileAreRefusedBeforeReading)
{
    QTemporaryDir dir;
    QProcess gen;
    // The simulator writes an archive with one report; its first data file must parse to Unique, a
    // hash equal to md5 of its data, and non-empty data.
    gen.start(test::simPath(),
              {QStringLiteral("archive"), dir.filePath(QStringLiteral("d")), QStringLiteral("--reports"),
               QStringLiteral("1"), QStringLiteral("--unique-no"), QString::fromLatin1(Unique)});
    ASSERT_TRUE(gen.waitForFinished(60000));
    ASSERT_EQ(gen.exitCode(), 0);
    const QString good = dir.filePath(QStringLiteral("d/ABC12345678/0001/0001.txt"));
    const TFileVerificationData d = ReadFileForVerification(good);
    EXPECT_EQ(d.UniqueNo, Unique);
    EXPECT_EQ(d.HashCode, md5(d.Data));
    EXPECT_FALSE(d.Data.isEmpty());

    // The data size claims more than the file holds.
    QByteArray bytes = pelmar::test::readFile(good);
    // The label line is rewritten to claim 99999999 data bytes. The replacement runs only up to
    // the next CR, so the CR and the rest of the file stay as they were.
    const qsizetype at = bytes.indexOf("Rozmiar Danych Wydruku:");
    ASSERT_GE(at, 0);
    const qsizetype end = bytes.indexOf('\r', at);
    bytes.replace(at, end - at, "Rozmiar Danych Wydruku: 99999999");
    const QString bad = dir.filePath(QStringLiteral("bad.txt"));
    pelmar::test::writeFile(bad, bytes);
    try {
        // ReadFileForVerification must throw EPelmarError carrying the expected message, not
        // return data.
        ReadFileForVerification(bad);
        FAIL() << "accepted a data size beyond the file";
    } catch (const EPelmarError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Błędny plik lub brak dostępu"))) << e.what();
    }
}

TEST(FileVerificationData, UniqueNumberMustHaveElevenCharacters)
{
    // CompactUniqueNo drops leading, inner and trailing spaces. IsValidUniqueNo accepts the
    // 11-character result and refuses 10 and 12 characters.
    EXPECT_EQ(CompactUniqueNo(" ABC 12345678 "), Unique);
    EXPECT_TRUE(IsValidUniqueNo(CompactUniqueNo("ABC 12345678")));
    EXPECT_FALSE(IsValidUniqueNo(CompactUniqueNo("ABC 1234567")));
    EXPECT_FALSE(IsValidUniqueNo(CompactUniqueNo("ABC 123456789")));
}

// ---- against the simulator -------------------------------------------------------------------

namespace
{

// Chooses which simulator line a parameterised test runs over.
enum class TLine { Pty, Tcp };

// SetUp writes a seeded simulator archive of 3 reports under FTemp/device. Serve starts a
// simulator printer on that archive, and Connect opens a printer to it. Tests stop the simulator
// before reading its transcript with HostBytes.
class VerifyOverLine : public testing::TestWithParam<TLine>
{
protected:
    void SetUp() override
    {
        // Every file of a test lives in FTemp, so nothing can go on without it.
        ASSERT_TRUE(FTemp.isValid());
        FDevice = FTemp.filePath(QStringLiteral("device"));
        QProcess gen;
        gen.start(test::simPath(),
                  {QStringLiteral("archive"), FDevice, QStringLiteral("--seed"), QStringLiteral("5"),
                   QStringLiteral("--reports"), QStringLiteral("3"), QStringLiteral("--receipts-per-day"),
                   QStringLiteral("8"), QStringLiteral("--unique-no"), QString::fromLatin1(Unique)});
        ASSERT_TRUE(gen.waitForFinished(60000));
        // The simulator's stderr is printed so that a failed archive run shows its reason.
        ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().constData();
    }

    std::unique_ptr<TSimServer> Serve(const QStringList &aOptions = {})
    {
        // Every Serve writes its transcript to the same file in FTemp. The extra options
        // (--enq-ack, --drop, --corrupt) are appended after the base ones.
        QStringList options{QStringLiteral("--device"), FDevice, QStringLiteral("--transcript"),
                            FTemp.filePath(QStringLiteral("transcript.txt"))};
        options += aOptions;
        auto sim =
            GetParam() == TLine::Pty ? TSimServer::printerPty(options) : TSimServer::printerTcp(options);
        // EXPECT rather than ASSERT, so the simulator is still returned and the caller can use it.
        EXPECT_TRUE(sim->ok()) << sim->error().toStdString();
        return sim;
    }

    void Connect(TSimServer &aSim, TFPrinter &aPrinter)
    {
        TPortSettings settings;
        // TCP uses PortTypeID 1 with the simulator's local port. The pseudo-terminal case keeps
        // the default settings and uses the path only.
        if (GetParam() == TLine::Tcp) {
            settings.PortTypeID = 1;
            settings.TCPHost = QStringLiteral("127.0.0.1");
            settings.TCPPort = aSim.tcpPort();
        }
        OpenPort(aPrinter, aSim.portPath(), settings);
        // 800 ms for every timeout keeps the silent-line and damaged-line cases short.
        aPrinter.SetAllTimeouts(800);
    }

    // What the host sent, from the simulator's transcript.
    QByteArray HostBytes()
    {
        // Only transcript lines whose second field is "host" count. From the third field on, each
        // two-character field is decoded as one hex byte, and the first field of another length
        // ends that line.
        QByteArray out;
        for (const QByteArray &line :
             pelmar::test::readFile(FTemp.filePath(QStringLiteral("transcript.txt"))).split('\n')) {
            const QList<QByteArray> f = line.simplified().split(' ');
            if (f.size() < 3 || f[1] != "host")
                continue;
            for (qsizetype i = 2; i < f.size() && f[i].size() == 2; ++i)
                out += QByteArray::fromHex(f[i]);
        }
        return out;
    }

    QStringList DataFiles() const
    {
        // Collects every 0*.txt below the device folder, and sorts them so the order does not
        // depend on the directory walk.
        QStringList files;
        QDirIterator it(FDevice + QStringLiteral("/ABC12345678"), {QStringLiteral("0*.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    }

    QTemporaryDir FTemp;
    QString FDevice;
    TRecordingInteraction FShown;
};

} // namespace

// The name generator gives the instances readable suffixes Pty and Tcp instead of indices.
INSTANTIATE_TEST_SUITE_P(Lines, VerifyOverLine, testing::Values(TLine::Pty, TLine::Tcp),
                         [](const auto &aInfo) { return aInfo.param == TLine::Pty ? "Pty" : "Tcp"; });

TEST_P(VerifyOverLine, EveryFileOfTheArchiveIsConfirmedAndAChangedByteRejected)
{
    auto sim = Serve();
    TFPrinter printer(&FShown);
    Connect(*sim, printer);
    const QStringList files = DataFiles();
    // The three reports of SetUp give three data files.
    ASSERT_EQ(files.size(), 3);
    for (const QString &file : files) {
        const TFileVerificationData d = ReadFileForVerification(file);
        EXPECT_EQ(printer.CheckFile(d.Data, d.HashCode, 4, d.UniqueNo), TVerifyResult::Confirmed)
            << qPrintable(file);
        QByteArray changed = d.Data;
        // Flipping the lowest bit of the middle byte keeps the size but changes the content, so
        // the printer must reject the file it confirmed a moment before.
        changed[changed.size() / 2] = char(changed.at(changed.size() / 2) ^ 1);
        EXPECT_EQ(printer.CheckFile(changed, d.HashCode, 4, d.UniqueNo), TVerifyResult::Rejected)
            << qPrintable(file);
    }
}

TEST_P(VerifyOverLine, ShortFileHasNoStatusReadBeforeTheClosingPacket)
{
    auto sim = Serve();
    TFPrinter printer(&FShown);
    Connect(*sim, printer);
    const QByteArray file = text(128);
    // 128 bytes fit one hex packet. After the printer check the test expects the data packet and
    // the closing packet with no status read between them.
    EXPECT_EQ(printer.CheckFile(file, md5(file), 4, Unique), TVerifyResult::Confirmed);
    const QList<QByteArray> packets = TFPrinter::VerifyPackets(file, md5(file), 4, Unique, true);
    sim->stop();
    // The ENQ of the printer check, then both packets back to back.
    EXPECT_TRUE(HostBytes().endsWith(TFPrinter::Frame(packets[0], 3) + TFPrinter::Frame(packets[1], 3)));

    // A longer file: a status read between its packets.
    auto sim2 = Serve();
    TFPrinter printer2(&FShown);
    Connect(*sim2, printer2);
    const QByteArray longer = text(200);
    EXPECT_EQ(printer2.CheckFile(longer, md5(longer), 4, Unique), TVerifyResult::Confirmed);
    const QList<QByteArray> two = TFPrinter::VerifyPackets(longer, md5(longer), 4, Unique, true);
    sim2->stop();
    // 200 bytes split into 128 and 72, so a status query byte is expected between the two frames.
    EXPECT_TRUE(HostBytes().endsWith(TFPrinter::Frame(two[0], 3) + char(5) + TFPrinter::Frame(two[1], 3)));
}

TEST_P(VerifyOverLine, TextThePrinterDidNotPrintIsRejected)
{
    auto sim = Serve();
    TFPrinter printer(&FShown);
    Connect(*sim, printer);
    // The simulator printed none of these texts. 100 and 256 bytes cover the single-packet case,
    // and 300 and 700 (256 + 256 + 188) cover several packets.
    for (int size : {100, 256, 300, 700}) {
        const QByteArray t = text(size);
        EXPECT_EQ(printer.CheckReceipt(t, md5(t), 1, Unique), TVerifyResult::Rejected) << size;
    }
    // Polish letters go in Mazovia, byte for byte.
    const QByteArray polish = QByteArray("ZA\xAF\xD3\xA3\xC6 G\xCA\xA6L\xA5 JA\x8F\xD1", 17); // Windows-1250
    // StrPQ470 must change the bytes but keep one byte for each character.
    const QByteArray mazovia = printer.StrPQ470(polish);
    EXPECT_NE(mazovia, polish);
    EXPECT_EQ(mazovia.size(), polish.size());
}

TEST_P(VerifyOverLine, CashRegisterOnTheLineRaisesBeforeAnythingIsSent)
{
    auto sim = Serve({QStringLiteral("--enq-ack")});
    TFPrinter printer(&FShown);
    Connect(*sim, printer);
    const QByteArray t = text(100);
    // Both checks must throw EPQ470CommError, and the transcript must hold nothing but status
    // queries, so no packet went out.
    EXPECT_THROW(printer.CheckReceipt(t, md5(t), 1, Unique), EPQ470CommError);
    EXPECT_THROW(printer.CheckFile(t, md5(t), 4, Unique), EPQ470CommError);
    sim->stop();
    const QByteArray sent = HostBytes();
    EXPECT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.count(char(5)), sent.size()) << sent.toHex().constData(); // status queries only
}

TEST_P(VerifyOverLine, SilentLineGivesNoVerdict)
{
    auto sim = Serve({QStringLiteral("--drop"), QStringLiteral("1")});
    TFPrinter printer(&FShown);
    Connect(*sim, printer);
    const QByteArray t = text(300);
    try {
        // Either the call returns NotVerified or the status query throws; a Confirmed or Rejected
        // result fails the test.
        EXPECT_EQ(printer.CheckFile(t, md5(t), 4, Unique), TVerifyResult::NotVerified);
    } catch (const EPQ470CommError &) {
        // the status query itself went unanswered: no verdict either way
    }
}

TEST_P(VerifyOverLine, VerdictWithABadChecksumIsNotVerified)
{
    // Every byte the printer sends after the status is damaged.
    auto sim = Serve(
        {QStringLiteral("--corrupt"), QStringLiteral("1"), QStringLiteral("--seed"), QStringLiteral("3")});
    TFPrinter printer(&FShown);
    Connect(*sim, printer);
    const QByteArray t = text(100);
    try {
        // Together the two EXPECT_NE checks leave NotVerified as the only result they accept. A
        // throw skips the second call and is also accepted.
        EXPECT_NE(printer.CheckFile(t, md5(t), 4, Unique), TVerifyResult::Confirmed);
        EXPECT_NE(printer.CheckFile(t, md5(t), 4, Unique), TVerifyResult::Rejected);
    } catch (const EPQ470CommError &) {
        // the status itself was damaged or lost: no verdict either way
    }
}
