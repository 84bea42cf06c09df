// Unit VEDRAReceiptForms: the receipt and invoice verification window.
#include "gui/documents/ReceiptForm.h"

#include "gui/common/GuiSupport.h"
#include "gui/documents/DocumentWidgets.h"
#include "gui/documents/VerificationPrinter.h"

#include "core/analysis/Receipt.h"
#include "core/common/Interaction.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace pelmar
{

namespace
{

// Heading of the third grid column for receipts; SetDocType swaps it with InvoiceRateHeader when
// the type becomes invoice.
const QString ReceiptRateHeader = QStringLiteral("Symbol stawki VAT");
const QString InvoiceRateHeader = QStringLiteral("Wartość stawki VAT");

} // namespace

TVEDRAReceiptForm::TVEDRAReceiptForm(QWidget *aParent)
    : QWidget(aParent)
    , FHeader(new QLabel(this))
    , IDNoEdit(NamedEdit(this, QStringLiteral("IDNoEdit")))
    , DocTypeCB(new QComboBox(this))
    , PrintoutDatePicker(NewDatePicker(this))
    , PrintoutTimePicker(NewTimePicker(this))
    , ItemsGrid(new QTableWidget(TReceiptDocument::RowCount, 3, this))
    , ClearBT(new QPushButton(QStringLiteral("Wyczyść"), this))
    , TotalEdit(NamedEdit(this, QStringLiteral("TotalEdit")))
    , VATEdit(NamedEdit(this, QStringLiteral("VATEdit")))
    , ControlNoEdit(NamedEdit(this, QStringLiteral("ControlNoEdit")))
    , CheckBT(new QPushButton(QStringLiteral("Sprawdź"), this))
    , VerificationLabel(new QLabel(NotVerifiedLabel(), this))
{
    setObjectName(QStringLiteral("VEDRAReceiptForm"));
    // Closing the window deletes it, so a pointer returned by OpenDocumentFile or NewDocument must
    // not be used after the user closes the window.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(537, 280);
    SetHeader(QStringLiteral("Weryfikacja paragonu lub faktury"));
    FHeader->setObjectName(QStringLiteral("HeaderLabel"));
    QFont big = FHeader->font();
    big.setBold(true);
    FHeader->setFont(big);
    auto *comment =
        new QLabel(QStringLiteral("Wybierz typ dokumentu i wypełnij wszystkie pola danymi z wydruku."), this);

    DocTypeCB->setObjectName(QStringLiteral("DocTypeCB"));
    DocTypeCB->addItems({QStringLiteral("Paragon"), QStringLiteral("Faktura")});
    PrintoutDatePicker->setObjectName(QStringLiteral("PrintoutDatePicker"));
    PrintoutTimePicker->setObjectName(QStringLiteral("PrintoutTimePicker"));
    ItemsGrid->setObjectName(QStringLiteral("ItemsGrid"));
    ItemsGrid->setHorizontalHeaderLabels(
        {QStringLiteral("Lp."), QStringLiteral("Nazwa Towaru"), ReceiptRateHeader});
    ItemsGrid->verticalHeader()->hide();
    ItemsGrid->setColumnWidth(0, 40);
    ItemsGrid->setColumnWidth(1, 320);
    ItemsGrid->setColumnWidth(2, 120);
    // Every cell of every row gets an item here, and Document, SetDocument and the Clear button
    // rely on that when they call item(row, column) without a null check; column 0 holds the row
    // number counted from 1 (row 0 shows "1") and is enabled but not editable.
    for (int row = 0; row < TReceiptDocument::RowCount; ++row) {
        auto *number = new QTableWidgetItem(QString::number(row + 1));
        number->setFlags(Qt::ItemIsEnabled);
        ItemsGrid->setItem(row, 0, number);
        ItemsGrid->setItem(row, 1, new QTableWidgetItem);
        ItemsGrid->setItem(row, 2, new QTableWidgetItem);
    }
    ClearBT->setObjectName(QStringLiteral("ClearBT"));
    CheckBT->setObjectName(QStringLiteral("CheckBT"));
    VerificationLabel->setObjectName(QStringLiteral("VerificationLabel"));

    auto *top = new QFormLayout;
    top->addRow(QStringLiteral("Nr unikatowy:"), IDNoEdit);
    top->addRow(QStringLiteral("Typ Dokumentu:"), DocTypeCB);
    top->addRow(QStringLiteral("Data wydruku:"), PrintoutDatePicker);
    top->addRow(QStringLiteral("Czas wydruku:"), PrintoutTimePicker);
    auto *gridHead = new QHBoxLayout;
    gridHead->addWidget(new QLabel(QStringLiteral("Pozycje paragonu:"), this));
    gridHead->addStretch();
    gridHead->addWidget(ClearBT);
    auto *bottom = new QFormLayout;
    bottom->addRow(QStringLiteral("Razem brutto:"), TotalEdit);
    bottom->addRow(QStringLiteral("Razem VAT:"), VATEdit);
    bottom->addRow(QStringLiteral("Nr kontrolny:"), ControlNoEdit);
    auto *check = new QHBoxLayout;
    check->addWidget(CheckBT);
    check->addWidget(VerificationLabel, 1);
    auto *all = new QVBoxLayout(this);
    all->addWidget(FHeader);
    all->addWidget(comment);
    all->addLayout(top);
    all->addLayout(gridHead);
    all->addWidget(ItemsGrid, 1);
    all->addLayout(bottom);
    all->addLayout(check);

    // Connected after addItems, so filling the combo does not call SetDocType and FDocType keeps
    // its initial 1 (receipt) until the user or SetDocument changes the index.
    connect(DocTypeCB, &QComboBox::currentIndexChanged, this, [this](int aIndex) { SetDocType(aIndex); });
    // Clears only the name and rate columns and leaves the row numbers; each cleared cell emits
    // itemChanged, which resets the verification result.
    connect(ClearBT, &QPushButton::clicked, this, [this] {
        for (int row = 0; row < TReceiptDocument::RowCount; ++row)
            for (int column : {1, 2})
                ItemsGrid->item(row, column)->setText(QString());
    });
    connect(CheckBT, &QPushButton::clicked, this, [this] { RunAction([this] { Check(); }); });
    // Every input feeds ResetVerification, so a shown result always belongs to the figures now on
    // screen.
    for (QLineEdit *edit : {IDNoEdit, TotalEdit, VATEdit, ControlNoEdit})
        connect(edit, &QLineEdit::textChanged, this, &TVEDRAReceiptForm::ResetVerification);
    connect(PrintoutDatePicker, &QDateEdit::dateChanged, this, &TVEDRAReceiptForm::ResetVerification);
    connect(PrintoutTimePicker, &QTimeEdit::timeChanged, this, &TVEDRAReceiptForm::ResetVerification);
    connect(ItemsGrid, &QTableWidget::itemChanged, this, &TVEDRAReceiptForm::ResetVerification);
}

void TVEDRAReceiptForm::SetHeader(const QString &aText)
{
    setWindowTitle(aText);
    FHeader->setText(aText);
}

// Maps the combo index to the stored type: index 1 ("Faktura") gives 2, and any other index, -1
// included, gives 1; the third column heading follows the type.
void TVEDRAReceiptForm::SetDocType(int aIndex)
{
    FDocType = aIndex == 1 ? 2 : 1;
    ItemsGrid->horizontalHeaderItem(2)->setText(FDocType == 2 ? InvoiceRateHeader : ReceiptRateHeader);
    ResetVerification();
}

void TVEDRAReceiptForm::ResetVerification()
{
    VerificationLabel->setText(NotVerifiedLabel());
}

// Reads every widget into a TReceiptDocument; DocType comes from FDocType, not from the combo, so
// SetDocType must keep the two in step.
TReceiptDocument TVEDRAReceiptForm::Document() const
{
    TReceiptDocument d;
    d.UniqueNo = IDNoEdit->text();
    d.DocType = FDocType;
    d.PrintoutDate = PickerDate(PrintoutDatePicker);
    d.PrintoutTime = PickerTime(PrintoutTimePicker);
    for (int row = 0; row < TReceiptDocument::RowCount; ++row) {
        d.Names[size_t(row)] = ItemsGrid->item(row, 1)->text();
        d.Rates[size_t(row)] = ItemsGrid->item(row, 2)->text();
    }
    d.Total = TotalEdit->text();
    d.VAT = VATEdit->text();
    d.ControlNo = ControlNoEdit->text();
    return d;
}

void TVEDRAReceiptForm::SetDocument(const TReceiptDocument &aDocument)
{
    IDNoEdit->setText(aDocument.UniqueNo);
    DocTypeCB->setCurrentIndex(aDocument.IsInvoice() ? 1 : 0);
    // setCurrentIndex above emits nothing when the index does not change, so SetDocType is called
    // directly to keep FDocType and the column heading in step either way.
    SetDocType(DocTypeCB->currentIndex());
    SetPicker(PrintoutDatePicker, aDocument.PrintoutDate);
    SetPicker(PrintoutTimePicker, aDocument.PrintoutTime);
    for (int row = 0; row < TReceiptDocument::RowCount; ++row) {
        ItemsGrid->item(row, 1)->setText(aDocument.Names[size_t(row)]);
        ItemsGrid->item(row, 2)->setText(aDocument.Rates[size_t(row)]);
    }
    TotalEdit->setText(aDocument.Total);
    VATEdit->setText(aDocument.VAT);
    ControlNoEdit->setText(aDocument.ControlNo);
    // Clears a verified result even if none of the writes above signalled a change.
    ResetVerification();
}

// Titles the window by the document's kind (invoice or receipt) before SetDocument fills in the
// figures that ReceiptDocumentFrom produced.
void TVEDRAReceiptForm::Load(const TReceipt &aReceipt)
{
    const TReceiptDocument d = ReceiptDocumentFrom(aReceipt);
    SetHeader(d.IsInvoice() ? QStringLiteral("Weryfikacja faktury") : QStringLiteral("Weryfikacja paragonu"));
    SetDocument(d);
}

// d starts as the window's current document and LoadReceiptDocument fills it; on failure the error
// message is shown here and SetDocument is never reached, so the window keeps its contents.
bool TVEDRAReceiptForm::LoadFromFile(const QString &aFileName)
{
    TReceiptDocument d = Document();
    if (!LoadReceiptDocument(aFileName, d)) {
        Interaction().message(QStringLiteral("Błąd"), QStringLiteral("Nie można otworzyć pliku"),
                              TMsgIcon::Error);
        return false;
    }
    SetDocument(d);
    return true;
}

// Writes what the window now shows; a failed write becomes an EInOutError naming the file, which
// the caller must handle.
void TVEDRAReceiptForm::SaveToFile(const QString &aFileName)
{
    if (!SaveReceiptDocument(aFileName, Document()))
        throw EInOutError(QStringLiteral("Nie można zapisać pliku %1").arg(aFileName));
}

QString TVEDRAReceiptForm::VerificationText() const
{
    return VerificationLabel->text();
}

// Resets first, so a check that stops early leaves "(niezweryfikowany)" instead of an older
// result.
void TVEDRAReceiptForm::Check()
{
    ResetVerification();
    const TReceiptDocument d = Document();
    try {
        // Called only for its input checks, and its returned text is not used; an
        // EVerifyInputError becomes a warning, and the printer is never asked.
        ReceiptVerificationText(d);
    } catch (const EVerifyInputError &e) {
        Interaction().message(VerifyInputCaption(), e.message(), TMsgIcon::Warning);
        return;
    }
    // VerificationPrinter can throw when no port is chosen; that exception is not caught here and
    // leaves Check with the label still reset.
    VerificationLabel->setText(VerifyResultText(VerifyReceiptDocument(VerificationPrinter(), d)));
}

} // namespace pelmar
