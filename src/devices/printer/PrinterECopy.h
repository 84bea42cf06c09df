#pragma once

#include "core/archive/PrinterECopy.h"
#include "devices/printer/ECopyPackets.h"

#include <QElapsedTimer>

#include <optional>

namespace pelmar
{

// What the electronic-copy transfer needs of the printer's line. The printer driver provides
// it; the transfer itself knows only frames.
class IECopyLine
{
public:
    virtual ~IECopyLine() = default;
    // Drops whatever the line still holds (a late answer must not pass for the next one).
    virtual void ECopyClearInput() = 0;
    // Sends a command body with its checksum and frame.
    virtual void ECopyWrite(const QByteArray &aBody) = 0;
    // One whole answer frame (ESC P ... ESC \) of at most aLimit bytes; empty when none arrived
    // within aTimeOutMs. A user cancellation raises.
    virtual QByteArray ECopyReadFrame(int aLimit, int aTimeOutMs) = 0;
    // The "#v" version text, followed by the line reset.
    virtual QByteArray ECopyVersion() = 0;
    // The first daily report at or after aFromDate in the fiscal memory, when the printer can
    // tell: its date and number. nullopt leaves the search to the electronic copy; a record
    // that does not come or does not read raises.
    struct TFirstReport {
        TDateTime Date = 0;
        int Number = 0;
    };
    virtual std::optional<TFirstReport> ECopyFirstReportFromFM(TDateTime aFromDate)
    {
        Q_UNUSED(aFromDate);
        return std::nullopt;
    }
    // True once the user has cancelled: then an error inside a transfer propagates.
    virtual bool ECopyUserCancelled() const { return false; }
};

// The electronic-copy transfer of the fiscal-printer driver (FiscalPrinter's ECopy routines).
class TPrinterECopy : public IPrinterECopy
{
public:
    explicit TPrinterECopy(IECopyLine &aLine);

    // From the configuration by default; tests lower the time-out.
    bool BigPackets = false;
    int TimeoutMs = 11000;
    int ReadLimit = 81920;
    bool ForceHex = false; // every packet in hex from the start (for measuring the hex pass)
    TECopyPacketLoop::TLimits Limits;

    QByteArray ECopyReadVersion() override { return FLine.ECopyVersion(); }
    TECopyFile ECopyGetFile(const QByteArray &aFileName, const QByteArray &aUniqueID,
                            bool aReadCache) override;
    TECopyFile ECopyGetFileByNo(int aReportNo, bool aFiscal, const QByteArray &aUniqueID,
                                bool aInternal) override;
    bool ECopyGetReportRange(TDateTime aFromDate, TDateTime aToDate, int &aFromNo, int &aToNo) override;
    void SetOnProgressCallback(TOnProgress aCallback) override { FOnProgressCallback = std::move(aCallback); }
    void ECopyRaiseTimeout(int aAtLeastMs) override { TimeoutMs = qMax(TimeoutMs, aAtLeastMs); }

    // One file (single-file mode): the packet loop over the line.
    TECopyFile ECopyGetFiles(const QByteArray &aFrom, const QByteArray &aTo, const QByteArray &aUniqueID,
                             bool aReadCache);
    // The electronic copy's search for the first report of a date range: false when the printer
    // holds none; raises when no valid answer comes after the repeats.
    bool ECopySearchDates(TDateTime aFromDate, TDateTime aToDate, int &aFromNo);
    // Builds and writes one request.
    void ECopyRead(int aKind, const QByteArray &aFirstName, const QByteArray &aSecondName, int aOperation,
                   const QByteArray &aPath, int aDataMode, bool aCache);

    qint64 DataTransfered() const { return FDataTransfered; }
    qint64 TransferSpeed() const { return FTransferSpeed; }
    // Frames read during the last transfer, and how many of them were repeats (for the log).
    int Repeats() const { return FRepeats; }

private:
    void ResetProgress();
    void AddProgress(qint64 aBytes);

    IECopyLine &FLine;
    TOnProgress FOnProgressCallback;
    qint64 FDataTransfered = 0;
    qint64 FTransferSpeed = 0;
    QElapsedTimer FStartTime;
    int FRepeats = 0;
};

} // namespace pelmar
