// Unit VEDRASettingsForms: the settings dialog "Ustawienia".
#pragma once

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;

namespace pelmar
{

class TCommConfigForm;
class TDeviceDrivers;
class TZELCommHubPropForm;

// The serial ports the system lists, as "name - description".
QStringList ListSerialPorts();
// Whether the communication hub service answers on this machine.
bool IsHubRegistered(const QString &aServer);
// The port an entry of the port lists names: the text up to the first blank ("COM3 - ..."), but a
// hub name whole, as its words say which channel ("ZELCOMMHUB Foxen").
QString PortNameOfEntry(const QString &aText);
// The entry of aEntries that names aPortName: the hub's last entry, an entry whose name or
// "(NAME)" is the port's; -1 when none does.
int FindPortEntry(const QStringList &aEntries, const QString &aPortName, bool aHubListed);

// Edits the configuration: communication, automatic download, the data folder. One instance for
// the whole run; the page last shown stays between calls.
class TVEDRASettingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TVEDRASettingsForm(TDeviceDrivers &aDrivers, QWidget *aParent = nullptr);

    // Shows the dialog filled from the configuration; true when it was closed with "Ok" (the
    // configuration is then stored and saved). The diagnostic log follows LogEnabled afterwards
    // in every case.
    bool ShowConfig();

    // The steps of ShowConfig, for scripts and tests.
    void LoadControls();
    // Checks and copies the controls into the configuration, then saves it; false with a message
    // when a value cannot be taken.
    bool StoreSettings();
    static void ApplyLog();

    void SelectCategory(int aIndex);
    QString HeaderComment() const;
    int CurrentPage() const;
    // The hub channel dialog "Opcje" opens for a hub port (one for the whole run).
    TZELCommHubPropForm &HubForm();
    // The serial port's dialog "Opcje" opens for any other port (one for the whole run).
    TCommConfigForm &CommForm();
    // What "Opcje" does (and the wizard's "Ustawienia"): the hub channel dialog for a hub port,
    // the serial port's dialog for the printer's line otherwise. True when it was confirmed.
    bool PortOptions();

public slots:
    void accept() override;

private:
    QWidget *BuildCommunicationTab();
    QWidget *BuildAutoOptionsTab();
    QWidget *BuildOptionTab();
    QWidget *FolderEdit(QLineEdit *&aEdit, const QString &aName);
    void PortChosen(const QString &aText);

    TDeviceDrivers &FDrivers;
    bool FHubListed = false;
    TZELCommHubPropForm *FHubForm = nullptr;
    TCommConfigForm *FCommForm = nullptr;
    QLabel *FComment = nullptr;
    QListWidget *FCategories = nullptr;
    QStackedWidget *FPages = nullptr;
    QRadioButton *FSerial = nullptr;
    QRadioButton *FTcp = nullptr;
    QComboBox *FPortNamesCB = nullptr;
    QPushButton *FOptionsBT = nullptr;
    QCheckBox *FBigPackets = nullptr;
    QLineEdit *FHost = nullptr;
    QLineEdit *FTcpPort = nullptr;
    QLineEdit *FTimeout = nullptr;
    QCheckBox *FLogEnabled = nullptr;
    QLineEdit *FLogFolder = nullptr;
    QCheckBox *FAutoDownload = nullptr;
    QSpinBox *FInterval = nullptr;
    QCheckBox *FAfterEnabled = nullptr;
    QTimeEdit *FAfterTime = nullptr;
    QCheckBox *FCloseAfter = nullptr;
    QComboBox *FDeviceType = nullptr;
    QLineEdit *FDirectory = nullptr;
    QLineEdit *FSaveDirectory = nullptr;
};

} // namespace pelmar
