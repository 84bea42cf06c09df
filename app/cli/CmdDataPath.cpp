#include "Cli.h"

#include "core/archive/ArchiveLayout.h"

namespace pelmar::cli
{

namespace
{

int runDataPath(const QStringList &aArgs)
{
    TArgs args(aArgs, {});
    args.requirePositional(0, 0);
    out() << GetDataPath() << '\n';
    return 0;
}

TRegistrar r({QStringLiteral("datapath"), QStringLiteral("datapath"),
              QStringLiteral("pokazuje katalog główny archiwum w użyciu"), runDataPath});

} // namespace

} // namespace pelmar::cli
