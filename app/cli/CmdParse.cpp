/*
 * Prints the fiscal memory records found in a daily report file, one Name;Value line per field,
 * with a blank line between records. The extractor hands each record to a callback that collects
 * it, and --first is passed on to Parse.
 */
#include "Cli.h"

#include "core/analysis/DailyReportExtractor.h"

namespace pelmar::cli
{

namespace
{

int runParse(const QStringList &aArgs)
{
    TArgs args(aArgs, {{QStringLiteral("first"), TArgs::Flag}});
    args.requirePositional(1, 1);
    QList<RFMRecord> records;
    // Records are gathered during Parse and printed only after it returns.
    TDailyReportExtractor e([&](const RFMRecord &r) { records.append(r); });
    e.Parse(args.positional(0), args.has(QStringLiteral("first")));
    bool first = true;
    for (const RFMRecord &r : records) {
        // Blank lines go between records only, never before the first.
        if (!first)
            out() << '\n';
        first = false;
        for (const TFMField &f : FMRecordFields(r)) {
            // Only what the record carries: unset numbers, flags and states are left out.
            if (f.Value.isEmpty() || f.Value == QStringLiteral("0") || f.Value == QStringLiteral("false") ||
                f.Value == QStringLiteral("tsEmpty"))
                continue;
            out() << f.Name << ';' << f.Value << '\n';
        }
    }
    return 0;
}

TRegistrar
    r({QStringLiteral("parse"), QStringLiteral("parse PLIK [--first]"),
       QStringLiteral("rekordy pamięci fiskalnej z raportu dobowego pliku (--first: pierwszy plik zakresu)"),
       runParse});

} // namespace

} // namespace pelmar::cli
