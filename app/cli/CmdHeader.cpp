#include "Cli.h"
#include "CliFormat.h"

#include "core/formats/IDFile.h"

namespace pelmar::cli
{

namespace
{

int runHeader(const QStringList &aArgs)
{
    TArgs args(aArgs, {});
    args.requirePositional(1, 1);
    TReportFileHeader h;
    QString error;
    if (!ReadReportFileHeader(args.positional(0), h, true, &error)) {
        err() << error << Qt::endl;
        return 1;
    }
    // In the order of the file's lines.
    for (const auto &[name, value] : ReportHeaderValues(h)) {
        out() << name << ';';
        if (const auto *text = std::get_if<QString>(&value))
            out() << *text;
        else if (const auto *number = std::get_if<int>(&value))
            out() << *number;
        else
            out() << ListDateTime(std::get<TDateTime>(value));
        out() << '\n';
    }
    return 0;
}

TRegistrar r({QStringLiteral("header"), QStringLiteral("header PLIK"),
              QStringLiteral("wypisuje 34 pola nagłówka pliku kopii elektronicznej"), runHeader});

} // namespace

} // namespace pelmar::cli
