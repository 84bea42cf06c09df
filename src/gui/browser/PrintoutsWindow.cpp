// Unit VEDRAPrintoutsForms: the printouts window.
#include "gui/browser/PrintoutsWindow.h"
#include "gui/common/SaveDialog.h"
#include "gui/browser/DocumentsTab.h"

#include "gui/common/GuiSupport.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableView>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

namespace pelmar
{

namespace
{

// Fixed-pitch, so the columns of the previews and the report line up; the TypeWriter style hint
// lets Qt substitute another monospace family when Courier New is missing.
QFont CourierNew()
{
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSize(9);
    return f;
}

QPlainTextEdit *MakeMemo(QWidget *aParent)
{
    auto *memo = new QPlainTextEdit(aParent);
    memo->setReadOnly(true);
    // Without wrapping, each text line stays on one visual row, so wide lines scroll instead of
    // breaking their columns.
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFont(CourierNew());
    return memo;
}

// Each text block is one line of the memo. An empty document still holds one empty block, so that
// case is cleared: an empty memo yields an empty list, not one empty line.
QStringList MemoLines(const QPlainTextEdit *aMemo)
{
    QStringList lines;
    for (QTextBlock b = aMemo->document()->begin(); b.isValid(); b = b.next())
        lines << b.text();
    if (lines.size() == 1 && lines.first().isEmpty())
        lines.clear();
    return lines;
}

} // namespace

// The model holds only a reference to the session and reads its rows on demand; the form owns
// both.
TPrintoutsModel::TPrintoutsModel(const TPrintoutsSession &aSession, QObject *aParent)
    : QAbstractTableModel(aParent)
    , FSession(aSession)
{
}

int TPrintoutsModel::rowCount(const QModelIndex &aParent) const
{
    // Uses FCount rather than the session's size, so rows appended while updates are frozen stay
    // hidden until SetUpdates resets the model.
    return aParent.isValid() ? 0 : FCount;
}

int TPrintoutsModel::columnCount(const QModelIndex &aParent) const
{
    return aParent.isValid() ? 0 : 3;
}

QVariant TPrintoutsModel::data(const QModelIndex &aIndex, int aRole) const
{
    // The session may hold fewer rows than shown while it refills the list.
    if (!aIndex.isValid() || aIndex.row() >= FSession.Rows().size())
        return {};
    const TPrintoutRow &r = FSession.Rows()[aIndex.row()];
    if (aRole == Qt::DisplayRole) {
        switch (aIndex.column()) {
        case 0:
            return r.PrintoutNo;
        case 1:
            return DisplayDate(r.Date);
        case 2:
            return r.File;
        }
    } else if (aRole == Qt::TextAlignmentRole && aIndex.column() == 0) {
        // Only the number column is right-aligned; the flags are returned as an int.
        return int(Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant TPrintoutsModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const
{
    // Vertical headers and roles other than display fall back to the base class.
    if (aOrientation != Qt::Horizontal || aRole != Qt::DisplayRole)
        return QAbstractTableModel::headerData(aSection, aOrientation, aRole);
    switch (aSection) {
    case 0:
        return QStringLiteral("Nr Raportu dobowego");
    case 1:
        return QStringLiteral("Data");
    case 2:
        return QStringLiteral("Plik");
    }
    return {};
}

// A nesting counter: disabling increments it, and enabling decrements it but never below zero. The
// model resets to the session's current row count whenever the counter is zero after an enable.
// Example: two disables then one enable leave FFrozen at 1 and the view unchanged; the second
// enable reaches 0 and resets. An enable with no disable pending resets at once.
void TPrintoutsModel::SetUpdates(bool aEnabled)
{
    if (!aEnabled) {
        ++FFrozen;
        return;
    }
    if (FFrozen > 0)
        --FFrozen;
    if (FFrozen == 0) {
        beginResetModel();
        FCount = int(FSession.Rows().size());
        endResetModel();
    }
}

// FSession is declared before FModel, so it is built first and the model's reference is valid.
// BuildVerification uses widgets made by BuildFilesTab, so it must run after it. The tabs end up
// as Files 0, Periodical report 1 and Documents 2, which ActiveTab and ShowSessionState rely on.
TVEDRAPrintoutsForm::TVEDRAPrintoutsForm(QWidget *aParent)
    : QWidget(aParent)
    , FSession(std::make_unique<TPrintoutsSession>())
    , FModel(new TPrintoutsModel(*FSession, this))
{
    setObjectName(QStringLiteral("VEDRAPrinoutsForm"));
    setWindowTitle(QStringLiteral("Wydruki"));
    setAttribute(Qt::WA_DeleteOnClose);
    SetHelpKeyword(this, QStringLiteral("Generowanie raportów"));

    // Each switch of the session's display updates feeds the model's freeze counter.
    FSession->OnDisplayUpdates = [this](bool aEnabled) { FModel->SetUpdates(aEnabled); };
    // The message arrives as CP1250 bytes and is decoded for the label; the first and last
    // arguments are not used.
    FSession->OnUpdateStatus = [this](const QByteArray &, const QByteArray &aMessage, int) {
        FStatusLabel->setText(cp1250ToUnicode(aMessage));
    };

    FTabs = new QTabWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(FTabs);
    BuildFilesTab();
    BuildVerification();
    BuildReportTab();
    FDocumentsTab = new TDocumentsTab(*FSession, FTabs);
    FTabs->addTab(FDocumentsTab, QStringLiteral("Paragony i Faktury"));
    connect(FDocumentsTab, &TDocumentsTab::ReportChanged, this, [this] { ShowReport(); });
    resize(820, 600);
}

TVEDRAPrintoutsForm::~TVEDRAPrintoutsForm()
{
    // The view may still ask the model while the window goes.
    FSession->OnDisplayUpdates = nullptr;
    FSession->OnUpdateStatus = nullptr;
}

void TVEDRAPrintoutsForm::BuildFilesTab()
{
    // A vertical splitter, with the card panel and file list on top and the file preview below,
    // given equal heights.
    auto *page = new QWidget;
    auto *split = new QSplitter(Qt::Vertical, page);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    pageLayout->addWidget(split);

    auto *top = new QWidget;
    auto *topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    FCardPanel = new QGroupBox(QStringLiteral("Lista nośników"), top);
    auto *cardLayout = new QVBoxLayout(FCardPanel);
    cardLayout->addWidget(new QLabel(QStringLiteral("Nośnik:"), FCardPanel));
    FDevicesCB = new QComboBox(FCardPanel);
    FDevicesCB->setObjectName(QStringLiteral("DevicesCB"));
    FDevicesCB->addItem(QStringLiteral("Wszystkie"));
    FDevicesCB->setMinimumWidth(140);
    cardLayout->addWidget(FDevicesCB);
    cardLayout->addStretch();
    // ShowSessionState refills this combo box, which fires the signal; CardChanged ignores those
    // changes through FUpdatingCards.
    connect(FDevicesCB, &QComboBox::currentIndexChanged, this, &TVEDRAPrintoutsForm::CardChanged);

    auto *listBox = new QGroupBox(QStringLiteral(" Lista plików"), top);
    auto *listLayout = new QVBoxLayout(listBox);
    FRangeLabel = new QLabel(listBox);
    FStatusLabel = new QLabel(listBox);
    FFilesView = new QTableView(listBox);
    FFilesView->setModel(FModel);
    FFilesView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FFilesView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FFilesView->setSelectionMode(QAbstractItemView::SingleSelection);
    FFilesView->verticalHeader()->hide();
    FFilesView->verticalHeader()->setDefaultSectionSize(20);
    FFilesView->horizontalHeader()->setStretchLastSection(true);
    FFilesView->setColumnWidth(0, 118);
    FFilesView->setColumnWidth(1, 90);
    FFilesView->setColumnWidth(2, 405);
    FitColumnTitles(FFilesView, false);
    listLayout->addWidget(FRangeLabel);
    listLayout->addWidget(FFilesView);
    listLayout->addWidget(FStatusLabel);
    topLayout->addWidget(FCardPanel);
    topLayout->addWidget(listBox, 1);
    // Selecting another row shows that file in the preview, except while the session reports
    // Loading().
    connect(FFilesView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &aCurrent) {
                if (!FSession->Loading() && aCurrent.isValid())
                    RunAction([&] { ShowPrintoutFile(aCurrent.row()); });
            });

    auto *previewBox = new QGroupBox(QStringLiteral("Podgląd"));
    auto *previewLayout = new QVBoxLayout(previewBox);
    FPreview = MakeMemo(previewBox);
    FPreview->setObjectName(QStringLiteral("FilePreview"));
    previewLayout->addWidget(FPreview);

    split->addWidget(top);
    split->addWidget(previewBox);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    split->setSizes({300, 300});
    FTabs->addTab(page, QStringLiteral("Pliki"));
}

void TVEDRAPrintoutsForm::BuildReportTab()
{
    // The variant combo box and the range group sit on top and the report memo below; Filter
    // rebuilds the report from either the variant change or the Filtruj button.
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(2, 2, 2, 2);
    auto *top = new QHBoxLayout;

    auto *viewBox = new QGroupBox(QStringLiteral(" Widok"), page);
    auto *viewLayout = new QVBoxLayout(viewBox);
    viewLayout->addWidget(new QLabel(QStringLiteral("Wariant:"), viewBox));
    FVariant = new QComboBox(viewBox);
    FVariant->addItems({QStringLiteral("Pełne dane"), QStringLiteral("Podsumowanie")});
    viewLayout->addWidget(FVariant);
    viewLayout->addStretch();
    // Changing the variant reapplies the current range at once, so the report switches between
    // full data and summary without pressing Filtruj.
    connect(FVariant, &QComboBox::currentIndexChanged, this, [this] { RunAction([this] { Filter(); }); });

    auto *rangeBox = new QGroupBox(QStringLiteral(" Zakres"), page);
    auto *grid = new QGridLayout(rangeBox);
    FByNumbers = new QRadioButton(QStringLiteral("Wg Nr"), rangeBox);
    FByDates = new QRadioButton(QStringLiteral("Wg Dat"), rangeBox);
    FByNumbers->setChecked(true);
    // The group makes the two range modes exclusive; the number range is the default.
    auto *group = new QButtonGroup(rangeBox);
    group->addButton(FByNumbers);
    group->addButton(FByDates);
    FFromNo = new QLineEdit(rangeBox);
    FToNo = new QLineEdit(rangeBox);
    FFromNo->setObjectName(QStringLiteral("FromNoEdit"));
    FToNo->setObjectName(QStringLiteral("ToNoEdit"));
    FFromDate = new QDateEdit(QDate::currentDate(), rangeBox);
    FToDate = new QDateEdit(QDate::currentDate(), rangeBox);
    for (QDateEdit *d : {FFromDate, FToDate}) {
        d->setCalendarPopup(true);
        UseDisplayDateFormat(d);
    }
    auto *filter = new QPushButton(QStringLiteral("Filtruj"), rangeBox);
    filter->setObjectName(QStringLiteral("btFilter"));
    auto *save = new QPushButton(QStringLiteral("Zapisz"), rangeBox);
    save->setObjectName(QStringLiteral("btSaveReport"));
    grid->addWidget(FByNumbers, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Od:"), rangeBox), 0, 1);
    grid->addWidget(FFromNo, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Do:"), rangeBox), 0, 3);
    grid->addWidget(FToNo, 0, 4);
    grid->addWidget(filter, 0, 5);
    grid->addWidget(FByDates, 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Od:"), rangeBox), 1, 1);
    grid->addWidget(FFromDate, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Do:"), rangeBox), 1, 3);
    grid->addWidget(FToDate, 1, 4);
    grid->addWidget(save, 1, 5);
    connect(filter, &QPushButton::clicked, this, [this] { RunAction([this] { Filter(); }); });
    // Nothing worth saving while the view holds one line or none.
    save->setEnabled(false);
    connect(save, &QPushButton::clicked, this, [this] {
        RunAction([this] {
            const QString name =
                AskSaveFileName(this, QStringLiteral("Zapisz"), QStringLiteral("Pliki tekstowe (*.txt)"),
                                QStringLiteral("txt"));
            if (!name.isEmpty())
                SaveReport(name);
        });
    });

    top->addWidget(viewBox);
    top->addWidget(rangeBox, 1);
    layout->addLayout(top);
    auto *reportBox = new QGroupBox(QStringLiteral("Podgląd"), page);
    auto *reportLayout = new QVBoxLayout(reportBox);
    FReportView = MakeMemo(reportBox);
    FReportView->setObjectName(QStringLiteral("ReportView"));
    // Checked on every text change, so each ShowReport or clear updates the button; blockCount
    // counts lines and is 1 for an empty document.
    connect(FReportView, &QPlainTextEdit::textChanged, save,
            [this, save] { save->setEnabled(FReportView->document()->blockCount() > 1); });
    reportLayout->addWidget(FReportView);
    layout->addWidget(reportBox, 1);
    FTabs->addTab(page, QStringLiteral("Raport okresowy"));
}

// Both memos are cleared first. The local struct's destructor calls ShowSessionState when the
// function leaves, whether FSession->OpenData returns or throws, so the window is refreshed before
// an exception reaches the caller.
void TVEDRAPrintoutsForm::OpenData()
{
    FPreview->clear();
    FReportView->clear();
    struct TShowAfter {
        TVEDRAPrintoutsForm *Form;
        ~TShowAfter() { Form->ShowSessionState(); }
    } showAfter{this};
    FSession->OpenData();
}

void TVEDRAPrintoutsForm::OpenFile(const QString &aFileName)
{
    // Same guard as OpenData, but the memos are not cleared first: ShowSessionState rebuilds the
    // report, and the preview is replaced only when the session has rows.
    struct TShowAfter {
        TVEDRAPrintoutsForm *Form;
        ~TShowAfter() { Form->ShowSessionState(); }
    } showAfter{this};
    FSession->OpenFile(aFileName);
}

void TVEDRAPrintoutsForm::OpenECBFile(const QString &aFileName)
{
    struct TShowAfter {
        TVEDRAPrintoutsForm *Form;
        ~TShowAfter() { Form->ShowSessionState(); }
    } showAfter{this};
    FSession->OpenECBFile(aFileName);
}

void TVEDRAPrintoutsForm::ShowSessionState()
{
    // The card panel, the verify button and the Documents tab (index 2) are shown only for an
    // electronic-copy session.
    setWindowTitle(FSession->Caption());
    FCardPanel->setVisible(FSession->IsECopy());
    FVerifyButton->setEnabled(FSession->IsECopy());
    FTabs->setTabVisible(2, FSession->IsECopy());
    // The flag spans the clear, refill and reselection of the combo box, whose index signals would
    // otherwise run CardChanged and SelectCard on the session.
    FUpdatingCards = true;
    FDevicesCB->clear();
    FDevicesCB->addItems(FSession->CardItems());
    FDevicesCB->setCurrentIndex(FSession->SelectedCard());
    FUpdatingCards = false;
    FRangeLabel->setText(FSession->RangeLabel());
    // The range edits take the session's numbers only for a number range with rows; otherwise the
    // user's text is kept.
    if (FSession->RangeType == rtFromNumber && !FSession->Rows().isEmpty()) {
        FFromNo->setText(QString::number(FSession->FromNo));
        FToNo->setText(QString::number(FSession->ToNo));
    }
    FTabs->setCurrentIndex(0);
    ShowReport();
    // Selects and previews the first file; with no rows the preview keeps what it had.
    if (!FSession->Rows().isEmpty()) {
        FFilesView->selectRow(0);
        RunAction([this] { ShowPrintoutFile(0); });
    }
}

void TVEDRAPrintoutsForm::ShowReport()
{
    // Each report line comes as CP1250 bytes and becomes one block of the memo.
    QStringList lines;
    for (const QByteArray &l : FSession->ReportLines())
        lines << cp1250ToUnicode(l);
    FReportView->setPlainText(lines.join(u'\n'));
}

void TVEDRAPrintoutsForm::ShowPrintoutFile(int aRow)
{
    // The text is set for any row passed in; scrolling happens only for a row in range whose
    // StartLine is set.
    FPreview->setPlainText(FSession->PreviewLines(aRow).join(u'\n'));
    if (aRow >= 0 && aRow < FSession->Rows().size()) {
        if (const auto start = FSession->Rows()[aRow].StartLine) {
            QTextCursor c = FPreview->textCursor();
            // The position is StartLine times 45 characters, clamped to characterCount() - 1, the
            // last valid cursor position. Example: StartLine 10 gives 450; in a document of 300
            // characters the cursor goes to 299.
            c.setPosition(std::min(*start * 45, FPreview->document()->characterCount() - 1));
            FPreview->setTextCursor(c);
        }
    }
}

void TVEDRAPrintoutsForm::CardChanged(int aIndex)
{
    // Ignores index changes made by ShowSessionState and the -1 a cleared combo box reports.
    if (FUpdatingCards || aIndex < 0)
        return;
    RunAction([&] {
        // The destructor refreshes the range label, the report and the preview after SelectCard,
        // also when it throws, and shows the first row if there is one. It reaches the form
        // through Form because a local struct cannot capture.
        struct TShowAfter {
            TVEDRAPrintoutsForm *Form;
            ~TShowAfter()
            {
                Form->FRangeLabel->setText(Form->FSession->RangeLabel());
                Form->ShowReport();
                Form->FPreview->clear();
                if (!Form->FSession->Rows().isEmpty()) {
                    Form->FFilesView->selectRow(0);
                    Form->ShowPrintoutFile(0);
                }
            }
        } showAfter{this};
        FSession->SelectCard(aIndex);
    });
}

void TVEDRAPrintoutsForm::Filter()
{
    // Variant index 0 is full data, 1 the summary.
    FSession->FullData = FVariant->currentIndex() == 0;
    if (FByNumbers->isChecked()) {
        // When the number filter returns false the report is left as it was; the date filter
        // always refreshes it.
        if (!FSession->FilterByNumbers(FFromNo->text(), FToNo->text()))
            return;
    } else {
        FSession->FilterByDates(FromQDate(FFromDate->date()), FromQDate(FToDate->date()));
    }
    ShowReport();
}

void TVEDRAPrintoutsForm::SaveReport(const QString &aFileName)
{
    FSession->SaveReportToFile(aFileName);
}

int TVEDRAPrintoutsForm::CurrentRow() const
{
    const QModelIndex i = FFilesView->currentIndex();
    // Without a current index the first row counts when any exist, so menu actions and titles work
    // without a click. Example: no selection and 5 rows gives 0; an empty list gives -1.
    return i.isValid() ? i.row() : (FSession->Rows().isEmpty() ? -1 : 0);
}

TPrintoutsTab TVEDRAPrintoutsForm::ActiveTab() const
{
    // Indexes follow the tab order set in the constructor.
    return FTabs->currentIndex() == 2   ? TPrintoutsTab::Documents
           : FTabs->currentIndex() == 1 ? TPrintoutsTab::PeriodicalReport
                                        : TPrintoutsTab::Files;
}

std::optional<QStringList> TVEDRAPrintoutsForm::GetPrintoutLines()
{
    // The Documents tab answers for itself; the other tabs print their memo's lines as shown.
    if (ActiveTab() == TPrintoutsTab::Documents)
        return FDocumentsTab->AskPrintoutLines();
    return MemoLines(ActiveTab() == TPrintoutsTab::Files ? FPreview : FReportView);
}

std::shared_ptr<TReportSource> TVEDRAPrintoutsForm::GetPrintoutSource()
{
    // Only the Documents tab supplies its own source; the others use the interface's default.
    if (ActiveTab() == TPrintoutsTab::Documents)
        return FDocumentsTab->AskPrintoutSource();
    return IPrintoutsChild::GetPrintoutSource();
}

QString TVEDRAPrintoutsForm::GetReportTitle() const
{
    // The title depends on both the active tab and the current row.
    return FSession->GetReportTitle(ActiveTab(), CurrentRow());
}

void TVEDRAPrintoutsForm::SaveToFile(const QString &aFileName)
{
    // Always saves the file preview's lines, whichever tab is active.
    TPrintoutsSession::SaveToFile(aFileName, MemoLines(FPreview));
}

} // namespace pelmar
