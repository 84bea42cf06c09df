// Unit VEDRAPrintoutsForms: the printouts window.
#pragma once

#include "gui/common/PrintoutsChild.h"

#include "core/archive/PrinterLink.h"
#include "core/archive/PrintoutsSession.h"

#include <QAbstractTableModel>
#include <QWidget>

#include <functional>
#include <optional>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;

namespace pelmar
{

class TDocumentsTab;
class TVEDRAVerifyFileForm;

// The list of files of a session; its row count stays put while the session appends in bulk.
class TPrintoutsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TPrintoutsModel(const TPrintoutsSession &aSession, QObject *aParent = nullptr);
    int rowCount(const QModelIndex &aParent = {}) const override;
    int columnCount(const QModelIndex &aParent = {}) const override;
    QVariant data(const QModelIndex &aIndex, int aRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole) const override;
    void SetUpdates(bool aEnabled);

private:
    const TPrintoutsSession &FSession;
    int FFrozen = 0;
    int FCount = 0;
};

// The printouts window: the list of files with the preview, and the periodical report.
class TVEDRAPrintoutsForm : public QWidget, public IPrintoutsChild
{
    Q_OBJECT
public:
    explicit TVEDRAPrintoutsForm(QWidget *aParent = nullptr);
    ~TVEDRAPrintoutsForm() override;

    TPrintoutsSession &Session() { return *FSession; }
    // Runs the session's import and shows the result; errors propagate after the window has
    // shown what it has.
    void OpenData();
    void OpenFile(const QString &aFileName);
    void OpenECBFile(const QString &aFileName);

    // IPrintoutsChild
    std::optional<QStringList> GetPrintoutLines() override;
    std::shared_ptr<TReportSource> GetPrintoutSource() override;
    QString GetReportTitle() const override;
    void SaveToFile(const QString &aFileName) override;

    void ShowPrintoutFile(int aRow);
    void Filter();                             // "Filtruj"
    void SaveReport(const QString &aFileName); // "Zapisz" of the report
    int CurrentRow() const;
    TPrintoutsTab ActiveTab() const;

    // The window's parts, for the main window's scripts and the tests.
    QTabWidget *Tabs() const { return FTabs; }
    QTableView *FilesView() const { return FFilesView; }
    TPrintoutsModel *Model() const { return FModel; }
    QPlainTextEdit *Preview() const { return FPreview; }
    QPlainTextEdit *ReportView() const { return FReportView; }
    QComboBox *CardSelector() const { return FDevicesCB; }
    QGroupBox *CardPanel() const { return FCardPanel; }
    QComboBox *VariantSelector() const { return FVariant; }
    QRadioButton *ByNumbers() const { return FByNumbers; }
    QRadioButton *ByDates() const { return FByDates; }
    QLineEdit *FromNoEdit() const { return FFromNo; }
    QLineEdit *ToNoEdit() const { return FToNo; }
    QDateEdit *FromDateEdit() const { return FFromDate; }
    QDateEdit *ToDateEdit() const { return FToDate; }
    QLabel *RangeLabel() const { return FRangeLabel; }
    TDocumentsTab *DocumentsTab() const { return FDocumentsTab; }

    // --- verification by the printer (PrintoutsVerification.cpp)
    // "Weryfikacja" of the card panel: asks which check and runs it.
    void ChooseVerification();
    // The current daily report in its verification window; nullptr when the list is empty.
    QWidget *CheckDailyReport();
    // The current file checked whole by the printer; the verdict, none when nothing was asked.
    std::optional<TVerifyResult> CheckFileWithPrinter();
    QPushButton *VerifyButton() const { return FVerifyButton; }
    // Shows the file check's verdict dialog; modal by default (tests read it instead).
    std::function<void(TVEDRAVerifyFileForm &aDialog)> OnShowFileVerdict;

private:
    void BuildFilesTab();
    void BuildReportTab();
    void ShowSessionState();
    void ShowReport();
    void CardChanged(int aIndex);
    void BuildVerification();

    std::unique_ptr<TPrintoutsSession> FSession;
    TPrintoutsModel *FModel;
    bool FUpdatingCards = false;
    QTabWidget *FTabs = nullptr;
    QGroupBox *FCardPanel = nullptr;
    QComboBox *FDevicesCB = nullptr;
    QLabel *FRangeLabel = nullptr;
    QLabel *FStatusLabel = nullptr;
    QTableView *FFilesView = nullptr;
    QPlainTextEdit *FPreview = nullptr;
    QComboBox *FVariant = nullptr;
    QRadioButton *FByNumbers = nullptr;
    QRadioButton *FByDates = nullptr;
    QLineEdit *FFromNo = nullptr;
    QLineEdit *FToNo = nullptr;
    QDateEdit *FFromDate = nullptr;
    QDateEdit *FToDate = nullptr;
    QPlainTextEdit *FReportView = nullptr;
    TDocumentsTab *FDocumentsTab = nullptr;
    QPushButton *FVerifyButton = nullptr;
};

} // namespace pelmar
