// Unit VEDRATextViewForms: the text viewer.
#include "gui/shell/TextViewWindow.h"

#include "core/common/FileUtils.h"
#include "core/common/TextCodecs.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace pelmar
{

TVEDRATextViewForm::TVEDRATextViewForm(QWidget *aParent)
    : QWidget(aParent)
    , FMemo(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("VEDRATextViewForm"));
    // The window deletes itself when closed, so callers must not keep the pointer afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FMemo);
    FMemo->setReadOnly(true);
    FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A fixed-width font with no line wrapping keeps column-aligned printouts in their columns.
    FMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    resize(640, 480);
}

void TVEDRATextViewForm::LoadFromFile(const QString &aFileName)
{
    // Fiscal text files are Windows-1250.
    FMemo->setPlainText(
        cp1250ToUnicode(ReadWholeFile(aFileName)).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    // The title is the file name exactly as passed in.
    setWindowTitle(aFileName);
}

QString TVEDRATextViewForm::Text() const
{
    return FMemo->toPlainText();
}

} // namespace pelmar
