// Unit VEDRAReceiptForms: the receipt and invoice verification window.
#pragma once

#include "gui/documents/DocumentChild.h"

#include "core/archive/DocumentVerification.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimeEdit;

namespace pelmar
{

class TReceipt;

// The visible figures of one receipt or invoice; "Sprawdź" has the printer confirm them. Any
// change of a figure puts the result back to "(niezweryfikowany)".
class TVEDRAReceiptForm : public QWidget, public IDocumentChild
{
    Q_OBJECT
public:
    explicit TVEDRAReceiptForm(QWidget *aParent = nullptr);

    void Load(const TReceipt &aReceipt);
    // "Nie można otworzyć pliku" when the file cannot be read; the window keeps what it had.
    bool LoadFromFile(const QString &aFileName);
    // EInOutError when the file cannot be written.
    void SaveToFile(const QString &aFileName) override;
    QString SaveFilter() const override { return QStringLiteral("Pliki paragonów (*.rcp)"); }
    QString SaveSuffix() const override { return QStringLiteral("rcp"); }

    TReceiptDocument Document() const;
    void SetDocument(const TReceiptDocument &aDocument);
    int DocType() const { return FDocType; }
    // "Sprawdź".
    void Check();
    QString VerificationText() const;

private:
    void SetDocType(int aIndex);
    void ResetVerification();
    void SetHeader(const QString &aText);

    int FDocType = 1;
    QLabel *FHeader;
    QLineEdit *IDNoEdit;
    QComboBox *DocTypeCB;
    QDateEdit *PrintoutDatePicker;
    QTimeEdit *PrintoutTimePicker;
    QTableWidget *ItemsGrid;
    QPushButton *ClearBT;
    QLineEdit *TotalEdit;
    QLineEdit *VATEdit;
    QLineEdit *ControlNoEdit;
    QPushButton *CheckBT;
    QLabel *VerificationLabel;
};

} // namespace pelmar
