// Unit VEDRAPrintoutsForms: the found documents as a printout.
#pragma once

#include "gui/common/ReportRenderer.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/archive/FoundDocuments.h"

#include <optional>

namespace pelmar
{

// Every found document once, a piece per document, read from its file only when its page is
// built: a list of a hundred thousand documents is never held as text.
class TFoundDocumentsSource : public TReportSource
{
public:
    explicit TFoundDocumentsSource(const TFoundDocuments &aDocuments);
    int PieceCount() const override { return int(FRows.size()); }
    QStringList Piece(int aIndex) override;
    qsizetype EstimatedRows() const override { return FEstimatedRows; }
    bool IsBlank() const override { return FRows.isEmpty(); }

private:
    QList<TFoundRow> FRows;
    qsizetype FEstimatedRows = 0;
    TDailyReportExtractor FExtractor;
    // The copy mark is centred on the first line of the whole printout, as for a list printed whole.
    std::optional<qsizetype> FMarkWidth;
};

} // namespace pelmar
