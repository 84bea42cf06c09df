// FiscalPrinter: the electronic-copy transfer on the driver's line.
#include "devices/printer/PrinterECopyLine.h"

#include "core/config/Config.h"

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

TFPrinterECopy::TFPrinterECopy(TFPrinter &aPrinter)
    : FLine(aPrinter)
    , FECopy(FLine)
{
    FECopy.BigPackets = Config().BigPackets;
    FECopy.TimeoutMs = Config().Timeout;
}

} // namespace pelmar
