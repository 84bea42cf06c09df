// The printouts session: filters of the list, previews, print titles, the receipt search and saving.
#include "core/archive/PrintoutsSession.h"
#include "core/archive/PrintoutsSessionTexts.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/analysis/DailyReportFormatter.h"
#include "core/archive/ArchiveLayout.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FileUtils.h"
#include "core/common/FormatSettings.h"
#include "core/common/Interaction.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"
#include "core/common/Logger.h"
#include "core/formats/FMRecord.h"
#include "core/formats/DeviceInfo.h"
#include "core/formats/IDFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace pelmar
{

using namespace sessiontexts;

// Each trimmed field parses to a number, or to -1 when it is empty or not a number. Warnings come
// first, then the formatter's lines.
bool TPrintoutsSession::FilterByNumbers(const QString &aFromText, const QString &aToText)
{
    const QString fromText = aFromText.trimmed(), toText = aToText.trimmed();
    bool ok = false;
    int from = fromText.toInt(&ok);
    if (!ok)
        from = -1;
    int to = toText.toInt(&ok);
    if (!ok)
        to = -1;
    // The input is refused only when both fields are filled and one of them does not parse. A
    // single empty field, even beside "abc", goes through as -1; for example "5" and "" give from
    // 5 and to -1.
    if (!fromText.isEmpty() && !toText.isEmpty() && (from == -1 || to == -1)) {
        Interaction().message(QStringLiteral("Błędne dane"), QStringLiteral("Wprowadź poprawne dane"),
                              TMsgIcon::Warning);
        return false;
    }
    const QByteArrayList warnings = CardRangeWarnings(true, from, to, 0, 0);
    // The lower bound goes into the header unpadded and the upper bound padded to eleven columns.
    FDailyReportFormatter->AddHeader(QByteArray::number(from), Number11(to), true);
    // An empty field counts as -1, as the header shows it; the formatter gets numbers only.
    BuildReport(true, QByteArray::number(from), QByteArray::number(to));
    // The range is stored so that GetReportTitle can show it; the values may be -1.
    FromNo = from;
    ToNo = to;
    RangeType = rtFromNumber;
    FReportLines = warnings;
    // The blank line separates the warnings from the report and is added only when there are
    // warnings.
    if (!warnings.isEmpty())
        FReportLines << QByteArray();
    FReportLines += FDailyReportFormatter->Lines();
    return true;
}

// The dates are not checked. The range is stored and the type is set to rtFromDate so the title
// shows dates.
void TPrintoutsSession::FilterByDates(TDateTime aFromDate, TDateTime aToDate)
{
    const QByteArrayList warnings = CardRangeWarnings(false, 0, 0, aFromDate, aToDate);
    FromDate = aFromDate;
    ToDate = aToDate;
    RangeType = rtFromDate;
    FDailyReportFormatter->AddHeader(unicodeToCp1250(FormatFiscalDate(aFromDate)),
                                     unicodeToCp1250(FormatFiscalDate(aToDate)), false);
    // Dates travel as values: locale text with a two-digit year would read back as 19yy.
    FDailyReportFormatter->PeriodicalReport(aFromDate, aToDate, FullData);
    FReportLines = warnings;
    if (!warnings.isEmpty())
        FReportLines << QByteArray();
    FReportLines += FDailyReportFormatter->Lines();
}

// An out-of-range row gives an empty list. When filtering the e-copy fails with EPelmarError, the
// whole file is shown instead, split into lines.
QStringList TPrintoutsSession::PreviewLines(int aRow) const
{
    if (aRow < 0 || aRow >= FRows.size())
        return {};
    const QString &file = FRows[aRow].File;
    try {
        return Decode(TDailyReportExtractor::FilterECopyFile(file, true).ToList());
    } catch (const EPelmarError &) {
        return Decode(SplitLines(ReadWholeFile(file)));
    }
}

// Documents come from the receipt search. A tab value outside the three cases gives an empty list,
// not nullopt.
std::optional<QStringList> TPrintoutsSession::GetPrintoutLines(TPrintoutsTab aTab, int aRow) const
{
    switch (aTab) {
    case TPrintoutsTab::Files:
        return PreviewLines(aRow);
    case TPrintoutsTab::PeriodicalReport:
        return Decode(FReportLines);
    case TPrintoutsTab::Documents:
        return FReceiptSearch.GetAllRcpLines();
    }
    return QStringList();
}

QString TPrintoutsSession::GetReportTitle(TPrintoutsTab aTab, int aRow) const
{
    // The device key is decoded once here and used in the first two titles.
    const QString key = cp1250ToUnicode(FFiscalNo);
    switch (aTab) {
    case TPrintoutsTab::Files:
        if (aRow < 0 || aRow >= FRows.size())
            return {};
        return QStringLiteral("Raport dobowy nr %1 (%2)").arg(FRows[aRow].PrintoutNo).arg(key);
    case TPrintoutsTab::PeriodicalReport: {
        QString t = QStringLiteral("Raport okresowy (%1)\r\nZakres wg ").arg(key);
        // The title follows whichever filter ran last; an empty number field appears as -1.
        if (RangeType == rtFromNumber)
            t += QStringLiteral("numerów: %1 - %2").arg(FromNo).arg(ToNo);
        else
            t += QStringLiteral("dat: %1 - %2")
                     .arg(cp1250ToUnicode(ShortDate(FromDate)), cp1250ToUnicode(ShortDate(ToDate)));
        return t;
    }
    case TPrintoutsTab::Documents:
        return FReceiptSearch.ReportTitle(FFiscalNo);
    }
    return {};
}

// The files are listed in FRows order, so the search sees the printouts in the list's order.
int TPrintoutsSession::SearchReceipts(const TSearchCriteria &aCriteria)
{
    QList<TSearchFile> files;
    for (const TPrintoutRow &r : std::as_const(FRows))
        files.append({r.File, r.PrintoutNo});
    const bool wasLoading = FLoading;
    FLoading = true;
    // FLoading is restored to its earlier value even when Search throws.
    struct TRestore {
        bool &Flag;
        bool Value;
        ~TRestore() { Flag = Value; }
    } restore{FLoading, wasLoading};
    const int found = FReceiptSearch.Search(aCriteria, files, FDumpFile);
    if (FDumpFile) {
        // The quick tax report replaces the report lines, trimmed as SplitLines trims them.
        // Without a dump file, FReportLines keeps what the last filter built.
        FReportLines = QuickTaxReport(*FDailyReportFormatter, FReceiptSearch.Totals()).split('\n');
        for (QByteArray &l : FReportLines) {
            if (l.endsWith('\r'))
                l.chop(1);
        }
        if (!FReportLines.isEmpty() && FReportLines.back().isEmpty())
            FReportLines.removeLast();
    }
    return found;
}

// Every line, the last included, ends with CRLF. There is no catch here, so an EPelmarError from
// the write reaches the caller.
void TPrintoutsSession::SaveToFile(const QString &aFileName, const QStringList &aPreviewLines)
{
    QByteArray data;
    for (const QString &l : aPreviewLines)
        data += unicodeToCp1250(l) + "\r\n";
    WriteFileAtomic(aFileName, data);
}

// The report lines are already CP1250. A failed write is shown as a message and gives false.
bool TPrintoutsSession::SaveReportToFile(const QString &aFileName) const
{
    return SavePeriodicalReport(aFileName, FReportLines);
}

} // namespace pelmar
