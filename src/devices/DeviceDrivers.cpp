/*
 * Owns the printer and cash-register drivers for the whole run. It builds the printer and taxi
 * link adapters lazily, both over the printer driver. OpenPort drops both adapters before
 * preparing a line, so the next PrinterLink or TaxiLink call builds them again with the
 * configuration then in force.
 */
#include "devices/DeviceDrivers.h"

#include "devices/cashregister/Q5Device.h"
#include "devices/cashregister/Q5PortPreparation.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/printer/PrinterLinkAdapter.h"
#include "devices/taxi/TaxiLinkAdapter.h"

#include "core/config/Config.h"

namespace pelmar
{

TDeviceDrivers::TDeviceDrivers(IInteraction *aInteraction)
    : FPrinter(std::make_unique<TFPrinter>(aInteraction))
    , FCash(std::make_unique<TQ5Device>())
{
}

TDeviceDrivers::~TDeviceDrivers()
{
    // The adapters are destroyed before the lines are closed, because both are built over the
    // printer driver.
    FTaxiLink.reset();
    FPrinterLink.reset();
    CloseAll();
}

TPrinterLinkAdapter &TDeviceDrivers::PrinterLink()
{
    if (!FPrinterLink)
        FPrinterLink = std::make_unique<TPrinterLinkAdapter>(*FPrinter);
    return *FPrinterLink;
}

TTaxiLinkAdapter &TDeviceDrivers::TaxiLink()
{
    if (!FTaxiLink)
        FTaxiLink = std::make_unique<TTaxiLinkAdapter>(*FPrinter, qMax(1, Config().Timeout));
    return *FTaxiLink;
}

bool TDeviceDrivers::OpenPort(const QString &aPortName, bool aPrinter, const TPortSettings &aSettings)
{
    FPrinterLink.reset();
    FTaxiLink.reset();
    FCash->CloseComPort();
    // A blank name or "Brak" (compared case-sensitively here) keeps the stored name; any other
    // name is stored untrimmed.
    if (!aPortName.trimmed().isEmpty() && aPortName.trimmed() != QStringLiteral("Brak"))
        FPortName = aPortName;
    if (aPrinter)
        return pelmar::OpenPort(*FPrinter, aPortName, aSettings);
    // The register takes the printer port's rate; the printer's line stays closed.
    pelmar::OpenPort(*FPrinter, QString(), TPortSettings{});
    return OpenCashPort(*FCash, aPortName, aSettings, FPrinter->COMPort().BaudRate(), FPrinter->HubServer);
}

void TDeviceDrivers::CloseAll()
{
    FPrinter->Close();
    FCash->CloseComPort();
}

} // namespace pelmar
