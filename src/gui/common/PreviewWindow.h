// Unit MyPreviewForms: the print preview.
#pragma once

#include "gui/common/ReportRenderer.h"

#include <QPrintPreviewDialog>

#include <memory>

class QPrinter;

namespace pelmar
{

// The print preview: our report in Qt's preview, with "Zapisz" writing the report as ".fp3".
class TMyPreviewForm : public QPrintPreviewDialog
{
    Q_OBJECT
public:
    explicit TMyPreviewForm(QWidget *aParent = nullptr);
    ~TMyPreviewForm() override;

    void AddLines(const QStringList &aLines);
    void SetReportTitle(const QString &aTitle);
    const TReportDocument &Document() const { return FDocument; }
    void LoadFromFile(const QString &aFileName);
    void SaveToFile(const QString &aFileName) const;
    void ShowReport();

private:
    void SaveAs();
    std::unique_ptr<QPrinter> FPrinter;
    TReportDocument FDocument;
};

} // namespace pelmar
