#pragma once

#include "gui/common/ReportRenderer.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace pelmar
{

// What the main window needs of a printouts window to save, print and preview it.
class IPrintoutsChild
{
public:
    virtual ~IPrintoutsChild() = default;
    // The lines of the active tab; nothing when the user cancelled the choice of documents.
    virtual std::optional<QStringList> GetPrintoutLines() = 0;
    virtual QString GetReportTitle() const = 0;
    virtual void SaveToFile(const QString &aFileName) = 0;
    // The same rows ready for paper, read as the pages are built; none when cancelled.
    virtual std::shared_ptr<TReportSource> GetPrintoutSource()
    {
        const std::optional<QStringList> lines = GetPrintoutLines();
        return lines ? std::make_shared<TLinesSource>(*lines, true) : nullptr;
    }
};

} // namespace pelmar
