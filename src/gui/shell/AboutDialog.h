// Unit VEDRAAboutForms: the about dialog.
#pragma once

#include <QDialog>

namespace pelmar
{

class TVEDRAAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TVEDRAAboutForm(QWidget *aParent = nullptr);
};

} // namespace pelmar
