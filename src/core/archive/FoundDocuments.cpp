/*
 * Holds the rows of a document search and serves them to the list. Rows can be filtered by whether
 * the receipt number is zero, sorted by any column, previewed with the matching line marked,
 * gathered as printable text or extracted again as receipts. Several rows may share a printout
 * number. PrintableRows and ForEachReceipt keep one row per run of equal numbers, so they depend
 * on the rows being sorted by printout number, a sort that ForEachReceipt does itself.
 */
#include "core/archive/FoundDocuments.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/analysis/ECopyTexts.h"
#include "core/common/Errors.h"
#include "core/common/TextCodecs.h"

#include <algorithm>

namespace pelmar
{

QString DocTypeText(int aDocType)
{
    switch (aDocType) {
    case dtReceipt:
        return QStringLiteral("Paragon");
    case dtPharmacyReceipt:
        return QStringLiteral("Paragon apteczny");
    default:
        // Any type other than the two receipt kinds is shown as "Faktura".
        return QStringLiteral("Faktura");
    }
}

std::optional<TFoundColumn> FoundColumnByName(const QString &aName)
{
    static const std::pair<const char16_t *, TFoundColumn> names[] = {
        {u"PrintoutNo", TFoundColumn::PrintoutNo},
        {u"RCPNo", TFoundColumn::RCPNo},
        {u"Type", TFoundColumn::Type},
        {u"Date", TFoundColumn::Date},
        {u"File", TFoundColumn::File},
        {u"StartLine", TFoundColumn::StartLine},
        {u"EndLine", TFoundColumn::EndLine},
        {u"Line", TFoundColumn::Line},
    };
    for (const auto &[n, c] : names) {
        // Names match regardless of case, so "printoutno" gives PrintoutNo; an unknown name gives
        // nullopt.
        if (aName.compare(QStringView(n), Qt::CaseInsensitive) == 0)
            return c;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------------------------------------
// The list

bool TFoundDocuments::Passes(const TFoundRow &aRow) const
{
    switch (Filter) {
    case TCancelledFilter::HideCancelled:
        // A receipt number of 0 marks a cancelled document; HideCancelled keeps only positive
        // numbers.
        return aRow.RCPNo > 0;
    case TCancelledFilter::OnlyCancelled:
        return aRow.RCPNo == 0;
    default:
        return true;
    }
}

QList<TFoundRow> TFoundDocuments::Rows() const
{
    if (Filter == TCancelledFilter::All)
        return FRows; // shared, not copied
    QList<TFoundRow> rows;
    rows.reserve(FRows.size());
    for (const TFoundRow &r : FRows) {
        if (Passes(r))
            rows.append(r);
    }
    return rows;
}

void TFoundDocuments::Sort(TFoundColumn aColumn, bool aDescending)
{
    const auto compare = [aColumn](const TFoundRow &a, const TFoundRow &b) -> int {
        const auto num = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
        switch (aColumn) {
        case TFoundColumn::PrintoutNo:
            return num(a.PrintoutNo, b.PrintoutNo);
        case TFoundColumn::RCPNo:
            return num(a.RCPNo, b.RCPNo);
        case TFoundColumn::Type:
            return a.Type.compare(b.Type, Qt::CaseInsensitive);
        case TFoundColumn::Date:
            return num(a.Date, b.Date);
        case TFoundColumn::File:
            return a.File.compare(b.File, Qt::CaseInsensitive);
        case TFoundColumn::StartLine:
            return num(a.StartLine, b.StartLine);
        case TFoundColumn::EndLine:
            return num(a.EndLine, b.EndLine);
        case TFoundColumn::Line:
            return num(a.Line, b.Line);
        }
        return 0;
    };
    // The sort is stable and descending flips the comparison instead of reversing the list, so
    // rows with equal keys keep their order either way.
    std::stable_sort(FRows.begin(), FRows.end(), [&](const TFoundRow &a, const TFoundRow &b) {
        const int c = compare(a, b);
        return aDescending ? c > 0 : c < 0;
    });
}

TFoundDocuments::TPreview TFoundDocuments::Preview(const TFoundRow &aRow)
{
    TPreview p;
    const TPrintoutLines lines = TDailyReportExtractor::FilterECopyFile(aRow.File, true);
    const int count = static_cast<int>(lines.Count());
    // Any span outside the filtered file's lines gives an empty preview.
    if (aRow.StartLine < 0 || aRow.EndLine < 0 || aRow.StartLine >= count || aRow.EndLine >= count ||
        aRow.EndLine < aRow.StartLine)
        return p;
    for (int i = aRow.StartLine; i <= aRow.EndLine; ++i)
        p.Lines.append(cp1250ToUnicode(BlankMarkers(lines[i])));
    const int red = aRow.Line - 1;
    if (red >= aRow.StartLine && red <= aRow.EndLine) {
        p.RedLine = red - aRow.StartLine;
        p.Scroll = p.RedLine;
    }
    return p;
}

QList<TFoundRow> TFoundDocuments::PrintableRows() const
{
    QList<TFoundRow> rows;
    std::optional<int> previous;
    for (const TFoundRow &r : FRows) {
        // previous holds only the last row taken, so equal printout numbers are merged only when
        // they are adjacent among the passing rows.
        if (!Passes(r) || (previous && *previous == r.PrintoutNo))
            continue;
        previous = r.PrintoutNo;
        rows.append(r);
    }
    return rows;
}

QStringList TFoundDocuments::DocumentLines(const TFoundRow &aRow, TDailyReportExtractor &aExtractor)
{
    QStringList out;
    const TPrintoutLines &lines = aExtractor.Lines(aRow.File);
    // The start is clamped to 0 and the end to the file's line count; the empty line appended
    // below separates documents.
    for (int i = std::max(0, aRow.StartLine); i <= aRow.EndLine && i < lines.Count(); ++i)
        out.append(cp1250ToUnicode(BlankMarkers(lines[i])));
    out.append(QString());
    return out;
}

QStringList TFoundDocuments::GetAllRcpLines() const
{
    QStringList out;
    // One extractor serves every row of the list.
    TDailyReportExtractor extractor;
    for (const TFoundRow &r : PrintableRows())
        out += DocumentLines(r, extractor);
    return out;
}

// ---------------------------------------------------------------------------------------------
// Receipts of the list

void TFoundDocuments::ForEachReceipt(
    const std::function<void(const TFoundRow &aRow, const TReceipt &aReceipt)> &aReceipt)
{
    // The sort changes FRows' order for later calls too; it brings the rows of one printout
    // together for the skip below.
    Sort(TFoundColumn::PrintoutNo);
    TSearchRec rec;
    rec.DocNoFrom = -1;
    rec.DocNoTo = -1;
    rec.DocType = dtAnyDocument;
    rec.OneDocMode = true;
    TDailyReportExtractor extractor;
    TReceipt receipt;
    std::optional<int> previous;
    for (const TFoundRow &r : std::as_const(FRows)) {
        if (!Passes(r))
            continue;
        if (previous && *previous == r.PrintoutNo)
            continue;
        previous = r.PrintoutNo;
        // The receipt is reused and cleared per printout, and the search asks for one document
        // with exactly this printout number.
        receipt.Clear();
        rec.PrintoutNoFrom = r.PrintoutNo;
        rec.PrintoutNoTo = r.PrintoutNo;
        bool found = false;
        try {
            found = extractor.ExtractReceipt(rec, r.File, nullptr, receipt, {}, {});
        } catch (const EPelmarError &) {
            // An unreadable file or printout is left out.
            found = false;
        }
        if (found)
            aReceipt(r, receipt);
    }
}

} // namespace pelmar
