// Unit VEDRASelectSourceForms: the import wizard "Źródło danych".
#include "gui/wizard/ImportWizard.h"

#include "gui/browser/PrintoutsWindow.h"
#include "gui/common/GuiSupport.h"
#include "gui/settings/HubChannelDialog.h"
#include "gui/settings/PortOptionsDialog.h"
#include "gui/settings/SettingsDialog.h"
#include "gui/shell/MainWindow.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"
#include "core/config/Config.h"
#include "devices/DeviceDrivers.h"
#include "devices/cashregister/Q5Device.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/printer/PrinterLinkAdapter.h"
#include "devices/taxi/TaxiLinkAdapter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCalendarWidget>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStorageInfo>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <exception>

namespace pelmar
{

namespace
{

// Text the device combo shows when no device folder was found. UpdateButtons compares the edit
// text against this same constant to hold back Next, so both places must keep using it.
const QString NotFound = QStringLiteral("(nie znaleziono)");

// Creates a named radio button on the page and appends it to the page's layout. Qt makes radio
// buttons with the same parent auto-exclusive, so each page's radios form one group without a
// QButtonGroup.
QRadioButton *Radio(const QString &aName, const QString &aText, QWidget *aParent, QLayout *aLayout)
{
    auto *r = new QRadioButton(aText, aParent);
    r->setObjectName(aName);
    aLayout->addWidget(r);
    return r;
}

// Default source for Volumes. It keeps only volumes that are valid and ready, so a drive with no
// medium is left out, and pairs each volume's name with its root path.
QList<TVolume> MountedVolumes()
{
    QList<TVolume> out;
    for (const QStorageInfo &s : QStorageInfo::mountedVolumes())
        if (s.isValid() && s.isReady())
            out.append({s.name(), s.rootPath()});
    return out;
}

} // namespace

// Volumes can be replaced by the owner any time before the folder page is first entered, because
// only FillVolumes reads it.
TVEDRASelectSourceForm::TVEDRASelectSourceForm(TDeviceDrivers &aDrivers, QWidget *aParent)
    : QWizard(aParent)
    , Volumes(MountedVolumes)
    , FDrivers(aDrivers)
{
    setObjectName(QStringLiteral("VEDRASelectSourceForm"));
    setWindowTitle(QStringLiteral("Źródło danych"));
    SetHelpKeyword(this, QStringLiteral("Pobieranie danych"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::HaveHelpButton, true);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    setButtonText(QWizard::BackButton, QStringLiteral("< &Wróć"));
    setButtonText(QWizard::NextButton, QStringLiteral("&Dalej >"));
    setButtonText(QWizard::FinishButton, QStringLiteral("&Wykonaj"));
    setButtonText(QWizard::CancelButton, QStringLiteral("Anuluj"));
    setButtonText(QWizard::HelpButton, QStringLiteral("&Help"));
    // Finish on the range pages leads to the last page, which runs the import.
    setButtonText(QWizard::CustomButton1, QStringLiteral("&Wykonaj"));
    setOption(QWizard::HaveCustomButton1, true);
    // The custom finish button only calls next(), so it goes through validateCurrentPage and
    // nextId exactly as the Next button does.
    connect(this, &QWizard::customButtonClicked, this, [this](int aWhich) {
        if (aWhich == QWizard::CustomButton1)
            next();
    });
    // Help is forwarded only when the parent is the main window. Under any other parent the help
    // request does nothing.
    connect(this, &QWizard::helpRequested, this, [this] {
        if (auto *main = qobject_cast<TVEDRAMainForm *>(parentWidget()))
            main->ShowHelp(HelpKeyword(this));
    });
    // Fixed 630 by 530 pixels, so the pages' layouts never have to cope with resizing.
    setFixedSize(590 + 40, 410 + 120);

    // Build order does not decide navigation. Pages are registered by id in NewPage, and the order
    // between them comes from nextId and FFlow.
    BuildDevicePage();
    BuildDataPage();
    BuildPortPage();
    BuildDirPage();
    BuildUniqueIDPage();
    BuildRangePage();
    BuildDateRangePage();
    BuildNoRangePage();
    BuildExecutePage();
    setStartId(ipSelectDeviceType);
    // Connected after every page exists and the start id is set, so PageEntered never sees a page
    // id that has no widgets yet.
    connect(this, &QWizard::currentIdChanged, this, &TVEDRASelectSourceForm::PageEntered);
}

TVEDRASelectSourceForm::~TVEDRASelectSourceForm()
{
    // Saves the range choice on destruction. LoadSettings reads it back through
    // ImportRangeFromConfig the next time a wizard is shown.
    Config().ImportRangeType = CurrentRange();
}

QWizardPage *TVEDRASelectSourceForm::NewPage(int aId, const QString &aSubTitle)
{
    // Every page shares the title and differs only in its subtitle. The wizard owns the pages.
    auto *page = new QWizardPage(this);
    page->setTitle(QStringLiteral("Import danych"));
    page->setSubTitle(aSubTitle);
    setPage(aId, page);
    // After QWizard has set its own buttons for the page's state.
    connect(page, &QWizardPage::completeChanged, this, &TVEDRASelectSourceForm::UpdateButtons);
    return page;
}

void TVEDRASelectSourceForm::BuildDevicePage()
{
    QWizardPage *page = NewPage(ipSelectDeviceType, QStringLiteral("Wybierz protokół transmisji."));
    page->setObjectName(QStringLiteral("SelectDeviceTypePage"));
    auto *layout = new QVBoxLayout(page);
    FPrinter = Radio(QStringLiteral("rbPrinter"), QStringLiteral("Drukarka fiskalna (Karmo, Vira ...)"), page,
                     layout);
    FCash = Radio(QStringLiteral("rbCash"), QStringLiteral("Kasa fiskalna (Primo, Ziro, Dyna ...)"), page,
                  layout);
    FTaxi = Radio(QStringLiteral("rbTaxi"), QStringLiteral("Orba Taxi"), page, layout);
    FCardReader = Radio(QStringLiteral("rbCardReader"), QStringLiteral("Czytnik kart"), page, layout);
    layout->addStretch();
    // The printer is preselected. CurrentDevice also falls back to the printer when no device
    // radio is checked.
    FPrinter->setChecked(true);
}

void TVEDRASelectSourceForm::BuildDataPage()
{
    QWizardPage *page = NewPage(ipSelectDataType, QStringLiteral("Wybierz rodzaj danych"));
    page->setObjectName(QStringLiteral("SelectDataTypePage"));
    auto *layout = new QVBoxLayout(page);
    FECopy = Radio(QStringLiteral("rbECopy"), QStringLiteral("Kopia elektroniczna"), page, layout);
    FFiscalMemory = Radio(QStringLiteral("rbFiscalMemory"), QStringLiteral("Pamięć fiskalna"), page, layout);
    FCache = Radio(QStringLiteral("rbCache"), QStringLiteral("Pamięć podręczna"), page, layout);
    FInternalCopy = Radio(QStringLiteral("rbInternalCopy"), QStringLiteral("Kopia wewnętrzna"), page, layout);
    // Internal copy cannot be picked by the user, so CurrentData yields it only if code checks it.
    // With none of the first three radios checked, CurrentData returns the cache.
    FInternalCopy->setEnabled(false);
    layout->addStretch();
    FECopy->setChecked(true);
}

void TVEDRASelectSourceForm::BuildPortPage()
{
    QWizardPage *page = NewPage(ipSelectPort, QStringLiteral("Wybierz źródło danych"));
    page->setObjectName(QStringLiteral("SelectPortPage"));
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Port:"), page));
    FPortNamesCB = new QComboBox(page);
    FPortNamesCB->setObjectName(QStringLiteral("PortNamesCB"));
    // Editable, so a port that is not listed can be typed in. Every text change goes to ApplyPort.
    FPortNamesCB->setEditable(true);
    // "Brak" stays the first entry and means no port. UpdateButtons and PortSettings both refuse
    // to go on with it. The hub entry is added only when a hub is registered for the printer
    // driver's HubServer.
    FPortNamesCB->addItem(QStringLiteral("Brak"));
    FPortNamesCB->addItems(ListSerialPorts());
    if (IsHubRegistered(FDrivers.Printer().HubServer))
        FPortNamesCB->addItem(QStringLiteral("ZELCommHub"));
    layout->addWidget(FPortNamesCB, 1);
    auto *settings = new QPushButton(QStringLiteral("Ustawienia"), page);
    settings->setObjectName(QStringLiteral("PortSettingsBT"));
    layout->addWidget(settings);
    connect(settings, &QPushButton::clicked, this, &TVEDRASelectSourceForm::PortSettings);
    connect(FPortNamesCB, &QComboBox::currentTextChanged, this, &TVEDRASelectSourceForm::ApplyPort);
}

void TVEDRASelectSourceForm::BuildDirPage()
{
    QWizardPage *page = NewPage(ipSelectDir, QStringLiteral("Wybierz źródło danych"));
    page->setObjectName(QStringLiteral("SelectDirPage"));
    auto *layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Katalog Danych:"), page));
    FDrives = new QComboBox(page);
    FDrives->setObjectName(QStringLiteral("DriveList"));
    layout->addWidget(FDrives);
    FFolderModel = new QFileSystemModel(this);
    // Only folders and drives are shown, without the "." and ".." entries. The loop below hides
    // every column but the name.
    FFolderModel->setFilter(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Drives);
    FFolderModel->setRootPath(QDir::rootPath());
    FFolders = new QTreeView(page);
    FFolders->setObjectName(QStringLiteral("DirectoryTree"));
    FFolders->setModel(FFolderModel);
    for (int c = 1; c < FFolderModel->columnCount(); ++c)
        FFolders->hideColumn(c);
    FFolders->setHeaderHidden(true);
    layout->addWidget(FFolders, 1);
    layout->addWidget(new QLabel(QStringLiteral("Urządzenie fiskalne:"), page));
    FDevices = new QComboBox(page);
    FDevices->setObjectName(QStringLiteral("DeviceCB"));
    FDevices->setEditable(true);
    FDevices->setEditText(NotFound);
    layout->addWidget(FDevices);

    // Guards against index -1, which an emptied combo reports. FillVolumes blocks this signal
    // anyway while it refills the list.
    connect(FDrives, &QComboBox::currentIndexChanged, this, [this](int aIndex) {
        if (aIndex >= 0)
            SetDataFolder(FDrives->itemData(aIndex).toString());
    });
    connect(FFolders, &QTreeView::clicked, this,
            [this](const QModelIndex &aIndex) { SetDataFolder(FFolderModel->filePath(aIndex)); });
    // Typing a device folder by hand re-evaluates whether Next is shown.
    connect(FDevices, &QComboBox::editTextChanged, this, [this] { UpdateButtons(); });
}

void TVEDRASelectSourceForm::BuildUniqueIDPage()
{
    QWizardPage *page = NewPage(ipSelectUniqueID, QStringLiteral("Wybierz numer unikatowy urządzenia"));
    page->setObjectName(QStringLiteral("SelectUniqueIDPage"));
    auto *layout = new QVBoxLayout(page);
    FCurrentNo = Radio(QStringLiteral("rbCurrentNo"), QStringLiteral("Aktualny"), page, layout);
    FOtherNo = Radio(QStringLiteral("rbOtherNo"), QStringLiteral("Inny"), page, layout);
    FUniqueNo = new QLineEdit(page);
    FUniqueNo->setObjectName(QStringLiteral("UniqueNoEdit"));
    // The number field is usable only while "Inny" is checked. The toggled handler below keeps the
    // two in step.
    FUniqueNo->setEnabled(false);
    layout->addWidget(FUniqueNo);
    layout->addStretch();
    FCurrentNo->setChecked(true);
    connect(FOtherNo, &QRadioButton::toggled, this, [this](bool aOn) {
        FUniqueNo->setEnabled(aOn);
        UpdateButtons();
    });
    // textEdited fires only for user edits, so typing a number selects "Inny" by itself. Text set
    // from code does not.
    connect(FUniqueNo, &QLineEdit::textEdited, this, [this] {
        FOtherNo->setChecked(true);
        UpdateButtons();
    });
}

void TVEDRASelectSourceForm::BuildRangePage()
{
    QWizardPage *page = NewPage(ipSelectRange, QStringLiteral("Wybierz zakres danych"));
    page->setObjectName(QStringLiteral("SelectRangePage"));
    auto *layout = new QVBoxLayout(page);
    FByDates = Radio(QStringLiteral("rbByDates"), QStringLiteral("Wg dat"), page, layout);
    FByNumbers =
        Radio(QStringLiteral("rbByNumbers"), QStringLiteral("Wg numerów raportów dobowych"), page, layout);
    FNewData = Radio(QStringLiteral("rbNewData"), QStringLiteral("Nowe dane"), page, layout);
    FAll = Radio(QStringLiteral("rbAll"), QStringLiteral("Wszystko"), page, layout);
    layout->addStretch();
    FAll->setChecked(true);
    // Connected to clicked rather than toggled, so the handler runs only on user clicks. The
    // setChecked calls in LoadSettings and UpdateRangePage do not re-enter it.
    for (QRadioButton *r : {FByDates, FByNumbers, FNewData, FAll})
        connect(r, &QRadioButton::clicked, this, &TVEDRASelectSourceForm::UpdateRangePage);
}

void TVEDRASelectSourceForm::BuildDateRangePage()
{
    QWizardPage *page = NewPage(ipSelectDateRange, QStringLiteral("Wybierz zakres dat"));
    page->setObjectName(QStringLiteral("SelectDateRangePage"));
    auto *layout = new QGridLayout(page);
    layout->addWidget(new QLabel(QStringLiteral("Daty raportów od:"), page), 0, 0);
    layout->addWidget(new QLabel(QStringLiteral("do:"), page), 0, 1);
    FFromDate = new QCalendarWidget(page);
    FFromDate->setObjectName(QStringLiteral("FromDateCalendar"));
    FToDate = new QCalendarWidget(page);
    FToDate->setObjectName(QStringLiteral("ToDateCalendar"));
    // Both calendars start at today's date, so the default range is a single day.
    FFromDate->setSelectedDate(QDate::currentDate());
    FToDate->setSelectedDate(QDate::currentDate());
    layout->addWidget(FFromDate, 1, 0);
    layout->addWidget(FToDate, 1, 1);
}

void TVEDRASelectSourceForm::BuildNoRangePage()
{
    QWizardPage *page = NewPage(ipSelectNoRange, QStringLiteral("Wybierz zakres numerów raportów"));
    page->setObjectName(QStringLiteral("SelectNoRangePage"));
    auto *layout = new QFormLayout(page);
    // Both bounds are kept as text. Choice passes them on unparsed as FromNoText and ToNoText.
    FFromNo = new QLineEdit(QStringLiteral("0"), page);
    FFromNo->setObjectName(QStringLiteral("FromNoEdit"));
    FToNo = new QLineEdit(QStringLiteral("2143"), page);
    FToNo->setObjectName(QStringLiteral("ToNoEdit"));
    layout->addRow(QStringLiteral("Od:"), FFromNo);
    layout->addRow(QStringLiteral("Do:"), FToNo);
}

void TVEDRASelectSourceForm::BuildExecutePage()
{
    QWizardPage *page = NewPage(ipExecute, QStringLiteral("Importowanie ..."));
    page->setObjectName(QStringLiteral("ExecutePage"));
    auto *layout = new QVBoxLayout(page);
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Status:"), page));
    FStatus = new QLabel(page);
    FStatus->setObjectName(QStringLiteral("StatusLabel"));
    FStatus->setWordWrap(true);
    row->addWidget(FStatus, 1);
    layout->addLayout(row);
    FProgress = new QProgressBar(page);
    FProgress->setObjectName(QStringLiteral("ProgressBar"));
    FProgress->setValue(0);
    layout->addWidget(FProgress);
    layout->addStretch();
    // Marking the page final is what lets the wizard's Finish button work here. UpdateButtons
    // shows that button only once the import has ended.
    page->setFinalPage(true);
}

// Each of these three readers checks its radios in a fixed order and returns the last value when
// none of them is checked. For example, with no device radio checked CurrentDevice returns
// idvPrinter.
TImportDevice TVEDRASelectSourceForm::CurrentDevice() const
{
    if (FCash->isChecked())
        return idvCashRegister;
    if (FTaxi->isChecked())
        return idvTaxi;
    if (FCardReader->isChecked())
        return idvCardReader;
    return idvPrinter;
}

TImportData TVEDRASelectSourceForm::CurrentData() const
{
    if (FECopy->isChecked())
        return idtECopy;
    if (FFiscalMemory->isChecked())
        return idtFiscalMemory;
    if (FInternalCopy->isChecked())
        return idtInternalCopy;
    return idtCache;
}

TImportRange TVEDRASelectSourceForm::CurrentRange() const
{
    if (FByDates->isChecked())
        return irByDates;
    if (FByNumbers->isChecked())
        return irByNumbers;
    if (FNewData->isChecked())
        return irNewData;
    return irAll;
}

int TVEDRASelectSourceForm::SourceIndex() const
{
    // Builds the whole request from the current widgets on every call, so the result follows
    // whatever the pages show at that moment.
    return Request().SourceIndex;
}

TImportChoice TVEDRASelectSourceForm::Choice() const
{
    TImportChoice c;
    // Device is left empty only when none of the four device radios is checked. Data and Range
    // always get a value through the fallbacks in CurrentData and CurrentRange.
    const bool anyDevice =
        FPrinter->isChecked() || FCash->isChecked() || FTaxi->isChecked() || FCardReader->isChecked();
    c.Device = anyDevice ? std::optional<TImportDevice>(CurrentDevice()) : std::nullopt;
    c.Data = CurrentData();
    c.Range = CurrentRange();
    c.OtherUniqueNo = FOtherNo->isChecked();
    c.UniqueNo = FUniqueNo->text();
    c.DeviceFolder = FDevices->currentText();
    c.FromDate = FromQDate(FFromDate->selectedDate());
    c.ToDate = FromQDate(FToDate->selectedDate());
    c.FromNoText = FFromNo->text();
    c.ToNoText = FToNo->text();
    return c;
}

void TVEDRASelectSourceForm::showEvent(QShowEvent *aEvent)
{
    QWizard::showEvent(aEvent);
    // Loading is deferred 10 ms so it runs after the wizard is on screen. FLoaded stops a second
    // load on a later show, and it also stops this load if LoadSettings was already called
    // directly.
    QTimer::singleShot(10, this, [this] {
        if (!FLoaded)
            LoadSettings();
    });
    UpdateButtons();
}

void TVEDRASelectSourceForm::LoadSettings()
{
    // Set first, so the pending timer skips loading even when the call comes from outside.
    FLoaded = true;
    FPortNamesCB->setEditText(Config().PortName);
    // Called directly so the driver gets the configured port whatever signal setEditText does or
    // does not emit.
    ApplyPort(Config().PortName);
    switch (ImportRangeFromConfig(Config().ImportRangeType)) {
    case irByDates:
        FByDates->setChecked(true);
        break;
    case irByNumbers:
        FByNumbers->setChecked(true);
        break;
    case irNewData:
        FNewData->setChecked(true);
        break;
    case irAll:
        FAll->setChecked(true);
        break;
    }
    // setChecked does not emit clicked. When the range page is already showing, it has to be
    // refreshed here so FFlow and the buttons see the loaded choice.
    if (currentId() == ipSelectRange)
        UpdateRangePage();
}

void TVEDRASelectSourceForm::PortSettings()
{
    const QString text = FPortNamesCB->currentText().trimmed();
    // Returns with no port, or with "Brak" in any letter case. The driver's own port is replaced
    // only when it is empty or only whitespace.
    if (text.isEmpty() || text.compare(QStringLiteral("Brak"), Qt::CaseInsensitive) == 0)
        return;
    if (FDrivers.PortName().trimmed().isEmpty())
        FDrivers.SetPortName(PortNameOfEntry(text));
    // The owner's dialog hook wins. Otherwise hub and serial dialogs are created on the stack and
    // CommProperty picks what to show. The driver's current port is then opened with true as the
    // second argument, which is what StartImport passes for a printer.
    if (OnPortSettings) {
        OnPortSettings();
    } else {
        TZELCommHubPropForm hub(this);
        TCommConfigForm serial(this);
        CommProperty(FDrivers, hub, serial);
    }
    RunAction([this] { FDrivers.OpenPort(FDrivers.PortName(), true); });
}

void TVEDRASelectSourceForm::ApplyPort(const QString &aText)
{
    // An entry that PortNameOfEntry maps to an empty name leaves the driver's previous port as it
    // was. The buttons are refreshed either way.
    const QString name = PortNameOfEntry(aText);
    if (!name.isEmpty())
        FDrivers.SetPortName(name);
    UpdateButtons();
}

bool TVEDRASelectSourceForm::validateCurrentPage()
{
    const int id = currentId();
    // QWizard calls this before nextId when moving forward. Leaving the device or data page is
    // reported to FFlow here, so nextId already knows the new choice. Nothing is ever refused;
    // whether Next can be pressed is decided in UpdateButtons instead.
    if (id == ipExecute)
        return true;
    FPrevPageIndex = id;
    if (id == ipSelectDeviceType)
        FFlow.LeaveDeviceTypePage(CurrentDevice());
    else if (id == ipSelectDataType)
        FFlow.LeaveDataTypePage(CurrentData());
    return true;
}

int TVEDRASelectSourceForm::nextId() const
{
    // Side-effect free, because QWizard may ask for it at any time. The path is held in FFlow,
    // which is fed by validateCurrentPage and RangeChosen.
    return FFlow.NextPage(currentId());
}

void TVEDRASelectSourceForm::PageEntered(int aId)
{
    // Leaving the last page clears FExecuting. Coming back to the last page then starts a fresh
    // import, while a repeated entry without leaving does not start a second one.
    if (aId != ipExecute)
        FExecuting = false;
    switch (aId) {
    case ipSelectDir:
        // The volume list and the device folders are rebuilt on every visit, so a card inserted in
        // the meantime is picked up.
        FillVolumes();
        ScanDeviceFolders();
        break;
    case ipSelectRange:
        UpdateRangePage();
        break;
    case ipExecute:
        if (!FExecuting) {
            FExecuting = true;
            StartImport();
        }
        break;
    default:
        break;
    }
    UpdateButtons();
}

void TVEDRASelectSourceForm::UpdateRangePage()
{
    // FFlow decides from the data kind whether "Nowe dane" can apply. FFlow is told the final
    // range, which RangeHasNextPage and nextId use.
    const bool allowed = FFlow.NewDataAllowed(CurrentData());
    FNewData->setEnabled(allowed);
    // A saved choice of new data where there is none to find becomes the whole range.
    if (!allowed && FNewData->isChecked())
        FAll->setChecked(true);
    FFlow.RangeChosen(CurrentRange());
    UpdateButtons();
}

void TVEDRASelectSourceForm::UpdateButtons()
{
    QList<QWizard::WizardButton> shown;
    const QWizard::WizardButton finish = QWizard::CustomButton1;
    // Next is inserted at position 1, between Back and Cancel. For example, the port page with
    // "Brak" shows Back, Cancel and Help, and with a port it shows Back, Next, Cancel and Help.
    // The range page shows Next only when its range has a follow-up page, and the custom finish
    // button otherwise. The last page shows nothing while importing and only Finish afterwards,
    // with Help left out there.
    switch (currentId()) {
    case ipSelectDeviceType:
        shown = {QWizard::NextButton, QWizard::CancelButton};
        break;
    case ipSelectDataType:
    case ipSelectUniqueID:
        shown = {QWizard::BackButton, QWizard::NextButton, QWizard::CancelButton};
        break;
    case ipSelectPort: {
        const QString port = PortNameOfEntry(FPortNamesCB->currentText());
        shown = {QWizard::BackButton, QWizard::CancelButton};
        if (!port.isEmpty() && port != QStringLiteral("Brak"))
            shown.insert(1, QWizard::NextButton);
        break;
    }
    case ipSelectDir:
        shown = {QWizard::BackButton, QWizard::CancelButton};
        if (!FDevices->currentText().isEmpty() && FDevices->currentText() != NotFound)
            shown.insert(1, QWizard::NextButton);
        break;
    case ipSelectRange:
        shown = {QWizard::BackButton,
                 TImportPageFlow::RangeHasNextPage(CurrentRange()) ? QWizard::NextButton : finish,
                 QWizard::CancelButton};
        break;
    case ipSelectDateRange:
    case ipSelectNoRange:
        shown = {QWizard::BackButton, finish, QWizard::CancelButton};
        break;
    case ipExecute:
        if (FFinished)
            shown = {QWizard::FinishButton};
        break;
    default:
        break;
    }
    if (currentId() != ipExecute)
        shown.append(QWizard::HelpButton);
    // Kept for VisibleButtons. The leading Stretch pushes the buttons to the right.
    FLayout = shown;
    QList<QWizard::WizardButton> layout{QWizard::Stretch};
    layout += shown;
    setButtonLayout(layout);
    // Visibility is also set by hand on all six buttons from the same list, so a button left out
    // of the layout is hidden too.
    for (QWizard::WizardButton b : {QWizard::BackButton, QWizard::NextButton, QWizard::FinishButton,
                                    QWizard::CancelButton, QWizard::HelpButton, QWizard::CustomButton1})
        if (QAbstractButton *w = button(b))
            w->setVisible(shown.contains(b));
    // Next is disabled only on the unique-number page when "Inny" is checked and
    // IsOtherUniqueNoComplete rejects the text. Back is always re-enabled.
    if (QAbstractButton *next = button(QWizard::NextButton))
        next->setEnabled(currentId() != ipSelectUniqueID || !FOtherNo->isChecked() ||
                         IsOtherUniqueNoComplete(FUniqueNo->text()));
    if (QAbstractButton *back = button(QWizard::BackButton))
        back->setEnabled(true);
}

void TVEDRASelectSourceForm::FillVolumes()
{
    // With no Volumes function the drive list stays empty.
    const QList<TVolume> volumes = Volumes ? Volumes() : QList<TVolume>{};
    {
        // Signals are blocked so clearing and refilling does not call SetDataFolder once per
        // entry. An entry reads "Name (root)", or just the root path when the name is empty, and
        // the root path is kept as item data.
        const QSignalBlocker block(FDrives);
        FDrives->clear();
        for (const TVolume &v : volumes)
            FDrives->addItem(v.Name.isEmpty() ? v.RootPath
                                              : v.Name + QStringLiteral(" (") + v.RootPath + u')',
                             v.RootPath);
    }
    // When FindCardVolume returns -1, the combo selection and FDataFolder stay as they were.
    // Otherwise that volume becomes the data folder directly, because the signal is blocked.
    const int card = FindCardVolume(volumes);
    if (card >= 0) {
        const QSignalBlocker block(FDrives);
        FDrives->setCurrentIndex(card);
        SetDataFolder(volumes[card].RootPath);
    }
}

void TVEDRASelectSourceForm::SetDataFolder(const QString &aFolder)
{
    FDataFolder = aFolder;
    // The tree selection follows only when the file-system model has an index for the path. The
    // folder is stored and scanned even when it does not.
    const QModelIndex index = FFolderModel->index(aFolder);
    if (index.isValid()) {
        FFolders->setCurrentIndex(index);
        FFolders->scrollTo(index);
    }
    ScanDeviceFolders();
}

void TVEDRASelectSourceForm::ScanDeviceFolders()
{
    const QStringList found = FindDeviceFolders(FDataFolder);
    // Signals are blocked so clearing and refilling does not trigger editTextChanged. The buttons
    // are refreshed once at the end instead.
    const QSignalBlocker block(FDevices);
    FDevices->clear();
    // No device folder leaves the NotFound text, which keeps Next hidden. Otherwise the first
    // folder found is selected.
    if (found.isEmpty()) {
        FDevices->setEditText(NotFound);
    } else {
        FDevices->addItems(found);
        FDevices->setCurrentIndex(0);
    }
    UpdateButtons();
}

void TVEDRASelectSourceForm::StartImport()
{
    // The window is created without a parent. OnPrintoutsCreated may give it one, and the wizard
    // holds it only through a QPointer, so the pointer becomes null if the window is destroyed.
    auto *form = new TVEDRAPrintoutsForm;
    FVEDRAPrintoutsForm = form;
    if (OnPrintoutsCreated)
        OnPrintoutsCreated(form);
    TPrintoutsSession &session = form->Session();
    // The window keeps its own status line; the last page shows the same text.
    TUpdateStatus own = session.OnUpdateStatus;
    // Chains the session's existing status callback ahead of the wizard's own. The progress
    // callback, by contrast, is simply replaced.
    session.OnUpdateStatus = [this, own](const QByteArray &aFile, const QByteArray &aMessage,
                                         int aRetrCount) {
        if (own)
            own(aFile, aMessage, aRetrCount);
        WriteStatus(aMessage, aRetrCount);
    };
    session.OnProgress = [this](int aCurrent, int aMax) { WriteProgress(aCurrent, aMax); };

    const TImportRequest request = Request();
    ApplyImportRequest(request, session);
    // From here until RunImport finishes, accept, reject and close are all refused.
    FImporting = true;
    UpdateButtons();
    // The port is opened only when the request needs one. The session then gets exactly one link:
    // taxi when the source type is OrbaTaxiTransmission, printer when ForPrinter is set, and the
    // cash register otherwise.
    if (request.NeedsPort) {
        RunAction([&] { FDrivers.OpenPort(FDrivers.PortName(), request.ForPrinter); });
        if (request.SourceType == OrbaTaxiTransmission)
            session.TaxiLink = &FDrivers.TaxiLink();
        else if (request.ForPrinter)
            session.PrinterLink = &FDrivers.PrinterLink();
        else
            session.CashRegister = &FDrivers.CashRegister();
    }
    // Deferred 100 ms so the last page is painted before OpenData starts its long synchronous run.
    QTimer::singleShot(100, this, &TVEDRASelectSourceForm::RunImport);
}

void TVEDRASelectSourceForm::RunImport()
{
    std::exception_ptr failure;
    // With no printouts window left, the run counts as a success.
    if (FVEDRAPrintoutsForm) {
        try {
            FVEDRAPrintoutsForm->OpenData();
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The flags are cleared before anything is reported, so the wizard can be closed again by the
    // time an error is raised.
    FImporting = false;
    FFinished = true;
    // A failed import does not end as if it had succeeded.
    page(ipExecute)->setSubTitle(failure ? QStringLiteral("Import nie powiódł się.")
                                         : QStringLiteral("Koniec") + u'.');
    // UpdateButtons then shows this Finish button alone.
    setButtonText(QWizard::FinishButton, QStringLiteral("&") + QStringLiteral("Koniec"));
    UpdateButtons();
    // The platforms without window stacking only warn.
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) {
        raise();
        activateWindow();
    }
    // The error is rethrown inside RunAction only after the wizard has been put into its finished
    // state.
    if (failure)
        RunAction([&] { std::rethrow_exception(failure); });
}

void TVEDRASelectSourceForm::WriteStatus(const QByteArray &aMessage, int aRetrCount)
{
    // Status bytes are decoded from CP1250. A positive retry count is appended, so a message
    // "Odczyt" with 2 retries shows as "Odczyt Ilość retransmisji: 2".
    QString text = cp1250ToUnicode(aMessage);
    if (aRetrCount > 0)
        text += QStringLiteral(" Ilość retransmisji: ") + QString::number(aRetrCount);
    FStatus->setText(text);
    // Repaint and processEvents let the label update during the synchronous import. User input is
    // excluded, so no clicks are handled mid-transfer.
    FStatus->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TVEDRASelectSourceForm::WriteProgress(int aCurrent, int aMax)
{
    // The range is reset on every call. For example, (3, 10) shows 30%, and a maximum of 0 gives
    // QProgressBar's busy indicator.
    FProgress->setRange(0, aMax);
    FProgress->setValue(aCurrent);
    FProgress->repaint();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TVEDRASelectSourceForm::accept()
{
    // Ignored while importing, just as reject and closeEvent are.
    if (FImporting)
        return;
    QWizard::accept();
}

void TVEDRASelectSourceForm::reject()
{
    // Esc during the transfer cancels the transfer, not the wizard under it.
    if (FImporting)
        return;
    QWizard::reject();
}

void TVEDRASelectSourceForm::closeEvent(QCloseEvent *aEvent)
{
    // Closing the window during the transfer is ignored, so the wizard stays up until RunImport
    // has ended.
    if (FImporting) {
        aEvent->ignore();
        return;
    }
    QWizard::closeEvent(aEvent);
}

} // namespace pelmar
