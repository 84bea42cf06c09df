// Unit MyPreviewForms: the print preview.
#include "gui/common/PreviewWindow.h"

#include "gui/common/GuiSupport.h"
#include "gui/common/PrintProgress.h"
#include "gui/common/SaveDialog.h"

#include <QAction>
#include <QLabel>
#include <QPageLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelmar
{

namespace
{
constexpr int Gap = 12;         // pixels around the pages
constexpr int KeptPictures = 6; // pages painted and kept for scrolling back
// SetZoom and FitWidth clamp into this range; for A4's 210 mm width the page is then between 105
// and 2520 pixels wide.
constexpr double MinZoom = 0.5; // pixels per millimetre
constexpr double MaxZoom = 12;
} // namespace

// ---------------------------------------------------------------------------------------------
// The pages

TReportPageView::TReportPageView(QWidget *aParent)
    : QAbstractScrollArea(aParent)
{
    setObjectName(QStringLiteral("PageView"));
    // paintEvent fills the whole viewport itself, so the viewport's own background fill is turned
    // off.
    viewport()->setAutoFillBackground(false);
    // One arrow click or scroll step moves the pages by 40 pixels.
    verticalScrollBar()->setSingleStep(40);
    horizontalScrollBar()->setSingleStep(40);
}

void TReportPageView::SetReport(const TReportRenderer *aRenderer, QPrinter *aPrinter,
                                QList<TReportPosition> aPages)
{
    // The renderer and printer are held as plain pointers and never freed here, so the caller
    // keeps them alive while the view paints.
    FRenderer = aRenderer;
    FPrinter = aPrinter;
    FPages = std::move(aPages);
    // Pictures of the previous report are dropped; in fit-width mode the zoom is recomputed for
    // the new printer's paper.
    FKept.clear();
    if (FFitWidth)
        FitWidth();
    UpdateScrollBars();
    viewport()->update();
}

QSize TReportPageView::PageSize() const
{
    // Paper size in millimetres times the zoom; without a printer A4 (210 × 297 mm) is assumed. At
    // zoom 3 an A4 page is 630 × 891 pixels.
    const QSizeF paper =
        FPrinter ? FPrinter->pageLayout().fullRect(QPageLayout::Millimeter).size() : QSizeF(210, 297);
    return {int(std::lround(paper.width() * FZoom)), int(std::lround(paper.height() * FZoom))};
}

int TReportPageView::CurrentPage() const
{
    if (FPages.isEmpty())
        return 0;
    const int stride = PageSize().height() + Gap;
    // Each page takes its height plus one gap; adding half a stride rounds to the nearest page, so
    // a page becomes current once it is more than half scrolled away. Example: stride 903 (891 +
    // 12) and scroll value 500 give (500 + 451) / 903 = 1, the second page.
    return std::clamp((verticalScrollBar()->value() + stride / 2) / stride, 0, int(FPages.size()) - 1);
}

void TReportPageView::ShowPage(int aPage)
{
    // Out-of-range numbers are clamped, so -1 shows the first page and a number past the end the
    // last.
    const int page = std::clamp(aPage, 0, std::max(0, int(FPages.size()) - 1));
    verticalScrollBar()->setValue(page * (PageSize().height() + Gap));
}

void TReportPageView::SetZoom(double aZoom)
{
    // Read before the zoom changes, so the view stays on the same page after the stride changes.
    const int page = CurrentPage();
    // An explicit zoom leaves fit-width mode, so later resizes no longer change it.
    FFitWidth = false;
    const double zoom = std::clamp(aZoom, MinZoom, MaxZoom);
    // Pictures are painted at one zoom, so a new zoom discards them.
    if (zoom != FZoom) {
        FZoom = zoom;
        FKept.clear();
    }
    UpdateScrollBars();
    ShowPage(page);
    viewport()->update();
}

void TReportPageView::FitWidth()
{
    const double paper = FPrinter ? FPrinter->pageLayout().fullRect(QPageLayout::Millimeter).width() : 210.0;
    // The viewport width less a gap on each side, over the paper width. Example: a 654-pixel
    // viewport and A4 give (654 - 24) / 210 = 3.
    const double zoom = std::clamp((viewport()->width() - 2 * Gap) / paper, MinZoom, MaxZoom);
    // Set even when the zoom stays the same, so resizeEvent keeps refitting until SetZoom turns
    // the mode off.
    FFitWidth = true;
    if (zoom != FZoom) {
        const int page = CurrentPage();
        FZoom = zoom;
        FKept.clear();
        UpdateScrollBars();
        ShowPage(page);
    }
    viewport()->update();
}

void TReportPageView::UpdateScrollBars()
{
    const QSize page = PageSize();
    // Every page with its gap plus one gap at the bottom, summed in 64 bits so a long report
    // cannot overflow before the cap below.
    const qint64 height = qint64(FPages.size()) * (page.height() + Gap) + Gap;
    const int contentHeight = int(std::min<qint64>(height, std::numeric_limits<int>::max() / 2));
    // The range is only what lies beyond the viewport; content shorter than the view gives 0 and
    // no scrolling.
    verticalScrollBar()->setRange(0, std::max(0, contentHeight - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    horizontalScrollBar()->setRange(0, std::max(0, page.width() + 2 * Gap - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
}

const QImage &TReportPageView::PageImage(int aPage)
{
    // A small most-recently-used cache: a hit moves to the end, a miss paints a new picture and,
    // once KeptPictures are held, drops the first and oldest; scrolling back over the last six
    // pages paints nothing new.
    for (qsizetype i = 0; i < FKept.size(); ++i) {
        if (FKept[i].first == aPage) {
            // The reference returned is used at once by the caller; the next call may reorder or
            // drop entries.
            FKept.move(i, FKept.size() - 1);
            return FKept.last().second;
        }
    }
    // The picture has the page's screen size, not its size on paper.
    QImage image(PageSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    // The page is laid out in the printer's pixels; the picture takes its resolution, so the fonts
    // come out as on paper, and the painter scales it down to the screen.
    const int resolution = FPrinter->resolution();
    // Dots per metre from dots per inch: 1200 dpi gives 1200 / 0.0254 ≈ 47244.
    const int dotsPerMeter = int(std::lround(resolution / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    {
        QPainter p(&image);
        p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                         QPainter::SmoothPixmapTransform);
        // Printer pixels to screen pixels: zoom per millimetre over printer pixels per millimetre.
        // At zoom 3 and 1200 dpi (≈ 47.24 px/mm) the scale is about 0.0635.
        const double scale = FZoom / (resolution / 25.4);
        p.scale(scale, scale);
        // The renderer lays out from the printable area's corner, inside the margins; the shift
        // places that area on the full-paper picture.
        p.translate(FPrinter->pageLayout().paintRectPixels(resolution).topLeft());
        FRenderer->PaintPage(p, *FPrinter, FPages, aPage);
    }
    // Counts fresh paintings only; cache hits leave it unchanged.
    ++FPainted;
    if (FKept.size() >= KeptPictures)
        FKept.removeFirst();
    FKept.append({aPage, image});
    return FKept.last().second;
}

void TReportPageView::paintEvent(QPaintEvent *aEvent)
{
    Q_UNUSED(aEvent)
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), QColor(0x90, 0x98, 0xA0));
    if (!FRenderer || FPages.isEmpty())
        return;
    const QSize page = PageSize();
    const int stride = page.height() + Gap;
    const int top = verticalScrollBar()->value();
    // Centred when the page and its gaps fit across the view; otherwise it starts one gap in and
    // follows the horizontal scroll bar.
    const int x = page.width() + 2 * Gap <= viewport()->width() ? (viewport()->width() - page.width()) / 2
                                                                : Gap - horizontalScrollBar()->value();
    // Starts at the first page that can reach the view and stops at the first one below its
    // bottom, so only visible pages are painted or fetched. Example: scroll value 2000, stride
    // 903: (2000 - 12) / 903 = 2, and page 2 starts at y = 12 + 1806 - 2000 = -182, partly
    // visible.
    for (int i = std::max(0, (top - Gap) / stride); i < FPages.size(); ++i) {
        const int y = Gap + i * stride - top;
        if (y >= viewport()->height())
            break;
        p.drawImage(x, y, PageImage(i));
        p.setPen(Qt::black);
        // A one-pixel frame just outside the picture.
        p.drawRect(x - 1, y - 1, page.width() + 1, page.height() + 1);
    }
}

void TReportPageView::resizeEvent(QResizeEvent *aEvent)
{
    QAbstractScrollArea::resizeEvent(aEvent);
    // A resize may change the fitted zoom and always changes the viewport, so the scroll ranges
    // are recomputed after it.
    if (FFitWidth)
        FitWidth();
    UpdateScrollBars();
}

void TReportPageView::scrollContentsBy(int aDx, int aDy)
{
    Q_UNUSED(aDx)
    Q_UNUSED(aDy)
    viewport()->update();
    emit CurrentPageChanged(CurrentPage());
}

// ---------------------------------------------------------------------------------------------
// The window

TMyPreviewForm::TMyPreviewForm(QWidget *aParent)
    : QDialog(aParent, Qt::Window)
    , FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution))
    , FView(new TReportPageView(this))
    , FPageBox(new QSpinBox(this))
    , FPageCountLabel(new QLabel(this))
{
    // The preview's printer gets the same page layout Print starts from, so the pages break alike.
    TReportRenderer::SetupPrinter(*FPrinter);
    // The form deletes itself when closed, so nothing may use it after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("MyPreviewForm"));
    setWindowTitle(QStringLiteral("Podgląd wydruku"));

    auto *bar = new QToolBar(this);
    // Builds one toolbar action; its slot runs through RunAction, so an exception from printing or
    // saving becomes a message box instead of leaving the event loop.
    const auto add = [this, bar](const char *aName, const QString &aText, QStyle::StandardPixmap aIcon,
                                 const QKeySequence &aKey, auto aSlot) {
        auto *a = new QAction(style()->standardIcon(aIcon), aText, this);
        a->setObjectName(QString::fromLatin1(aName));
        a->setToolTip(aText);
        // An empty key sequence means no shortcut.
        if (!aKey.isEmpty())
            a->setShortcut(aKey);
        connect(a, &QAction::triggered, this, [aSlot] { RunAction(aSlot); });
        bar->addAction(a);
        return a;
    };
    add("acPrintReport", QStringLiteral("Drukuj"), QStyle::SP_FileDialogDetailedView, QKeySequence::Print,
        [this] { Print(); });
    bar->addSeparator();
    add("acFirstPage", QStringLiteral("Pierwsza strona"), QStyle::SP_MediaSkipBackward,
        QKeySequence(Qt::Key_Home), [this] { FView->ShowPage(0); });
    add("acPrevPage", QStringLiteral("Poprzednia strona"), QStyle::SP_MediaSeekBackward, QKeySequence(),
        [this] { FView->ShowPage(FView->CurrentPage() - 1); });
    FPageBox->setObjectName(QStringLiteral("PageBox"));
    // The range is 1..1 until ShowReport knows the page count; without keyboard tracking the view
    // jumps only when typing is finished.
    FPageBox->setRange(1, 1);
    FPageBox->setKeyboardTracking(false);
    bar->addWidget(FPageBox);
    bar->addWidget(FPageCountLabel);
    add("acNextPage", QStringLiteral("Następna strona"), QStyle::SP_MediaSeekForward, QKeySequence(),
        [this] { FView->ShowPage(FView->CurrentPage() + 1); });
    add("acLastPage", QStringLiteral("Ostatnia strona"), QStyle::SP_MediaSkipForward,
        QKeySequence(Qt::Key_End), [this] { FView->ShowPage(FView->PageCount() - 1); });
    bar->addSeparator();
    add("acZoomIn", QStringLiteral("Powiększ"), QStyle::SP_ArrowUp, QKeySequence::ZoomIn,
        [this] { FView->SetZoom(FView->Zoom() * 1.25); });
    add("acZoomOut", QStringLiteral("Pomniejsz"), QStyle::SP_ArrowDown, QKeySequence::ZoomOut,
        [this] { FView->SetZoom(FView->Zoom() / 1.25); });
    add("acFitWidth", QStringLiteral("Cała szerokość strony"), QStyle::SP_TitleBarMaxButton, QKeySequence(),
        [this] { FView->FitWidth(); });
    bar->addSeparator();
    auto *save = add("acSaveReport", QStringLiteral("Zapisz"), QStyle::SP_DialogSaveButton,
                     QKeySequence::Save, [this] { SaveAs(); });
    save->setToolTip(QStringLiteral("Zapisz raport"));

    // The box counts from 1 and the view from 0; the jump is skipped when the view already shows
    // that page, so the view is not snapped back to the page's top.
    connect(FPageBox, &QSpinBox::valueChanged, this, [this](int aPage) {
        if (aPage - 1 != FView->CurrentPage())
            FView->ShowPage(aPage - 1);
    });
    // Scrolling updates the box through PageChanged, which blocks the box's signals so no jump
    // comes back.
    connect(FView, &TReportPageView::CurrentPageChanged, this, &TMyPreviewForm::PageChanged);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(FView, 1);
    // The default size; KeepPlacement then applies a stored placement when there is one.
    resize(820, 900);
    // The object name is the settings group, so every preview window shares one placement.
    KeepPlacement(this, objectName());
}

TMyPreviewForm::~TMyPreviewForm() = default;

void TMyPreviewForm::AddLines(const QStringList &aLines)
{
    // Added lines drop any source set before; Source rebuilds one from the lines when it is next
    // needed.
    FLines += aLines;
    FSource.reset();
}

void TMyPreviewForm::SetReportTitle(const QString &aTitle)
{
    FTitle = aTitle;
}

void TMyPreviewForm::SetSource(std::shared_ptr<TReportSource> aSource)
{
    // Lines and a source exclude each other: whichever is set last wins.
    FLines.clear();
    FSource = std::move(aSource);
}

std::shared_ptr<TReportSource> TMyPreviewForm::Source()
{
    // Built lazily from the plain lines, without preparation (false), and kept until the lines
    // change.
    if (!FSource)
        FSource = std::make_shared<TLinesSource>(FLines, false);
    return FSource;
}

TReportDocument TMyPreviewForm::Document() const
{
    TReportDocument d;
    d.Title = FTitle;
    // Without a source the lines come back as they are; with one, every piece is read through it,
    // the whole report at once.
    if (!FSource) {
        d.Lines = FLines;
        return d;
    }
    for (int i = 0; i < FSource->PieceCount(); ++i)
        d.Lines += FSource->Piece(i);
    return d;
}

void TMyPreviewForm::LoadFromFile(const QString &aFileName)
{
    // The file is read and checked before any member changes, so a bad file leaves the form as it
    // was.
    const TReportDocument d = LoadReportFile(aFileName);
    FTitle = d.Title;
    FLines = d.Lines;
    FSource.reset();
}

void TMyPreviewForm::SaveToFile(const QString &aFileName) const
{
    SaveReportFile(aFileName, Document());
}

void TMyPreviewForm::ShowReport()
{
    try {
        // The renderer stays in the form because the view paints pages from it later, long after
        // this call.
        FRenderer.emplace(FTitle, Source());
        // The progress box is parented to the form's parent, since the form itself is shown only
        // at the end.
        TPrintProgress progress(parentWidget(), QStringLiteral("Przygotowanie podglądu wydruku"),
                                FRenderer->EstimatePages(*FPrinter));
        FView->SetReport(&*FRenderer, FPrinter.get(), FRenderer->Paginate(*FPrinter, progress.Callback()));
    } catch (...) {
        // Any failure, a stopped layout included, schedules the form for deletion and rethrows, so
        // the caller gets the error and no half-built preview remains.
        deleteLater();
        throw;
    }
    // Paginate always gives at least one page; the max still keeps the spin box range valid.
    FPageBox->setRange(1, std::max(1, FView->PageCount()));
    FPageCountLabel->setText(QStringLiteral(" z %1 ").arg(FView->PageCount()));
    show();
    raise();
    activateWindow();
}

void TMyPreviewForm::PageChanged(int aPage)
{
    // Keeps this update from coming back through valueChanged as a jump.
    const QSignalBlocker block(FPageBox);
    FPageBox->setValue(aPage + 1);
}

void TMyPreviewForm::PrintReport(QPrinter &aPrinter)
{
    // Lays the report out anew for the given printer, whose paper or resolution may differ from
    // the preview's.
    const TReportRenderer renderer(FTitle, Source());
    TPrintProgress progress(this, QStringLiteral("Drukowanie"), renderer.EstimatePages(aPrinter));
    renderer.Print(aPrinter, progress.Callback());
}

void TMyPreviewForm::Print()
{
    QPrinter printer(QPrinter::HighResolution);
    TReportRenderer::SetupPrinter(printer);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(QStringLiteral("Drukuj"));
    // Nothing is printed unless the dialog is accepted.
    if (dialog.exec() == QDialog::Accepted)
        PrintReport(printer);
}

void TMyPreviewForm::SaveAs()
{
    const QString name = AskSaveFileName(this, QStringLiteral("Zapisz raport"),
                                         QStringLiteral("Pliki raportów (*.fp3)"), QStringLiteral("fp3"));
    // Nothing is saved on an empty name.
    if (!name.isEmpty())
        SaveToFile(name);
}

} // namespace pelmar
