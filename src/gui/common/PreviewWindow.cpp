// Unit MyPreviewForms: the print preview.
#include "gui/common/PreviewWindow.h"

#include "gui/common/SaveDialog.h"
#include "gui/common/GuiSupport.h"

#include <QAction>
#include <QFileDialog>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>

namespace pelmar
{

namespace
{
QPrinter *makePrinter()
{
    auto *printer = new QPrinter(QPrinter::HighResolution);
    TReportRenderer::SetupPrinter(*printer);
    return printer;
}
} // namespace

TMyPreviewForm::TMyPreviewForm(QWidget *aParent)
    : QPrintPreviewDialog(makePrinter(), aParent, Qt::Window)
{
    FPrinter.reset(printer());
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("MyPreviewForm"));
    setWindowTitle(QStringLiteral("Podgląd wydruku"));
    connect(this, &QPrintPreviewDialog::paintRequested, this,
            [this](QPrinter *aPrinter) { RunAction([&] { TReportRenderer(FDocument).Print(*aPrinter); }); });
    if (auto *bar = findChild<QToolBar *>()) {
        auto *save =
            new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), QStringLiteral("Zapisz"), this);
        save->setObjectName(QStringLiteral("acSaveReport"));
        save->setToolTip(QStringLiteral("Zapisz raport"));
        connect(save, &QAction::triggered, this, [this] { RunAction([this] { SaveAs(); }); });
        bar->addSeparator();
        bar->addAction(save);
    }
    KeepPlacement(this, objectName());
}

TMyPreviewForm::~TMyPreviewForm() = default;

void TMyPreviewForm::AddLines(const QStringList &aLines)
{
    FDocument.Lines += aLines;
}

void TMyPreviewForm::SetReportTitle(const QString &aTitle)
{
    FDocument.Title = aTitle;
}

void TMyPreviewForm::LoadFromFile(const QString &aFileName)
{
    FDocument = LoadReportFile(aFileName);
}

void TMyPreviewForm::SaveToFile(const QString &aFileName) const
{
    SaveReportFile(aFileName, FDocument);
}

void TMyPreviewForm::ShowReport()
{
    show();
    raise();
    activateWindow();
}

void TMyPreviewForm::SaveAs()
{
    const QString name = AskSaveFileName(this, QStringLiteral("Zapisz raport"),
                                         QStringLiteral("Pliki raportów (*.fp3)"), QStringLiteral("fp3"));
    if (!name.isEmpty())
        SaveToFile(name);
}

} // namespace pelmar
