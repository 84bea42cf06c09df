// Unit FZELComHubPropDlg: the hub channel dialog "ZELCommHub - właściwości".
#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace pelmar
{

class TDeviceDrivers;

// The channel of the communication hub and its time-outs. One instance for the whole run: what
// was typed stays for the next time.
class TZELCommHubPropForm : public QDialog
{
    Q_OBJECT
public:
    explicit TZELCommHubPropForm(QWidget *aParent = nullptr);

    // Shows the dialog; on OK the driver gets the chosen channel as its port name and the
    // time-outs. Cancel changes nothing. True on OK.
    bool Execute(TDeviceDrivers &aDrivers);
    // What OK does, for scripts and tests.
    void Apply(TDeviceDrivers &aDrivers) const;

    // A time-out as typed: the number, or aDefault when it is none (or not above zero, which
    // would end every read at once).
    static int TimeoutOf(const QString &aText, int aDefault);

private:
    QLineEdit *FChannelNumber = nullptr;
    QComboBox *FChannelName = nullptr;
    QLineEdit *FClientName = nullptr;
    QLineEdit *FStandardTimeout = nullptr;
    QLineEdit *FTestTimeout = nullptr;
};

} // namespace pelmar
