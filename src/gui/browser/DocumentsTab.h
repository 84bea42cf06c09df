// Unit VEDRAPrintoutsForms: the documents tab of the printouts window.
#pragma once

#include "gui/common/ReportRenderer.h"

#include "core/archive/ReceiptSearch.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTableView;
class QTableWidget;
class QTextEdit;
class QTimeEdit;

namespace pelmar
{

class TPrintoutsSession;

// The found documents passing the list's filter: "Nr wydruku", "Nr dokumentu", "Typ", "Data".
class TFoundDocumentsModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TFoundDocumentsModel(TReceiptSearch &aSearch, QObject *aParent = nullptr);
    int rowCount(const QModelIndex &aParent = {}) const override;
    int columnCount(const QModelIndex &aParent = {}) const override;
    QVariant data(const QModelIndex &aIndex, int aRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole) const override;
    // Takes the search's rows again (after a search, a filter change or a sort).
    void Reload();
    const TFoundRow *Row(int aRow) const;

private:
    TReceiptSearch &FSearch;
    QList<TFoundRow> FRows;
};

// "Wybór wydruku": all found documents or the current one.
class TVEDRASelectPrintModeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TVEDRASelectPrintModeForm(QWidget *aParent = nullptr);
    bool AllDocuments() const;

private:
    QRadioButton *FAll;
};

enum TDataType { dtReport, dtCSV };

// "Format danych" of the inventory: "Wydruk" or "Plik CSV".
class TVEDRASelectInventoryTypeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TVEDRASelectInventoryTypeForm(QWidget *aParent = nullptr);
    bool Execute() { return exec() == QDialog::Accepted; }
    TDataType GetDataType() const;

private:
    QRadioButton *FReport;
};

// The "Paragony i Faktury" tab of the printouts window: the search panel, the list of found
// documents and the preview of the current one.
class TDocumentsTab : public QWidget
{
    Q_OBJECT
public:
    explicit TDocumentsTab(TPrintoutsSession &aSession, QWidget *aParent = nullptr);

    // The panel as a request.
    TSearchCriteria Criteria() const;
    // "Szukaj".
    void Search();
    // The preview of a row of the list.
    void ShowDocument(int aRow);
    // "Eksport" to a chosen file; "Inwentaryzacja" in the chosen form.
    void Export(const QString &aFileName);
    void Inventory(TDataType aType);
    // Lines to print: all documents or the current one's preview.
    QStringList PrintoutLines(bool aAllDocuments) const;
    // Asks "Wybór wydruku"; nothing when cancelled.
    std::optional<QStringList> AskPrintoutLines();
    // The same as rows for paper: all documents are read from their files as their pages are built.
    std::shared_ptr<TReportSource> PrintoutSource(bool aAllDocuments) const;
    std::shared_ptr<TReportSource> AskPrintoutSource();
    void SortByColumn(int aColumn);
    // "Sprawdź": the current document in the receipt verification window (DocumentCheck.cpp).
    QWidget *OpenDocument();

    TFoundDocumentsModel *Model() const { return FModel; }
    QTableView *List() const { return FList; }
    QTextEdit *Preview() const { return FPreview; }
    QTableWidget *ItemGrid() const { return FItems; }
    QPushButton *CheckButton() const { return FCheck; }
    // Called with the inventory text shown in a preview (tests read it instead).
    std::function<void(const QStringList &aLines)> OnShowInventory;
    // Called with the inventory file to open (the system's handler by default).
    std::function<void(const QString &aFileName)> OnOpenFile;

signals:
    // A dump search changed the periodical report view.
    void ReportChanged();

private:
    void BuildPanel(QWidget *aPanel);
    void ApplyFilter();
    int CurrentRow() const;
    // The header's marker says how the list is sorted, or nothing when it is in the search's order.
    void ShowSortMarker();
    // The export and the inventory read the list sorted on printout numbers, and leave it so.
    void SortedOnPrintoutNumbers();

    TPrintoutsSession &FSession;
    TFoundDocumentsModel *FModel = nullptr;
    QLineEdit *FPrintoutNoFrom = nullptr;
    QLineEdit *FPrintoutNoTo = nullptr;
    QLineEdit *FDocNoFrom = nullptr;
    QLineEdit *FDocNoTo = nullptr;
    QComboBox *FDocType = nullptr;
    QLineEdit *FText = nullptr;
    QLineEdit *FPTU = nullptr;
    QTableWidget *FItems = nullptr;
    QCheckBox *FAllItems = nullptr;
    QCheckBox *FUseDateFrom = nullptr;
    QCheckBox *FUseDateTo = nullptr;
    QCheckBox *FUseTimeFrom = nullptr;
    QCheckBox *FUseTimeTo = nullptr;
    QDateEdit *FDateFrom = nullptr;
    QDateEdit *FDateTo = nullptr;
    QTimeEdit *FTimeFrom = nullptr;
    QTimeEdit *FTimeTo = nullptr;
    QCheckBox *FHideCancelled = nullptr;
    QCheckBox *FOnlyCancelled = nullptr;
    QCheckBox *FOnlyStorno = nullptr;
    QTableView *FList = nullptr;
    QTextEdit *FPreview = nullptr;
    QPushButton *FCheck = nullptr;
    int FSortColumn = -1;
    bool FSortDescending = false;
    bool FLoading = false;
};

} // namespace pelmar
