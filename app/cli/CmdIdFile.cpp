#include "Cli.h"
#include "CliFormat.h"

#include "core/formats/IDFile.h"

namespace pelmar::cli
{

namespace
{

int runIdFile(const QStringList &aArgs)
{
    TArgs args(aArgs, {{QStringLiteral("current"), TArgs::Flag}});
    args.requirePositional(1, 1);
    TIDFileReader reader;
    if (!reader.LoadFromFile(args.positional(0), args.has(QStringLiteral("current")))) {
        err() << reader.LastError() << Qt::endl;
        return 1;
    }
    out() << "CardNo;FirstReportNo;LastReportNo;FirstReportDate;LastReportDate;CloseDate\n";
    for (int i = 0; i < reader.Count(); ++i) {
        const TIDFileRecord &r = *reader.GetItem(i);
        out() << r.CardNo << ';' << r.FirstReportNo << ';' << r.LastReportNo << ';'
              << ListDateTime(r.FirstReportDate) << ';' << ListDateTime(r.LastReportDate) << ';'
              << ListDateTime(r.CloseDate) << '\n';
    }
    return 0;
}

TRegistrar r({QStringLiteral("idfile"), QStringLiteral("idfile PLIK [--current]"),
              QStringLiteral("wczytuje idhist.txt (albo id.txt z --current) i wypisuje nośniki"), runIdFile});

} // namespace

} // namespace pelmar::cli
