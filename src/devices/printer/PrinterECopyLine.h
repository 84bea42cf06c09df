#pragma once

#include "devices/printer/FiscalPrinter.h"
#include "devices/printer/PrinterECopy.h"

namespace pelmar
{

// The electronic-copy transfer over the driver's line.
class TFPrinterECopyLine : public IECopyLine
{
public:
    explicit TFPrinterECopyLine(TFPrinter &aPrinter)
        : FPrinter(aPrinter)
    {
    }
    void ECopyClearInput() override { FPrinter.ResetCommunication(); }
    void ECopyWrite(const QByteArray &aBody) override { FPrinter.Write(aBody, 3); }
    QByteArray ECopyReadFrame(int aLimit, int aTimeOutMs) override;
    QByteArray ECopyVersion() override;
    // Positions the fiscal memory at the date and reads up to 30 records for a daily report.
    std::optional<TFirstReport> ECopyFirstReportFromFM(TDateTime aFromDate) override;
    bool ECopyUserCancelled() const override { return FPrinter.UserCancel(); }

private:
    TFPrinter &FPrinter;
};

// The driver's electronic-copy operations, set up from the configuration (BigPackets, Timeout).
class TFPrinterECopy
{
public:
    explicit TFPrinterECopy(TFPrinter &aPrinter);
    TPrinterECopy &ECopy() { return FECopy; }

private:
    TFPrinterECopyLine FLine;
    TPrinterECopy FECopy;
};

} // namespace pelmar
