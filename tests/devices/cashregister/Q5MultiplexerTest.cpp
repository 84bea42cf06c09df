#include "devices/cashregister/Q5Device.h"

#include <gtest/gtest.h>

namespace pelmar
{
namespace
{

// The modem lines of a multiplexer: every DTR pulse moves it to its next channel, whose
// number it shows on the status lines.
class TFakeMux : public IQ5LineControl
{
public:
    QStringList Log;
    int Channel = 0;
    bool Dtr = false;
    void SetDtr(bool aOn) override
    {
        if (!Dtr && aOn)
            Channel = (Channel + 1) % 16;
        Dtr = aOn;
        Log << QStringLiteral("DTR%1").arg(int(aOn));
    }
    void SetRts(bool aOn) override { Log << QStringLiteral("RTS%1").arg(int(aOn)); }
    int ModemStatus() override { return Channel; }
    void SetLineHandshake(bool aOn) override { Log << QStringLiteral("HS%1").arg(int(aOn)); }
    void SetOutputFlowControl(bool aOn) override { Log << QStringLiteral("FC%1").arg(int(aOn)); }
    void Wait(int) override {}
};

class TFakeLine : public IQ5Line
{
public:
    explicit TFakeLine(TFakeMux *aMux, TQ5LineKind aKind = TQ5LineKind::Serial)
        : FMux(aMux)
        , FKind(aKind)
    {
    }
    QByteArray Written;
    TQ5LineKind Kind() const override { return FKind; }
    bool Open(QString &) override { return true; }
    void Close() override {}
    bool IsOpen() const override { return true; }
    bool Write(const QByteArray &a) override
    {
        Written += a;
        return true;
    }
    QByteArray Read(int, int) override { return {}; }
    qint64 BytesWaiting() override { return 0; }
    void Purge() override {}
    IQ5LineControl *LineControl() override { return FMux; }

private:
    TFakeMux *FMux;
    TQ5LineKind FKind;
};

TEST(Q5Multiplexer, FalwiPulsesDtrUntilTheChannelShows)
{
    TFakeMux mux;
    TQ5Device d;
    d.SetLine(std::make_unique<TFakeLine>(&mux));
    d.UseMultiplexer = true;
    d.MuxType = "falwi";
    d.MuxChannel = 5;
    EXPECT_TRUE(d.InitMultiplexer());
    EXPECT_EQ(mux.Channel, 5);
    EXPECT_EQ(mux.Log.last(), QStringLiteral("HS1"));
    // A channel the multiplexer never shows: 32 pulses, then false.
    TFakeMux stuck;
    TQ5Device d2;
    d2.SetLine(std::make_unique<TFakeLine>(&stuck));
    d2.MuxType = "FALWI";
    d2.MuxChannel = 99;
    EXPECT_FALSE(d2.InitMultiplexer());
    EXPECT_EQ(stuck.Log.count(QStringLiteral("DTR0")), 32);
}

TEST(Q5Multiplexer, ElzabSetsTheLinesOfTheChannel)
{
    const struct {
        int Channel;
        bool Rts, Dtr;
    } table[] = {{1, true, false}, {2, true, true}, {3, false, false}, {4, false, true}, {5, true, false}};
    for (const auto &t : table) {
        TFakeMux mux;
        TQ5Device d;
        d.SetLine(std::make_unique<TFakeLine>(&mux));
        d.MuxType = "ELZAB";
        d.MuxChannel = t.Channel;
        EXPECT_TRUE(d.InitMultiplexer());
        EXPECT_EQ(mux.Log.mid(0, 3).join(u','), QStringLiteral("FC0,RTS0,DTR0"));
        EXPECT_EQ(mux.Log.contains(QStringLiteral("RTS1")), t.Rts) << t.Channel;
        EXPECT_EQ(mux.Log.contains(QStringLiteral("DTR1")), t.Dtr) << t.Channel;
    }
}

TEST(Q5Multiplexer, Rqt4sByPrefixAndNoModemLinesFails)
{
    TFakeMux mux;
    auto line = std::make_unique<TFakeLine>(&mux);
    TFakeLine *raw = line.get();
    TQ5Device d;
    d.SetLine(std::move(line));
    d.MuxType = "RQT-4S";
    d.MuxChannel = 3;
    EXPECT_TRUE(d.InitMultiplexer());
    EXPECT_EQ(raw->Written, QByteArray("$$$\x03"));

    // A socket or a pseudo-terminal has no modem lines: the switch fails rather than pretends.
    TQ5Device tcp;
    tcp.SetLine(std::make_unique<TFakeLine>(nullptr, TQ5LineKind::Tcp));
    tcp.MuxType = "FALWI";
    EXPECT_FALSE(tcp.InitMultiplexer());
    TQ5Device hub;
    hub.SetLine(std::make_unique<TFakeLine>(nullptr, TQ5LineKind::Hub));
    hub.MuxType = "ELZAB";
    EXPECT_THROW(hub.InitMultiplexer(), q5::ECommError);
    TQ5Device other;
    other.SetLine(std::make_unique<TFakeLine>(&mux));
    other.MuxType = "XYZ";
    EXPECT_FALSE(other.InitMultiplexer());
}

} // namespace
} // namespace pelmar
