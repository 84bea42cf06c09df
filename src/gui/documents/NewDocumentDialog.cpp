/*
 * Asks which kind of document to start and opens an empty verification window of it. The modal
 * dialog offers two radio buttons, with receipt or invoice preselected. NewDocument(aFrom) runs
 * the dialog, reads the choice only after OK and hands it to NewDocument(aFrom, aReceipt), which
 * builds the window and shows it through ShowDocumentWindow.
 */
#include "gui/documents/NewDocumentDialog.h"

#include "gui/documents/DocumentWindows.h"
#include "gui/documents/ReceiptForm.h"
#include "gui/documents/ReportForm.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pelmar
{

TVEDRANewForm::TVEDRANewForm(QWidget *aParent)
    : QDialog(aParent)
{
    setObjectName(QStringLiteral("VEDRANewForm"));
    setWindowTitle(QStringLiteral("Nowy"));
    auto *layout = new QVBoxLayout(this);
    auto *header = new QLabel(QStringLiteral("Wybór typu dokumentu"), this);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    layout->addWidget(header);
    FReceipt = new QRadioButton(QStringLiteral("Paragon lub faktura"), this);
    FReceipt->setObjectName(QStringLiteral("rbReceipt"));
    // Preselected so the dialog always holds a choice; ReceiptChosen returns false only when the
    // report button is checked.
    FReceipt->setChecked(true);
    FReport = new QRadioButton(QStringLiteral("Raport dobowy"), this);
    FReport->setObjectName(QStringLiteral("rbReport"));
    layout->addWidget(FReceipt);
    layout->addWidget(FReport);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Otwórz"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

bool TVEDRANewForm::ReceiptChosen() const
{
    return FReceipt->isChecked();
}

QWidget *NewDocument(QWidget *aFrom, bool aReceipt)
{
    // Both branches are cast to QWidget so the conditional has one pointer type; the window has no
    // parent, and ShowDocumentWindow decides where it appears.
    QWidget *window = aReceipt ? static_cast<QWidget *>(new TVEDRAReceiptForm)
                               : static_cast<QWidget *>(new TVEDRAReportForm);
    ShowDocumentWindow(aFrom, window);
    return window;
}

QWidget *NewDocument(QWidget *aFrom)
{
    TVEDRANewForm dialog(aFrom);
    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    return NewDocument(aFrom, dialog.ReceiptChosen());
}

} // namespace pelmar
