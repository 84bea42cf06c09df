#pragma once

#include "core/archive/PrinterLink.h"
#include "devices/printer/FiscalPrinter.h"

namespace pelmar
{

// IPrinterLink over the real driver: what the core's sessions get from the device library.
class TPrinterLinkAdapter : public IPrinterLink
{
public:
    explicit TPrinterLinkAdapter(TFPrinter &aPrinter)
        : FPrinter(aPrinter)
    {
    }
    TFPrinter &Printer() { return FPrinter; }

    QByteArray ReadPrinterUniqueNo() override { return FPrinter.ReadPrinterUniqueNo(); }
    QByteArray ReadVersion(qint64 &aTimeMs) override;
    // The status byte carries no checksum: it is asked until two answers in a row agree.
    quint8 ReadStatusByte() override;
    TFiscalMemoryInfo ReadFiscalMemoryInfo() override { return FPrinter.ReadFiscalMemoryInfo(); }

private:
    TFPrinter &FPrinter;
};

} // namespace pelmar
