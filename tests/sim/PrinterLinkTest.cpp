// The simulated printer's link: frames and checksums pinned by known bytes, the command splitter,
// the fault plan, and the identity commands answered over a real pseudo-terminal and loopback TCP.
#include "SimLineClient.h"
#include "SimServer.h"
#include "printer/PrinterFrame.h"
#include "serve/SimFaults.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar::sim;
using pelmar::sim::test::TLineClient;
using pelmar::sim::test::TPtyClient;
using pelmar::sim::test::TTcpClient;
using pelmar::test::TSimServer;

namespace
{

// Returns the bytes between the leading ESC P and the closing ESC backslash, or an empty array
// when either marker is missing or the input is shorter than the four marker bytes; for example,
// the six bytes ESC P # u ESC backslash give "#u".
QByteArray body(const QByteArray &aFrame)
{
    if (aFrame.size() < 4 || !aFrame.startsWith("\x1bP") || !aFrame.endsWith("\x1b\\"))
        return {};
    return aFrame.mid(2, aFrame.size() - 4);
}

// The answer body without its checksum, empty when the checksum fails.
QByteArray checkedBody(const QByteArray &aFrame)
{
    const QByteArray b = body(aFrame);
    // chopped(2) removes the two checksum digits, so callers get only the command text; an
    // unframed answer also ends up empty, because body() is empty and fails the check.
    return hasValidChecksum(b) ? b.chopped(2) : QByteArray();
}

} // namespace

TEST(PrinterFrame, KnownFrames)
{
    // Error mode 1: 0xFF ^ 0x31 ^ 0x23 ^ 0x65 = 0x88.
    EXPECT_EQ(buildFrame("1#e"), QByteArray("\x1bP1#e88\x1b\\"));
    // frameChecksum gives the number, and checksumText gives the same value as two hex digits, as
    // the checks below show.
    EXPECT_EQ(frameChecksum("1#e"), 0x88);
    // Written without a checksum: nothing between the body and ESC backslash.
    EXPECT_EQ(buildFrame("#u", false), QByteArray("\x1bP#u\x1b\\"));
    EXPECT_EQ(buildFrame("27#s", false), QByteArray("\x1bP27#s\x1b\\"));
    // An empty body checks against 0xFF itself.
    EXPECT_EQ(checksumText(""), QByteArray("FF"));
    EXPECT_EQ(checksumText("1$i"), QByteArray("83"));
    // Worked: 0xFF ^ 0x23 ('#') = 0xDC, and 0xDC ^ 0x75 ('u') = 0xA9.
    EXPECT_EQ(checksumText("#u"), QByteArray("A9"));
}

TEST(PrinterFrame, ChecksumDigitsAreUpperCase)
{
    EXPECT_TRUE(hasValidChecksum("1#e88"));
    EXPECT_TRUE(hasValidChecksum("#uA9"));
    EXPECT_FALSE(hasValidChecksum("#ua9")) << "lower-case digits";
    EXPECT_FALSE(hasValidChecksum("1#e89"));
    // A single character cannot hold the two checksum digits, so it is rejected rather than read
    // as an empty body.
    EXPECT_FALSE(hasValidChecksum("8"));
}

TEST(PrinterFrame, CommandsSplitIntoTheirParts)
{
    // Leading holds the semicolon-separated numbers before the code, Code is the command letters,
    // and Trailing is everything after the code, checksum digits included when present.
    struct TCase {
        QByteArray Body;
        QList<QByteArray> Leading;
        QByteArray Code;
        QByteArray Trailing;
        bool Checksum;
    };
    const QByteArray date = "25;13;12;31;23;59;59#s";
    const QByteArray number = "64#s57/";
    const QByteArray ep = "1;1;0@EP0/7/\r0\r99999999\r1/";
    // The last case ends in CR, not hex digits, so ChecksumOk is false even though the rest
    // parses; "#u" and "27#s" likewise have no digits to check.
    const TCase cases[] = {
        {"#u", {}, "#u", "", false},
        {"27#s", {"27"}, "#s", "", false},
        {"1#e88", {"1"}, "#e", "88", true},
        {date + checksumText(date),
         {"25", "13", "12", "31", "23", "59", "59"},
         "#s",
         checksumText(date),
         true},
        {number + checksumText(number), {"64"}, "#s", "57/" + checksumText(number), true},
        {ep + checksumText(ep), {"1", "1", "0"}, "@EP", ep.mid(8) + checksumText(ep), true},
        {"99@EVABC12345678\r", {"99"}, "@EV", "ABC12345678\r", false},
    };
    for (const TCase &c : cases) {
        TPrinterCommand cmd;
        ASSERT_TRUE(parseCommand(c.Body, cmd)) << c.Body.constData();
        EXPECT_EQ(cmd.Leading, c.Leading) << c.Body.constData();
        EXPECT_EQ(cmd.Code, c.Code) << c.Body.constData();
        EXPECT_EQ(cmd.Trailing, c.Trailing) << c.Body.constData();
        EXPECT_EQ(cmd.ChecksumOk, c.Checksum) << c.Body.constData();
    }
    TPrinterCommand cmd;
    // With only digits and no command code, there is nothing to split around, so parsing fails.
    EXPECT_FALSE(parseCommand("12345", cmd));
}

TEST(PrinterFrame, SplitterCutsTheStreamIntoEnqAndFrames)
{
    TFrameSplitter s;
    TFrameSplitter::TUnit u;
    // A frame in pieces, ENQ between frames, stray bytes (XON, garbage) dropped.
    s.feed(QByteArray("\x11xx\x1bP1#e8"));
    EXPECT_FALSE(s.next(u));
    // The lone ESC may begin the terminator, so the splitter must keep waiting for the backslash
    // in the next feed rather than emit anything.
    s.feed(QByteArray("8\x1b"));
    EXPECT_FALSE(s.next(u));
    s.feed(QByteArray("\\\x05\x1bP#u\x1b\\"));
    // Units come out in stream order: the finished frame, then the ENQ, then the second frame.
    ASSERT_TRUE(s.next(u));
    EXPECT_FALSE(u.Enq);
    EXPECT_EQ(u.Body, QByteArray("1#e88"));
    ASSERT_TRUE(s.next(u));
    EXPECT_TRUE(u.Enq);
    ASSERT_TRUE(s.next(u));
    EXPECT_EQ(u.Body, QByteArray("#u"));
    EXPECT_FALSE(s.next(u));
}

TEST(SimFaults, SameSeedSameFateOtherSeedOther)
{
    TFaultOptions o;
    o.Drop = 0.3;
    o.Corrupt = 0.3;
    o.Late = 0.2;
    o.Garbage = 0.2;
    o.Duplicate = 0.2;
    const QByteArray answer = buildFrame("1#UABC12345678");
    // The lambda captures o by reference, so the seed is set before each new injector is built.
    // Each of the 200 rounds records the applied bytes plus the drop, late and duplicate flags as
    // digits, so two seeds are compared on both the bytes and the decisions.
    auto fates = [&](quint64 aSeed) {
        o.Seed = aSeed;
        TFaultInjector f(o);
        QByteArray out;
        for (int i = 0; i < 200; ++i) {
            const TFaultPlan p = f.plan(answer);
            out += TFaultInjector::apply(p, answer) + char('0' + p.Drop) + char('0' + p.Late) +
                   char('0' + p.Duplicate);
        }
        return out;
    };
    // Each call builds a fresh injector, so equal seeds must replay the same sequence from the
    // start.
    EXPECT_EQ(fates(7), fates(7));
    EXPECT_NE(fates(7), fates(8));
}

TEST(SimFaults, CorruptionKeepsTheFrameAndAvoidsControlBytes)
{
    TFaultOptions o;
    o.Corrupt = 1;
    o.Garbage = 1;
    TFaultInjector f(o);
    const QByteArray answer = buildFrame("1$I2097152\r32\r1\rABC12345678\r");
    for (int i = 0; i < 300; ++i) {
        const TFaultPlan p = f.plan(answer);
        const QByteArray out = TFaultInjector::apply(p, answer);
        // CorruptAt stays inside [2, size-2), so the ESC P opening and the ESC backslash ending
        // are never touched.
        ASSERT_GE(p.CorruptAt, 2);
        ASSERT_LT(p.CorruptAt, answer.size() - 2);
        // Garbage is put before the frame, so skipping Garbage.size() bytes recovers the framed
        // answer.
        const QByteArray framed = out.mid(p.Garbage.size());
        EXPECT_TRUE(framed.startsWith("\x1bP") && framed.endsWith("\x1b\\"));
        EXPECT_FALSE(hasValidChecksum(body(framed))) << "a corrupted answer must fail its checksum";
        EXPECT_FALSE(p.Garbage.isEmpty());
        // Neither the garbage nor the frame body may carry XON, XOFF or ESC, which the line uses
        // for flow control and framing.
        for (char c : p.Garbage + framed.mid(2, framed.size() - 4))
            ASSERT_FALSE(c == 0x11 || c == 0x13 || c == 0x1B) << i;
    }
    // A status byte has no checksum: it is never corrupted or preceded by garbage.
    const QByteArray status(1, char(0x6D));
    for (int i = 0; i < 50; ++i) {
        // Even with Corrupt and Garbage both at 1, a one-byte status answer comes back unchanged.
        const TFaultPlan p = f.plan(status);
        EXPECT_EQ(TFaultInjector::apply(p, status), status);
    }
}

// ---- against the simulator -----------------------------------------------------------------

class PrinterIdentity : public ::testing::TestWithParam<bool>
{
protected:
    // The parameter chooses the transport: true uses the simulator's pseudo-terminal path, false
    // its TCP port. A failed open is only EXPECTed, so the client is still returned and later
    // reads show the failure.
    std::unique_ptr<TLineClient> connect(TSimServer &aSim)
    {
        if (GetParam()) {
            auto c = std::make_unique<TPtyClient>(aSim.portPath());
            EXPECT_TRUE(c->opened()) << aSim.portPath().toStdString();
            return c;
        }
        auto c = std::make_unique<TTcpClient>(aSim.tcpPort());
        EXPECT_TRUE(c->connected());
        return c;
    }
    std::unique_ptr<TSimServer> start(const QStringList &aOptions)
    {
        // The server kind has to match connect(): a pty client needs a pty server, a TCP client a
        // TCP server.
        return GetParam() ? TSimServer::printerPty(aOptions) : TSimServer::printerTcp(aOptions);
    }
};

TEST_P(PrinterIdentity, AnswersStatusUniqueNumberVersionAndFiscalMemoryInformation)
{
    auto sim = start({QStringLiteral("--reports"), QStringLiteral("3"), QStringLiteral("--unique-no"),
                      QStringLiteral("XYZ87654321")});
    ASSERT_TRUE(sim->ok()) << sim->error().toStdString();
    auto line = connect(*sim);
    QByteArray all;

    line->write(QByteArray(1, kEnq));
    const QByteArray status = line->read(3000, QByteArray(1, char(0x6D)));
    EXPECT_EQ(status, QByteArray(1, char(0x6D))) << "fiscal: bit 3 set";

    // The error mode is not answered.
    line->write(buildFrame("1#e"));
    // The short 200 ms window is enough to show that no answer comes.
    EXPECT_TRUE(line->read(200).isEmpty());

    const QByteArray u = line->ask(buildFrame("#u", false));
    all += u;
    const QByteArray ub = checkedBody(u);
    ASSERT_FALSE(ub.isEmpty()) << u.toStdString();
    // The unique number is the text after the last '/' of the checked body.
    EXPECT_EQ(ub.mid(ub.lastIndexOf('/') + 1), QByteArray("XYZ87654321"));

    const QByteArray v = line->ask(buildFrame("#v", false));
    all += v;
    const QByteArray vb = checkedBody(v);
    ASSERT_TRUE(vb.contains("#R"));
    EXPECT_EQ(vb.mid(vb.indexOf("#R") + 2), QByteArray("KARVENT FENK E/1.01"));

    const QByteArray i = line->ask(buildFrame("1$i"));
    all += i;
    const QByteArray ib = checkedBody(i);
    ASSERT_TRUE(ib.startsWith("1$I")) << i.toStdString();
    // mid(3) drops the "1$I" echo. Since each field ends with CR, the split gives one more element
    // than there are fields, and the last one is empty.
    const QList<QByteArray> f = ib.mid(3).split('\r');
    ASSERT_EQ(f.size(), 19) << "18 fields, each ended by CR (the line must be raw: CR arrives as CR)";
    EXPECT_EQ(f[2], QByteArray("1")) << "fiscal";
    EXPECT_EQ(f[3], QByteArray("XYZ87654321"));
    EXPECT_EQ(f[8], QByteArray("3")) << "daily reports";
    EXPECT_EQ(f[15], QByteArray("2014-03-03 07:30:00")) << "fiscalization";
    EXPECT_EQ(f[16], QByteArray("0000-00-00 00:00:00"));
    EXPECT_EQ(f[17], QByteArray("EUR")) << "the currency after the plan's change";

    // A command whose checksum fails is not answered.
    line->write(QByteArray("\x1bP1$iE6\x1b\\"));
    EXPECT_TRUE(line->read(300).isEmpty());

    // Across all answers gathered above, XON (0x11) and XOFF (0x13) must never show up.
    EXPECT_FALSE(all.contains(char(0x11)) || all.contains(char(0x13)));
}

TEST_P(PrinterIdentity, NonFiscalAndCashRegisterStatus)
{
    auto sim = start({QStringLiteral("--reports"), QStringLiteral("2"), QStringLiteral("--non-fiscal")});
    ASSERT_TRUE(sim->ok());
    auto line = connect(*sim);
    line->write(QByteArray(1, kEnq));
    EXPECT_EQ(line->read(3000, QByteArray(1, char(0x65))), QByteArray(1, char(0x65)));
    // If the answer fails its checksum, checkedBody is empty and the split gives one element, so
    // the size guard below stops the indexing.
    const QList<QByteArray> f = checkedBody(line->ask(buildFrame("1$i"))).mid(3).split('\r');
    ASSERT_GT(f.size(), 16);
    EXPECT_EQ(f[2], QByteArray("0"));

    // This is a second simulator with --enq-ack. It answers ENQ with ACK instead of a status byte.
    auto cash = start({QStringLiteral("--reports"), QStringLiteral("2"), QStringLiteral("--enq-ack")});
    ASSERT_TRUE(cash->ok());
    auto line2 = connect(*cash);
    line2->write(QByteArray(1, kEnq));
    EXPECT_EQ(line2->read(3000, QByteArray(1, kAck)), QByteArray(1, kAck));
}

// The parameter values are named Pty and Tcp in the test names.
INSTANTIATE_TEST_SUITE_P(Line, PrinterIdentity, ::testing::Values(true, false),
                         [](const auto &aInfo) { return aInfo.param ? "Pty" : "Tcp"; });

// ---- faults through the process ------------------------------------------------------------

namespace
{

// Which of n "#u" questions got a whole answer, as a string of 0 and 1.
QByteArray answeredPattern(const QStringList &aFaults, int aCount)
{
    auto sim =
        TSimServer::printerTcp(QStringList{QStringLiteral("--reports"), QStringLiteral("1")} + aFaults);
    // A failed start returns a text with no '0' or '1', so the callers' pattern checks fail
    // instead of the test crashing.
    if (!sim->ok())
        return "no simulator";
    TTcpClient line(sim->tcpPort());
    QByteArray pattern;
    for (int i = 0; i < aCount; ++i) {
        // Each question waits at most 250 ms; a dropped answer shows up as '0'.
        const QByteArray a = line.ask(buildFrame("#u", false), 250);
        pattern += checkedBody(a).isEmpty() ? '0' : '1';
    }
    return pattern;
}

} // namespace

TEST(PrinterFaults, DropsAreDeterministicBySeed)
{
    const QStringList a = {QStringLiteral("--drop"), QStringLiteral("0.4"), QStringLiteral("--seed"),
                           QStringLiteral("11")};
    const QByteArray first = answeredPattern(a, 14);
    EXPECT_EQ(first, answeredPattern(a, 14));
    // With a 0.4 drop rate over 14 questions, seed 11 has to give both outcomes, or the test would
    // not tell dropping apart from never or always answering.
    EXPECT_TRUE(first.contains('0') && first.contains('1')) << first.constData();
}

TEST(PrinterFaults, EachFaultShowsOnTheLine)
{
    // Each block below starts its own simulator with a single fault at probability 1, so every
    // answer shows that fault.
    const QByteArray clean = buildFrame("#u", false);
    {
        auto sim = TSimServer::printerTcp({QStringLiteral("--reports"), QStringLiteral("1"),
                                           QStringLiteral("--corrupt"), QStringLiteral("1")});
        ASSERT_TRUE(sim->ok());
        TTcpClient line(sim->tcpPort());
        const QByteArray a = line.ask(clean);
        EXPECT_FALSE(body(a).isEmpty()) << "still a whole frame";
        EXPECT_TRUE(checkedBody(a).isEmpty()) << "whose checksum fails";
        // Corruption is limited to framed answers; the ENQ status byte must arrive unchanged.
        line.write(QByteArray(1, kEnq));
        EXPECT_EQ(line.read(3000, QByteArray(1, char(0x6D))), QByteArray(1, char(0x6D)))
            << "status untouched";
    }
    {
        auto sim = TSimServer::printerTcp({QStringLiteral("--reports"), QStringLiteral("1"),
                                           QStringLiteral("--garbage"), QStringLiteral("1")});
        ASSERT_TRUE(sim->ok());
        TTcpClient line(sim->tcpPort());
        const QByteArray a = line.ask(clean);
        // An index above zero means garbage came before the frame; the frame after it must still
        // pass its checksum.
        const qsizetype at = a.indexOf("\x1bP");
        EXPECT_GT(at, 0) << "bytes before the frame";
        EXPECT_FALSE(checkedBody(a.mid(at)).isEmpty());
    }
    {
        auto sim = TSimServer::printerTcp({QStringLiteral("--reports"), QStringLiteral("1"),
                                           QStringLiteral("--duplicate"), QStringLiteral("1")});
        ASSERT_TRUE(sim->ok());
        TTcpClient line(sim->tcpPort());
        line.write(clean);
        const QByteArray a = line.read(1500);
        // With duplication, the whole answer is sent twice, so the bytes split into two equal
        // halves.
        ASSERT_EQ(a.size() % 2, 0);
        EXPECT_EQ(a.left(a.size() / 2), a.mid(a.size() / 2));
        EXPECT_FALSE(checkedBody(a.left(a.size() / 2)).isEmpty());
    }
    {
        auto sim = TSimServer::printerTcp({QStringLiteral("--reports"), QStringLiteral("1"),
                                           QStringLiteral("--late"), QStringLiteral("1"),
                                           QStringLiteral("--late-ms"), QStringLiteral("400")});
        ASSERT_TRUE(sim->ok());
        TTcpClient line(sim->tcpPort());
        line.write(clean);
        // With a 400 ms delay, nothing arrives within 100 ms, but a whole frame comes within 5 s.
        EXPECT_TRUE(line.read(100).isEmpty()) << "not yet";
        EXPECT_FALSE(checkedBody(line.readFrame(5000)).isEmpty()) << "but later";
    }
}

TEST(PrinterFaults, CutAfterNBytesThenServesTheNextPeer)
{
    auto sim = TSimServer::printerTcp({QStringLiteral("--reports"), QStringLiteral("1"),
                                       QStringLiteral("--cut-after"), QStringLiteral("10")});
    ASSERT_TRUE(sim->ok());
    {
        TTcpClient line(sim->tcpPort());
        line.write(buildFrame("#u", false));
        const QByteArray a = line.read(2000);
        // ESC P 1 # U accounts for five of the ten bytes; then the simulator closes the
        // connection.
        EXPECT_EQ(a.size(), 10) << "exactly 10 bytes, then the line is gone";
        EXPECT_TRUE(a.startsWith("\x1bP1#U"));
        EXPECT_NE(line.socket().state(), QAbstractSocket::ConnectedState);
    }
    // After the cut, the simulator still accepts a new client and answers it in full.
    TTcpClient again(sim->tcpPort());
    ASSERT_TRUE(again.connected());
    EXPECT_FALSE(checkedBody(again.ask(buildFrame("#u", false))).isEmpty());
}

TEST(PrinterFaults, TranscriptHoldsEveryByteAndEveryFault)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.txt"));
    {
        auto sim = TSimServer::printerTcp({QStringLiteral("--reports"), QStringLiteral("1"),
                                           QStringLiteral("--transcript"), path, QStringLiteral("--drop"),
                                           QStringLiteral("1")});
        ASSERT_TRUE(sim->ok());
        TTcpClient line(sim->tcpPort());
        line.write(buildFrame("#u", false));
        EXPECT_TRUE(line.read(300).isEmpty());
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray t = f.readAll();
    // These are the bytes of buildFrame("#u", false), logged in hex on the host's line.
    EXPECT_TRUE(t.contains("host 1B 50 23 75 1B 5C")) << t.constData();
    EXPECT_TRUE(t.contains("answer dropped"));
}
