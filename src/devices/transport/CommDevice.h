#pragma once

#include "devices/transport/ByteChannel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSerialPort;

namespace pelmar
{

class IInteraction;

enum TRQTCommParity { cprNone, cprOdd, cprEven, cprMark, cprSpace };
enum TRQTCommStopBits { csb1, csb1_5, csb2 };
enum TRQTCommOperationType { cotSyncRead, cotSyncWrite, cotAsyncRead, cotAsyncWrite, cotSyncPacketRead };
enum TRQTDCBFlag {
    dcbBinary,
    dcbParity,
    dcbOutxCtsFlow,
    dcbOutxDsrFlow,
    dcbDtrEnable,
    dcbDtrHandshake,
    dcbDsrSensitivity,
    dcbTXContinueOnXoff,
    dcbOutX,
    dcbInX,
    dcbErrorChar,
    dcbNull,
    dcbRtsEnable,
    dcbRtsHandshake,
    dcbAbortOnError
};
// Bit n is the flag with ordinal n (the low 16 bits of the Windows DCB flag word).
using TRQTDCBFlags = quint16;
constexpr TRQTDCBFlags dcbBit(TRQTDCBFlag aFlag)
{
    return TRQTDCBFlags(1u << unsigned(aFlag));
}

// Flow control as the port settings dialog offers it; the values are those of QSerialPort.
enum TRQTCommFlowControl { cfcNone, cfcHardware, cfcXonXoff };
// The flow control the DCB flags ask for: XON/XOFF when either direction has it, else RTS/CTS when
// the CTS watch or the RTS handshake is on.
TRQTCommFlowControl FlowControlOf(TRQTDCBFlags aFlags);
// The flags with another flow control; every flag that is not about flow control is kept.
TRQTDCBFlags WithFlowControl(TRQTDCBFlags aFlags, TRQTCommFlowControl aFlow);

// What the port settings dialog sets. The defaults are the printer line's.
struct TRQTCommLineOptions {
    int BaudRate = 9600;
    int DataBits = 8;
    TRQTCommParity Parity = cprNone;
    TRQTCommStopBits StopBits = csb1;
    TRQTCommFlowControl FlowControl = cfcXonXoff;
    bool operator==(const TRQTCommLineOptions &) const = default;
};

// "Port NAME nie przyjął wszystkich wybranych ustawień." naming the refused ones when given.
QString RefusedSettingsText(const QString &aPortName, const QStringList &aRefused = {});

// Modem-line access of an open port. Kept apart so that a multiplexer that switches devices by
// DTR/RTS can drive the lines, and so that a line without them (a pseudo-terminal, a USB
// adapter without handshake wires) only loses this, never the port.
class IModemLines
{
public:
    virtual ~IModemLines() = default;
    virtual bool SetDTR(bool aOn) = 0;
    virtual bool SetRTS(bool aOn) = 0;
    // Bits: 1 CTS, 2 DSR, 4 RING, 8 DCD (the Windows MS_*_ON values >> 4).
    virtual bool ReadStatus(quint32 &aStatus) = 0;
};

// The serial port of the device drivers. Transfers run in the calling thread: it waits in short
// slices, calling IInteraction::keepAlive() between them and watching escapePressed(), so a
// read never outlives its call and nothing writes into the caller's buffer afterwards.
class TRQTCommDevice : public IByteChannel
{
public:
    explicit TRQTCommDevice(IInteraction *aInteraction = nullptr);
    ~TRQTCommDevice() override;
    TRQTCommDevice(const TRQTCommDevice &) = delete;
    TRQTCommDevice &operator=(const TRQTCommDevice &) = delete;

    // A name the platform accepts: on Windows COMn/LPTn (n 1..99); elsewhere an absolute device
    // path or a name the system lists.
    static bool IsValidPortName(const QString &aName);
    // The serial ports the system lists (names for PortName), sorted.
    static QStringList AvailablePorts();

    QString PortName() const { return FPortName; }
    // Validates, closes, stores and reopens when it was open. An invalid name changes nothing:
    // false and OnSetupError.
    bool SetPortName(const QString &aName);
    int PortType() const { return FPortType; } // 1 COM, 2 LPT

    bool Active() const;
    // Opening: false with OpenErrorText() when the port cannot be opened (the device stays
    // inactive). A port that refuses a chosen setting is not kept open either: false,
    // RefusedSettings() names what it refused, OpenErrorText() says so in Polish and
    // OnSetupError fires. Modem lines it lacks are ignored.
    bool SetActive(bool aActive);
    QString OpenErrorText() const { return FOpenError; }
    // The settings (as the port dialog names them) the line refused when they were last applied.
    QStringList RefusedSettings() const { return FRefused; }

    // Line settings; applied at once to an open port.
    int BaudRate() const { return FBaudRate; }
    void SetBaudRate(int aBaud);
    TRQTDCBFlags DCBFlags() const { return FDCBFlags; }
    void SetDCBFlags(TRQTDCBFlags aFlags);
    TRQTCommParity Parity() const { return FParity; }
    void SetParity(TRQTCommParity aParity);
    TRQTCommStopBits StopBits() const { return FStopBits; }
    void SetStopBits(TRQTCommStopBits aStopBits);
    int DataBits() const { return FDataBits; }
    void SetDataBits(int aBits); // 5..8 (4 is not supported by the platform)
    // All of the above at once (applied once to an open port); flow control through the DCB flags.
    TRQTCommLineOptions LineOptions() const;
    void SetLineOptions(const TRQTCommLineOptions &aOptions);

    // Milliseconds; the Use flags switch the limits on (otherwise a transfer waits for all its
    // bytes or for Esc).
    int RdTimeout = 5000;
    int WrTimeout = 5000;
    int RdByteTimeout = 0;
    int WrByteTimeout = 0;
    bool UseRdTimeouts = false;
    bool UseWrTimeouts = false;
    // Longest single wait before the window is kept alive and Esc looked at.
    int PollSliceMs = 25;

    bool Write(const QByteArray &aBuffer);
    // At most aLen bytes, ending early at the end marker aEOF (empty: exactly aLen bytes).
    bool Read(QByteArray &aBuffer, int aLen, const QByteArray &aEOF);
    // As Read, but ends as soon as the last byte received is one of the characters of aEOF.
    bool ReadPacket(QByteArray &aBuffer, int aLen, const QByteArray &aEOF);
    // Purges both directions, applies the settings again, clears errors and lifts an XOFF stop.
    void Reset();
    int InQueue();
    int OutQueue() const;
    TRQTCommErrorType LastErrorType() const { return FErrorType; }
    int LastError() const { return FError; }

    IModemLines &ModemLines() { return *FModemLines; }
    void SetModemLines(std::unique_ptr<IModemLines> aLines);
    QSerialPort *Port() const { return FPort.get(); }

    std::function<void()> OnError;                  // after a failed transfer
    std::function<void(bool &aCancel)> OnUserBreak; // Esc during a transfer; Cancel preset true
    std::function<void()> OnSetupError;             // invalid name, refused settings

    // IByteChannel
    bool IsOpen() const override { return Active(); }
    void Close() override { SetActive(false); }
    bool Send(const QByteArray &aData, int aTimeoutMs) override;
    bool ReceiveSome(QByteArray &aTo, int aMax, int aWaitMs) override;
    void Purge() override;
    TRQTCommErrorType ErrorType() const override { return FErrorType; }
    int ErrorCode() const override { return FError; }
    QString ErrorText() const override { return FErrorText; }

private:
    bool ReadImpl(QByteArray &aBuffer, int aLen, const QByteArray &aEOF, TRQTCommOperationType aType);
    bool ApplySettings();
    void SetError(TRQTCommErrorType aType, int aCode, const QString &aText = {});
    bool LineFailed(); // maps a port error to cetSystem; false when the port is fine
    bool UserCancelled();
    IInteraction &Ui();

    IInteraction *FInteraction;
    std::unique_ptr<QSerialPort> FPort;
    std::unique_ptr<IModemLines> FModemLines;
    QString FPortName;
    int FPortType = 1;
    QString FOpenError;
    QStringList FRefused;
    int FBaudRate = 9600;
    TRQTDCBFlags FDCBFlags = dcbBit(dcbBinary) | dcbBit(dcbOutX) | dcbBit(dcbInX);
    TRQTCommParity FParity = cprNone;
    TRQTCommStopBits FStopBits = csb1;
    int FDataBits = 8;
    TRQTCommErrorType FErrorType = cetNone;
    int FError = 0;
    QString FErrorText;
};

} // namespace pelmar
