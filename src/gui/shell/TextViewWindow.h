// Unit VEDRATextViewForms: the text viewer.
#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace pelmar
{

// A read-only, non-wrapping view of a text file; frees itself when closed.
class TVEDRATextViewForm : public QWidget
{
    Q_OBJECT
public:
    explicit TVEDRATextViewForm(QWidget *aParent = nullptr);
    void LoadFromFile(const QString &aFileName);
    QString Text() const;

private:
    QPlainTextEdit *FMemo;
};

} // namespace pelmar
