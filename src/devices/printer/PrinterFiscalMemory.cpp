// TFPrinter: positioning and reading the fiscal memory, record by record.
#include "devices/printer/FMAnswer.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/printer/PrinterLinkAdapter.h"

namespace pelmar
{

void TFPrinter::FMSetFirstRecord(const QByteArray &aYear, const QByteArray &aMonth, const QByteArray &aDay,
                                 const QByteArray &aHour, const QByteArray &aMinute,
                                 const QByteArray &aSecond, int aVersionEx)
{
    ResetCommunication();
    Write(FMPositionByDateBody(aYear, aMonth, aDay, aHour, aMinute, aSecond, aVersionEx), 3);
    FFMEOF = false;
}

void TFPrinter::FMSetFirstRecord(const QByteArray &aNumber, int aVersionEx)
{
    ResetCommunication();
    Write(FMPositionByNumberBody(aNumber, aVersionEx), 3);
    FFMEOF = false;
}

void TFPrinter::FMReadRecord(RFMRecord &aRecord, bool aNewMacedonianVersion)
{
    // Whatever is still on the line is a late or repeated answer to an earlier request: read as
    // the answer to this one, it would store a record twice.
    FPending.clear();
    FFrameScan = 0;
    // Only what came in: a positioning command may still wait to go out.
    if (IByteChannel *line = Line()) {
        QByteArray stale;
        line->ReceiveSome(stale, 1 << 16, 0);
    }
    Write(FMNextRecordBody(aNewMacedonianVersion), 2);
    QByteArray answer = QByteArrayLiteral("\\");
    Read(answer, 512, true);
    // A damaged answer raises before anything of it reaches the record.
    DecodeFMRecord(answer, aRecord);
    FFMEOF = aRecord.RecordType == fmrtEndOfData;
}

void TPrinterLinkAdapter::PrepareFiscalMemoryReading()
{
    FPrinter.SetErrorMode(1);
    FPrinter.COMPort().RdTimeout = FMReadTimeout;
    FPrinter.COMPort().RdByteTimeout = FMReadTimeout;
}

} // namespace pelmar
