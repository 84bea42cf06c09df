// Unit MyPreviewForms: the print preview.
#pragma once

#include "gui/common/ReportRenderer.h"

#include <QAbstractScrollArea>
#include <QDialog>
#include <QImage>
#include <QList>

#include <memory>
#include <optional>
#include <utility>

class QLabel;
class QPrinter;
class QSpinBox;

namespace pelmar
{

// The pages of a report one under another; a page is painted only when it comes into view, and
// only the few last seen are kept.
class TReportPageView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TReportPageView(QWidget *aParent = nullptr);
    void SetReport(const TReportRenderer *aRenderer, QPrinter *aPrinter, QList<TReportPosition> aPages);
    int PageCount() const { return int(FPages.size()); }
    // The page at the top of the view, from 0.
    int CurrentPage() const;
    void ShowPage(int aPage);
    // Screen pixels per millimetre of paper.
    double Zoom() const { return FZoom; }
    void SetZoom(double aZoom);
    void FitWidth();
    // How many page pictures were painted so far, and how many are kept now.
    int PaintedPages() const { return FPainted; }
    int KeptPages() const { return int(FKept.size()); }

signals:
    void CurrentPageChanged(int aPage);

protected:
    void paintEvent(QPaintEvent *aEvent) override;
    void resizeEvent(QResizeEvent *aEvent) override;
    void scrollContentsBy(int aDx, int aDy) override;

private:
    QSize PageSize() const;
    const QImage &PageImage(int aPage);
    void UpdateScrollBars();

    const TReportRenderer *FRenderer = nullptr;
    QPrinter *FPrinter = nullptr;
    QList<TReportPosition> FPages;
    double FZoom = 3;
    bool FFitWidth = true;
    int FPainted = 0;
    QList<std::pair<int, QImage>> FKept; // most recent last
};

// The print preview: our report page by page, printing, and "Zapisz" writing it as ".fp3".
class TMyPreviewForm : public QDialog
{
    Q_OBJECT
public:
    explicit TMyPreviewForm(QWidget *aParent = nullptr);
    ~TMyPreviewForm() override;

    void AddLines(const QStringList &aLines);
    void SetReportTitle(const QString &aTitle);
    // The rows to show, read as their pages are painted (instead of AddLines).
    void SetSource(std::shared_ptr<TReportSource> aSource);
    // The title and every line, read from the source.
    TReportDocument Document() const;
    void LoadFromFile(const QString &aFileName);
    void SaveToFile(const QString &aFileName) const;
    // Lays the pages out (with progress and Esc when long) and shows the window; a stopped
    // layout raises EUserBreak and the window goes.
    void ShowReport();
    void PrintReport(QPrinter &aPrinter);

    TReportPageView *PageView() const { return FView; }
    int PageCount() const { return FView->PageCount(); }

private:
    void SaveAs();
    void Print();
    std::shared_ptr<TReportSource> Source();
    void PageChanged(int aPage);

    std::unique_ptr<QPrinter> FPrinter;
    QString FTitle;
    QStringList FLines;
    std::shared_ptr<TReportSource> FSource;
    std::optional<TReportRenderer> FRenderer;
    TReportPageView *FView;
    QSpinBox *FPageBox;
    QLabel *FPageCountLabel;
};

} // namespace pelmar
