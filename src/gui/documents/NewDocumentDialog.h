// The choice of a new document (VEDRANewForms).
#pragma once

#include <QDialog>

class QRadioButton;

namespace pelmar
{

// "Nowy": a receipt or invoice, or a daily report, to type in and verify.
class TVEDRANewForm : public QDialog
{
    Q_OBJECT
public:
    explicit TVEDRANewForm(QWidget *aParent = nullptr);
    bool ReceiptChosen() const;

private:
    QRadioButton *FReceipt;
    QRadioButton *FReport;
};

// Asks for the kind and opens an empty verification window of it beside aFrom; none when the
// user cancelled.
QWidget *NewDocument(QWidget *aFrom);
// The empty window of the kind without asking.
QWidget *NewDocument(QWidget *aFrom, bool aReceipt);

} // namespace pelmar
