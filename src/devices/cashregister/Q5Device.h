// Unit Q5Devices: the cash register driver TQ5Device.
#pragma once

#include "core/archive/CashRegisterLink.h"
#include "core/common/Errors.h"
#include "devices/cashregister/Q5Line.h"
#include "devices/cashregister/Q5Protocol.h"

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <memory>

namespace pelmar
{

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

    // The transport; the driver opens and closes it. DeviceType follows the line's kind.
    void SetLine(std::unique_ptr<IQ5Line> aLine);
    TQ5DeviceType DeviceType() const { return FDeviceType; }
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

    std::unique_ptr<IQ5Line> FLine;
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
