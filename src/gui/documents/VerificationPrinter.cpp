#include "gui/documents/VerificationPrinter.h"

#include "core/config/Config.h"
#include "devices/PortPreparation.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/printer/PrinterLinkAdapter.h"

#include <QCoreApplication>

#include <memory>

namespace pelmar
{

namespace
{

IPrinterLink *GivenLink = nullptr;

struct TConfiguredPrinter {
    TFPrinter Printer; // asks through the interaction in force
    TPrinterLinkAdapter Link{Printer};
};
std::unique_ptr<TConfiguredPrinter> Configured;

} // namespace

IPrinterLink &VerificationPrinter()
{
    if (GivenLink)
        return *GivenLink;
    if (!Configured) {
        Configured = std::make_unique<TConfiguredPrinter>();
        // The line goes before the application does.
        qAddPostRoutine([] { Configured.reset(); });
    }
    OpenPort(Configured->Printer, Config().PortName, PortSettingsFromConfig());
    return Configured->Link;
}

void SetVerificationPrinter(IPrinterLink *aLink)
{
    GivenLink = aLink;
}

} // namespace pelmar
