// Unit VEDRAAboutForms: the about dialog.
#include "gui/shell/AboutDialog.h"

#include "gui/common/GuiSupport.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace pelmar
{

// Builds a fixed dialog with a heading, a description and a single OK button; it keeps no state
// beyond its widgets.
TVEDRAAboutForm::TVEDRAAboutForm(QWidget *aParent)
    : QDialog(aParent)
{
    setObjectName(QStringLiteral("VEDRAAboutForm"));
    setWindowTitle(QStringLiteral("O programie"));
    SetHelpKeyword(this, QStringLiteral("O programie"));
    auto *layout = new QVBoxLayout(this);
    auto *name = new QLabel(QStringLiteral("<h2>KARVENT Pelmar 1.1.6</h2>"), this);
    auto *text = new QLabel(QStringLiteral("Przegladarka wydruków fiskalnych\n\n"
                                           "Odczyt, archiwizacja i przeglądanie kopii elektronicznej\n"
                                           "oraz pamięci fiskalnej drukarek, kas i taksometrów.\n\n"
                                           "© KARVENT"),
                            this);
    text->setObjectName(QStringLiteral("AboutText"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // OK is the only button, so exec returns Accepted for it and Rejected when the window is
    // closed or Escape is pressed.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(name);
    layout->addWidget(text);
    layout->addWidget(buttons);
}

} // namespace pelmar
