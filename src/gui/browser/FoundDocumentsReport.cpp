// Unit VEDRAPrintoutsForms: the found documents as a printout.
#include "gui/browser/FoundDocumentsReport.h"

#include <algorithm>

namespace pelmar
{

TFoundDocumentsSource::TFoundDocumentsSource(const TFoundDocuments &aDocuments)
    : FRows(aDocuments.PrintableRows())
{
    // The lines each row spans, and the empty line after it; known without reading a file.
    for (const TFoundRow &r : FRows)
        FEstimatedRows += std::max(0, r.EndLine - std::max(0, r.StartLine) + 1) + 1;
}

QStringList TFoundDocumentsSource::Piece(int aIndex)
{
    if (aIndex < 0 || aIndex >= FRows.size())
        return {};
    if (!FMarkWidth) {
        const QStringList first = PrepareReportLines(TFoundDocuments::DocumentLines(FRows[0], FExtractor));
        FMarkWidth = first.isEmpty() ? 0 : first.first().size();
    }
    QStringList lines = TFoundDocuments::DocumentLines(FRows[aIndex], FExtractor);
    if (aIndex == 0)
        return PrepareReportLines(lines);
    // A blank line of the first line's width in front gives the copy mark the same place.
    lines.prepend(QString(*FMarkWidth, u' '));
    lines = PrepareReportLines(lines);
    lines.removeFirst();
    return lines;
}

} // namespace pelmar
