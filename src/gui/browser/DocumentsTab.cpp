// Unit VEDRAPrintoutsForms: the documents tab of the printouts window.
#include "gui/browser/DocumentsTab.h"
#include "gui/browser/FoundDocumentsReport.h"

#include "gui/common/GuiSupport.h"
#include "gui/common/PreviewWindow.h"

#include "core/archive/PrintoutsSession.h"
#include "core/common/DateTimeUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimeEdit>
#include <QUrl>
#include <QVBoxLayout>

namespace pelmar
{

// ---------------------------------------------------------------------------------------------
// The list

TFoundDocumentsModel::TFoundDocumentsModel(TReceiptSearch &aSearch, QObject *aParent)
    : QAbstractTableModel(aParent)
    , FSearch(aSearch)
{
}

// A flat table: only the invisible root has rows, and any valid parent has none.
int TFoundDocumentsModel::rowCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TFoundDocumentsModel::columnCount(const QModelIndex &aParent) const
{
    // Four columns, matching the cases of data() and the four titles in headerData().
    return aParent.isValid() ? 0 : 4;
}

QVariant TFoundDocumentsModel::data(const QModelIndex &aIndex, int aRole) const
{
    // Only display text is served. Any other role, an invalid index or a row past the end gives an
    // empty QVariant.
    if (aRole != Qt::DisplayRole || !aIndex.isValid() || aIndex.row() >= FRows.size())
        return {};
    const TFoundRow &r = FRows[aIndex.row()];
    switch (aIndex.column()) {
    case 0:
        return r.PrintoutNo;
    case 1:
        return r.RCPNo;
    case 2:
        return r.Type;
    case 3:
        return DisplayDateTime(r.Date);
    }
    return {};
}

QVariant TFoundDocumentsModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const
{
    // The vertical header and every role other than display text are left to the base class.
    if (aOrientation != Qt::Horizontal || aRole != Qt::DisplayRole)
        return QAbstractTableModel::headerData(aSection, aOrientation, aRole);
    static const char16_t *titles[] = {u"Nr wydruku", u"Nr dokumentu", u"Typ", u"Data"};
    // Sections outside 0..3 get an empty value instead of reading past the titles array.
    return aSection >= 0 && aSection < 4 ? QString::fromUtf16(titles[aSection]) : QVariant();
}

// Assigns the search's rows to the model's own list inside a reset, so attached views drop their
// current index and selection and then ask again for every cell.
void TFoundDocumentsModel::Reload()
{
    beginResetModel();
    FRows = FSearch.Rows();
    endResetModel();
}

const TFoundRow *TFoundDocumentsModel::Row(int aRow) const
{
    // Bounds-checked, so CurrentRow()'s -1 for an empty list and any stale row number give null.
    return aRow >= 0 && aRow < FRows.size() ? &FRows[aRow] : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Small dialogs

namespace
{

// Header with a comment, the choices, "OK" and "Anuluj".
QVBoxLayout *dialogFrame(QDialog *aDialog, const QString &aHeader, const QString &aComment)
{
    // The header is rich text: the bold title, then the comment on the next line. The layout is
    // returned so the caller adds its choices before dialogButtons() puts the buttons last.
    auto *layout = new QVBoxLayout(aDialog);
    auto *header = new QLabel(QStringLiteral("<b>%1</b><br>%2").arg(aHeader, aComment), aDialog);
    layout->addWidget(header);
    return layout;
}

void dialogButtons(QDialog *aDialog, QVBoxLayout *aLayout)
{
    // The roles and the two connections make exec() return Accepted only for "OK"; "Anuluj" and
    // closing the window reject.
    auto *buttons = new QDialogButtonBox(aDialog);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, aDialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, aDialog, &QDialog::reject);
    aLayout->addWidget(buttons);
}

} // namespace

TVEDRASelectPrintModeForm::TVEDRASelectPrintModeForm(QWidget *aParent)
    : QDialog(aParent)
{
    setWindowTitle(QStringLiteral("Wybór wydruku"));
    QVBoxLayout *layout =
        dialogFrame(this, QStringLiteral("Wybór wydruku"), QStringLiteral("Wybór zakresu drukowania"));
    // Radio buttons with one parent are exclusive, so the second button is not kept: whenever FAll
    // is unchecked, the current document was chosen.
    FAll = new QRadioButton(QStringLiteral("Wszystkie dokumenty"), this);
    FAll->setChecked(true);
    layout->addWidget(FAll);
    layout->addWidget(new QRadioButton(QStringLiteral("Aktualny dokument"), this));
    dialogButtons(this, layout);
}

bool TVEDRASelectPrintModeForm::AllDocuments() const
{
    return FAll->isChecked();
}

TVEDRASelectInventoryTypeForm::TVEDRASelectInventoryTypeForm(QWidget *aParent)
    : QDialog(aParent)
{
    setWindowTitle(QStringLiteral("Format danych"));
    QVBoxLayout *layout =
        dialogFrame(this, QStringLiteral("Format danych"), QStringLiteral("Wybierz format danych"));
    // As in the print-mode dialog, only the first choice is kept; unchecked means "Plik CSV".
    FReport = new QRadioButton(QStringLiteral("Wydruk"), this);
    FReport->setChecked(true);
    layout->addWidget(FReport);
    layout->addWidget(new QRadioButton(QStringLiteral("Plik CSV"), this));
    dialogButtons(this, layout);
}

TDataType TVEDRASelectInventoryTypeForm::GetDataType() const
{
    return FReport->isChecked() ? dtReport : dtCSV;
}

// ---------------------------------------------------------------------------------------------
// The tab

TDocumentsTab::TDocumentsTab(TPrintoutsSession &aSession, QWidget *aParent)
    : QWidget(aParent)
    , FSession(aSession)
{
    // The search panel is on top. Below it, a splitter holds the list and the preview side by
    // side.
    auto *layout = new QVBoxLayout(this);
    auto *panel = new QGroupBox(QStringLiteral(" Wyszukaj"), this);
    BuildPanel(panel);
    layout->addWidget(panel);

    auto *split = new QSplitter(Qt::Horizontal, this);
    auto *listBox = new QGroupBox(QStringLiteral(" Lista"), split);
    auto *listLayout = new QVBoxLayout(listBox);
    // The model shares the session's receipt search, so a reload after each search, filter or sort
    // picks up the search's current rows.
    FModel = new TFoundDocumentsModel(FSession.ReceiptSearch(), this);
    FList = new QTableView(listBox);
    FList->setObjectName(QStringLiteral("RCPGrid"));
    FList->setModel(FModel);
    // One whole row at a time and no editing; a selected row only drives the preview.
    FList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FList->setSelectionMode(QAbstractItemView::SingleSelection);
    FList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FList->verticalHeader()->hide();
    FList->setColumnWidth(0, 100);
    FList->setColumnWidth(1, 100);
    FList->setColumnWidth(3, 120);
    FList->verticalHeader()->setDefaultSectionSize(20);
    FList->horizontalHeader()->setSectionsClickable(true);
    FitColumnTitles(FList, true);
    listLayout->addWidget(FList);
    auto *previewBox = new QGroupBox(QStringLiteral("Podgląd"), split);
    auto *previewLayout = new QVBoxLayout(previewBox);
    FPreview = new QTextEdit(previewBox);
    FPreview->setObjectName(QStringLiteral("RCPPreview"));
    FPreview->setReadOnly(true);
    FPreview->setLineWrapMode(QTextEdit::NoWrap);
    // A fixed-pitch font, with no wrapping, keeps the columns of a receipt's text lined up.
    FPreview->setFont(QFont(QStringLiteral("Courier New"), 10));
    previewLayout->addWidget(FPreview);
    // Stretch factor 1 gives the list and the preview all of the tab's spare height, leaving the
    // panel at its natural size.
    layout->addWidget(split, 1);

    // A click on a header title sorts on that column, run through RunAction like the tab's other
    // user actions.
    connect(FList->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int aColumn) { RunAction([this, aColumn] { SortByColumn(aColumn); }); });
    connect(FList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &aCurrent) {
                // While FLoading is set, the model is being reloaded and its reset moves the
                // current row. ApplyFilter() shows row 0 itself afterwards, so these changes are
                // ignored.
                if (!FLoading)
                    RunAction([this, aCurrent] { ShowDocument(aCurrent.row()); });
            });
}

void TDocumentsTab::BuildPanel(QWidget *aPanel)
{
    auto *grid = new QGridLayout(aPanel);
    // The helpers create panel widgets with object names, so the widgets can be found by name.
    const auto edit = [aPanel](const char *aName) {
        auto *e = new QLineEdit(aPanel);
        e->setObjectName(QString::fromLatin1(aName));
        return e;
    };
    const auto check = [aPanel](const QString &aText, const char *aName) {
        auto *c = new QCheckBox(aText, aPanel);
        c->setObjectName(QString::fromLatin1(aName));
        return c;
    };
    const auto label = [aPanel](const QString &aText) { return new QLabel(aText, aPanel); };

    FPrintoutNoFrom = edit("PrintoutNoFromEd");
    FPrintoutNoTo = edit("PrintoutNoToEd");
    FDocNoFrom = edit("DocNoFromEd");
    FDocNoTo = edit("DocNoToEd");
    FDocType = new QComboBox(aPanel);
    FDocType->setObjectName(QStringLiteral("DocTypeCB"));
    // The choices come from DocTypeNames(), and the request carries the chosen index rather than
    // its text.
    FDocType->addItems(DocTypeNames());
    FDocType->setCurrentIndex(DefaultDocTypeIndex);
    FText = edit("SearchTextEd");
    FPTU = edit("SearchPTUEd");
    // Twelve fixed rows of goods: a name and a rate. Criteria() reads every one of them.
    FItems = new QTableWidget(12, 2, aPanel);
    FItems->setObjectName(QStringLiteral("ItemStringGrid"));
    FItems->setHorizontalHeaderLabels({QStringLiteral("Nazwa"), QStringLiteral("Stawka")});
    FItems->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    FItems->setColumnWidth(1, 50);
    FAllItems = check(QStringLiteral("Wszystkie"), "AllItemsChb");
    FUseDateFrom = check(QStringLiteral("Data wydruku od:"), "UsePrintoutDateFromChb");
    FUseDateTo = check(QStringLiteral("do:"), "UsePrintoutDateToChb");
    // The time boxes have no text; each one stands next to the date box of its row.
    FUseTimeFrom = check(QString(), "UsePrintoutTimeFromChb");
    FUseTimeTo = check(QString(), "UsePrintoutTimeToChb");
    // Both dates start at today. Times start at 00:00 and 23:59, so the whole day is covered once
    // a time box is ticked.
    FDateFrom = new QDateEdit(QDate::currentDate(), aPanel);
    FDateFrom->setObjectName(QStringLiteral("PrintoutDateFromEd"));
    FDateTo = new QDateEdit(QDate::currentDate(), aPanel);
    FDateTo->setObjectName(QStringLiteral("PrintoutDateToEd"));
    for (QDateEdit *d : {FDateFrom, FDateTo}) {
        d->setCalendarPopup(true);
        UseDisplayDateFormat(d);
    }
    FTimeFrom = new QTimeEdit(QTime(0, 0), aPanel);
    FTimeFrom->setObjectName(QStringLiteral("PrintoutTimeFromEd"));
    FTimeTo = new QTimeEdit(QTime(23, 59), aPanel);
    FTimeTo->setObjectName(QStringLiteral("PrintoutTimeToEd"));
    for (QTimeEdit *t : {FTimeFrom, FTimeTo})
        t->setDisplayFormat(QStringLiteral("HH:mm"));
    FHideCancelled = check(QStringLiteral("Ukryj paragony anulowane"), "HideCanceledChb");
    FOnlyCancelled = check(QStringLiteral("Tylko paragony anulowane"), "OnlyCancelledRcpChb");
    FOnlyStorno = check(QStringLiteral("Tylko paragony ze storno"), "OnlyStornoChb");
    auto *search = new QPushButton(QStringLiteral("Szukaj"), aPanel);
    search->setObjectName(QStringLiteral("btSearch"));
    auto *inventory = new QPushButton(QStringLiteral("Inwentaryzacja"), aPanel);
    inventory->setObjectName(QStringLiteral("btInventory"));
    auto *exportButton = new QPushButton(QStringLiteral("Eksport"), aPanel);
    exportButton->setObjectName(QStringLiteral("btExport"));
    FCheck = new QPushButton(QStringLiteral("Sprawdź"), aPanel);
    FCheck->setObjectName(QStringLiteral("btCheck"));
    // Enabled only by ApplyFilter(), and only when the list has rows.
    FCheck->setEnabled(false);

    // Few rows, so that the list below keeps most of the tab: numbers and texts on the left,
    // dates and the list's filters in the middle, goods on the right.
    grid->addWidget(label(QStringLiteral("Nr Wydruku od:")), 0, 0);
    grid->addWidget(FPrintoutNoFrom, 0, 1);
    grid->addWidget(label(QStringLiteral("do:")), 0, 2);
    grid->addWidget(FPrintoutNoTo, 0, 3);
    grid->addWidget(label(QStringLiteral("Nr Dokumentu od:")), 1, 0);
    grid->addWidget(FDocNoFrom, 1, 1);
    grid->addWidget(label(QStringLiteral("do:")), 1, 2);
    grid->addWidget(FDocNoTo, 1, 3);
    grid->addWidget(label(QStringLiteral("Typ:")), 2, 0);
    grid->addWidget(FDocType, 2, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("Zawiera Text:")), 3, 0);
    grid->addWidget(FText, 3, 1, 1, 3);
    grid->addWidget(label(QStringLiteral("Zawiera towar w stawce:")), 4, 0);
    grid->addWidget(FPTU, 4, 1);
    grid->addWidget(FUseDateFrom, 0, 4);
    grid->addWidget(FDateFrom, 0, 5);
    grid->addWidget(FUseTimeFrom, 0, 6);
    grid->addWidget(FTimeFrom, 0, 7);
    grid->addWidget(FUseDateTo, 1, 4);
    grid->addWidget(FDateTo, 1, 5);
    grid->addWidget(FUseTimeTo, 1, 6);
    grid->addWidget(FTimeTo, 1, 7);
    grid->addWidget(FHideCancelled, 2, 4, 1, 4);
    grid->addWidget(FOnlyCancelled, 3, 4, 1, 4);
    grid->addWidget(FOnlyStorno, 4, 4, 1, 4);
    grid->addWidget(label(QStringLiteral("Zawiera Towary:")), 0, 8);
    grid->addWidget(FAllItems, 0, 9);
    // The twelve rows of goods scroll inside the panel's height.
    FItems->verticalHeader()->setDefaultSectionSize(20);
    // The Ignored vertical policy keeps the goods grid from making the panel taller. It takes the
    // height of its four rows and scrolls within it, never shrinking below 80 pixels.
    FItems->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    FItems->setMinimumHeight(80);
    // The goods span rows 1 to 4 in columns 8 and 9, under their label and the "Wszystkie" box.
    grid->addWidget(FItems, 1, 8, 4, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(search);
    buttons->addWidget(FCheck);
    buttons->addWidget(inventory);
    buttons->addWidget(exportButton);
    // The button row spans all ten columns, and the stretch pushes the buttons to the right.
    grid->addLayout(buttons, 5, 0, 1, 10);
    // Column 3, the right "od/do" fields, and column 8, the goods, take the spare width, with the
    // goods getting twice as much.
    grid->setColumnStretch(3, 1);
    grid->setColumnStretch(8, 2);

    // Changing a date or a time ticks its box.
    connect(FDateFrom, &QDateEdit::dateChanged, FUseDateFrom, [this] { FUseDateFrom->setChecked(true); });
    // The boxes are ticked only by later changes, because the edits got their first values before
    // these connections were made.
    connect(FDateTo, &QDateEdit::dateChanged, FUseDateTo, [this] { FUseDateTo->setChecked(true); });
    connect(FTimeFrom, &QTimeEdit::timeChanged, FUseTimeFrom, [this] { FUseTimeFrom->setChecked(true); });
    connect(FTimeTo, &QTimeEdit::timeChanged, FUseTimeTo, [this] { FUseTimeTo->setChecked(true); });
    // Hiding cancelled receipts and showing only them exclude each other.
    connect(FHideCancelled, &QCheckBox::clicked, this, [this](bool aOn) {
        // Only ticking clears the other box, and setChecked() does not emit clicked, so the two
        // handlers do not call each other. When both boxes are unticked, every document is listed.
        if (aOn)
            FOnlyCancelled->setChecked(false);
        ApplyFilter();
    });
    connect(FOnlyCancelled, &QCheckBox::clicked, this, [this](bool aOn) {
        if (aOn)
            FHideCancelled->setChecked(false);
        ApplyFilter();
    });
    // ApplyFilter() reads only the cancelled boxes, so the storno box reaches the search through
    // Criteria() at the next "Szukaj".
    connect(FOnlyStorno, &QCheckBox::clicked, this, [this] { ApplyFilter(); });

    connect(search, &QPushButton::clicked, this, [this] { RunAction([this] { Search(); }); });
    connect(FCheck, &QPushButton::clicked, this, [this] { RunAction([this] { OpenDocument(); }); });
    // Enter in any field of the panel is "Szukaj".
    search->setDefault(true);
    // Runs after every field of the panel exists. findChildren() searches recursively, so it also
    // finds the line edits inside the date and time edits.
    for (QLineEdit *field : findChildren<QLineEdit *>())
        connect(field, &QLineEdit::returnPressed, search, &QPushButton::click);
    connect(exportButton, &QPushButton::clicked, this, [this] {
        RunAction([this] {
            // A save dialog: "csv" is added when the typed name has no suffix, and an existing
            // file is taken without asking.
            QFileDialog dialog(this, QStringLiteral("Eksport do pliku CSV"), QString(),
                               QStringLiteral("csv (*.csv)"));
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setDefaultSuffix(QStringLiteral("csv"));
            dialog.setOption(QFileDialog::DontConfirmOverwrite);
            // Cancelling the dialog, or accepting it with no file, exports nothing.
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return;
            Export(dialog.selectedFiles().constFirst());
        });
    });
    connect(inventory, &QPushButton::clicked, this, [this] {
        RunAction([this] {
            TVEDRASelectInventoryTypeForm dialog(this);
            // Execute() is true only for "OK", and the chosen form then decides CSV or printout.
            if (dialog.Execute())
                Inventory(dialog.GetDataType());
        });
    });
}

TSearchCriteria TDocumentsTab::Criteria() const
{
    TSearchCriteria c;
    c.PrintoutNoFrom = FPrintoutNoFrom->text();
    c.PrintoutNoTo = FPrintoutNoTo->text();
    c.DocNoFrom = FDocNoFrom->text();
    c.DocNoTo = FDocNoTo->text();
    c.DocTypeIndex = FDocType->currentIndex();
    c.Text = FText->text();
    c.PTU = FPTU->text();
    // Every row is sent, even an empty one: cells never typed into have no item and become empty
    // strings, so Items always has as many entries as the grid has rows.
    for (int r = 0; r < FItems->rowCount(); ++r) {
        const QTableWidgetItem *name = FItems->item(r, 0);
        const QTableWidgetItem *rate = FItems->item(r, 1);
        c.Items.append({name ? name->text() : QString(), rate ? rate->text() : QString()});
    }
    c.AllItems = FAllItems->isChecked();
    c.UseDateFrom = FUseDateFrom->isChecked();
    c.UseDateTo = FUseDateTo->isChecked();
    c.UseTimeFrom = FUseTimeFrom->isChecked();
    c.UseTimeTo = FUseTimeTo->isChecked();
    c.DateFrom = FromQDate(FDateFrom->date());
    c.DateTo = FromQDate(FDateTo->date());
    // Both times are put on one fixed date, so the two values differ only by their time of day.
    c.TimeFrom = FromQDateTime(QDateTime(QDate(1899, 12, 30), FTimeFrom->time()));
    c.TimeTo = FromQDateTime(QDateTime(QDate(1899, 12, 30), FTimeTo->time()));
    c.OnlyStorno = FOnlyStorno->isChecked();
    return c;
}

void TDocumentsTab::ApplyFilter()
{
    // Hiding wins if both boxes were somehow ticked; with neither ticked, all documents are
    // listed.
    FSession.ReceiptSearch().Filter = FHideCancelled->isChecked()   ? TCancelledFilter::HideCancelled
                                      : FOnlyCancelled->isChecked() ? TCancelledFilter::OnlyCancelled
                                                                    : TCancelledFilter::All;
    // The reset inside Reload() changes the view's current row. The flag stops that change from
    // drawing a preview of a row that may be gone.
    FLoading = true;
    FModel->Reload();
    FLoading = false;
    // After every reload, the first row becomes current and is previewed. An empty list clears the
    // old preview instead.
    if (FModel->rowCount() > 0) {
        FList->setCurrentIndex(FModel->index(0, 0));
        ShowDocument(0);
    } else {
        FPreview->clear();
    }
    // "Sprawdź" needs a row, because OpenDocument() does nothing without one.
    FCheck->setEnabled(FModel->rowCount() > 0);
}

void TDocumentsTab::Search()
{
    FLoading = true;
    // The destructor runs on every way out of Search(), including an exception from
    // SearchReceipts(). The flag is cleared and the list reloaded, even after a failed search.
    struct TDone {
        TDocumentsTab *Tab;
        ~TDone()
        {
            Tab->FLoading = false;
            Tab->ApplyFilter();
        }
    } done{this};
    FSession.SearchReceipts(Criteria());
    // A new search gives the search's own order, so the sort marker is removed.
    FSortColumn = -1;
    ShowSortMarker();
    // Emitted before the list reloads, because the reload runs in done's destructor as Search()
    // returns.
    if (FSession.IsDumpFile())
        emit ReportChanged();
}

int TDocumentsTab::CurrentRow() const
{
    const QModelIndex i = FList->currentIndex();
    // With rows but no current index, the first row is used. For example, "Sprawdź" right after a
    // reset opens row 0. An empty list gives -1, which Row() turns into null.
    return i.isValid() ? i.row() : (FModel->rowCount() > 0 ? 0 : -1);
}

void TDocumentsTab::ShowDocument(int aRow)
{
    // Cleared first, so a row that does not exist leaves the preview empty.
    FPreview->clear();
    const TFoundRow *row = FModel->Row(aRow);
    if (!row)
        return;
    // The preview supplies the document's lines, the index of the line to show in red, and how
    // many steps to scroll.
    const TReceiptSearch::TPreview p = TReceiptSearch::Preview(*row);
    QTextCursor cursor(FPreview->document());
    QTextCharFormat normal;
    normal.setFont(FPreview->font());
    QTextCharFormat red = normal;
    red.setForeground(Qt::red);
    for (int i = 0; i < p.Lines.size(); ++i) {
        // A new block goes between lines but not before the first one, so the text has no leading
        // empty line.
        if (i > 0)
            cursor.insertBlock();
        // At most one line is red. If RedLine matches no index, every line stays plain.
        cursor.insertText(p.Lines[i], i == p.RedLine ? red : normal);
    }
    // The hit line comes into view: one line down for every line above it.
    FPreview->moveCursor(QTextCursor::Start);
    FPreview->verticalScrollBar()->setValue(0);
    // From the top, Scroll single steps. For example, Scroll 3 moves the view down three steps
    // from 0.
    for (int i = 0; i < p.Scroll; ++i)
        FPreview->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

void TDocumentsTab::SortByColumn(int aColumn)
{
    static const TFoundColumn columns[] = {TFoundColumn::PrintoutNo, TFoundColumn::RCPNo, TFoundColumn::Type,
                                           TFoundColumn::Date};
    // Only the four model columns can be sorted; any other section is ignored.
    if (aColumn < 0 || aColumn > 3)
        return;
    // Clicking the same column again flips the order, and a different column starts ascending. For
    // example: Typ gives ascending, Typ again gives descending, Typ a third time gives ascending,
    // and Data then gives ascending.
    FSortDescending = aColumn == FSortColumn && !FSortDescending;
    FSortColumn = aColumn;
    // The search itself is sorted. ApplyFilter() then reloads the model in that order and makes
    // the first row current.
    FSession.ReceiptSearch().Sort(columns[aColumn], FSortDescending);
    ShowSortMarker();
    ApplyFilter();
}

void TDocumentsTab::ShowSortMarker()
{
    QHeaderView *header = FList->horizontalHeader();
    // FSortColumn -1, set after each search, hides the indicator.
    header->setSortIndicatorShown(FSortColumn >= 0);
    if (FSortColumn >= 0)
        header->setSortIndicator(FSortColumn, FSortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TDocumentsTab::SortedOnPrintoutNumbers()
{
    // Only the marker's state is set here. The list's order comes from the search when
    // ApplyFilter() reloads it.
    FSortColumn = 0;
    FSortDescending = false;
    ShowSortMarker();
}

void TDocumentsTab::Export(const QString &aFileName)
{
    FSession.ReceiptSearch().ExportCSV(aFileName);
    // The marker is set to printout numbers ascending, and the list is reloaded in the order the
    // export left.
    SortedOnPrintoutNumbers();
    ApplyFilter();
}

void TDocumentsTab::Inventory(TDataType aType)
{
    // In CSV form, a file is saved and opened. No file means nothing is opened.
    if (aType == dtCSV) {
        const std::optional<QString> file = FSession.ReceiptSearch().SaveInventoryCSV();
        if (file) {
            // The OnOpenFile hook replaces the system's handler, which opens the file through a
            // local-file URL.
            if (OnOpenFile)
                OnOpenFile(*file);
            else
                QDesktopServices::openUrl(QUrl::fromLocalFile(*file));
        }
    } else {
        const std::optional<QStringList> lines = FSession.ReceiptSearch().InventoryText();
        if (lines) {
            if (OnShowInventory) {
                OnShowInventory(*lines);
            } else {
                // A non-modal window with the tab's window as parent, deleted when it is closed.
                auto *preview = new TMyPreviewForm(window());
                preview->setAttribute(Qt::WA_DeleteOnClose);
                preview->SetReportTitle(QStringLiteral("Lista Towarów"));
                preview->setWindowTitle(QStringLiteral("Lista Towarów"));
                preview->AddLines(*lines);
                preview->ShowReport();
            }
        }
    }
    // Both forms end here, even when nothing was produced: the marker is set to printout numbers
    // and the list reloaded.
    SortedOnPrintoutNumbers();
    ApplyFilter();
}

QStringList TDocumentsTab::PrintoutLines(bool aAllDocuments) const
{
    if (aAllDocuments)
        return FSession.ReceiptSearch().GetAllRcpLines();
    // The current document is the preview's text, one string per line. An empty preview gives a
    // list holding one empty string.
    return FPreview->toPlainText().split(u'\n');
}

std::optional<QStringList> TDocumentsTab::AskPrintoutLines()
{
    TVEDRASelectPrintModeForm dialog(this);
    // Cancelling gives no lines, which callers can tell apart from an empty printout.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return PrintoutLines(dialog.AllDocuments());
}

std::shared_ptr<TReportSource> TDocumentsTab::PrintoutSource(bool aAllDocuments) const
{
    // For all documents, the source keeps the search and reads documents from their files as pages
    // are built.
    if (aAllDocuments)
        return std::make_shared<TFoundDocumentsSource>(FSession.ReceiptSearch());
    return std::make_shared<TLinesSource>(PrintoutLines(false), true);
}

std::shared_ptr<TReportSource> TDocumentsTab::AskPrintoutSource()
{
    TVEDRASelectPrintModeForm dialog(this);
    // Cancelling gives null rather than an empty source.
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return PrintoutSource(dialog.AllDocuments());
}

} // namespace pelmar
