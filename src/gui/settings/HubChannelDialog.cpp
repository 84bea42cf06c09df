// Unit FZELComHubPropDlg: the hub channel dialog "ZELCommHub - właściwości".
#include "gui/settings/HubChannelDialog.h"

#include "devices/DeviceDrivers.h"
#include "devices/printer/FiscalPrinter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pelmar
{

namespace
{
// Used by Apply when a box holds no positive number; the constructor types the same values into
// the boxes.
constexpr int DefaultStandardTimeout = 10000;
constexpr int DefaultTestTimeout = 60000;
} // namespace

TZELCommHubPropForm::TZELCommHubPropForm(QWidget *aParent)
    : QDialog(aParent)
{
    setObjectName(QStringLiteral("ZELCommHubPropForm"));
    setWindowTitle(QStringLiteral("ZELCommHub - właściwości"));
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    FChannelNumber = new QLineEdit(this);
    FChannelNumber->setObjectName(QStringLiteral("ChannelNumber"));
    // Two optional digits with blanks as fill; the box is disabled, so its text changes only
    // through the channel combo, and it starts at channel 1 for entry 0.
    FChannelNumber->setInputMask(QStringLiteral("99; "));
    FChannelNumber->setText(QStringLiteral("1 "));
    FChannelNumber->setEnabled(false);
    form->addRow(QStringLiteral("Numer kanału:"), FChannelNumber);
    FChannelName = new QComboBox(this);
    FChannelName->setObjectName(QStringLiteral("ChannelName"));
    FChannelName->addItems({QStringLiteral("ZELCOMMHUB Braven"), QStringLiteral("ZELCOMMHUB Foxen")});
    FChannelName->setCurrentIndex(0);
    form->addRow(QStringLiteral("Nazwa kanału:"), FChannelName);
    FClientName = new QLineEdit(QStringLiteral("Przeglądarka"), this);
    FClientName->setObjectName(QStringLiteral("ClientName"));
    form->addRow(QStringLiteral("Połączony jako Master:"), FClientName);
    layout->addLayout(form);

    auto *group = new QGroupBox(QStringLiteral(" Timeout "), this);
    auto *times = new QFormLayout(group);
    FStandardTimeout = new QLineEdit(group);
    FStandardTimeout->setObjectName(QStringLiteral("StandardTimeoutED"));
    // Up to six digits, so a time-out box cannot hold a sign or letters; the blank fill leaves
    // trailing spaces, which TimeoutOf trims.
    FStandardTimeout->setInputMask(QStringLiteral("999999; "));
    FStandardTimeout->setText(QStringLiteral("10000 "));
    times->addRow(QStringLiteral("Standardowy:"), FStandardTimeout);
    FTestTimeout = new QLineEdit(group);
    FTestTimeout->setObjectName(QStringLiteral("TestTimeoutED"));
    FTestTimeout->setInputMask(QStringLiteral("999999; "));
    FTestTimeout->setText(QStringLiteral("60000 "));
    times->addRow(QStringLiteral("Podczas testów:"), FTestTimeout);
    layout->addWidget(group);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // Keeps the shown number one above the entry index: entry 1 ("Foxen") shows 2.
    connect(FChannelName, &QComboBox::currentIndexChanged, this,
            [this](int aIndex) { FChannelNumber->setText(QString::number(aIndex + 1)); });
}

// Trims before parsing because the mask pads with spaces: "10000 " gives 10000, while "", "0" or
// "-5" give aDefault.
int TZELCommHubPropForm::TimeoutOf(const QString &aText, int aDefault)
{
    bool ok = false;
    const int value = aText.trimmed().toInt(&ok);
    return ok && value > 0 ? value : aDefault;
}

// The port name becomes the chosen channel's text, not its number; HubTimeOut is set last, from
// the already checked standard value, so it starts at the standard time-out.
void TZELCommHubPropForm::Apply(TDeviceDrivers &aDrivers) const
{
    TFPrinter &printer = aDrivers.Printer();
    printer.HubStandardTimeout = TimeoutOf(FStandardTimeout->text(), DefaultStandardTimeout);
    printer.HubTestTimeOut = TimeoutOf(FTestTimeout->text(), DefaultTestTimeout);
    aDrivers.SetPortName(FChannelName->currentText());
    printer.HubTimeOut = printer.HubStandardTimeout;
}

// Centres the dialog on the parent using its current size, then runs it modally; the boxes are not
// refilled, so the values typed last time show again.
bool TZELCommHubPropForm::Execute(TDeviceDrivers &aDrivers)
{
    if (parentWidget())
        move(parentWidget()->geometry().center() - rect().center());
    if (exec() != QDialog::Accepted)
        return false;
    Apply(aDrivers);
    return true;
}

} // namespace pelmar
