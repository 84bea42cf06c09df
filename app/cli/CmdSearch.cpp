#include "Cli.h"
#include "CliFormat.h"
#include "CliSearchOptions.h"

#include "core/analysis/DailyReportFormatter.h"
#include "core/archive/ArchiveLayout.h"
#include "core/archive/ReceiptSearch.h"
#include "core/common/TextCodecs.h"

#include <QDir>
#include <QFileInfo>

namespace pelmar::cli
{

namespace
{

int runSearch(const QStringList &aArgs)
{
    auto options = SearchOptions();
    options.insert(QStringLiteral("hide-cancelled"), TArgs::Flag);
    options.insert(QStringLiteral("only-cancelled"), TArgs::Flag);
    options.insert(QStringLiteral("csv"), TArgs::Value);
    options.insert(QStringLiteral("inventory"), TArgs::Value);
    options.insert(QStringLiteral("inventory-text"), TArgs::Flag);
    const TArgs args(aArgs, options);
    args.requirePositional(1, 1);
    if (args.has(QStringLiteral("hide-cancelled")) && args.has(QStringLiteral("only-cancelled")))
        throw EUsage(QStringLiteral("Opcje --hide-cancelled i --only-cancelled wykluczają się"));
    const TSearchCriteria criteria = SearchCriteriaFromArgs(args);

    // A folder is searched file by file; a single file is searched whole, as a dump.
    const QString source = args.positional(0);
    const QFileInfo info(source);
    QList<TSearchFile> files;
    const bool dump = info.isFile();
    if (dump) {
        files.append({source, 1});
    } else if (info.isDir()) {
        // A device folder, or a folder holding device folders (an archive's "CDData").
        // Each folder is listed once.
        QList<TStoredFile> stored = ListStoredFiles(source, FirstReportNumber, LastReportNumber).Rows;
        if (stored.isEmpty()) {
            for (const QString &d : QDir(source).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
                stored += ListStoredFiles(QDir(source).filePath(d), FirstReportNumber, LastReportNumber).Rows;
        }
        files.reserve(stored.size());
        for (const TStoredFile &f : std::as_const(stored))
            files.append({f.File, f.PrintoutNo});
    } else {
        RequireExists(source);
        throw EPelmarError(QStringLiteral("Nie można przeszukać: %1").arg(source));
    }

    TReceiptSearch search;
    if (args.has(QStringLiteral("hide-cancelled")))
        search.Filter = TCancelledFilter::HideCancelled;
    else if (args.has(QStringLiteral("only-cancelled")))
        search.Filter = TCancelledFilter::OnlyCancelled;
    search.Search(criteria, files, dump);

    out() << "PrintoutNo;RCPNo;Type;Date;File;StartLine;EndLine;Line\n";
    for (const TFoundRow &r : search.Rows())
        out() << r.PrintoutNo << ';' << r.RCPNo << ';' << r.Type << ';' << ListDateTime(r.Date) << ';'
              << r.File << ';' << r.StartLine << ';' << r.EndLine << ';' << r.Line << '\n';
    if (dump) {
        TDailyReportFormatter formatter;
        out() << '\n'
              << cp1250ToUnicode(QuickTaxReport(formatter, search.Totals()))
                     .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    if (args.has(QStringLiteral("csv")))
        search.ExportCSV(args.value(QStringLiteral("csv")));
    if (args.has(QStringLiteral("inventory")) &&
        !search.SaveInventoryCSV(args.value(QStringLiteral("inventory"))))
        return 1;
    if (args.has(QStringLiteral("inventory-text"))) {
        const std::optional<QStringList> lines = search.InventoryText();
        if (!lines)
            return 1;
        out() << '\n';
        for (const QString &l : *lines)
            out() << l << '\n';
    }
    return search.AllRows().isEmpty() ? 1 : 0;
}

TRegistrar r(
    {QStringLiteral("search"),
     QStringLiteral("search KATALOG|PLIK_ZRZUTU ") + QString::fromLatin1(SearchOptionsSynopsis) +
         QStringLiteral(" [--hide-cancelled|--only-cancelled] [--csv PLIK] [--inventory PLIK] "
                        "[--inventory-text]"),
     QStringLiteral("wyszukuje paragony i faktury we wszystkich plikach katalogu lub w pliku zrzutu; eksport "
                    "CSV i inwentaryzacja"),
     runSearch});

} // namespace

} // namespace pelmar::cli
