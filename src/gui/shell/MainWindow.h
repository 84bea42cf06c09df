// Unit VEDRAMainForms: the main window.
#pragma once

#include "gui/shell/HelpWindow.h"

#include "core/archive/SourceTypes.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <memory>

class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPrinter;

namespace pelmar
{

class IDocumentChild;
class IPrintoutsChild;
class TAutoDownload;
class TDeviceDrivers;
class TTrayIcon;
class TVEDRASettingsForm;
class TVEDRASelectSourceForm;
class TMyPreviewForm;
class TVEDRAPrintoutsForm;

// The multiple-document main window: opening archive folders and files, saving, printing and
// previewing the active printouts window, help.
class TVEDRAMainForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TVEDRAMainForm(QWidget *aParent = nullptr);
    ~TVEDRAMainForm() override;

    QMdiArea *MdiArea() const { return FMdiArea; }
    QAction *Action(const QString &aName) const;
    QString LastDirOpen() const { return FLastDirOpen; }
    void SetLastDirOpen(const QString &aDir) { FLastDirOpen = aDir; }

    // The actions' work once their dialogs have been answered; public for scripts and tests.
    QWidget *OpenFile(const QString &aFileName);
    // A printouts window on an archive or card folder (SDCard) or a fiscal-memory folder (FMData).
    TVEDRAPrintoutsForm *OpenFolder(TSourceTypes aSource, const QString &aFolder);
    // Where the folder dialogs start: LastDir, or the data root's "CDData".
    QString FolderDialogStart() const;
    void SaveActive(const QString &aFileName);
    bool PrintActive(QPrinter &aPrinter);
    TMyPreviewForm *PreviewActive();
    void ShowHelp(const QString &aKeyword);
    void HelpForActive();
    THelpWindow *HelpWindow() const { return FHelpWindow; }
    QMdiSubWindow *AddChild(QWidget *aWidget, const QString &aPlacementName);

    // The device drivers the imports go through, prepared by OpenPort.
    TDeviceDrivers &Drivers() { return *FDrivers; }
    bool OpenPort(const QString &aPortName, bool aPrinter);
    // The printer driver's port settings and the last folder into the configuration (unsaved).
    void StorePortSettings();
    // The import wizard with its printouts window made one of this window's children.
    void PrepareImportWizard(TVEDRASelectSourceForm &aWizard);
    TTrayIcon &Tray() { return *FTrayIcon; }
    TAutoDownload &AutoDownload() { return *FAutoDownload; }
    TVEDRASettingsForm &SettingsForm();
    // "Minimalizuj do Paska zadań" and "Przywróć".
    void HideToTray();
    void ShowFromTray();
    // The end after a download that brought new data: the window closes the normal way and the
    // configuration is saved.
    void CloseAfterDownload();

protected:
    void closeEvent(QCloseEvent *aEvent) override;

private:
    // A new printouts window filled by aOpen; none, and a message, when it lists nothing.
    TVEDRAPrintoutsForm *FillPrintouts(const std::function<void(TVEDRAPrintoutsForm &)> &aOpen,
                                       const QString &aNothingText);
    QAction *AddAction(const QString &aName, const QString &aCaption, const QString &aHint,
                       void (TVEDRAMainForm::*aSlot)());
    IPrintoutsChild *ActivePrintouts() const;
    IDocumentChild *ActiveDocument() const;
    void acOpenExecute();
    void acOpenECopyDataExecute();
    void acOpenFMDataExecute();
    void acSaveExecute();
    void acPrintExecute();
    void acPrintPreviewExecute();
    void acCloseExecute();
    void acBurnExecute();
    void acImportExecute();
    void acNewExecute();
    void acPortSettingsExecute();
    void acHelpExecute();
    void acAboutExecute();

    QMdiArea *FMdiArea;
    QMenu *FOpenMenu = nullptr;
    QString FLastDirOpen;
    QString FReportTitle;
    QPointer<THelpWindow> FHelpWindow;
    std::unique_ptr<TDeviceDrivers> FDrivers;
    TTrayIcon *FTrayIcon = nullptr;
    TAutoDownload *FAutoDownload = nullptr;
    TVEDRASettingsForm *FSettingsForm = nullptr;
    bool FImportWizardOpen = false;
};

} // namespace pelmar
