#pragma once

#include "core/common/Errors.h"
#include "core/common/PelmarTypes.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace pelmar
{

class IPrinterECopy;
struct RFMRecord;

// What the printer said about a document or a file it was asked to check. A line that fails or
// stays silent, or a verdict that does not check, proves nothing either way.
enum class TVerifyResult { Confirmed, Rejected, NotVerified };

enum TFiscalState { fsNonFiscal = 0, fsFiscal = 1, fsFiscalClose = 2 };

// The answer of the fiscal-memory information query, fields in the printer's order.
struct TFiscalMemoryInfo {
    qint32 MemorySize = 0;
    qint32 RecordSize = 0;
    TFiscalState FiscalState = fsNonFiscal;
    QByteArray UniqueNO;
    QByteArray NIP;
    qint32 MaxRecordsCount = 0;
    qint32 RecordsCount = 0;
    qint32 MaxReportCount = 0;
    qint32 DailyReportCount = 0;
    qint32 MaxRamResetCount = 0;
    qint32 RamResetCount = 0;
    qint32 MaxPTUChangeCount = 0;
    qint32 PTUChangeCount = 0;
    qint32 MaxCurrencyChangeCount = 0;
    qint32 CurrencyChangeCount = 0;
    TDateTime FiscalizationDate = 0;
    TDateTime FiscalCloseDate = 0;
    QByteArray CurrencyName;
};

// What an import session needs from a fiscal printer. The device library implements it over
// the real line; the session and the importers see only this. Failures raise EPelmarError
// descendants whose message is the text for the user.
class IPrinterLink
{
public:
    virtual ~IPrinterLink() = default;

    // --- identity
    virtual QByteArray ReadPrinterUniqueNo() = 0; // empty when the printer gave none
    // The version text of the PosNet query and the reply time in milliseconds.
    virtual QByteArray ReadVersion(qint64 &aTimeMs) = 0;
    // The status byte of the ENQ exchange (bit 3: fiscal mode).
    virtual quint8 ReadStatusByte() = 0;
    virtual bool IsFiscal() { return (ReadStatusByte() & 0x08) != 0; }
    virtual TFiscalMemoryInfo ReadFiscalMemoryInfo() = 0;

    // --- fiscal-memory reading (added with the fiscal-memory import)
    // A link that cannot read the fiscal memory refuses every call with a message.
    // Error mode 1 and both read time limits of the line at 4000 ms, as the reading needs.
    virtual void PrepareFiscalMemoryReading() { NoFiscalMemory(); }
    // Positions the reading by date (the year minus 2000, each part as decimal text) or by
    // report number; aVersionEx picks the command variant of the model.
    virtual void FMSetFirstRecord(const QByteArray & /*aYear*/, const QByteArray & /*aMonth*/,
                                  const QByteArray & /*aDay*/, const QByteArray & /*aHour*/,
                                  const QByteArray & /*aMinute*/, const QByteArray & /*aSecond*/,
                                  int /*aVersionEx*/)
    {
        NoFiscalMemory();
    }
    virtual void FMSetFirstRecord(const QByteArray & /*aNumber*/, int /*aVersionEx*/) { NoFiscalMemory(); }
    // The next record into aRecord (fields of other kinds keep their values). A record whose
    // checksum fails raises EPelmarError with the checksum message and fills nothing.
    virtual void FMReadRecord(RFMRecord & /*aRecord*/, bool /*aNewMacedonianVersion*/) { NoFiscalMemory(); }
    // The last record read was the end of data.
    virtual bool FMEOF() const { return true; }

    // --- electronic-copy transfer (added with the electronic-copy import)
    // The printer's electronic-copy operations; nullptr when this link has none.
    virtual IPrinterECopy *ECopy() { return nullptr; }

    // --- verification by the printer
    // The printer recomputes the control code of a document text (aID 1 receipt, 2 invoice,
    // 3 daily report) or of a whole file's printout data (aID 4). Raises before anything is sent
    // when no fiscal printer answers on the line; afterwards a failure is NotVerified.
    virtual TVerifyResult CheckReceipt(const QByteArray & /*aData*/, const QByteArray & /*aHashCode*/,
                                       int /*aID*/, const QByteArray & /*aUniqueID*/)
    {
        NoVerification();
    }
    virtual TVerifyResult CheckFile(const QByteArray & /*aData*/, const QByteArray & /*aHashCode*/,
                                    int /*aID*/, const QByteArray & /*aUniqueID*/)
    {
        NoVerification();
    }

private:
    [[noreturn]] static void NoVerification()
    {
        throw EPelmarError(QStringLiteral("Weryfikacja możliwa tylko na protokole drukarki / PC2"));
    }

    [[noreturn]] static void NoFiscalMemory()
    {
        throw EPelmarError(QStringLiteral("To połączenie nie pozwala czytać pamięci fiskalnej drukarki"));
    }
};

} // namespace pelmar
