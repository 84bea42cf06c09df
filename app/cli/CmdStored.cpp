/*
 * Lists the data files stored in a device folder within a report-number range, giving each file's
 * number, date and path, and then the highest report number. The output is either semicolon text
 * or, with --json, a single object.
 */
#include "Cli.h"
#include "CliJson.h"

#include "core/archive/ArchiveLayout.h"
#include "core/common/DateTimeUtils.h"

#include <QFileInfo>

namespace pelmar::cli
{

namespace
{

int runStored(const QStringList &aArgs)
{
    TArgs args(aArgs, {{QStringLiteral("from"), TArgs::Value},
                       {QStringLiteral("to"), TArgs::Value},
                       {QStringLiteral("json"), TArgs::Flag}});
    args.requirePositional(1, 1);
    const QString folder = args.positional(0);
    // The path must be an existing folder.
    RequireFolder(folder);
    // Only lists: unlike an import it leaves the folder's files alone.
    const TStoredFiles stored =
        ListStoredFiles(folder, args.intValue(QStringLiteral("from"), FirstReportNumber),
                        args.intValue(QStringLiteral("to"), LastReportNumber));
    if (args.has(QStringLiteral("json"))) {
        TJsonWriter json;
        json.BeginArray("Files");
        for (const TStoredFile &f : stored.Rows)
            json.BeginObject()
                .Field("PrintoutNo", f.PrintoutNo)
                .Field("Date", FormatFiscalDateTime(f.Date))
                .Field("File", f.File)
                .EndObject();
        // Highest is written after the Files array, in the same object.
        json.EndArray().Field("Highest", stored.Highest).Write();
        return 0;
    }
    out() << "PrintoutNo;Date;File\n";
    for (const TStoredFile &f : stored.Rows)
        out() << f.PrintoutNo << ';' << FormatFiscalDateTime(f.Date) << ';' << f.File << '\n';
    // In text output, Highest is the last line, after all the file rows.
    out() << "Highest;" << stored.Highest << '\n';
    return 0;
}

TRegistrar r({QStringLiteral("stored"), QStringLiteral("stored FOLDER [--from N] [--to N] [--json]"),
              QStringLiteral("pliki danych zapisane w folderze urządzenia i najwyższy numer raportu"),
              runStored});

} // namespace

} // namespace pelmar::cli
