// Unit VEDRASettingsForms: the settings dialog "Ustawienia".
#include "gui/settings/SettingsDialog.h"

#include "gui/common/GuiSupport.h"
#include "gui/settings/HubChannelDialog.h"
#include "gui/settings/PortOptionsDialog.h"

#include "core/archive/ImportChoice.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Interaction.h"
#include "core/common/Logger.h"
#include "core/config/Config.h"
#include "devices/DeviceDrivers.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/transport/HubChannel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocalSocket>
#include <QPushButton>
#include <QRadioButton>
#include <QSerialPortInfo>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace pelmar
{

namespace
{

// Appended as the last port entry when the hub answers. FindPortEntry maps any stored port name
// containing it, in any case, to that last entry.
const QString HubName = QStringLiteral("ZELCommHub");
// Used by StoreSettings when the TCP port field is not a number in 1..65535; "70000" or "abc" both
// store 5001.
constexpr int DefaultTcpPort = 5001;

// One category row: Entry is the list text and Comment is the header text SelectCategory shows.
struct TCategory {
    const char16_t *Entry;
    const char16_t *Comment;
};
// The index here is also the FPages index, so this order must match the order the constructor adds
// the pages: communication, schedule, options.
constexpr TCategory Categories[] = {
    {u"Komunikacja", u"Komunikacja"},
    {u"Harmonogram", u"Automatyczne pobieranie"},
    {u"Opcje", u"Opcje"},
};

} // namespace

// The description falls back to the system location when it is empty. The list is empty when the
// system lists no ports.
QStringList ListSerialPorts()
{
    QStringList out;
    for (const QSerialPortInfo &p : QSerialPortInfo::availablePorts())
        out << p.portName() + QStringLiteral(" - ") +
                   (p.description().isEmpty() ? p.systemLocation() : p.description());
    return out;
}

// Probes by connecting a local socket, waiting up to 200 ms on the calling thread, then aborting
// at once. Only whether the connection came up matters.
bool IsHubRegistered(const QString &aServer)
{
    QLocalSocket socket;
    socket.connectToServer(aServer);
    const bool up = socket.waitForConnected(200);
    socket.abort();
    return up;
}

// A text LookupHubChannel accepts is kept whole, only trimmed, so the words naming its channel
// survive. Anything else goes through PortNameOf.
QString PortNameOfEntry(const QString &aText)
{
    THubChannelInfo channel;
    if (LookupHubChannel(aText, channel))
        return aText.trimmed();
    return PortNameOf(aText);
}

// Matching is case-insensitive and the first matching entry wins. For example, a stored "com3"
// finds an entry whose PortNameOf is "COM3", or one containing "(COM3)". A blank name gives -1.
int FindPortEntry(const QStringList &aEntries, const QString &aPortName, bool aHubListed)
{
    const QString name = aPortName.trimmed().toUpper();
    if (name.isEmpty())
        return -1;
    // This check runs before the loop. The hub is always appended last, so a hub name maps to the
    // last index when the hub is listed and to -1 otherwise, leaving the text shown as typed.
    if (name.contains(HubName.toUpper()))
        return aHubListed ? int(aEntries.size()) - 1 : -1;
    for (int i = 0; i < aEntries.size(); ++i) {
        const QString entry = aEntries[i].toUpper();
        if (entry.contains(u'(' + name + u')') || PortNameOf(entry) == name)
            return i;
    }
    return -1;
}

// Builds the header, category list, page stack and OK button, then fills the port box. The filling
// must come after the pages are built, because BuildCommunicationTab creates FPortNamesCB.
TVEDRASettingsForm::TVEDRASettingsForm(TDeviceDrivers &aDrivers, QWidget *aParent)
    : QDialog(aParent)
    , FDrivers(aDrivers)
{
    setObjectName(QStringLiteral("VEDRASettingsForm"));
    setWindowTitle(QStringLiteral("Ustawienia"));
    SetHelpKeyword(this, QStringLiteral("Ustawienia"));

    auto *layout = new QVBoxLayout(this);
    auto *header = new QVBoxLayout;
    auto *title = new QLabel(QStringLiteral("Ustawienia"), this);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    header->addWidget(title);
    FComment = new QLabel(this);
    FComment->setObjectName(QStringLiteral("HeaderComment"));
    header->addWidget(FComment);
    layout->addLayout(header);

    auto *body = new QHBoxLayout;
    FCategories = new QListWidget(this);
    FCategories->setObjectName(QStringLiteral("CategoryList"));
    for (const TCategory &c : Categories)
        FCategories->addItem(QString::fromUtf16(c.Entry));
    FCategories->setFixedWidth(140);
    body->addWidget(FCategories);
    FPages = new QStackedWidget(this);
    FPages->addWidget(BuildCommunicationTab());
    FPages->addWidget(BuildAutoOptionsTab());
    FPages->addWidget(BuildOptionTab());
    auto *empty = new QWidget(this);
    empty->setObjectName(QStringLiteral("EmptyTab"));
    FPages->addWidget(empty);
    body->addWidget(FPages, 1);
    layout->addLayout(body, 1);
    // The row is -1 when the selection is cleared. Negative rows are ignored, so the page and
    // header then stay as they are.
    connect(FCategories, &QListWidget::currentRowChanged, this, [this](int aRow) {
        if (aRow >= 0)
            SelectCategory(aRow);
    });

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // Clicking goes to the overridden accept, which closes only when StoreSettings succeeds. There
    // is no cancel button; closing the window or pressing Escape rejects.
    auto *ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("OkBT"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &TVEDRASettingsForm::accept);
    buttons->addWidget(ok);
    layout->addLayout(buttons);

    // The ports the system lists; the hub last, when it is there. A path typed in (a device file
    // of a serial adapter, a pseudo-terminal) is taken as it is.
    FPortNamesCB->addItems(ListSerialPorts());
    // The probe runs once per construction, so the hub entry stays fixed for the dialog's life, as
    // FindPortEntry's aHubListed expects.
    FHubListed = IsHubRegistered(FDrivers.Printer().HubServer);
    if (FHubListed)
        FPortNamesCB->addItem(HubName);
    // Both a pick from the list and typing reach PortChosen, so the driver's port follows each
    // edit as it is typed.
    connect(FPortNamesCB, &QComboBox::currentTextChanged, this, &TVEDRASettingsForm::PortChosen);
    connect(FPortNamesCB, &QComboBox::editTextChanged, this, &TVEDRASettingsForm::PortChosen);
    resize(620, 440);
}

// Creates the line edit through the aEdit out-parameter, so the caller's member is set, and
// returns the row that holds it. Browsing starts at the current text. Cancelling the folder dialog
// leaves the text alone, and a chosen folder is stored with native separators.
QWidget *TVEDRASettingsForm::FolderEdit(QLineEdit *&aEdit, const QString &aName)
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    aEdit = new QLineEdit(box);
    aEdit->setObjectName(aName);
    row->addWidget(aEdit, 1);
    auto *browse = new QToolButton(box);
    browse->setText(QStringLiteral("..."));
    row->addWidget(browse);
    // The lambda captures the edit itself rather than the reference parameter.
    QLineEdit *edit = aEdit;
    connect(browse, &QToolButton::clicked, this, [this, edit] {
        const QString dir =
            QFileDialog::getExistingDirectory(this, QStringLiteral("Wybierz folder"), edit->text());
        if (!dir.isEmpty())
            edit->setText(QDir::toNativeSeparators(dir));
    });
    return box;
}

// The two radio buttons share a parent, so they are mutually exclusive. The 5001 and 11000 texts
// show only until LoadControls overwrites them.
QWidget *TVEDRASettingsForm::BuildCommunicationTab()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("CommunicationTab"));
    auto *grid = new QGridLayout(page);
    FSerial = new QRadioButton(QStringLiteral("Port szeregowy"), page);
    FSerial->setObjectName(QStringLiteral("rbSerial"));
    FTcp = new QRadioButton(QStringLiteral("TCP/IP"), page);
    FTcp->setObjectName(QStringLiteral("rbTcp"));
    FSerial->setChecked(true);
    grid->addWidget(FSerial, 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Port:"), page), 1, 0);
    FPortNamesCB = new QComboBox(page);
    FPortNamesCB->setObjectName(QStringLiteral("PortNamesCB"));
    FPortNamesCB->setEditable(true);
    // Typed text is not added to the list, so the list stays the system ports plus the hub last,
    // as FindPortEntry assumes.
    FPortNamesCB->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(FPortNamesCB, 1, 1);
    FOptionsBT = new QPushButton(QStringLiteral("Opcje"), page);
    FOptionsBT->setObjectName(QStringLiteral("OptionsBT"));
    FOptionsBT->setEnabled(false);
    connect(FOptionsBT, &QPushButton::clicked, this, &TVEDRASettingsForm::PortOptions);
    grid->addWidget(FOptionsBT, 1, 2);
    FBigPackets = new QCheckBox(QStringLiteral("Duże pakiety"), page);
    FBigPackets->setObjectName(QStringLiteral("BigPacketsCB"));
    grid->addWidget(FBigPackets, 2, 1);
    grid->addWidget(FTcp, 3, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Host:"), page), 4, 0);
    FHost = new QLineEdit(page);
    FHost->setObjectName(QStringLiteral("HostEdit"));
    grid->addWidget(FHost, 4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Port:"), page), 5, 0);
    FTcpPort = new QLineEdit(QStringLiteral("5001"), page);
    FTcpPort->setObjectName(QStringLiteral("TcpPortEdit"));
    grid->addWidget(FTcpPort, 5, 1);
    grid->addWidget(new QLabel(QStringLiteral("Timeout"), page), 6, 0);
    FTimeout = new QLineEdit(QStringLiteral("11000"), page);
    FTimeout->setObjectName(QStringLiteral("TimeoutEdit"));
    grid->addWidget(FTimeout, 6, 1);
    FLogEnabled = new QCheckBox(QStringLiteral("Logowanie"), page);
    FLogEnabled->setObjectName(QStringLiteral("LogEnabledCB"));
    grid->addWidget(FLogEnabled, 7, 0);
    grid->addWidget(FolderEdit(FLogFolder, QStringLiteral("LogFolderEdit")), 7, 1, 1, 2);
    grid->setRowStretch(8, 1);
    return page;
}

QWidget *TVEDRASettingsForm::BuildAutoOptionsTab()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("AutoOptionsTab"));
    auto *grid = new QGridLayout(page);
    FAutoDownload = new QCheckBox(QStringLiteral("Pobieraj dane automatycznie co"), page);
    FAutoDownload->setObjectName(QStringLiteral("AutoDownloadCB"));
    grid->addWidget(FAutoDownload, 0, 0);
    FInterval = new QSpinBox(page);
    FInterval->setObjectName(QStringLiteral("IntervalEdit"));
    // Seconds from 10 to 999; a stored value outside this range is clamped by the spin box when
    // LoadControls sets it.
    FInterval->setRange(10, 999);
    FInterval->setValue(10);
    grid->addWidget(FInterval, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("sekund."), page), 0, 2);
    FAfterEnabled = new QCheckBox(QStringLiteral("Odbieraj po godzinie:"), page);
    FAfterEnabled->setObjectName(QStringLiteral("AfterEnabledCB"));
    grid->addWidget(FAfterEnabled, 1, 0);
    FAfterTime = new QTimeEdit(page);
    FAfterTime->setObjectName(QStringLiteral("AfterTimeEdit"));
    // Seconds are shown because the stored time keeps them; only milliseconds are dropped.
    FAfterTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    grid->addWidget(FAfterTime, 1, 1);
    FCloseAfter = new QCheckBox(QStringLiteral("Zamknij program po odebraniu danych"), page);
    FCloseAfter->setObjectName(QStringLiteral("CloseAfterCB"));
    grid->addWidget(FCloseAfter, 2, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Urządzenie:"), page), 3, 0);
    FDeviceType = new QComboBox(page);
    FDeviceType->setObjectName(QStringLiteral("DeviceTypeCB"));
    // The index is stored as DeviceType: 0 is "Drukarka", 1 is "Kasa".
    FDeviceType->addItems({QStringLiteral("Drukarka"), QStringLiteral("Kasa")});
    grid->addWidget(FDeviceType, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("Folder:"), page), 4, 0);
    grid->addWidget(FolderEdit(FDirectory, QStringLiteral("DirectoryEdit")), 4, 1, 1, 2);
    grid->setRowStretch(5, 1);
    return page;
}

QWidget *TVEDRASettingsForm::BuildOptionTab()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("OptionTab"));
    auto *grid = new QGridLayout(page);
    grid->addWidget(new QLabel(QStringLiteral("Folder zapisu danych:"), page), 0, 0);
    grid->addWidget(FolderEdit(FSaveDirectory, QStringLiteral("SaveDirectoryEdit")), 0, 1);
    grid->setRowStretch(1, 1);
    return page;
}

// Indexes outside Categories are ignored, so the fourth, empty page is never selected here. The
// list row is not moved, which is why StoreSettings can switch to page 0 without touching the
// selection.
void TVEDRASettingsForm::SelectCategory(int aIndex)
{
    if (aIndex < 0 || aIndex >= int(std::size(Categories)))
        return;
    FPages->setCurrentIndex(aIndex);
    FComment->setText(QString::fromUtf16(Categories[aIndex].Comment));
}

QString TVEDRASettingsForm::HeaderComment() const
{
    return FComment->text();
}

int TVEDRASettingsForm::CurrentPage() const
{
    return FPages->currentIndex();
}

// Blank text is ignored, so clearing the field keeps the driver's port and the button's state.
void TVEDRASettingsForm::PortChosen(const QString &aText)
{
    if (aText.trimmed().isEmpty())
        return;
    FOptionsBT->setEnabled(true);
    // The driver takes the port at once, whether or not the dialog is confirmed.
    FDrivers.SetPortName(PortNameOfEntry(aText));
}

// Created on first use with this dialog as parent. The same instance is reused afterwards and
// keeps its state between openings.
TZELCommHubPropForm &TVEDRASettingsForm::HubForm()
{
    if (!FHubForm)
        FHubForm = new TZELCommHubPropForm(this);
    return *FHubForm;
}

// Created on first use with this dialog as parent and reused afterwards, like HubForm.
TCommConfigForm &TVEDRASettingsForm::CommForm()
{
    if (!FCommForm)
        FCommForm = new TCommConfigForm(this);
    return *FCommForm;
}

bool TVEDRASettingsForm::PortOptions()
{
    return CommProperty(FDrivers, HubForm(), CommForm());
}

// The category selection is cleared with signals blocked, so no page switch runs. The page shown
// last stays, while the header asks for a category.
void TVEDRASettingsForm::LoadControls()
{
    {
        const QSignalBlocker block(FCategories);
        FCategories->clearSelection();
        FCategories->setCurrentRow(-1);
    }
    FComment->setText(QStringLiteral("Należy wybrać kategorię opcji"));

    const TConfig &c = Config();
    {
        // Signals are blocked so showing the stored port does not call PortChosen and set the
        // driver's port again.
        const QSignalBlocker block(FPortNamesCB);
        QStringList entries;
        for (int i = 0; i < FPortNamesCB->count(); ++i)
            entries << FPortNamesCB->itemText(i);
        const int entry = FindPortEntry(entries, FDrivers.PortName(), FHubListed);
        // An index of -1 clears the text; the stored name is then written back as typed text.
        FPortNamesCB->setCurrentIndex(entry);
        // A port the system does not list (a path typed in before) is shown as it is.
        if (entry < 0)
            FPortNamesCB->setEditText(FDrivers.PortName());
        // The options button is enabled for a listed port or for any non-blank typed name.
        FOptionsBT->setEnabled(entry >= 0 || !FDrivers.PortName().trimmed().isEmpty());
    }
    (c.PortTypeID == 1 ? FTcp : FSerial)->setChecked(true);
    FBigPackets->setChecked(c.BigPackets);
    FHost->setText(c.TCPHost);
    FTcpPort->setText(QString::number(c.TCPPort));
    FTimeout->setText(QString::number(c.Timeout));
    FLogEnabled->setChecked(c.LogEnabled);
    FLogFolder->setText(c.LogFolder);
    FAutoDownload->setChecked(c.AutoDownload);
    FInterval->setValue(c.AutoDownloadInteval);
    FAfterEnabled->setChecked(c.DownloadAfterEnabled);
    int h = 0, m = 0, s = 0, ms = 0;
    // The milliseconds are decoded but dropped, since the time edit holds whole seconds.
    DecodeTime(c.DownloadAfterTime, h, m, s, ms);
    FAfterTime->setTime(QTime(h, m, s));
    FCloseAfter->setChecked(c.CloseAfterDownload);
    // A stored value out of range is pulled to the nearest entry: 5 shows index 1 and -3 shows
    // index 0.
    FDeviceType->setCurrentIndex(std::clamp(c.DeviceType, 0, 1));
    FDirectory->setText(c.Directory);
    FSaveDirectory->setText(c.SaveDirectory);
}

// The timeout is checked before any field is copied, so a rejected timeout leaves the
// configuration untouched. "0", "-5" or "abc" are rejected with a message.
bool TVEDRASettingsForm::StoreSettings()
{
    bool ok = false;
    const int timeout = FTimeout->text().trimmed().toInt(&ok);
    if (!ok || timeout <= 0) {
        // Switches to the communication page, where the timeout field lives, before focusing it.
        SelectCategory(0);
        Interaction().message(QStringLiteral("Błędne dane"),
                              QStringLiteral("Timeout musi być liczbą milisekund większą od zera"),
                              TMsgIcon::Warning);
        FTimeout->setFocus();
        return false;
    }
    // Unlike the timeout, a bad TCP port is not reported: "0" is stored as 5001.
    int tcpPort = FTcpPort->text().trimmed().toInt(&ok);
    if (!ok || tcpPort < 1 || tcpPort > 65535)
        tcpPort = DefaultTcpPort;

    TConfig &c = Config();
    c.AutoDownload = FAutoDownload->isChecked();
    c.AutoDownloadInteval = FInterval->value();
    c.DownloadAfterEnabled = FAfterEnabled->isChecked();
    const QTime t = FAfterTime->time();
    // Milliseconds are always stored as 0.
    c.DownloadAfterTime = EncodeTime(t.hour(), t.minute(), t.second(), 0);
    c.BigPackets = FBigPackets->isChecked();
    c.CloseAfterDownload = FCloseAfter->isChecked();
    c.DeviceType = FDeviceType->currentIndex();
    c.Directory = FDirectory->text();
    c.SaveDirectory = FSaveDirectory->text();
    c.PortTypeID = FTcp->isChecked() ? 1 : 0;
    c.TCPHost = FHost->text().trimmed();
    c.TCPPort = tcpPort;
    c.LogEnabled = FLogEnabled->isChecked();
    c.LogFolder = FLogFolder->text();
    c.Timeout = timeout;
    // Saved once, after every field has been copied.
    c.Save();
    return true;
}

// Static: passes the logger to ApplyLogConfig, with no state of the dialog involved.
void TVEDRASettingsForm::ApplyLog()
{
    ApplyLogConfig(Logger());
}

// When StoreSettings fails, the dialog stays open on the page it selected.
void TVEDRASettingsForm::accept()
{
    if (!StoreSettings())
        return;
    QDialog::accept();
}

bool TVEDRASettingsForm::ShowConfig()
{
    // Controls are refreshed on every call, so edits left from a closed, unconfirmed run are
    // discarded.
    LoadControls();
    // Where the user left it, inside the screen (a stored place of another monitor is not).
    RestorePlacement(this, objectName());
    const bool ok = exec() == QDialog::Accepted;
    // Placement is stored however the dialog was closed.
    StorePlacement(this, objectName());
    // Runs after both OK and cancel, so the log follows the configuration as it now stands.
    ApplyLog();
    return ok;
}

} // namespace pelmar
