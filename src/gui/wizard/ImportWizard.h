// Unit VEDRASelectSourceForms: the import wizard "Źródło danych".
#pragma once

#include "core/archive/ImportChoice.h"

#include <QPointer>
#include <QWizard>

#include <functional>

class QCalendarWidget;
class QComboBox;
class QFileSystemModel;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeView;

namespace pelmar
{

class TDeviceDrivers;
class TVEDRAPrintoutsForm;

// Asks for the device, the data and the range, then runs the import in a new printouts window
// while its last page shows the status and the progress. The printouts window outlives it.
class TVEDRASelectSourceForm : public QWizard
{
    Q_OBJECT
public:
    explicit TVEDRASelectSourceForm(TDeviceDrivers &aDrivers, QWidget *aParent = nullptr);
    ~TVEDRASelectSourceForm() override;

    // Receives the new printouts window before its import starts (the main window makes it one
    // of its children). Without it the window is a top-level window of its own.
    std::function<void(TVEDRAPrintoutsForm *)> OnPrintoutsCreated;
    // The mounted volumes the folder page offers; QStorageInfo's by default.
    std::function<QList<TVolume>()> Volumes;
    // The printer driver's port settings dialog (the hub channel's or the serial port's); the
    // main window hands in its settings dialog's, else the wizard shows dialogs of its own.
    std::function<void()> OnPortSettings;

    int SourceIndex() const;
    TImportChoice Choice() const;
    TImportRequest Request() const { return MakeImportRequest(Choice()); }
    const TImportPageFlow &Flow() const { return FFlow; }
    TVEDRAPrintoutsForm *PrintoutsForm() const { return FVEDRAPrintoutsForm; }
    bool Finished() const { return FFinished; }
    int PrevPageIndex() const { return FPrevPageIndex; }

    // What the load timer does once the wizard shows, unless done before: the configured port
    // and range option.
    void LoadSettings();
    // The port page's "Ustawienia": with a port chosen other than "Brak", the driver gets it if
    // it has no port yet, the port settings dialog shows, and the printer's line is prepared.
    void PortSettings();
    // The folder page's chosen data folder (as choosing it in the tree does).
    void SetDataFolder(const QString &aFolder);
    QString DataFolder() const { return FDataFolder; }

    // The buttons the current page shows.
    QList<QWizard::WizardButton> VisibleButtons() const { return FLayout; }

    int nextId() const override;
    bool validateCurrentPage() override;

public slots:
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *aEvent) override;
    void closeEvent(QCloseEvent *aEvent) override;

private:
    QWizardPage *NewPage(int aId, const QString &aSubTitle);
    void BuildDevicePage();
    void BuildDataPage();
    void BuildPortPage();
    void BuildDirPage();
    void BuildUniqueIDPage();
    void BuildRangePage();
    void BuildDateRangePage();
    void BuildNoRangePage();
    void BuildExecutePage();

    void PageEntered(int aId);
    void UpdateButtons();
    void UpdateRangePage();
    void ApplyPort(const QString &aText);
    void FillVolumes();
    void ScanDeviceFolders();
    void StartImport();
    void RunImport();
    void WriteStatus(const QByteArray &aMessage, int aRetrCount);
    void WriteProgress(int aCurrent, int aMax);
    TImportDevice CurrentDevice() const;
    TImportData CurrentData() const;
    TImportRange CurrentRange() const;

    TDeviceDrivers &FDrivers;
    TImportPageFlow FFlow;
    bool FLoaded = false;
    bool FExecuting = false;
    bool FImporting = false;
    bool FFinished = false;
    int FPrevPageIndex = 0;
    QPointer<TVEDRAPrintoutsForm> FVEDRAPrintoutsForm;
    QList<QWizard::WizardButton> FLayout;
    QString FDataFolder;

    QRadioButton *FPrinter = nullptr;
    QRadioButton *FCash = nullptr;
    QRadioButton *FTaxi = nullptr;
    QRadioButton *FCardReader = nullptr;
    QRadioButton *FECopy = nullptr;
    QRadioButton *FFiscalMemory = nullptr;
    QRadioButton *FCache = nullptr;
    QRadioButton *FInternalCopy = nullptr;
    QComboBox *FPortNamesCB = nullptr;
    QComboBox *FDrives = nullptr;
    QTreeView *FFolders = nullptr;
    QFileSystemModel *FFolderModel = nullptr;
    QComboBox *FDevices = nullptr;
    QRadioButton *FCurrentNo = nullptr;
    QRadioButton *FOtherNo = nullptr;
    QLineEdit *FUniqueNo = nullptr;
    QRadioButton *FByDates = nullptr;
    QRadioButton *FByNumbers = nullptr;
    QRadioButton *FNewData = nullptr;
    QRadioButton *FAll = nullptr;
    QCalendarWidget *FFromDate = nullptr;
    QCalendarWidget *FToDate = nullptr;
    QLineEdit *FFromNo = nullptr;
    QLineEdit *FToNo = nullptr;
    QLabel *FStatus = nullptr;
    QProgressBar *FProgress = nullptr;
};

} // namespace pelmar
