// Unit VEDRAMainForms: the main window.
#include "gui/shell/MainWindow.h"

#include "gui/common/SaveDialog.h"
#include "gui/common/GuiSupport.h"
#include "gui/shell/HelpWindow.h"
#include "gui/common/PreviewWindow.h"
#include "gui/common/PrintProgress.h"
#include "gui/common/PrintoutsChild.h"
#include "gui/common/ReportRenderer.h"
#include "gui/shell/AboutDialog.h"
#include "gui/shell/TextViewWindow.h"

#include "gui/browser/PrintoutsWindow.h"
#include "gui/disc/BurnDialog.h"
#include "gui/documents/DocumentChild.h"
#include "gui/documents/DocumentWindows.h"
#include "gui/wizard/ImportWizard.h"
#include "gui/documents/NewDocumentDialog.h"
#include "gui/documents/VerificationPrinter.h"
#include "gui/settings/SettingsDialog.h"
#include "gui/shell/AutoDownload.h"
#include "gui/shell/TrayIcon.h"

#include "core/archive/ArchiveLayout.h"
#include "core/common/Interaction.h"
#include "core/config/Config.h"
#include "devices/DeviceDrivers.h"
#include "devices/PortPreparation.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/printer/PrinterLinkAdapter.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>

namespace pelmar
{

namespace
{
// The main window's own help topic, also the fallback when no active window has a keyword of its
// own.
const QString MainKeyword = QStringLiteral("O programie");
} // namespace

// Order matters here: the actions come before the menus and tool bar that share them, and the tray
// icon comes before the automatic download that is given it. The drivers get their port name and
// line options from the configuration before the port is opened. The stored placement is applied
// last, over the default size.
TVEDRAMainForm::TVEDRAMainForm(QWidget *aParent)
    : QMainWindow(aParent)
    , FMdiArea(new QMdiArea(this))
    , FDrivers(std::make_unique<TDeviceDrivers>(&Interaction()))
{
    setObjectName(QStringLiteral("VEDRAMainForm"));
    setWindowTitle(QStringLiteral("KARVENT Pelmar 1.1.6"));
    SetHelpKeyword(this, MainKeyword);
    setCentralWidget(FMdiArea);
    FMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // Every action is made through AddAction, which names it so Action() can find it and routes
    // its trigger through RunAction.
    auto *acOpen = AddAction(QStringLiteral("acOpen"), QStringLiteral("Otwórz"),
                             QStringLiteral("Otwórz plik"), &TVEDRAMainForm::acOpenExecute);
    acOpen->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    acOpen->setShortcut(QKeySequence::Open);
    auto *acOpenECopy = AddAction(
        QStringLiteral("acOpenECopyData"), QStringLiteral("Otwórz katalog kopii elektronicznej"),
        QStringLiteral("Otwórz katalog kopii elektronicznej"), &TVEDRAMainForm::acOpenECopyDataExecute);
    acOpenECopy->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    auto *acOpenFM =
        AddAction(QStringLiteral("acOpenFMData"), QStringLiteral("Otwórz katalog pamięci fiskalnej"),
                  QStringLiteral("Otwórz katalog pamięci fiskalnej"), &TVEDRAMainForm::acOpenFMDataExecute);
    acOpenFM->setIcon(style()->standardIcon(QStyle::SP_DirIcon));
    auto *acSave = AddAction(QStringLiteral("acSave"), QStringLiteral("Zapisz"), QStringLiteral("Zapisz"),
                             &TVEDRAMainForm::acSaveExecute);
    acSave->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    acSave->setShortcut(QKeySequence::Save);
    auto *acPrint = AddAction(QStringLiteral("acPrint"), QStringLiteral("Drukuj"), QStringLiteral("Drukuj"),
                              &TVEDRAMainForm::acPrintExecute);
    acPrint->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    acPrint->setShortcut(QKeySequence::Print);
    auto *acPreview = AddAction(QStringLiteral("acPrintPreview"), QStringLiteral("Podgląd wydruku"),
                                QStringLiteral("Podgląd wydruku"), &TVEDRAMainForm::acPrintPreviewExecute);
    acPreview->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    auto *acClose = AddAction(QStringLiteral("acClose"), QStringLiteral("Zamknij"),
                              QStringLiteral("Zamknij okno"), &TVEDRAMainForm::acCloseExecute);
    auto *acImport = AddAction(QStringLiteral("acImport"), QStringLiteral("Import"), QStringLiteral("Import"),
                               &TVEDRAMainForm::acImportExecute);
    acImport->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    auto *acNew = AddAction(QStringLiteral("acNew"), QStringLiteral("Nowy"), QStringLiteral("Nowy"),
                            &TVEDRAMainForm::acNewExecute);
    acNew->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    acNew->setShortcut(QKeySequence::New);
    auto *acHideForm = AddAction(QStringLiteral("acHideForm"), QStringLiteral("Minimalizuj do Paska zadań"),
                                 QStringLiteral("Minimalizuj do Paska zadań"), &TVEDRAMainForm::HideToTray);
    auto *acShow = AddAction(QStringLiteral("acShow"), QStringLiteral("Przywróć"), QStringLiteral("Przywróć"),
                             &TVEDRAMainForm::ShowFromTray);
    auto *acPortSettings = AddAction(QStringLiteral("acPortSettings"), QStringLiteral("Ustawienia"),
                                     QStringLiteral("Ustawienia"), &TVEDRAMainForm::acPortSettingsExecute);
    acPortSettings->setIcon(style()->standardIcon(QStyle::SP_FileDialogListView));
    auto *acBurn = AddAction(QStringLiteral("acBurn"), QStringLiteral("Nagraj"), QStringLiteral("Nagraj"),
                             &TVEDRAMainForm::acBurnExecute);
    acBurn->setIcon(style()->standardIcon(QStyle::SP_DriveCDIcon));
    auto *acHelp = AddAction(QStringLiteral("acHelp"), QStringLiteral("Pomoc"), QStringLiteral("Pomoc"),
                             &TVEDRAMainForm::acHelpExecute);
    auto *acAbout = AddAction(QStringLiteral("acAbout"), QStringLiteral("O programie"),
                              QStringLiteral("O programie"), &TVEDRAMainForm::acAboutExecute);

    auto *file = menuBar()->addMenu(QStringLiteral("Plik"));
    file->setObjectName(QStringLiteral("mnFile"));
    file->addAction(acNew);
    file->addAction(acOpen);
    file->addAction(acOpenECopy);
    file->addAction(acOpenFM);
    file->addAction(acSave);
    file->addSeparator();
    file->addAction(acPrint);
    file->addAction(acPreview);
    file->addSeparator();
    file->addAction(acClose);
    auto *functions = menuBar()->addMenu(QStringLiteral("Funkcje"));
    functions->setObjectName(QStringLiteral("mnFunctions"));
    functions->addAction(acImport);
    functions->addAction(acBurn);
    functions->addAction(acHideForm);
    auto *tools = menuBar()->addMenu(QStringLiteral("Narzędzia"));
    tools->setObjectName(QStringLiteral("mnTools"));
    tools->addAction(acPortSettings);
    auto *help = menuBar()->addMenu(QStringLiteral("Pomoc"));
    help->setObjectName(QStringLiteral("mnHelp"));
    help->addAction(acHelp);
    help->addSeparator();
    help->addAction(acAbout);
    AssignAccelerators(menuBar());

    auto *bar = addToolBar(QStringLiteral("Pasek narzędzi"));
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    bar->setIconSize(QSize(32, 32));
    bar->setMovable(false);
    // The same three open actions sit in the File menu and in this drop-down; one QAction shown in
    // several places keeps one enabled state and one handler.
    FOpenMenu = new QMenu(this);
    FOpenMenu->setObjectName(QStringLiteral("pmOpen"));
    FOpenMenu->addAction(acOpenECopy);
    FOpenMenu->addAction(acOpenFM);
    FOpenMenu->addAction(acOpen);
    bar->addAction(acNew);
    bar->addAction(acImport);
    auto *openButton = new QToolButton(bar);
    openButton->setObjectName(QStringLiteral("tbOpen"));
    openButton->setText(QStringLiteral("Otwórz"));
    openButton->setIcon(acOpen->icon());
    openButton->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    openButton->setMenu(FOpenMenu);
    // With MenuButtonPopup, the arrow part opens FOpenMenu below the button and the main part
    // emits clicked.
    openButton->setPopupMode(QToolButton::MenuButtonPopup);
    // The button itself offers the same choices at the mouse cursor.
    connect(openButton, &QToolButton::clicked, this, [this] { FOpenMenu->popup(QCursor::pos()); });
    bar->addWidget(openButton);
    bar->addAction(acSave);
    bar->addSeparator();
    bar->addAction(acPrint);
    bar->addAction(acPreview);
    bar->addSeparator();
    bar->addAction(acBurn);
    bar->addSeparator();
    bar->addAction(acPortSettings);

    // Three status bar panels: the first two are at least 120 px wide with no stretch, and the
    // last is at least 200 px wide with stretch 1, so it takes the remaining width.
    for (int i = 0; i < 3; ++i) {
        auto *panel = new QLabel(this);
        panel->setMinimumWidth(i == 2 ? 200 : 120);
        statusBar()->addWidget(panel, i == 2 ? 1 : 0);
    }

    FTrayIcon = new TTrayIcon(this);
    FTrayIcon->Menu()->addAction(acShow);
    connect(FTrayIcon, &TTrayIcon::Activated, this, [this] { ShowFromTray(); });
    FAutoDownload = new TAutoDownload(*FDrivers, *FTrayIcon, this);
    // While the import wizard holds the drivers, the automatic download is told they are busy.
    FAutoDownload->DriversBusy = [this] { return FImportWizardOpen; };
    // Queued, so the window closes after the download's own signal emission has returned, not in
    // the middle of it.
    connect(FAutoDownload, &TAutoDownload::CloseRequested, this, &TVEDRAMainForm::CloseAfterDownload,
            Qt::QueuedConnection);
    // The verification windows ask the same driver: one line, one owner.
    SetVerificationPrinterSource([this]() -> IPrinterLink & {
        // Every request reopens the configured port for the printer before handing out the link.
        FDrivers->OpenPort(FDrivers->PortName(), true);
        return FDrivers->PrinterLink();
    });

    auto *f1 = new QShortcut(QKeySequence::HelpContents, this);
    f1->setContext(Qt::ApplicationShortcut);
    connect(f1, &QShortcut::activated, this, [this] { HelpForActive(); });

    // The port's current line options are passed in as the base that the configured values are
    // applied to.
    FLastDirOpen = Config().LastDir;
    FDrivers->SetPortName(Config().PortName);
    TRQTCommDevice &line = FDrivers->Printer().COMPort();
    line.SetLineOptions(LineOptionsFromConfig(Config(), line.LineOptions()));
    // When no port is configured, none is opened at start-up.
    if (!FDrivers->PortName().isEmpty())
        RunAction([this] { OpenPort(FDrivers->PortName(), true); });
    if (Config().AutoDownload)
        FAutoDownload->Start();

    // Default size, in place until the stored placement is applied.
    resize(1000, 700);
    RestorePlacement(this, objectName());
}

TVEDRAMainForm::~TVEDRAMainForm()
{
    // The source lambda captures this, so it is removed before the drivers and the window go away.
    SetVerificationPrinterSource(nullptr);
    // Reaches the file when the program saves the configuration at its end.
    StorePortSettings();
}

bool TVEDRAMainForm::OpenPort(const QString &aPortName, bool aPrinter)
{
    return FDrivers->OpenPort(aPortName, aPrinter);
}

void TVEDRAMainForm::StorePortSettings()
{
    // Writes only into the in-memory configuration; CloseAfterDownload calls Config().Save() to
    // write it out.
    Config().PortName = FDrivers->PortName();
    StoreLineOptions(FDrivers->Printer().COMPort().LineOptions(), Config());
    // A line that never was a hub channel has no channel to keep.
    if (FDrivers->Printer().HubMode()) {
        Config().ChannelID = FDrivers->Printer().ChannelID();
        Config().ChannelName = FDrivers->Printer().ChannelName();
    }
    Config().LastDir = FLastDirOpen;
}

void TVEDRAMainForm::PrepareImportWizard(TVEDRASelectSourceForm &aWizard)
{
    // Printouts windows that the wizard creates become sub-windows here, using their object name
    // as the placement name.
    aWizard.OnPrintoutsCreated = [this](TVEDRAPrintoutsForm *aForm) { AddChild(aForm, aForm->objectName()); };
    // The one hub channel dialog and serial port dialog of the run.
    aWizard.OnPortSettings = [this] { SettingsForm().PortOptions(); };
}

TVEDRASettingsForm &TVEDRAMainForm::SettingsForm()
{
    // Made on first use and parented to this window, so every later call returns the same dialog.
    if (!FSettingsForm)
        FSettingsForm = new TVEDRASettingsForm(*FDrivers, this);
    return *FSettingsForm;
}

void TVEDRAMainForm::acPortSettingsExecute()
{
    // The settings are stored and the port reopened only when ShowConfig returns true.
    if (SettingsForm().ShowConfig()) {
        StorePortSettings();
        RunAction([this] { OpenPort(FDrivers->PortName(), true); });
    }
    // Also stops a timer the dialog has just switched off.
    FAutoDownload->Start();
}

void TVEDRAMainForm::HideToTray()
{
    // The icon is shown first so that the hidden window can be brought back from it.
    FTrayIcon->Show();
    // Without a tray to come back from, the window is only minimised.
    if (FTrayIcon->Available())
        hide();
    else
        showMinimized();
    if (Config().AutoDownload)
        FAutoDownload->Start();
}

void TVEDRAMainForm::ShowFromTray()
{
    // showNormal reverses either branch of HideToTray, both hide() and showMinimized(); the icon
    // goes away once the window is back.
    showNormal();
    raise();
    activateWindow();
    FTrayIcon->Hide();
}

void TVEDRAMainForm::CloseAfterDownload()
{
    // closeEvent stores only the window placement, so the port settings are stored and saved here
    // before closing.
    StorePortSettings();
    Config().Save();
    close();
    // A window hidden in the tray is not the last visible one: the loop is ended here.
    QCoreApplication::quit();
}

void TVEDRAMainForm::acNewExecute()
{
    NewDocument(this);
}

void TVEDRAMainForm::acImportExecute()
{
    // A modal wizard on the stack. FImportWizardOpen is true only while exec runs, which is what
    // the automatic download's DriversBusy reads.
    TVEDRASelectSourceForm wizard(*FDrivers, this);
    PrepareImportWizard(wizard);
    // The drivers are the wizard's until it closes.
    FImportWizardOpen = true;
    const int result = wizard.exec();
    FImportWizardOpen = false;
    // Only after an accepted import are all driver ports closed.
    if (result == QDialog::Accepted)
        FDrivers->CloseAll();
}

QAction *TVEDRAMainForm::AddAction(const QString &aName, const QString &aCaption, const QString &aHint,
                                   void (TVEDRAMainForm::*aSlot)())
{
    // Parented to this window, so findChild in Action() finds it by the object name set next.
    auto *a = new QAction(aCaption, this);
    a->setObjectName(aName);
    a->setToolTip(aHint);
    a->setStatusTip(aHint);
    // The member-function pointer is captured by value, and the handler runs it through RunAction.
    connect(a, &QAction::triggered, this, [this, aSlot] { RunAction([&] { (this->*aSlot)(); }); });
    return a;
}

QAction *TVEDRAMainForm::Action(const QString &aName) const
{
    // Gives null when no action has that name.
    return findChild<QAction *>(aName);
}

QMdiSubWindow *TVEDRAMainForm::AddChild(QWidget *aWidget, const QString &aPlacementName)
{
    // WA_DeleteOnClose makes closing the sub-window delete it together with the wrapped widget.
    QMdiSubWindow *sub = FMdiArea->addSubWindow(aWidget);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    // The first time a kind of window opens it takes most of the frame.
    if (!HasPlacement(aPlacementName) && FMdiArea->viewport()->width() > 200)
        sub->resize(FMdiArea->viewport()->size() * 0.95);
    KeepPlacement(sub, aPlacementName);
    sub->show();
    FMdiArea->setActiveSubWindow(sub);
    return sub;
}

IDocumentChild *TVEDRAMainForm::ActiveDocument() const
{
    // activeSubWindow is null while the MDI area is not active, for example while another
    // top-level window has focus, so the current sub-window is used instead.
    QMdiSubWindow *sub = FMdiArea->activeSubWindow();
    if (!sub && !FMdiArea->subWindowList().isEmpty())
        sub = FMdiArea->currentSubWindow();
    // dynamic_cast gives null for a sub-window of another kind, such as a text viewer or a
    // printouts window.
    return sub ? dynamic_cast<IDocumentChild *>(sub->widget()) : nullptr;
}

IPrintoutsChild *TVEDRAMainForm::ActivePrintouts() const
{
    QMdiSubWindow *sub = FMdiArea->activeSubWindow();
    if (!sub && !FMdiArea->subWindowList().isEmpty())
        sub = FMdiArea->currentSubWindow();
    return sub ? dynamic_cast<IPrintoutsChild *>(sub->widget()) : nullptr;
}

// The window is chosen by the lower-cased suffix (e.g. "Report.FP3" gives "fp3"): fp3 opens a
// report preview, rcp and drp a document window, dmp and ecb a printouts window, and anything else
// the text viewer. A load exception passes on to the caller after the half-built window is
// deleted.
QWidget *TVEDRAMainForm::OpenFile(const QString &aFileName)
{
    const QString ext = QFileInfo(aFileName).suffix().toLower();
    if (ext == QStringLiteral("fp3")) {
        auto *preview = new TMyPreviewForm(this);
        try {
            preview->LoadFromFile(aFileName);
        } catch (...) {
            delete preview;
            throw;
        }
        preview->ShowReport();
        return preview;
    }
    if (ext == QStringLiteral("rcp") || ext == QStringLiteral("drp"))
        return OpenDocumentFile(this, aFileName);
    if (ext == QStringLiteral("dmp") || ext == QStringLiteral("ecb")) {
        // Gives null, and the sub-window is gone, when the file holds no printouts.
        return FillPrintouts(
            [&](TVEDRAPrintoutsForm &aForm) {
                if (ext == QStringLiteral("dmp"))
                    aForm.OpenFile(aFileName);
                else
                    aForm.OpenECBFile(aFileName);
            },
            QStringLiteral("Brak wydruków w pliku %1").arg(QDir::toNativeSeparators(aFileName)));
    }
    // Made without a parent; AddChild hands it to the MDI area only after a successful load.
    auto *viewer = new TVEDRATextViewForm;
    try {
        viewer->LoadFromFile(aFileName);
    } catch (...) {
        delete viewer;
        throw;
    }
    AddChild(viewer, viewer->objectName());
    return viewer;
}

void TVEDRAMainForm::acOpenExecute()
{
    // The receipts filter, second in the list, is the one preselected.
    QString selected = QStringLiteral("Pliki paragonów (*.rcp)");
    const QString name = QFileDialog::getOpenFileName(
        this, QStringLiteral("Otwórz"), QString(),
        QStringLiteral("Pliki raportów (*.fp3);;Pliki paragonów (*.rcp);;Pliki raportów dobowych (*.drp);;"
                       "Plik tekstowy (*.txt);;Wszystkie Pliki (*)"),
        &selected);
    // This runs through AddAction's RunAction wrapper, which receives any exception thrown by
    // OpenFile.
    if (!name.isEmpty())
        OpenFile(name);
}

namespace
{

// Passes everything on and counts the error messages, so that "nothing there" is said only when
// no error said why.
class TMessageWatch : public IInteraction
{
public:
    // Installs itself as the current interaction and puts the previous one back on destruction. It
    // must therefore live on the stack around the watched code, and nested watches must end in
    // reverse order.
    TMessageWatch()
        : FInner(Interaction())
    {
        SetInteraction(this);
    }
    ~TMessageWatch() override { SetInteraction(&FInner); }
    TMessageWatch(const TMessageWatch &) = delete;
    TMessageWatch &operator=(const TMessageWatch &) = delete;

    // Only messages with the Error icon are counted; every message is still passed on unchanged.
    void message(const QString &aCaption, const QString &aText, TMsgIcon aIcon) override
    {
        if (aIcon == TMsgIcon::Error)
            ++Errors;
        FInner.message(aCaption, aText, aIcon);
    }
    TAnswer question(const QString &aCaption, const QString &aText, TAnswer aDefault) override
    {
        return FInner.question(aCaption, aText, aDefault);
    }
    void keepAlive() override { FInner.keepAlive(); }
    bool escapePressed() override { return FInner.escapePressed(); }

    int Errors = 0;

private:
    IInteraction &FInner;
};

} // namespace

// The window is added to the MDI area before aOpen runs. opened becomes true only if aOpen returns
// normally. Example: for an unreadable file whose error was already shown, opened is false and no
// second message appears. For a readable but empty source, opened is true and Errors is 0, so the
// nothing-found text is shown.
TVEDRAPrintoutsForm *TVEDRAMainForm::FillPrintouts(const std::function<void(TVEDRAPrintoutsForm &)> &aOpen,
                                                   const QString &aNothingText)
{
    auto *form = new TVEDRAPrintoutsForm;
    QMdiSubWindow *sub = AddChild(form, form->objectName());
    bool opened = false;
    {
        // The watch lives only in this block, so the previous interaction is back in place before
        // either return.
        TMessageWatch watch;
        RunAction([&] {
            aOpen(*form);
            opened = true;
        });
        // A source that could not be read, or holds nothing, is no window: the user is told why.
        if (form->Session().Rows().isEmpty()) {
            if (opened && watch.Errors == 0)
                Interaction().message(QStringLiteral("Brak danych"), aNothingText, TMsgIcon::Information);
            // Closing the sub-window deletes the form through WA_DeleteOnClose, so null is
            // returned and the form must not be touched.
            sub->close();
            return nullptr;
        }
    }
    // The keyboard goes on where the user will go on: the list.
    form->FilesView()->setFocus();
    return form;
}

TVEDRAPrintoutsForm *TVEDRAMainForm::OpenFolder(TSourceTypes aSource, const QString &aFolder)
{
    return FillPrintouts(
        [&](TVEDRAPrintoutsForm &aForm) {
            // Folder and source type are set in the session before OpenData reads them.
            aForm.Session().DeviceFolder = aFolder;
            aForm.Session().SourceType = aSource;
            aForm.OpenData();
        },
        QStringLiteral("Brak wydruków w katalogu %1").arg(QDir::toNativeSeparators(aFolder)));
}

// Example: with LastDir empty and GetDataPath() "/srv/data/", the dialog starts in
// "/srv/data/CDData" if that folder exists, otherwise in "/srv/data" (cleanPath drops the trailing
// slash), otherwise in the home folder.
QString TVEDRAMainForm::FolderDialogStart() const
{
    if (!FLastDirOpen.isEmpty())
        return FLastDirOpen;
    // A folder that does not exist would leave the dialog in the working folder with its name
    // typed in.
    const QString root = GetDataPath();
    for (const QString &start : {root + QStringLiteral("CDData"), root})
        if (QFileInfo(start).isDir())
            return QDir::cleanPath(start);
    return QDir::homePath();
}

void TVEDRAMainForm::acOpenECopyDataExecute()
{
    const QString dir = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Wybór katalogu kopii Elektronicznej"), FolderDialogStart());
    if (dir.isEmpty())
        return;
    // The folder is remembered before opening, even if it turns out to hold no printouts.
    FLastDirOpen = dir;
    OpenFolder(SDCard, dir);
}

void TVEDRAMainForm::acOpenFMDataExecute()
{
    const QString dir = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Wybór katalogu pamięci fiskalnej"), FolderDialogStart());
    if (dir.isEmpty())
        return;
    FLastDirOpen = dir;
    OpenFolder(FMData, dir);
}

void TVEDRAMainForm::SaveActive(const QString &aFileName)
{
    // A document window wins over a printouts window; with neither one active, nothing is saved.
    if (IDocumentChild *document = ActiveDocument())
        document->SaveToFile(aFileName);
    else if (IPrintoutsChild *child = ActivePrintouts())
        child->SaveToFile(aFileName);
}

void TVEDRAMainForm::acSaveExecute()
{
    // A document is saved with its own filter and suffix, while a printouts window is always saved
    // as text.
    if (IDocumentChild *document = ActiveDocument()) {
        const QString name =
            AskSaveFileName(this, QStringLiteral("Zapisz"), document->SaveFilter(), document->SaveSuffix());
        if (!name.isEmpty())
            RunAction([&] { SaveActive(name); });
        return;
    }
    if (!ActivePrintouts())
        return;
    const QString name = AskSaveFileName(this, QStringLiteral("Zapisz"),
                                         QStringLiteral("Pliki tekstowe (*.txt)"), QStringLiteral("txt"));
    if (!name.isEmpty())
        SaveActive(name);
}

namespace
{

// An empty list is said so, not printed as a blank page or shown as an empty preview.
bool HoldsSomething(const TReportSource &aSource)
{
    if (!aSource.IsBlank())
        return true;
    Interaction().message(QStringLiteral("Brak danych"), QStringLiteral("Brak danych do wydruku"),
                          TMsgIcon::Information);
    return false;
}

// Building hundreds of pages takes long: the user says whether to go on before any is built.
constexpr int ManyPages = 300;

bool ManyPagesAccepted(int aPages)
{
    // Example: 300 pages go ahead without a question and 301 pages ask; the default answer is No.
    if (aPages <= ManyPages)
        return true;
    return Interaction().question(
               QStringLiteral("Pytanie"),
               QStringLiteral("Wydruk będzie miał około %1 stron. Czy kontynuować?").arg(aPages),
               TAnswer::No) == TAnswer::Yes;
}

} // namespace

bool TVEDRAMainForm::PrintActive(QPrinter &aPrinter)
{
    IPrintoutsChild *child = ActivePrintouts();
    if (!child)
        return false;
    // A null source ends quietly; HoldsSomething has already told the user about a blank one.
    const std::shared_ptr<TReportSource> source = child->GetPrintoutSource();
    if (!source || !HoldsSomething(*source))
        return false;
    FReportTitle = child->GetReportTitle();
    const TReportRenderer renderer(FReportTitle, source);
    // Pages are estimated for the chosen printer before anything is built, so the user can refuse
    // a long job.
    const int pages = renderer.EstimatePages(aPrinter);
    if (!ManyPagesAccepted(pages))
        return false;
    // The estimate is also the progress dialog's total.
    TPrintProgress progress(this, QStringLiteral("Drukowanie"), pages);
    renderer.Print(aPrinter, progress.Callback());
    return true;
}

void TVEDRAMainForm::acPrintExecute()
{
    if (!ActivePrintouts())
        return;
    // SetupPrinter runs before the dialog, so the dialog opens with those settings and the user
    // can change them.
    QPrinter printer(QPrinter::HighResolution);
    TReportRenderer::SetupPrinter(printer);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Drukuj"));
    // A cancelled dialog prints nothing.
    if (dialog.exec() != QDialog::Accepted)
        return;
    PrintActive(printer);
}

TMyPreviewForm *TVEDRAMainForm::PreviewActive()
{
    IPrintoutsChild *child = ActivePrintouts();
    if (!child)
        return nullptr;
    const std::shared_ptr<TReportSource> source = child->GetPrintoutSource();
    if (!source || !HoldsSomething(*source))
        return nullptr;
    {
        // A high-resolution printer used only for the page estimate, kept in its own block so it
        // is freed before the preview is built.
        QPrinter printer(QPrinter::HighResolution);
        TReportRenderer::SetupPrinter(printer);
        if (!ManyPagesAccepted(TReportRenderer(QString(), source).EstimatePages(printer)))
            return nullptr;
    }
    // Parented to this window but not added to the MDI area.
    auto *preview = new TMyPreviewForm(this);
    preview->SetSource(source);
    preview->SetReportTitle(child->GetReportTitle());
    preview->ShowReport();
    return preview;
}

void TVEDRAMainForm::acPrintPreviewExecute()
{
    PreviewActive();
}

void TVEDRAMainForm::acCloseExecute()
{
    close();
}

void TVEDRAMainForm::acBurnExecute()
{
    TVEDRABurnForm burn(this);
    burn.exec();
}

void TVEDRAMainForm::ShowHelp(const QString &aKeyword)
{
    // Nothing is shown while the main window is hidden, for example in the tray.
    if (!isVisible())
        return;
    // FHelpWindow is a QPointer, so after the help window has been deleted it reads null and a new
    // one is made.
    if (!FHelpWindow)
        FHelpWindow = new THelpWindow(this);
    // The result is ignored: for a missing topic the window still opens, showing its not-found
    // text.
    FHelpWindow->ShowTopic(aKeyword);
    FHelpWindow->show();
    FHelpWindow->raise();
}

void TVEDRAMainForm::HelpForActive()
{
    QString keyword;
    // Keyword order: the active MDI child's, then the active top-level window's when that is not
    // this window, then MainKeyword.
    if (QMdiSubWindow *sub = FMdiArea->activeSubWindow())
        keyword = HelpKeyword(sub->widget());
    if (keyword.isEmpty()) {
        if (QWidget *w = QApplication::activeWindow(); w && w != this)
            keyword = HelpKeyword(w);
    }
    ShowHelp(keyword.isEmpty() ? MainKeyword : keyword);
}

void TVEDRAMainForm::acHelpExecute()
{
    ShowHelp(MainKeyword);
}

void TVEDRAMainForm::acAboutExecute()
{
    TVEDRAAboutForm about(this);
    about.exec();
}

void TVEDRAMainForm::closeEvent(QCloseEvent *aEvent)
{
    // The help window is its own top-level window, so it is closed explicitly.
    if (FHelpWindow)
        FHelpWindow->close();
    // The child windows close before the placement is stored, and the close is always accepted.
    FMdiArea->closeAllSubWindows();
    StorePlacement(this, objectName());
    aEvent->accept();
}

} // namespace pelmar
