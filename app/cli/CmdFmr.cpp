#include "Cli.h"

#include "core/formats/FMRecord.h"

namespace pelmar::cli
{

namespace
{

int runFmr(const QStringList &aArgs)
{
    TArgs args(aArgs, {});
    args.requirePositional(1, 1);
    RFMRecord record;
    LoadFMRecord(args.positional(0), record);
    for (const TFMField &f : FMRecordFields(record))
        out() << f.Name << ';' << f.Value << '\n';
    return 0;
}

TRegistrar r({QStringLiteral("fmr"), QStringLiteral("fmr PLIK"),
              QStringLiteral("pokazuje wszystkie pola rekordu pamięci fiskalnej (.fmr)"), runFmr});

} // namespace

} // namespace pelmar::cli
