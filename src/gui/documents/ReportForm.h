// Unit VEDRAReportForms: the daily-report verification window.
#pragma once

#include "gui/documents/DocumentChild.h"

#include "core/archive/DocumentVerification.h"

#include <QMap>
#include <QWidget>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace pelmar
{

struct RFMRecord;

// The figures of one daily report; "Sprawdź" has the printer confirm them. Any change of a
// figure puts the result back to "(niezweryfikowany)".
class TVEDRAReportForm : public QWidget, public IDocumentChild
{
    Q_OBJECT
public:
    explicit TVEDRAReportForm(QWidget *aParent = nullptr);

    void Load(const RFMRecord &aFMRecord, const QByteArray &aUniqueNo, const QByteArray &aHash);
    // "Błędny format pliku" when the file cannot be read; the window keeps what it had.
    bool LoadFromFile(const QString &aFileName);
    void SaveToFile(const QString &aFileName) override;
    QString SaveFilter() const override { return QStringLiteral("Pliki raportów dobowych (*.drp)"); }
    QString SaveSuffix() const override { return QStringLiteral("drp"); }

    TDailyReportDocument Document() const;
    void SetDocument(const TDailyReportDocument &aDocument);
    QLineEdit *Edit(const QString &aName) const { return FEdits.value(aName); }
    // "Sprawdź".
    void Check();
    QString VerificationText() const;

private:
    void ResetVerification();

    QMap<QString, QLineEdit *> FEdits;
    QDateEdit *PrintoutDatePicker;
    QTimeEdit *PrintoutTimePicker;
    QPushButton *CheckBT;
    QLabel *VerificationLabel;
};

} // namespace pelmar
