/*
 * Chooses the printer link that verification uses, in a fixed order. A link set by
 * SetVerificationPrinter comes first, then a source function set by SetVerificationPrinterSource,
 * and last one driver built on first need and kept for the rest of the run. Only that last path
 * reads the configuration. It rejects a missing port name unless the port type is 1, and it opens
 * the port on every call.
 */
#include "gui/documents/VerificationPrinter.h"

#include "core/common/Errors.h"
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
std::function<IPrinterLink &()> &Source()
{
    static std::function<IPrinterLink &()> source;
    return source;
}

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
    if (Source())
        return Source()();
    if (!Configured) {
        Configured = std::make_unique<TConfiguredPrinter>();
        // The line goes before the application does.
        qAddPostRoutine([] { Configured.reset(); });
    }
    const TPortSettings settings = PortSettingsFromConfig();
    // Without a line the printer check would only say that no fiscal printer answers.
    if (settings.PortTypeID != 1 &&
        (Config().PortName.trimmed().isEmpty() ||
         Config().PortName.trimmed().compare(QStringLiteral("Brak"), Qt::CaseInsensitive) == 0))
        throw EPelmarError(
            QStringLiteral("Nie wybrano portu drukarki. Wybierz port w ustawieniach programu."));
    // Runs on each call, so a setting changed between checks is used by the next check, while the
    // same driver object and link are reused.
    OpenPort(Configured->Printer, Config().PortName, settings);
    return Configured->Link;
}

void SetVerificationPrinterSource(std::function<IPrinterLink &()> aSource)
{
    Source() = std::move(aSource);
}

void SetVerificationPrinter(IPrinterLink *aLink)
{
    GivenLink = aLink;
}

} // namespace pelmar
