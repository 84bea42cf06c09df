/*
 * Tests the transport layer piece by piece: the fixed-size receive ring, the hub channel name
 * table and a failed hub connection, the serial device against a pseudo-terminal peer, and the TCP
 * channel against a local listening peer. Each test builds its own device and peer, so no state
 * passes from one test to the next. The peers play the far end of the line: one sends bytes to the
 * device, the other reports what it received. Serial tests set the port name before
 * SetActive(true), and set the read timeouts only after the port is open.
 */
#include "core/common/Interaction.h"
#include "devices/transport/CommDevice.h"
#include "devices/transport/FIFOBuffer.h"
#include "devices/transport/HubChannel.h"
#include "devices/transport/TcpChannel.h"

#include "PtyPeer.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pelmar;
using pelmar::test::TPtyPeer;
using pelmar::test::TTcpPeer;

namespace
{

// Builds aSize bytes where byte i is (i*7 + aSeed) & 0xFF, so seed 1 gives 1, 8, 15, ... and seed
// 2 gives 2, 9, 16, .... Two blocks with different seeds differ at every offset, so a swapped or
// misplaced block fails the comparison.
std::vector<char> pattern(int aSize, int aSeed)
{
    std::vector<char> v(static_cast<size_t>(aSize));
    for (int i = 0; i < aSize; ++i)
        v[size_t(i)] = char((i * 7 + aSeed) & 0xFF);
    return v;
}

} // namespace

// --- receive ring

TEST(FIFOBuffer, FullRingRefusesOneMoreByte)
{
    TFIFOBuffer f;
    const auto a = pattern(4096, 1);
    EXPECT_TRUE(f.Add(a.data(), 4096));
    const char one = 'x';
    // Add is all or nothing: once exactly 4096 bytes are stored, a single extra byte is refused
    // and the count stays at 4096.
    EXPECT_FALSE(f.Add(&one, 1));
    EXPECT_EQ(f.GetCount(), 4096);
    std::vector<char> out(4096);
    EXPECT_EQ(f.Get(out.data(), 4096), 4096);
    EXPECT_EQ(out, a);
    EXPECT_EQ(f.GetCount(), 0);
}

TEST(FIFOBuffer, WrappedBlockComesBackInOrder)
{
    TFIFOBuffer f;
    const auto a = pattern(3000, 1);
    const auto b = pattern(3000, 2);
    ASSERT_TRUE(f.Add(a.data(), 3000));
    std::vector<char> out(4000);
    ASSERT_EQ(f.Get(out.data(), 2000), 2000);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 2000, a.begin()));
    ASSERT_TRUE(f.Add(b.data(), 3000)); // across the end of the storage
    // Trace: the first Add moves the write position to 3000, and Get moves the read position to
    // 2000, leaving 1000 bytes. The second Add puts 1096 bytes at the end of the storage and 1904
    // at its start. The final Get must return the 1000 unread bytes of a, then all 3000 of b, in
    // that order.
    ASSERT_EQ(f.Get(out.data(), 4000), 4000);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 1000, a.begin() + 2000));
    EXPECT_TRUE(std::equal(out.begin() + 1000, out.end(), b.begin()));
    EXPECT_EQ(f.GetCount(), 0);
}

TEST(FIFOBuffer, FillingTheFreeRunAfterWrapKeepsStoredBytes)
{
    TFIFOBuffer f;
    const auto a = pattern(3000, 3);
    ASSERT_TRUE(f.Add(a.data(), 3000));
    std::vector<char> out(4096);
    ASSERT_EQ(f.Get(out.data(), 2500), 2500);
    const auto b = pattern(2000, 4);
    ASSERT_TRUE(f.Add(b.data(), 2000)); // wraps
    // After adding 3000 and taking 2500, the read position is 2500 with 500 bytes left. Adding
    // 2000 wraps the write position to 904, so FreeSize is 4096 - 2500 = 1596: the run from 904 up
    // to 2500. Filling that run exactly must not overwrite the 500 unread bytes of a.
    const auto c = pattern(f.FreeSize(), 5);
    ASSERT_TRUE(f.Add(c.data(), int(c.size())));
    EXPECT_EQ(f.GetCount(), 4096);
    ASSERT_EQ(f.Get(out.data(), 4096), 4096);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 500, a.begin() + 2500));
    EXPECT_TRUE(std::equal(out.begin() + 500, out.begin() + 2500, b.begin()));
    EXPECT_TRUE(std::equal(out.begin() + 2500, out.end(), c.begin()));
}

TEST(FIFOBuffer, GetNeverReturnsMoreThanItHolds)
{
    TFIFOBuffer f;
    std::vector<char> out(100, 'q');
    EXPECT_EQ(f.Get(out.data(), 10), 0); // empty: target untouched
    EXPECT_EQ(out[0], 'q');
    ASSERT_TRUE(f.Add("abc", 3));
    // A size of zero or below reads nothing and leaves the three stored bytes in place for the
    // next Get.
    EXPECT_EQ(f.Get(out.data(), 0), 0);
    EXPECT_EQ(f.Get(out.data(), -5), 0);
    // Get is capped by the count, not by the size asked for: 3 of the 100 bytes are written, and
    // out[3] keeps its 'q'.
    EXPECT_EQ(f.Get(out.data(), 100), 3);
    EXPECT_EQ(QByteArray(out.data(), 4), QByteArray("abcq"));
    EXPECT_EQ(f.GetCount(), 0);
    // A negative size is refused and stores nothing.
    EXPECT_FALSE(f.Add("abc", -1));
    EXPECT_EQ(f.GetCount(), 0);
}

// --- hub channel names

TEST(HubChannelNames, TableLookup)
{
    // Each row maps a port name to the expected channel ID, channel name, link name and master
    // flag. Both upper-case and lower-case hub prefixes must be found. "KAWA" and the bare "z" are
    // expected to give ID 1 with PRNChannel1 and PRNLink1.
    struct TCase {
        const char *Port;
        int ID;
        const char16_t *Channel;
        const char16_t *Link;
        bool Master;
    } cases[] = {
        {"ZELCOMMHUB BRAVEN", 1, u"Przeglądarka - drukarka", u"Przeglądarka - drukarka", true},
        {"zelcommhub foxen", 2, u"Przeglądarka - Kasa", u"Przeglądarka - Kasa", true},
        {"zelcommhub volt", 3, u"Volt", u"Volt", false},
        {"ZELCOMMHUB AUX 2", 11, u"AUX 2", u"AUX 2", true},
        {"ZELCOMMHUB EFT", 13, u"EFT", u"EFT", true},
        {"ZELCOMMHUB KAWA", 1, u"PRNChannel1", u"PRNLink1", true},
        {"z", 1, u"PRNChannel1", u"PRNLink1", true},
    };
    for (const TCase &c : cases) {
        THubChannelInfo info;
        ASSERT_TRUE(LookupHubChannel(QString::fromLatin1(c.Port), info)) << c.Port;
        EXPECT_EQ(info.ChannelID, c.ID) << c.Port;
        EXPECT_EQ(info.ChannelName, QString::fromUtf16(c.Channel)) << c.Port;
        EXPECT_EQ(info.LinkName, QString::fromUtf16(c.Link)) << c.Port;
        EXPECT_EQ(info.AsMaster, c.Master) << c.Port;
    }
    THubChannelInfo info;
    // Ordinary serial names such as /dev/ttyS0 and COM1 must not be taken for hub channels.
    EXPECT_FALSE(LookupHubChannel(QStringLiteral("/dev/ttyS0"), info));
    EXPECT_FALSE(LookupHubChannel(QStringLiteral("COM1"), info));
}

TEST(HubChannel, MissingServiceFailsToConnect)
{
    THubChannel hub;
    THubChannelInfo info;
    LookupHubChannel(QStringLiteral("ZELCOMMHUB BRAVEN"), info);
    // The process id in the service name keeps another test run's hub from answering. Connect must
    // fail and leave the channel closed, and a later Send must return false.
    EXPECT_FALSE(hub.Connect(QStringLiteral("pelmar-no-such-hub-%1").arg(::getpid()), info));
    EXPECT_FALSE(hub.IsOpen());
    QByteArray got;
    EXPECT_FALSE(hub.Send("x", 100)); // a write on no link is an error
}

// --- serial port

TEST(CommDevice, PortNames)
{
    // IsValidPortName accepts a /dev path and refuses an empty name or a bare word.
    EXPECT_TRUE(TRQTCommDevice::IsValidPortName(QStringLiteral("/dev/pts/7")));
    EXPECT_FALSE(TRQTCommDevice::IsValidPortName(QStringLiteral("")));
    EXPECT_FALSE(TRQTCommDevice::IsValidPortName(QStringLiteral("no-such-port")));
    TRQTCommDevice d;
    int setupErrors = 0;
    d.OnSetupError = [&] { ++setupErrors; };
    // SetPortName trims the surrounding spaces and accepts a /dev path that does not exist. A
    // refused name fires OnSetupError once and keeps the previous name. SetActive then fails on
    // the missing node and leaves a non-empty OpenErrorText.
    EXPECT_TRUE(d.SetPortName(QStringLiteral(" /dev/pelmar-none ")));
    EXPECT_EQ(d.PortName(), QStringLiteral("/dev/pelmar-none"));
    EXPECT_FALSE(d.SetPortName(QStringLiteral("no-such-port")));
    EXPECT_EQ(setupErrors, 1);
    EXPECT_EQ(d.PortName(), QStringLiteral("/dev/pelmar-none"));
    EXPECT_FALSE(d.SetActive(true));
    EXPECT_FALSE(d.Active());
    EXPECT_FALSE(d.OpenErrorText().isEmpty());
}

TEST(CommDevice, OpensPseudoTerminalWithoutModemLines)
{
    TPtyPeer peer;
    TRQTCommDevice d;
    // DTR and RTS are requested although a pseudo-terminal has no modem lines; the open is still
    // expected to succeed and the written bytes to reach the peer.
    d.SetDCBFlags(dcbBit(dcbBinary) | dcbBit(dcbDtrEnable) | dcbBit(dcbRtsEnable));
    ASSERT_TRUE(d.SetPortName(peer.path()));
    ASSERT_TRUE(d.SetActive(true)) << qPrintable(d.OpenErrorText());
    EXPECT_TRUE(d.Write("hello"));
    EXPECT_EQ(peer.receive(500, 5), QByteArray("hello"));
}

TEST(CommDevice, SilentLineTimesOutWithMinusOne)
{
    TPtyPeer peer;
    TRecordingInteraction ui;
    TRQTCommDevice d(&ui);
    ASSERT_TRUE(d.SetPortName(peer.path()));
    ASSERT_TRUE(d.SetActive(true));
    // Read timeouts are set after opening. With a 200 ms limit and no bytes sent, the 4-byte read
    // must fail with cetTimeout and LastError -1, fire OnError once, clear buf, and call the
    // interaction's keep-alive while it waits.
    d.UseRdTimeouts = true;
    d.RdTimeout = 200;
    int errors = 0;
    d.OnError = [&] { ++errors; };
    QByteArray buf("untouched");
    EXPECT_FALSE(d.Read(buf, 4, {}));
    EXPECT_EQ(d.LastErrorType(), cetTimeout);
    EXPECT_EQ(d.LastError(), -1);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(buf.isEmpty());
    EXPECT_GT(ui.KeepAliveCount, 0); // the window was kept alive while waiting
}

TEST(CommDevice, EndMarkerEndsReadAndKeepsTheRest)
{
    TPtyPeer peer;
    TRQTCommDevice d;
    ASSERT_TRUE(d.SetPortName(peer.path()));
    ASSERT_TRUE(d.SetActive(true));
    d.UseRdTimeouts = true;
    d.RdTimeout = 1000;
    // Both packets arrive in one burst, so the first Read must stop at the first end marker and
    // keep "cd\x03" buffered for the next call.
    peer.send(QByteArray("ab\x03"
                         "cd\x03",
                         6));
    QByteArray buf;
    ASSERT_TRUE(d.Read(buf, 100, QByteArray(1, '\x03')));
    EXPECT_EQ(buf, QByteArray("ab\x03"));
    // With the two-byte argument the packet is expected to end at the "\x03" already received. The
    // final Read with no marker returns exactly the 2 bytes asked for out of "xyz".
    ASSERT_TRUE(d.ReadPacket(buf, 100, QByteArray("\x03\x04")));
    EXPECT_EQ(buf, QByteArray("cd\x03"));
    peer.send("xyz");
    ASSERT_TRUE(d.Read(buf, 2, {}));
    EXPECT_EQ(buf, QByteArray("xy"));
}

TEST(CommDevice, EscCancelsWithinOnePoll)
{
    TPtyPeer peer;
    TRecordingInteraction ui;
    // The recording interaction reports Esc on its first keep-alive. With timeouts off, only
    // OnUserBreak setting aCancel can end the read. It must end with cetUserBreak and LastError -1
    // after one question and at most two keep-alive polls.
    ui.EscapeAfterKeepAlives = 1;
    TRQTCommDevice d(&ui);
    ASSERT_TRUE(d.SetPortName(peer.path()));
    ASSERT_TRUE(d.SetActive(true));
    d.UseRdTimeouts = false; // only Esc can end it
    int breaks = 0;
    d.OnUserBreak = [&](bool &aCancel) {
        ++breaks;
        aCancel = true;
    };
    QByteArray buf;
    EXPECT_FALSE(d.Read(buf, 10, {}));
    EXPECT_EQ(d.LastErrorType(), cetUserBreak);
    EXPECT_EQ(d.LastError(), -1);
    EXPECT_EQ(breaks, 1);
    EXPECT_LE(ui.KeepAliveCount, 2);
}

// --- TCP

TEST(TcpChannel, WriteOnClosedConnectionIsAnError)
{
    TTcpChannel c;
    // A Send before Connect must fail. After the peer accepts, the three bytes must arrive.
    EXPECT_FALSE(c.Send("abc", 100));
    TTcpPeer peer;
    c.Host = QStringLiteral("127.0.0.1");
    c.Port = peer.port();
    ASSERT_TRUE(c.Connect());
    ASSERT_TRUE(peer.accept());
    EXPECT_TRUE(c.Send("abc", 1000));
    EXPECT_EQ(peer.receive(500, 3), QByteArray("abc"));
}

TEST(TcpChannel, RefusedConnection)
{
    quint16 port = 0;
    {
        // The listener is destroyed at the end of this block and its port is released, so the
        // connect below is expected to be refused, with a non-empty ErrorText.
        TTcpPeer closed; // take a free port and give it back
        port = closed.port();
    }
    TTcpChannel c;
    c.Host = QStringLiteral("127.0.0.1");
    c.Port = port;
    EXPECT_FALSE(c.Connect());
    EXPECT_FALSE(c.ErrorText().isEmpty());
}
