// The device drivers of the desktop program and OpenPort, which prepares the one an import needs.
#pragma once

#include "devices/PortPreparation.h"

#include <QString>

#include <memory>

namespace pelmar
{

class IInteraction;
class TFPrinter;
class TPrinterLinkAdapter;
class TQ5Device;
class TTaxiLinkAdapter;

// The printer and cash-register drivers, alive for the whole run; the wizard and the automatic
// download prepare them through OpenPort and hand their links to a printouts session.
class TDeviceDrivers
{
public:
    explicit TDeviceDrivers(IInteraction *aInteraction = nullptr);
    ~TDeviceDrivers();
    TDeviceDrivers(const TDeviceDrivers &) = delete;
    TDeviceDrivers &operator=(const TDeviceDrivers &) = delete;

    TFPrinter &Printer() { return *FPrinter; }
    TQ5Device &CashRegister() { return *FCash; }
    // The printer's link for one import; made afresh by OpenPort, so the electronic-copy transfer
    // follows the configuration in force at its start.
    TPrinterLinkAdapter &PrinterLink();
    // The taxi meter over the printer's line, with the configured time-out; made afresh by
    // OpenPort too.
    TTaxiLinkAdapter &TaxiLink();

    // The printer driver's port name, as the settings dialog and the wizard set it before a
    // line is opened.
    QString PortName() const { return FPortName; }
    void SetPortName(const QString &aName) { FPortName = aName; }

    // Closes both drivers and prepares the printer (aPrinter) or the cash register on aPortName
    // with the communication settings; true when a line was opened. TCP/IP opens no line here.
    bool OpenPort(const QString &aPortName, bool aPrinter, const TPortSettings &aSettings);
    bool OpenPort(const QString &aPortName, bool aPrinter)
    {
        return OpenPort(aPortName, aPrinter, PortSettingsFromConfig());
    }
    // Closes both lines (after an import).
    void CloseAll();

private:
    std::unique_ptr<TFPrinter> FPrinter;
    std::unique_ptr<TQ5Device> FCash;
    std::unique_ptr<TPrinterLinkAdapter> FPrinterLink;
    std::unique_ptr<TTaxiLinkAdapter> FTaxiLink;
    QString FPortName;
};

} // namespace pelmar
