/*
 * Drives TQ5Device::InitMultiplexer against fake modem lines and a byte line that captures writes.
 * FALWI switching pulses DTR and is polled until the status lines show the wanted channel. ELZAB
 * selects a channel by fixed RTS and DTR levels, and RQT-4S receives an in-band command on the
 * data line. Sockets, hubs, ports without modem lines and unknown types must fail or throw instead
 * of reporting success.
 */
#include "devices/cashregister/Q5Device.h"
#include "devices/transport/ByteChannel.h"
#include "devices/transport/CommDevice.h"

#include <gtest/gtest.h>

namespace pelmar
{
namespace
{

// The modem lines of a multiplexer: every DTR pulse moves it to its next channel, whose
// number it shows on the status lines.
class TFakeMux : public IModemLines
{
public:
    // Log and Channel are references, so the test can still read them after the device takes
    // ownership of the fake through unique_ptr.
    explicit TFakeMux(QStringList &aLog, int &aChannel)
        : Log(aLog)
        , Channel(aChannel)
    {
    }
    QStringList &Log;
    int &Channel;
    bool Dtr = false;
    bool SetDTR(bool aOn) override
    {
        // Only a rising edge advances the channel, wrapping from 15 back to 0; holding DTR high or
        // dropping it never moves it.
        if (!Dtr && aOn)
            Channel = (Channel + 1) % 16;
        Dtr = aOn;
        Log << QStringLiteral("DTR%1").arg(int(aOn));
        return true;
    }
    bool SetRTS(bool aOn) override
    {
        Log << QStringLiteral("RTS%1").arg(int(aOn));
        return true;
    }
    bool ReadStatus(quint32 &aStatus) override
    {
        // The status bits are the channel number itself, so the wanted channel shows once enough
        // pulses have gone out.
        aStatus = quint32(Channel);
        return true;
    }
};

// A port without modem lines (a pseudo-terminal, an adapter without the wires).
class TNoLines : public IModemLines
{
public:
    // Every call fails, as on a line with no modem wires.
    bool SetDTR(bool) override { return false; }
    bool SetRTS(bool) override { return false; }
    bool ReadStatus(quint32 &) override { return false; }
};

// A line that keeps what the driver writes.
class TCaptureLine : public IByteChannel
{
public:
    explicit TCaptureLine(QByteArray &aWritten)
        : Written(aWritten)
    {
    }
    // Written belongs to the test and gathers every sent block in order.
    QByteArray &Written;
    bool IsOpen() const override { return true; }
    void Close() override {}
    bool Send(const QByteArray &a, int) override
    {
        Written += a;
        return true;
    }
    // Reports success without adding any bytes.
    bool ReceiveSome(QByteArray &, int, int) override { return true; }
    void Purge() override {}
    TRQTCommErrorType ErrorType() const override { return cetNone; }
    int ErrorCode() const override { return 0; }
    QString ErrorText() const override { return {}; }
};

// Masks for single groups of DCB flags: handshake on DTR and RTS, and output flow control on CTS
// and DSR.
constexpr TRQTDCBFlags kHandshake = dcbBit(dcbDtrHandshake) | dcbBit(dcbRtsHandshake);
constexpr TRQTDCBFlags kOutputFlow = dcbBit(dcbOutxCtsFlow) | dcbBit(dcbOutxDsrFlow);

TEST(Q5Multiplexer, FalwiPulsesDtrUntilTheChannelShows)
{
    QStringList log;
    int channel = 0;
    TQ5Device d;
    d.Comm().SetModemLines(std::make_unique<TFakeMux>(log, channel));
    d.UseMultiplexer = true;
    d.MuxType = "falwi";
    d.MuxChannel = 5;
    EXPECT_TRUE(d.InitMultiplexer());
    // Starting from 0, five rising edges reach channel 5.
    EXPECT_EQ(channel, 5);
    // The port drives DTR and RTS itself again afterwards.
    EXPECT_EQ(d.Comm().DCBFlags() & kHandshake, kHandshake);
    EXPECT_EQ(log.mid(0, 3).join(u','), QStringLiteral("DTR1,RTS1,RTS0"));

    // A channel the multiplexer never shows: 32 pulses, then false.
    QStringList stuckLog;
    int stuck = 0;
    TQ5Device d2;
    d2.Comm().SetModemLines(std::make_unique<TFakeMux>(stuckLog, stuck));
    d2.MuxType = "FALWI";
    // The fake wraps at 16, so it never shows 99; the 32 expected falling edges make two full
    // cycles. "falwi" above and "FALWI" here select the same kind.
    d2.MuxChannel = 99;
    EXPECT_FALSE(d2.InitMultiplexer());
    EXPECT_EQ(stuckLog.count(QStringLiteral("DTR0")), 32);
}

TEST(Q5Multiplexer, ElzabSetsTheLinesOfTheChannel)
{
    const struct {
        int Channel;
        bool Rts, Dtr;
    } table[] = {{1, true, false}, {2, true, true}, {3, false, false}, {4, false, true}, {5, true, false}};
    for (const auto &t : table) {
        QStringList log;
        int channel = 0;
        TQ5Device d;
        d.Comm().SetModemLines(std::make_unique<TFakeMux>(log, channel));
        d.Comm().SetDCBFlags(d.Comm().DCBFlags() | kOutputFlow);
        d.MuxType = "ELZAB";
        d.MuxChannel = t.Channel;
        EXPECT_TRUE(d.InitMultiplexer());
        // The output flow control set before the call must be cleared.
        EXPECT_EQ(d.Comm().DCBFlags() & kOutputFlow, 0) << t.Channel;
        EXPECT_EQ(log.mid(0, 2).join(u','), QStringLiteral("RTS0,DTR0"));
        EXPECT_EQ(log.contains(QStringLiteral("RTS1")), t.Rts) << t.Channel;
        EXPECT_EQ(log.contains(QStringLiteral("DTR1")), t.Dtr) << t.Channel;
    }
}

TEST(Q5Multiplexer, Rqt4sByPrefixAndNoModemLinesFails)
{
    QByteArray written;
    TQ5Device d;
    d.SetChannel(std::make_unique<TCaptureLine>(written), dtSerialPort);
    d.Comm().SetDCBFlags(d.Comm().DCBFlags() | kOutputFlow);
    const TRQTDCBFlags before = d.Comm().DCBFlags();
    d.MuxType = "RQT-4S";
    d.MuxChannel = 3;
    EXPECT_TRUE(d.InitMultiplexer());
    // The switch is "$$$" followed by the channel as a single byte.
    EXPECT_EQ(written, QByteArray("$$$\x03"));
    // After the command is written, the flags set before the call are in force again.
    EXPECT_EQ(d.Comm().DCBFlags(), before); // the port's flags come back

    // A socket, or a port without modem lines: the switch fails rather than pretends.
    TQ5Device tcp;
    tcp.SetTcpLine(QStringLiteral("127.0.0.1"), 1);
    tcp.MuxType = "FALWI";
    // A TCP line has no modem lines to pulse.
    EXPECT_FALSE(tcp.InitMultiplexer());
    for (const char *type : {"FALWI", "ELZAB"}) {
        TQ5Device bare;
        bare.Comm().SetModemLines(std::make_unique<TNoLines>());
        bare.MuxType = type;
        bare.MuxChannel = 1;
        EXPECT_FALSE(bare.InitMultiplexer()) << type;
    }
    TQ5Device hub;
    hub.SetHubLine(QStringLiteral("hub"), {});
    hub.MuxType = "ELZAB";
    // A hub line throws q5::ECommError instead of returning false.
    EXPECT_THROW(hub.InitMultiplexer(), q5::ECommError);
    QStringList log;
    int channel = 0;
    TQ5Device other;
    other.Comm().SetModemLines(std::make_unique<TFakeMux>(log, channel));
    other.MuxType = "XYZ";
    // An unknown type fails even when the lines work.
    EXPECT_FALSE(other.InitMultiplexer());
}

} // namespace
} // namespace pelmar
