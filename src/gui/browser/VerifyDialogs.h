// VEDRAVerifyTypeForms and VEDRAVerifyFileForms: the small dialogs of the printouts window's
// verification.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QRadioButton;

namespace pelmar
{

// "Weryfikacja": the daily report (default) or the whole electronic-copy file.
class TVEDRAVerifyTypeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TVEDRAVerifyTypeForm(QWidget *aParent = nullptr);
    bool DailyReport() const;
    QRadioButton *ReportChoice() const { return FReport; }
    QRadioButton *FileChoice() const { return FFile; }

private:
    QRadioButton *FReport;
    QRadioButton *FFile;
};

// "Weryfikacja pliku": shown while the printer checks a file, then with the verdict.
class TVEDRAVerifyFileForm : public QDialog
{
    Q_OBJECT
public:
    explicit TVEDRAVerifyFileForm(QWidget *aParent = nullptr);
    void SetStatus(const QString &aText);
    QString Status() const;
    void SetDone(bool aDone); // "OK" enabled
    QPushButton *OkButton() const { return FOk; }

private:
    QLabel *FStatus;
    QPushButton *FOk;
};

} // namespace pelmar
