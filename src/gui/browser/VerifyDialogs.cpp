/*
 * Two small dialogs for the printouts window's verification, each opened with a bold title line
 * from Header. The type chooser is run with exec and read afterwards through DailyReport. The file
 * dialog shows a fixed notice and a status label that its caller updates through SetStatus, and it
 * keeps OK disabled until SetDone(true).
 */
#include "gui/browser/VerifyDialogs.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pelmar
{

namespace
{

QLabel *Header(const QString &aText, QWidget *aParent)
{
    // Starts from the label's own font, so only the weight changes.
    auto *label = new QLabel(aText, aParent);
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    return label;
}

} // namespace

TVEDRAVerifyTypeForm::TVEDRAVerifyTypeForm(QWidget *aParent)
    : QDialog(aParent)
    , FReport(new QRadioButton(QStringLiteral("Raport dobowy"), this))
    , FFile(new QRadioButton(QStringLiteral("Plik kopii elektronicznej"), this))
{
    setObjectName(QStringLiteral("VEDRAVerifyTypeForm"));
    setWindowTitle(QStringLiteral("Weryfikacja"));
    // The report choice is checked by default. Both radio buttons share the dialog as parent, so
    // Qt's auto-exclusivity lets only one be checked.
    FReport->setChecked(true);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Anuluj"), QDialogButtonBox::RejectRole);
    // exec returns Accepted only through OK; Anuluj and closing the window reject.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Header(QStringLiteral("Wybór weryfikacji"), this));
    layout->addWidget(new QLabel(QStringLiteral("Wybierz typ weryfikacji"), this));
    layout->addWidget(FReport);
    layout->addWidget(FFile);
    layout->addWidget(buttons);
}

bool TVEDRAVerifyTypeForm::DailyReport() const
{
    // False means the file choice, since one of the two is always checked.
    return FReport->isChecked();
}

TVEDRAVerifyFileForm::TVEDRAVerifyFileForm(QWidget *aParent)
    : QDialog(aParent)
    , FStatus(new QLabel(QStringLiteral("Trwa weryfikacja"), this))
    , FOk(new QPushButton(QStringLiteral("OK"), this))
{
    setObjectName(QStringLiteral("VEDRAVerifyFileForm"));
    setWindowTitle(QStringLiteral("Weryfikacja"));
    FStatus->setObjectName(QStringLiteral("StatusLabel"));
    // OK starts disabled, so the dialog cannot be accepted through it while the check runs;
    // clicking it accepts.
    FOk->setEnabled(false);
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    auto *comment = new QLabel(
        QStringLiteral("Trwa weryfikacja pliku kopii elektronicznej. Może to potrwać kilka minut."), this);
    comment->setWordWrap(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Header(QStringLiteral("Weryfikacja pliku"), this));
    layout->addWidget(comment);
    layout->addWidget(FStatus);
    layout->addWidget(FOk, 0, Qt::AlignRight);
}

void TVEDRAVerifyFileForm::SetStatus(const QString &aText)
{
    FStatus->setText(aText);
}

QString TVEDRAVerifyFileForm::Status() const
{
    return FStatus->text();
}

void TVEDRAVerifyFileForm::SetDone(bool aDone)
{
    FOk->setEnabled(aDone);
}

} // namespace pelmar
