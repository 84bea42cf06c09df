// The printer link over a real pseudo-terminal and a real loopback TCP connection whose far end
// the test scripts byte by byte.
#include "core/common/Interaction.h"
#include "core/common/Logger.h"
#include "devices/printer/FiscalPrinter.h"

#include "PtyPeer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;
using pelmar::test::TPtyPeer;
using pelmar::test::TRawPeer;
using pelmar::test::TTcpPeer;

namespace
{

// Full mode-3 framing, as the printer sends its answers.
QByteArray frame(const QByteArray &aBody)
{
    return TFPrinter::Frame(aBody, 3);
}

// One printer and its far end, over either line.
struct TLine {
    TRecordingInteraction Ui;
    std::unique_ptr<TFPrinter> Printer;
    std::unique_ptr<TPtyPeer> Pty;
    std::unique_ptr<TTcpPeer> Tcp;
    // Returns whichever far end the constructor made.
    TRawPeer &Peer() { return Pty ? static_cast<TRawPeer &>(*Pty) : *Tcp; }

    // For TCP the test owns the listening end, and the printer connects to it on loopback once the
    // connection is switched on. For the pseudo-terminal the printer opens its path, and a failure
    // prints the recorded messages. aTimeoutMs sets every printer time-out.
    explicit TLine(bool aTcp, int aTimeoutMs = 300)
    {
        Printer = std::make_unique<TFPrinter>(&Ui);
        Printer->SetAllTimeouts(aTimeoutMs);
        if (aTcp) {
            Tcp = std::make_unique<TTcpPeer>();
            Printer->IP = QStringLiteral("127.0.0.1");
            Printer->TCPPort = Tcp->port();
            Printer->SetUseTCPConnection(true);
            EXPECT_TRUE(Tcp->accept());
        } else {
            Pty = std::make_unique<TPtyPeer>();
            EXPECT_TRUE(Printer->Open(Pty->path())) << qPrintable(Ui.messageTexts().join(u'|'));
        }
    }
};

// The parameter selects the line: false for the pseudo-terminal, true for TCP.
class PrinterLink : public ::testing::TestWithParam<bool>
{
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Lines, PrinterLink, ::testing::Values(false, true),
                         [](const auto &aInfo) { return aInfo.param ? "Tcp" : "Pty"; });

TEST_P(PrinterLink, ErrorModeGoesOutByteExact)
{
    TLine l(GetParam());
    l.Printer->SetErrorMode(1);
    // Error mode 1 goes out as the same mode-3 frame checked in FramesTest, checksum 88 included.
    EXPECT_EQ(l.Peer().receive(500, 7), QByteArray("\x1bP1#e88\x1b\\"));
    EXPECT_TRUE(l.Printer->Diagnostic());
}

TEST_P(PrinterLink, FrameInPiecesAfterNoiseIsReturnedWholeAndTheRestKept)
{
    TLine l(GetParam(), 2000);
    const QByteArray first = frame("1#U/ABC12345678");
    const QByteArray second = frame("#RVER\\SION"); // a backslash inside the body
    // Noise and a stray ESC come first, the first frame arrives in three pieces, and the fourth
    // piece joins its tail to the head of the second, so Read must cut at the frame's end and keep
    // the rest for the next call.
    std::thread t = l.Peer().sendLater(
        {"\x13noise\x1b", first.left(3), first.mid(3, 5), first.mid(8) + second.left(4), second.mid(4)}, 20,
        30);
    QByteArray a("\\");
    l.Printer->Read(a, 1024);
    QByteArray b("\\");
    l.Printer->Read(b, 1024);
    t.join();
    EXPECT_EQ(a, first);
    EXPECT_EQ(b, second);
}

TEST_P(PrinterLink, SilentLineGivesEmptyFrameAndFailedFixedRead)
{
    TLine l(GetParam(), 200);
    QByteArray a("\\");
    // Silence is no error for Read: it returns with an empty buffer after the time-out.
    EXPECT_NO_THROW(l.Printer->Read(a, 1024));
    EXPECT_TRUE(a.isEmpty());
    QByteArray b(1, '\0');
    // The fixed-length read fails and clears its buffer.
    EXPECT_FALSE(l.Printer->ReadTimeOut(b, 1, 200));
    EXPECT_TRUE(b.isEmpty());
    // The read time-out in force before the call is back, also as the write time-out.
    EXPECT_EQ(l.Printer->COMPort().WrTimeout, 200);
}

TEST_P(PrinterLink, FrameCutShortIsAFailure)
{
    TLine l(GetParam(), 300);
    // Only the first ten bytes are sent, so the frame's end never arrives.
    l.Peer().send(frame("1#U/ABC12345678").left(10));
    QByteArray a("\\");
    // With false as third argument the incomplete frame throws instead of coming back empty; the
    // buffer is still cleared.
    EXPECT_THROW(l.Printer->Read(a, 1024, false), EPQ470CommError);
    EXPECT_TRUE(a.isEmpty());
}

TEST_P(PrinterLink, LengthLimitHolds)
{
    TLine l(GetParam(), 1000);
    // 300 body bytes plus ESC P, two checksum digits and ESC backslash make 306 bytes.
    l.Peer().send(frame(QByteArray(300, 'x')));
    QByteArray a("\\");
    try {
        l.Printer->Read(a, 256, false);
        FAIL() << "a 306-byte frame passed a 256-byte limit";
    } catch (const EPQ470CommError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Odpowiedź drukarki jest dłuższa niż oczekiwano."));
    }
}

TEST_P(PrinterLink, NoStatusByteIsAFailure)
{
    TLine l(GetParam(), 200);
    quint8 status = 0x55;
    // With no answer the call throws and leaves status untouched, though the ENQ byte still went
    // out, as the next check shows.
    EXPECT_THROW(l.Printer->ReadStatusByte(TFPrinter::ENQ, status), EPQ470CommError);
    EXPECT_EQ(status, 0x55);
    EXPECT_EQ(l.Peer().receive(200, 1), QByteArray("\x05"));
    // Once the peer answers, its single byte becomes the status.
    std::thread t = l.Peer().sendLater({"\x28"}, 50, 0);
    l.Printer->ReadStatusByte(TFPrinter::ENQ, status);
    t.join();
    EXPECT_EQ(status, 0x28);
}

TEST_P(PrinterLink, AnswersWithBadChecksumAreRefused)
{
    TLine l(GetParam(), 500);
    QByteArray bad = frame("1#U/ABC12345678");
    // size-3 is the second checksum digit, just before the closing ESC and backslash.
    bad[bad.size() - 3] = 'x';
    std::thread t = l.Peer().sendLater({bad}, 50, 0);
    EXPECT_THROW(l.Printer->ReadPrinterUniqueNo(), EPQ470CommError);
    t.join();
    // Checksum digits never end up in the values.
    std::thread t2 = l.Peer().sendLater({frame("1#U/ABC123")}, 50, 0);
    // The six-character number comes back without the two checksum digits that follow it in the
    // frame.
    EXPECT_EQ(l.Printer->ReadPrinterUniqueNo(), QByteArray("ABC123"));
    t2.join();
}

TEST_P(PrinterLink, EscCancelsWithinOnePoll)
{
    TLine l(GetParam(), 5000);
    // The recorder presses Esc at the first keep-alive, so the 5 s read must end within two polls
    // instead of at its time-out.
    l.Ui.EscapeAfterKeepAlives = 1;
    QElapsedTimer timer;
    timer.start();
    QByteArray a("\\");
    EXPECT_THROW(l.Printer->Read(a, 1024), EPQ470CommError);
    EXPECT_TRUE(l.Printer->UserCancel());
    EXPECT_LE(l.Ui.KeepAliveCount, 2);
    EXPECT_TRUE(a.isEmpty());
}

TEST_P(PrinterLink, ReadTimeOutExEndsAtItsCharacter)
{
    TLine l(GetParam(), 500);
    l.Peer().send("abc\x03zz");
    QByteArray a;
    // The read stops after the terminator and includes it; the bytes behind it stay on the line.
    EXPECT_TRUE(l.Printer->ReadTimeOutEx(a, 100, '\x03', 1000));
    EXPECT_EQ(a, QByteArray("abc\x03"));
    // Without a terminator the call fails, yet the buffer holds what did arrive, replacing its
    // earlier contents.
    EXPECT_FALSE(l.Printer->ReadTimeOutEx(a, 100, '\x03', 100));
    EXPECT_EQ(a, QByteArray("zz"));
}

TEST_P(PrinterLink, TrafficGoesToTheDiagnosticLog)
{
    QTemporaryDir dir;
    // The log goes to a temporary folder and is read back after the line is closed.
    Logger().StartIn(dir.path());
    {
        TLine l(GetParam(), 500);
        std::thread t = l.Peer().sendLater({frame("1#U/ABC12345678")}, 50, 0);
        EXPECT_EQ(l.Printer->ReadPrinterUniqueNo(), QByteArray("ABC12345678"));
        t.join();
    }
    const QString file = Logger().FileName();
    Logger().Stop();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray log = f.readAll();
    // The unique-number query goes out in mode 2, without a checksum, and each logged line ends in
    // CR LF.
    EXPECT_TRUE(log.contains("WRITE: \x1bP#u\x1b\\\r\n")) << log.constData();
    EXPECT_TRUE(log.contains("READ: ")) << log.constData();
    EXPECT_TRUE(log.contains("ABC12345678")) << log.constData();
}

TEST(PrinterOpen, InvalidNameFailsAndLeavesTheLineClosed)
{
    TPtyPeer peer;
    TRecordingInteraction ui;
    TFPrinter p(&ui);
    p.SetAllTimeouts(200);
    ASSERT_TRUE(p.Open(peer.path()));
    // A failed Open closes the port opened before but keeps its name, so nothing can be sent until
    // a later Open succeeds.
    EXPECT_FALSE(p.Open(QStringLiteral("no-such-port")));
    EXPECT_FALSE(p.IsOpen());
    EXPECT_FALSE(p.COMPort().Active());
    EXPECT_EQ(p.PortName(), peer.path()); // the old name stays, the port does not
    ASSERT_FALSE(ui.Messages.isEmpty());
    EXPECT_EQ(ui.Messages.last().Text, QStringLiteral("Nie można otworzyć portu no-such-port. Zmień port !"));
    // Writes throw, and the old peer sees no bytes.
    EXPECT_THROW(p.SetErrorMode(1), EPQ470CommError); // nothing goes to the old port
    EXPECT_TRUE(peer.receive(200).isEmpty());
    EXPECT_FALSE(p.Open(QStringLiteral("brak")));
}

TEST(PrinterOpen, MissingHubServiceFails)
{
    TRecordingInteraction ui;
    TFPrinter p(&ui);
    // The process id gives a hub server name that no service answers to.
    p.HubServer = QStringLiteral("pelmar-no-hub-%1").arg(::getpid());
    // Opening through the hub fails with the usual message, and hub mode stays off.
    EXPECT_FALSE(p.Open(QStringLiteral("zelcommhub braven")));
    EXPECT_FALSE(p.HubMode());
    ASSERT_FALSE(ui.Messages.isEmpty());
    EXPECT_EQ(ui.Messages.last().Text,
              QStringLiteral("Nie można otworzyć portu zelcommhub braven. Zmień port !"));
}

TEST(PrinterOpen, XoffStallEndsByTimeOutWithMessage)
{
    TPtyPeer peer;
    TRecordingInteraction ui;
    TFPrinter p(&ui);
    p.SetAllTimeouts(300);
    ASSERT_TRUE(p.Open(peer.path()));
    peer.send("\x13"); // XOFF: our output stops and never resumes
    QElapsedTimer timer;
    timer.start();
    try {
        p.SetErrorMode(1);
        quint8 s = 0;
        // While output is stopped the status request cannot be written, so the call ends by
        // time-out and throws, and the recorded line message carries Timeout: -1.
        p.ReadStatusByte(TFPrinter::ENQ, s);
        FAIL() << "a stalled line gave a status";
    } catch (const EPQ470CommError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Komunikacja została przerwana."));
    }
    ASSERT_FALSE(ui.Messages.isEmpty());
    EXPECT_EQ(ui.Messages.last().Text,
              QStringLiteral("Wystąpił błąd podczas komunikacji przez port szeregowy. (Timeout: -1)"));
    // The reset after the failure lifted the stop: the line works again.
    p.SetErrorMode(1);
    // endsWith lets bytes held back during the stall arrive ahead of the new frame.
    EXPECT_TRUE(peer.receive(500).endsWith("\x1bP1#e88\x1b\\"));
}
