// Unit VEDRAReportForms: the daily-report verification window.
#include "gui/documents/ReportForm.h"

#include "gui/common/GuiSupport.h"
#include "gui/documents/DocumentWidgets.h"
#include "gui/documents/VerificationPrinter.h"

#include "core/common/Interaction.h"
#include "core/formats/FMRecord.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace pelmar
{

// Edit(name) is a QMap lookup that yields nullptr for a name that FieldNames lacks, so every name
// the layout below passes to Edit must be one of those fields.
TVEDRAReportForm::TVEDRAReportForm(QWidget *aParent)
    : QWidget(aParent)
    , PrintoutDatePicker(NewDatePicker(this))
    , PrintoutTimePicker(NewTimePicker(this))
    , CheckBT(new QPushButton(QStringLiteral("Sprawdź"), this))
    , VerificationLabel(new QLabel(NotVerifiedLabel(), this))
{
    setObjectName(QStringLiteral("VEDRAReportForm"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Weryfikacja raportu dobowego"));
    // One edit per field name, stored under that name; Document and SetDocument walk only FEdits,
    // so a field is saved and loaded exactly when it is in FieldNames.
    for (const QString &name : TDailyReportDocument::FieldNames()) {
        QLineEdit *edit = NamedEdit(this, name);
        FEdits.insert(name, edit);
        connect(edit, &QLineEdit::textChanged, this, &TVEDRAReportForm::ResetVerification);
    }
    PrintoutDatePicker->setObjectName(QStringLiteral("PrintoutDatePicker"));
    PrintoutTimePicker->setObjectName(QStringLiteral("PrintoutTimePicker"));
    CheckBT->setObjectName(QStringLiteral("CheckBT"));
    VerificationLabel->setObjectName(QStringLiteral("VerificationLabel"));

    auto *header = new QLabel(QStringLiteral("Weryfikacja raportu dobowego"), this);
    QFont big = header->font();
    big.setBold(true);
    header->setFont(big);
    auto *comment =
        new QLabel(QStringLiteral("Pola z kwotami, które nie występują na raporcie, pozostaw puste."), this);

    auto *top = new QFormLayout;
    top->addRow(QStringLiteral("Nr unikatowy:"), Edit(QStringLiteral("IDNoEdit")));
    top->addRow(QStringLiteral("Data wydruku:"), PrintoutDatePicker);
    top->addRow(QStringLiteral("Czas wydruku:"), PrintoutTimePicker);
    top->addRow(QStringLiteral("Nr wydruku:"), Edit(QStringLiteral("PrintoutNoEdit")));
    top->addRow(QStringLiteral("Nr Raportu:"), Edit(QStringLiteral("ReportNoEdit")));

    // Sales per rate: receipts and invoices; the totalizer columns stay hidden.
    auto *sales = new QGridLayout;
    // Four column titles, but only the first two are shown (c < 2); grid column 0 holds the row
    // labels, so title c goes in column c + 1.
    const QStringList columns{QStringLiteral("Paragony"), QStringLiteral("Faktury"),
                              QStringLiteral("Paragony totalizery"), QStringLiteral("Faktury totalizery")};
    for (int c = 0; c < columns.size(); ++c) {
        auto *title = new QLabel(columns[c], this);
        title->setVisible(c < 2);
        sales->addWidget(title, 0, c + 1);
    }
    // One grid row per rate below the titles: for r = 2 the label reads "Sprzedaż C:" in grid row
    // 3, with receipt and invoice sales in columns 1 and 2 and the hidden totalizers in columns 3
    // and 4.
    for (int r = 0; r < RateCount; ++r) {
        sales->addWidget(new QLabel(QStringLiteral("Sprzedaż %1:").arg(QChar(u'A' + r)), this), r + 1, 0);
        sales->addWidget(Edit(TDailyReportDocument::SaleField(r, false)), r + 1, 1);
        sales->addWidget(Edit(TDailyReportDocument::SaleField(r, true)), r + 1, 2);
        for (bool invoice : {false, true}) {
            // The hidden edits stay in FEdits, so their values still pass through Document,
            // SetDocument, files and checks, although the user can neither see nor type them.
            QLineEdit *hidden = Edit(TDailyReportDocument::TotalizerField(r, invoice));
            hidden->hide();
            sales->addWidget(hidden, r + 1, invoice ? 4 : 3);
        }
    }

    auto *totals = new QFormLayout;
    totals->addRow(QStringLiteral("Należność:"), Edit(QStringLiteral("TotalEdit")));
    totals->addRow(QStringLiteral("Ilość paragonów:"), Edit(QStringLiteral("RCPCountEdit")));
    totals->addRow(QStringLiteral("Ilość faktur:"), Edit(QStringLiteral("InvoiceCountEd")));
    totals->addRow(QStringLiteral("Należność narast.:"), Edit(QStringLiteral("TotalFromBeginEd")));
    totals->addRow(QStringLiteral("Nr kontrolny:"), Edit(QStringLiteral("ControlNoEdit")));

    auto *check = new QHBoxLayout;
    check->addWidget(CheckBT);
    check->addWidget(VerificationLabel, 1);
    auto *all = new QVBoxLayout(this);
    all->addWidget(header);
    all->addWidget(comment);
    all->addLayout(top);
    all->addLayout(sales);
    all->addLayout(totals);
    all->addLayout(check);
    // A fixed dialog border: the window keeps the size of its boxes.
    all->setSizeConstraint(QLayout::SetFixedSize);

    // The pickers reset the result too; each edit was connected when it was created above.
    connect(PrintoutDatePicker, &QDateEdit::dateChanged, this, &TVEDRAReportForm::ResetVerification);
    connect(PrintoutTimePicker, &QTimeEdit::timeChanged, this, &TVEDRAReportForm::ResetVerification);
    connect(CheckBT, &QPushButton::clicked, this, [this] { RunAction([this] { Check(); }); });
}

void TVEDRAReportForm::ResetVerification()
{
    VerificationLabel->setText(NotVerifiedLabel());
}

// Copies each edit's text under its field name, in the map's key order, and adds the two pickers.
TDailyReportDocument TVEDRAReportForm::Document() const
{
    TDailyReportDocument d;
    for (auto it = FEdits.cbegin(); it != FEdits.cend(); ++it)
        d.Fields.insert(it.key(), it.value()->text());
    d.PrintoutDate = PickerDate(PrintoutDatePicker);
    d.PrintoutTime = PickerTime(PrintoutTimePicker);
    return d;
}

void TVEDRAReportForm::SetDocument(const TDailyReportDocument &aDocument)
{
    for (auto it = FEdits.cbegin(); it != FEdits.cend(); ++it)
        it.value()->setText(aDocument.Field(it.key()));
    SetPicker(PrintoutDatePicker, aDocument.PrintoutDate);
    SetPicker(PrintoutTimePicker, aDocument.PrintoutTime);
    // Clears a verified result even if none of the writes above signalled a change.
    ResetVerification();
}

// ReportDocumentFrom turns the record, the unique number and the hash into the figures, and the
// window shows them unverified.
void TVEDRAReportForm::Load(const RFMRecord &aFMRecord, const QByteArray &aUniqueNo, const QByteArray &aHash)
{
    SetDocument(ReportDocumentFrom(aFMRecord, aUniqueNo, aHash));
}

// Unlike the receipt window, d starts empty here; on failure the message is shown here and the
// window is left as it was.
bool TVEDRAReportForm::LoadFromFile(const QString &aFileName)
{
    TDailyReportDocument d;
    if (!LoadReportDocument(aFileName, d)) {
        Interaction().message(QStringLiteral("Błąd"), QStringLiteral("Błędny format pliku"), TMsgIcon::Error);
        return false;
    }
    SetDocument(d);
    return true;
}

// Writes what the window now shows; a failed write becomes an EInOutError naming the file.
void TVEDRAReportForm::SaveToFile(const QString &aFileName)
{
    if (!SaveReportDocument(aFileName, Document()))
        throw EInOutError(QStringLiteral("Nie można zapisać pliku %1").arg(aFileName));
}

QString TVEDRAReportForm::VerificationText() const
{
    return VerificationLabel->text();
}

// Same order as the receipt window: reset, then the input checks through ReportVerificationText
// with its text unused, then a warning and no printer call on EVerifyInputError, then the
// printer's result in the label.
void TVEDRAReportForm::Check()
{
    ResetVerification();
    const TDailyReportDocument d = Document();
    try {
        ReportVerificationText(d);
    } catch (const EVerifyInputError &e) {
        Interaction().message(VerifyInputCaption(), e.message(), TMsgIcon::Warning);
        return;
    }
    VerificationLabel->setText(VerifyResultText(VerifyReportDocument(VerificationPrinter(), d)));
}

} // namespace pelmar
