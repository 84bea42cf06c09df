/*
 * Prints the printouts of an electronic copy file line by line, either as FilterECopyFile returns
 * them or, with --raw, as the file's bytes split into lines without filtering. With --json the
 * same lines go into an object holding File and a Lines array. Every line is converted from
 * CP1250.
 */
#include "Cli.h"
#include "CliJson.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/common/TextCodecs.h"

#include <QFile>

namespace pelmar::cli
{

namespace
{

int runShow(const QStringList &aArgs)
{
    TArgs args(aArgs, {{QStringLiteral("raw"), TArgs::Flag}, {QStringLiteral("json"), TArgs::Flag}});
    args.requirePositional(1, 1);
    const QString file = args.positional(0);
    TPrintoutLines lines;
    if (args.has(QStringLiteral("raw"))) {
        QFile f(file);
        // A file that cannot be opened ends the command with EInOutError naming the path.
        if (!f.open(QIODevice::ReadOnly))
            throw EInOutError(QStringLiteral("Nie można otworzyć pliku %1").arg(file));
        lines = TPrintoutLines::FromData(f.readAll());
    } else {
        lines = TDailyReportExtractor::FilterECopyFile(file, true);
    }
    if (args.has(QStringLiteral("json"))) {
        TJsonWriter json;
        json.Field("File", file).BeginArray("Lines");
        // Each line is converted from CP1250 into a JSON string value.
        for (qsizetype i = 0; i < lines.Count(); ++i)
            json.Value(cp1250ToUnicode(lines[i].toByteArray()));
        json.EndArray().Write();
        return 0;
    }
    for (qsizetype i = 0; i < lines.Count(); ++i)
        out() << cp1250ToUnicode(lines[i].toByteArray()) << '\n';
    return 0;
}

TRegistrar r({QStringLiteral("show"), QStringLiteral("show PLIK [--raw] [--json]"),
              QStringLiteral(
                  "wydruki pliku kopii elektronicznej tak, jak je pokazuje podgląd (--raw: bez filtrowania)"),
              runShow});

} // namespace

} // namespace pelmar::cli
