// Unit Q5Devices: the cash register driver TQ5Device.
#pragma once

#include "core/archive/CashRegisterLink.h"
#include "core/common/Errors.h"
#include "devices/cashregister/Q5Protocol.h"
#include "devices/transport/FIFOBuffer.h"
#include "devices/transport/HubChannel.h"

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <functional>
#include <memory>

namespace pelmar
{

class IByteChannel;
class TRQTCommDevice;
class TTcpChannel;

namespace q5
{
// A failure of the link to the register; the caller shows it captioned "Błąd komunikacji z kasą".
// Its own namespace: the printer driver has an ECommError of its own.
PELMAR_DECLARE_ERROR(ECommError, EPelmarError)
} // namespace q5

enum TQ5DeviceType { dtSerialPort, dtConnectionHub, dtTcpConnection, dtUdpConnection };

struct TStatistic {
    qint64 min_time = 0;
    qint64 max_time = 0;
    qint64 total = 0;
    quint32 count = 0;
};
struct TStatisticCounters {
    quint32 WACK = 0;
    quint32 NAK = 0;
    quint32 RVI = 0;
    quint32 Retransmissions = 0;
};
struct TStatistics {
    TStatistic TransmitDelay;
    TStatistic HandshakeDelay;
    TStatisticCounters Counters;
};

class TQ5Device : public ICashRegisterLink
{
public:
    static constexpr int MaxTransmissions = 7;
    static constexpr int MaxWaits = 200;      // HT bytes in a row
    static constexpr int MaxHandshakes = 5;   // refused ENQs before giving up
    static constexpr int MaxStartResends = 1; // start packets sent again after no answer
    static constexpr int MaxRefusals = 2;     // '@' answers resumed after the question

    TQ5Device();
    ~TQ5Device() override;
    TQ5Device(const TQ5Device &) = delete;
    TQ5Device &operator=(const TQ5Device &) = delete;

    // The transports, opened and closed by the driver itself. The serial port's name and rate
    // are set on Comm(); the TCP connection goes to Ip:RemotePort; the hub channel is
    // ChannelID/ChannelName of the service HubServer. Setting the type turns the multiplexer off.
    TQ5DeviceType DeviceType() const { return FDeviceType; }
    void SetDeviceType(TQ5DeviceType aType);
    TRQTCommDevice &Comm() { return *FComm; }
    QString Ip;
    int RemotePort = 5001;
    QString HubServer = QStringLiteral("ZELCommHub");
    THubChannelInfo Channel;
    // Shorthands: the transport and its address in one call. An invalid port name makes the
    // next open fail with a message.
    void SetSerialLine(const QString &aPortName, int aBaudRate = 9600);
    void SetTcpLine(const QString &aHost, quint16 aPort);
    void SetHubLine(const QString &aServer, const THubChannelInfo &aChannel);
    // Any other line, as a test or a fuzzer feeds it; aOpen (re)opens it (false with a message),
    // none means the line is open as given. Counts as a line of type aType.
    void SetChannel(std::unique_ptr<IByteChannel> aChannel, TQ5DeviceType aType,
                    std::function<bool(QString &aError)> aOpen = {});
    // Sets every time-out of the link to aMs (the serial read, the receive phase, the packet
    // read, the pause after an unanswered start packet) and bounds a phase by 20 of them.
    void SetTimeout(int aMs);
    int Timeout() const { return FTimeout; }
    bool DisableTimeout = false;

    // Test facilities.
    bool GenerateCRCErrors = false;
    bool SendNak = false;
    TQ5CrcCheck CrcCheck;

    // Multiplexer: "FALWI", "ELZAB" or "RQT-4S".
    bool UseMultiplexer = false;
    int MuxChannel = 0;
    QByteArray MuxType;
    bool InitMultiplexer();

    const TStatistics &Statistics() const { return FStatistics; }
    void ResetStatistics() { FStatistics = {}; }

    bool Open();
    void CloseComPort() override;

    void AddStartPacket(char aTask, int aTransType, const QByteArray &aBegNo, const QByteArray &aEndNo,
                        int aSubType = -1);
    bool SendPackets(bool aShowDlg, bool aShowError, bool aStepMode);
    QString GetErrorPacket();
    const QByteArrayList &Packets() const { return FRxPackets; }
    TQ5PacketType ResultPacketsType() const { return FResultPacketsType; }

    // ICashRegisterLink
    int LoadPackets(TQ5PacketType aPacketType, const QByteArray &aFirst, const QByteArray &aLast, bool aReset,
                    bool aShowDlg, bool aStepMode) override;
    QByteArray GetResultPacketField(TQ5PacketType aPacketType, int aPacketNo, TQ5DBField aField,
                                    int aItemIndex = 0) override;
    std::optional<TDateTime> GetResultPacketDate(TQ5PacketType aPacketType, int aPacketNo,
                                                 TQ5DBField aField) override;
    bool GetPackets(bool aStepMode) override;
    int GetPacketsCount() const override { return int(FRxPackets.size()); }
    void ClearReceivedData() override { FRxPackets.clear(); }

private:
    IByteChannel *line() const;
    bool lineOpen() const;
    bool openLine(QString &aError);
    // Takes what the line holds now, waiting at most aWaitMs for the first byte; false when the
    // line failed or closed.
    bool fill(int aWaitMs);
    // Up to aMax bytes from the receive buffer, filling it within aWaitMs when empty.
    QByteArray take(int aMax, int aWaitMs);
    void purgeLine();
    void setActive(bool aValue);
    void reopen();
    void writeData(const QByteArray &aData);
    bool tryWrite(const QByteArray &aData);
    // One byte within aTimeoutMs, -1 when none came.
    int readByte(int aTimeoutMs);
    // Exactly aCount bytes or ECommError "Błąd odczytu.".
    QByteArray readBytes(int aCount);
    // The rest of a frame whose first byte was read; empty when it did not complete in time.
    QByteArray readPacket(char aFirst);
    void resetLink();
    void handshake(bool aShowDlg);
    void checkBreak();
    void checkDeadline() const;
    void startPhase();
    int receiveTimeout() const;
    int packetTimeout() const;
    void updateStatistic(TStatistic &aStatistic, qint64 aStart) const;
    void keepAlive();

    std::unique_ptr<TRQTCommDevice> FComm;
    std::unique_ptr<TTcpChannel> FTcp;
    std::unique_ptr<THubChannel> FHub;
    std::unique_ptr<IByteChannel> FOwnChannel;
    std::function<bool(QString &)> FOwnOpen;
    QString FPortName;          // the name asked for; Comm keeps it only when it is valid
    TFIFOBuffer FNetworkBuffer; // received, not yet taken: single bytes come from here
    TQ5DeviceType FDeviceType = dtSerialPort;
    bool FIsActive = false;
    bool FNoClosePort = false;
    bool FSendEOT = false;
    bool FStepModeFirstPacket = false;
    bool FTimeoutSet = false;
    int FTimeout = 6000;
    QByteArrayList FTxPackets;
    QByteArrayList FTxPacketsInfo;
    QByteArrayList FRxPackets;
    QByteArray FProcessName;
    TQ5PacketType FResultPacketsType = kptNone;
    TStatistics FStatistics;
    QElapsedTimer FClock;
    QDeadlineTimer FPhaseDeadline;
    qint64 FLastAck = 0;
};

// The text of an ECommError or any other failure of an import from a register, for a box
// captioned "Błąd komunikacji z kasą".
inline QString CommErrorCaption()
{
    return QStringLiteral("Błąd komunikacji z kasą");
}

} // namespace pelmar
