#pragma once

#include "core/archive/PrinterLink.h"
#include "core/common/Errors.h"
#include "core/formats/FMRecord.h"
#include "devices/transport/CommDevice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace pelmar
{

class IInteraction;
class TTcpChannel;
class THubChannel;

// Transport failures of the printer line; the message is the text for the user.
PELMAR_DECLARE_ERROR(EPQ470CommError, EPelmarError)
// Raised by the TCP frame reader (Esc); its creation has shown "Błąd komunikacji z drukarką".
PELMAR_DECLARE_ERROR(ECommError, EPQ470CommError)

enum TCharacterSet { csWINDOWS, csIBM_LATIN2, csISO_LATIN, csMAZOVIA };

// The fiscal-printer driver (PosNet protocol). The link (channels, frames, reads, status,
// error mode) lives in PrinterLink.cpp, the identity queries in PrinterIdentity.cpp; further
// operations (fiscal memory, electronic copy, verification) go into files of their own.
class TFPrinter
{
public:
    static constexpr char ESC = 27;
    static constexpr char ENQ = 5;

    explicit TFPrinter(IInteraction *aInteraction = nullptr);
    ~TFPrinter();
    TFPrinter(const TFPrinter &) = delete;
    TFPrinter &operator=(const TFPrinter &) = delete;

    // --- the line
    // Closes the line and opens it on aPort: "brak" or empty = none; a name beginning with "Z" =
    // a hub channel of service HubServer; otherwise a serial port (or TCP when switched on).
    // False with "Nie można otworzyć portu ... Zmień port !" shown; the line is then closed.
    bool Open(const QString &aPort, bool aPC2 = false);
    void Close(bool aPC2 = false);
    bool Reopen();
    bool IsOpen() const;
    void ResetCommunication();
    QString PortName() const { return FPortName; }

    // TCP (switching on connects afresh; a failed connection raises EPQ470CommError).
    QString IP;
    quint16 TCPPort = 5001;
    bool UseTCPConnection() const { return FUseTCPConnection; }
    void SetUseTCPConnection(bool aOn);
    void Connect();

    // Hub: the local service's name and the channel of the open line.
    QString HubServer = QStringLiteral("ZELCommHub");
    bool HubMode() const { return FHubMode; }
    int ChannelID() const;
    QString ChannelName() const;
    int HubStandardTimeout = 10000;
    int HubTestTimeOut = 10000;
    int HubTimeOut = 10000;

    // Time-outs of the other channels (serial: COMPort's RdTimeout/WrTimeout).
    int TcpFrameTimeout = 5000;
    int TcpReadTimeout = 11000;
    int TcpWriteTimeout = 5000;
    // Every read and write time-out of every channel at once (tests and the command line).
    void SetAllTimeouts(int aMs);

    TRQTCommDevice &COMPort() { return *FCOMPort; }
    TRQTCommDevice &Port() { return *FCOMPort; }

    // --- frames and writing
    // Two upper-case hex digits of 0xFF XOR every byte of aBody.
    static QByteArray Checksum(const QByteArray &aBody);
    // Mode bit 0: append the checksum; bit 1: wrap in ESC "P" ... ESC "\".
    static QByteArray Frame(const QByteArray &aBody, int aMode);
    static bool CheckPacketCRC(const QByteArray &aPacket);
    void Write(const QByteArray &aBuffer, int aMode, bool aPC2 = false);
    void DoWrite(bool aPC2 = false);
    QByteArray SentSequence() const { return FSentSequence; }
    bool LastTransferOK() const { return FLastTransferOK; }

    // --- reading
    // The initial content of aBuffer chooses the mode: empty or NUL = exactly aLen bytes;
    // anything else = one frame from ESC "P" to ESC "\" of at most aLen bytes. A silent line
    // gives an empty frame; a frame cut short, a failed fixed read or Esc raise EPQ470CommError.
    void Read(QByteArray &aBuffer, int aLen, bool aMsgBox = true, bool aPC2 = false);
    // Read with a temporary time-out and no error boxes; false on failure (Esc still raises).
    bool ReadTimeOut(QByteArray &aBuffer, int aLen, int aTimeOut);
    // Polled read of up to aLen bytes ending with the byte aEOF (included).
    bool ReadTimeOutEx(QByteArray &aBuffer, int aLen, char aEOF, int aTimeOut);
    // Sends one control byte and reads the one-byte answer; nothing received raises.
    void ReadStatusByte(char aCommand, quint8 &aStatusByte);
    void SetErrorMode(int aMode);

    // A frame's body after its checksum is verified (EPQ470CommError when wrong); empty for an
    // empty frame. Used by every query.
    QByteArray ReadAnswerBody(int aLimit);
    // The frame reader on its own: moves the first whole frame of aPending (noise before it
    // dropped) to aFrame. aScanned: how far aPending was searched for the end already (kept by
    // the caller between calls, 0 for fresh bytes). -1 too long, 0 incomplete, 1 taken.
    static int TakeFrameFrom(QByteArray &aPending, qsizetype &aScanned, QByteArray &aFrame, int aLimit);

    QByteArray StrPQ470(const QByteArray &aText) const;
    TCharacterSet CharacterSet = csMAZOVIA;

    // Error-mode flags.
    bool Diagnostic() const { return FDiagnostic; }
    bool LongStatus() const { return FLongStatus; }
    bool AutoAnswer() const { return FAutoAnswer; }
    bool DLEStatus() const { return FDLEStatus; }
    bool UserCancel() const { return FUserCancel; }

    // --- identity (PrinterIdentity.cpp)
    QByteArray ReadPrinterUniqueNo();
    void ReadVersion(bool aPosNet, QByteArray &aVersionText, qint64 &aTime);
    TFiscalMemoryInfo ReadFiscalMemoryInfo();
    QByteArray FiscVersion;
    QByteArray ApplVersion;
    // The parsers, on answer bodies (checksum already stripped).
    static QByteArray ParseUniqueNo(const QByteArray &aBody);
    static QByteArray ParseVersion(const QByteArray &aBody, bool aPosNet, QByteArray *aFiscVersion = nullptr,
                                   QByteArray *aApplVersion = nullptr);
    static TFiscalMemoryInfo ParseFiscalMemoryInfo(const QByteArray &aBody);
    static TDateTime ParseFixedDateTime(const QByteArray &aText); // 0 when it does not convert

    // --- fiscal memory (PrinterFiscalMemory.cpp)
    void FMSetFirstRecord(const QByteArray &aYear, const QByteArray &aMonth, const QByteArray &aDay,
                          const QByteArray &aHour, const QByteArray &aMinute, const QByteArray &aSecond,
                          int aVersionEx);
    void FMSetFirstRecord(const QByteArray &aNumber, int aVersionEx);
    // The next record into aRecord; a damaged answer raises and fills nothing.
    void FMReadRecord(RFMRecord &aRecord, bool aNewMacedonianVersion);
    bool FMEOF() const { return FFMEOF; }

    // --- verification by the printer (PrinterVerify.cpp)
    // A fiscal printer answers the status query (the line is opened again when closed).
    bool CheckIfPrinter();
    // The printer recomputes the control code of a document text (aID 1 receipt, 2 invoice,
    // 3 daily report) or of an electronic-copy file's data (aID 4). Raise only when no fiscal
    // printer is on the line; a failure after that gives NotVerified, never a verdict.
    TVerifyResult CheckReceipt(const QByteArray &aData, const QByteArray &aHashCode, int aID,
                               const QByteArray &aUniqueID);
    TVerifyResult CheckFile(const QByteArray &aData, const QByteArray &aHashCode, int aID,
                            const QByteArray &aUniqueID);
    // The @EV packet bodies, without checksum and frame, in sending order. aFile: 128-byte
    // chunks in hex; otherwise 256-byte chunks of text given already in the printer's code page.
    static QList<QByteArray> VerifyPackets(const QByteArray &aData, const QByteArray &aHashCode, int aID,
                                           const QByteArray &aUniqueID, bool aFile);
    // The verdict of an @EV answer body: "1" confirmed, other digits rejected, anything else
    // (no "@EV", no "/", an empty verdict) not verified.
    static TVerifyResult ParseVerdict(const QByteArray &aBody);

private:
    TVerifyResult SendForVerification(const QByteArray &aData, const QByteArray &aHashCode, int aID,
                                      const QByteArray &aUniqueID, bool aFile);
    enum class TWaitEnd { Done, Timeout, LineError, Break };
    IByteChannel *Line() const;
    IInteraction &Ui() const;
    TWaitEnd Pump(const std::function<bool()> &aDone, int aTimeoutMs);
    int FrameTimeout() const;
    int FixedTimeout() const;
    // -1 too long, 0 incomplete, 1 a whole frame moved from FPending to aFrame.
    int TakeFrame(QByteArray &aFrame, int aLimit);
    [[noreturn]] void FailLine(TRQTCommErrorType aType, int aCode, const QString &aDetail);
    [[noreturn]] void FailTimeout(bool aMsgBox);
    [[noreturn]] void FailBreak();
    void ReceiveLogged(QByteArray &aTo, int aMax, int aWaitMs, bool &aOk);

    IInteraction *FInteraction;
    std::unique_ptr<TRQTCommDevice> FCOMPort;
    std::unique_ptr<TTcpChannel> FTcp;
    std::unique_ptr<THubChannel> FHub;
    QString FPortName = QStringLiteral("brak");
    bool FUseTCPConnection = false;
    bool FHubMode = false;
    bool FBreak = false;
    bool FUserCancel = false;
    bool FOnErrorAttached = true;
    bool FLastTransferOK = true;
    QByteArray FSentSequence;
    QByteArray FPending;      // received and not yet taken by a read
    qsizetype FFrameScan = 0; // FPending searched for a frame end up to here
    bool FDiagnostic = false;
    bool FLongStatus = true;
    bool FAutoAnswer = false;
    bool FDLEStatus = false;
    bool FFMEOF = false; // the last fiscal-memory record read was the end of data
};

} // namespace pelmar
