#pragma once

#include "gui/common/ReportRenderer.h"

#include <QString>

#include <memory>

class QProgressDialog;
class QWidget;

namespace pelmar
{

// The progress of a long printout or preview: the wait cursor meanwhile, the pages done so far,
// and "Przerwij" or Esc to stop. Only this dialog takes input while it runs.
class TPrintProgress
{
public:
    TPrintProgress(QWidget *aParent, const QString &aText, int aEstimatedPages);
    ~TPrintProgress();
    TPrintProgress(const TPrintProgress &) = delete;
    TPrintProgress &operator=(const TPrintProgress &) = delete;

    // A page is done; false once the user stopped.
    bool Step(int aPage);
    TReportProgress Callback()
    {
        return [this](int aPage) { return Step(aPage); };
    }
    QProgressDialog *Dialog() const { return FDialog.get(); }

private:
    std::unique_ptr<QProgressDialog> FDialog;
};

} // namespace pelmar
