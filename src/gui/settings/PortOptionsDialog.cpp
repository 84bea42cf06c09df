// The serial port's settings dialog: what the serial component's SystemCommSetup shows.
#include "gui/settings/PortOptionsDialog.h"

#include "gui/settings/HubChannelDialog.h"

#include "core/common/Interaction.h"
#include "devices/DeviceDrivers.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/transport/HubChannel.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace pelmar
{

namespace
{

// Each entry carries its numeric value as item data, and selecting and reading go by that data,
// not by the shown text.
QComboBox *Combo(QWidget *aParent, const QString &aName,
                 std::initializer_list<std::pair<QString, int>> aItems)
{
    auto *combo = new QComboBox(aParent);
    combo->setObjectName(aName);
    for (const auto &[text, value] : aItems)
        combo->addItem(text, value);
    return combo;
}

// Selects the entry of aValue; a value the list lacks selects the first entry of aFallback.
void Select(QComboBox *aCombo, int aValue, int aFallback)
{
    // When neither value is listed, i stays -1 and the combo shows no entry.
    int i = aCombo->findData(aValue);
    if (i < 0)
        i = aCombo->findData(aFallback);
    aCombo->setCurrentIndex(i);
}

} // namespace

TCommConfigForm::TCommConfigForm(QWidget *aParent)
    : QDialog(aParent)
{
    setObjectName(QStringLiteral("CommConfigForm"));
    setWindowTitle(QStringLiteral("Właściwości portu"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Ustawienia portu"), this);
    auto *form = new QFormLayout(group);
    FBaudRate = Combo(group, QStringLiteral("BaudRateCB"),
                      {{QStringLiteral("9600"), 9600},
                       {QStringLiteral("14400"), 14400},
                       {QStringLiteral("19200"), 19200},
                       {QStringLiteral("38400"), 38400},
                       {QStringLiteral("56000"), 56000},
                       {QStringLiteral("57600"), 57600},
                       {QStringLiteral("115200"), 115200}});
    form->addRow(QStringLiteral("Liczba bitów na sekundę:"), FBaudRate);
    FDataBits = Combo(group, QStringLiteral("DataBitsCB"),
                      {{QStringLiteral("5"), 5},
                       {QStringLiteral("6"), 6},
                       {QStringLiteral("7"), 7},
                       {QStringLiteral("8"), 8}});
    form->addRow(QStringLiteral("Bity danych:"), FDataBits);
    FParity = Combo(group, QStringLiteral("ParityCB"),
                    {{QStringLiteral("Parzysta"), cprEven},
                     {QStringLiteral("Nieparzysta"), cprOdd},
                     {QStringLiteral("Brak"), cprNone},
                     {QStringLiteral("Znacznik"), cprMark},
                     {QStringLiteral("Odstęp"), cprSpace}});
    form->addRow(QStringLiteral("Parzystość:"), FParity);
    // The stop-bit list is built as "1", then "1,5" on Windows only, then "2"; Select finds
    // entries by value, so their positions may differ between systems.
    FStopBits = Combo(group, QStringLiteral("StopBitsCB"), {{QStringLiteral("1"), csb1}});
#ifdef Q_OS_WIN
    // Other systems have no one and a half stop bits (the line would refuse it).
    FStopBits->addItem(QStringLiteral("1,5"), csb1_5);
#endif
    FStopBits->addItem(QStringLiteral("2"), csb2);
    form->addRow(QStringLiteral("Bity stopu:"), FStopBits);
    FFlowControl = Combo(group, QStringLiteral("FlowControlCB"),
                         {{QStringLiteral("Xon / Xoff"), cfcXonXoff},
                          {QStringLiteral("Sprzętowe"), cfcHardware},
                          {QStringLiteral("Brak"), cfcNone}});
    form->addRow(QStringLiteral("Sterowanie przepływem:"), FFlowControl);
    auto *defaults = new QPushButton(QStringLiteral("Przywróć domyślne"), group);
    defaults->setObjectName(QStringLiteral("DefaultsBT"));
    connect(defaults, &QPushButton::clicked, this, &TCommConfigForm::RestoreDefaults);
    form->addRow(QString(), defaults);
    layout->addWidget(group);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OkBT"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelBT"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Runs last, once every combo exists, so the dialog starts from the default options; the
    // defaults button reaches the same code.
    RestoreDefaults();
}

// Example: a port set to 4800 gets a "4800" entry appended and selected, and that entry stays in
// this dialog instance for later runs; each fallback applies only when the value is not listed.
void TCommConfigForm::SetOptions(const TRQTCommLineOptions &aOptions)
{
    // A rate the list lacks (set elsewhere) is offered as it is, so OK keeps it.
    if (FBaudRate->findData(aOptions.BaudRate) < 0)
        FBaudRate->addItem(QString::number(aOptions.BaudRate), aOptions.BaudRate);
    Select(FBaudRate, aOptions.BaudRate, 9600);
    Select(FDataBits, aOptions.DataBits, 8);
    Select(FParity, aOptions.Parity, cprNone);
    Select(FStopBits, aOptions.StopBits, csb1);
    Select(FFlowControl, aOptions.FlowControl, cfcXonXoff);
}

// Reads each combo's current data and casts it to the option type; an empty selection reads as 0.
TRQTCommLineOptions TCommConfigForm::Options() const
{
    TRQTCommLineOptions o;
    o.BaudRate = FBaudRate->currentData().toInt();
    o.DataBits = FDataBits->currentData().toInt();
    o.Parity = TRQTCommParity(FParity->currentData().toInt());
    o.StopBits = TRQTCommStopBits(FStopBits->currentData().toInt());
    o.FlowControl = TRQTCommFlowControl(FFlowControl->currentData().toInt());
    return o;
}

// The defaults are whatever TRQTCommLineOptions starts with, passed through SetOptions and its
// fallbacks.
void TCommConfigForm::RestoreDefaults()
{
    SetOptions(TRQTCommLineOptions());
}

// The title names the port, the combos show the port's present options, and Cancel returns false
// without touching the port.
bool TCommConfigForm::Execute(TRQTCommDevice &aPort, const QString &aPortName)
{
    setWindowTitle(QStringLiteral("Właściwości: ") + aPortName);
    SetOptions(aPort.LineOptions());
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    if (exec() != QDialog::Accepted)
        return false;
    // An open line that will not take a setting keeps its own; the user is told rather than
    // left with a line that differs from what the dialog showed.
    bool refused = false;
    // The port's own error handler is set aside and restored right after SetLineOptions; the
    // temporary one captures the local refused by reference, so it must not outlive this call.
    std::function<void()> own = aPort.OnSetupError;
    aPort.OnSetupError = [&refused] { refused = true; };
    aPort.SetLineOptions(Options());
    aPort.OnSetupError = std::move(own);
    // RefusedSettings supplies what the port would not take; the dialog still returns true, since
    // OK was pressed.
    if (refused)
        Interaction().message(QStringLiteral("Ustawienia portu"),
                              RefusedSettingsText(aPortName, aPort.RefusedSettings()), TMsgIcon::Warning);
    return true;
}

// A port name known as a hub channel opens the hub dialog; any other name opens the serial dialog
// on the printer's port.
bool CommProperty(TDeviceDrivers &aDrivers, TZELCommHubPropForm &aHub, TCommConfigForm &aSerial)
{
    THubChannelInfo channel;
    if (LookupHubChannel(aDrivers.PortName(), channel))
        return aHub.Execute(aDrivers);
    return aSerial.Execute(aDrivers.Printer().COMPort(), aDrivers.PortName());
}

} // namespace pelmar
