// The serial port's settings dialog: what the serial component's SystemCommSetup shows (the
// system's port configuration dialog), and the printer driver's CommProperty that chooses it.
#pragma once

#include "devices/transport/CommDevice.h"

#include <QDialog>

class QComboBox;

namespace pelmar
{

class TDeviceDrivers;
class TZELCommHubPropForm;

// Rate, data bits, parity, stop bits and flow control of a serial line. One instance for the
// whole run, like the hub channel dialog.
class TCommConfigForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCommConfigForm(QWidget *aParent = nullptr);

    // Shows the dialog with the port's options; on OK the port takes the chosen ones at once
    // (an open line too; one that refuses any of them is reported). Cancel changes nothing.
    // True on OK.
    bool Execute(TRQTCommDevice &aPort, const QString &aPortName);

    void SetOptions(const TRQTCommLineOptions &aOptions);
    TRQTCommLineOptions Options() const;
    // "Przywróć domyślne": what the printer speaks, 9600 bit/s, 8 data bits, no parity, one stop
    // bit, XON/XOFF.
    void RestoreDefaults();

private:
    QComboBox *FBaudRate = nullptr;
    QComboBox *FDataBits = nullptr;
    QComboBox *FParity = nullptr;
    QComboBox *FStopBits = nullptr;
    QComboBox *FFlowControl = nullptr;
};

// The printer driver's port settings: the hub channel dialog when the port names a hub channel,
// the serial port's dialog otherwise (for the printer's line). True when it was confirmed.
bool CommProperty(TDeviceDrivers &aDrivers, TZELCommHubPropForm &aHub, TCommConfigForm &aSerial);

} // namespace pelmar
