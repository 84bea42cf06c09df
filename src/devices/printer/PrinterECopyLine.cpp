// FiscalPrinter: the electronic-copy transfer on the driver's line.
#include "devices/printer/PrinterECopyLine.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/config/Config.h"

#include <algorithm>

namespace pelmar
{

QByteArray TFPrinterECopyLine::ECopyReadFrame(int aLimit, int aTimeOutMs)
{
    QByteArray frame = QByteArrayLiteral("\\");
    if (!FPrinter.ReadTimeOut(frame, aLimit, aTimeOutMs))
        return {};
    return frame;
}

QByteArray TFPrinterECopyLine::ECopyVersion()
{
    QByteArray version;
    qint64 time = 0;
    FPrinter.ReadVersion(true, version, time);
    FPrinter.ResetCommunication();
    return version;
}

namespace
{

// The fiscal-memory reading variant the date search positions with, whatever the model.
constexpr int SearchVersionEx = 2;
// Records read from the position before the search is left to the electronic copy.
constexpr int SearchRecords = 30;

QByteArray Number(int aValue)
{
    return QByteArray::number(aValue);
}

} // namespace

std::optional<IECopyLine::TFirstReport> TFPrinterECopyLine::ECopyFirstReportFromFM(TDateTime aFromDate)
{
    FPrinter.SetErrorMode(1);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    DecodeDate(aFromDate, y, mo, d);
    DecodeTime(aFromDate, h, mi, s, ms);
    FPrinter.FMSetFirstRecord(Number(y - 2000), Number(mo), Number(d), Number(h), Number(mi), Number(s),
                              SearchVersionEx);
    for (int i = 0; i < SearchRecords; ++i) {
        RFMRecord r; // fields of other kinds must not carry over from the record before
        FPrinter.FMReadRecord(r, false);
        if (FPrinter.FMEOF())
            return std::nullopt;
        // Only these kinds count; any other record, the 2013 reports included, is passed over.
        if (r.RecordType != fmrtNewDailyReport && r.RecordType != fmrtNewDailyReportWithTotals &&
            r.RecordType != fmrtNewPhmDailyReportWithTotals)
            continue;
        TFirstReport first;
        if (!RecordDateTime(r, first.Date))
            throw EPelmarError(QStringLiteral("Błędna data raportu dobowego w pamięci fiskalnej."));
        bool ok = false;
        first.Number = r.ReportNumber.trimmed().toInt(&ok);
        if (!ok)
            first.Number = 0;
        return first;
    }
    return std::nullopt;
}

TFPrinterECopy::TFPrinterECopy(TFPrinter &aPrinter)
    : FLine(aPrinter)
    , FECopy(FLine)
{
    FECopy.BigPackets = Config().BigPackets;
    FECopy.TimeoutMs = Config().Timeout;
}

} // namespace pelmar
