#include "Cli.h"

#include "core/common/DateTimeUtils.h"
#include "core/config/Config.h"
#include "core/common/Xml.h"

namespace pelmar::cli
{

namespace
{

int runConfig(const QStringList &aArgs)
{
    TArgs args(aArgs, {});
    args.requirePositional(0, 0);
    const TConfig &c = Config();
    out() << ConfigFileInUse() << '\n';
    for (const TConfigField &f : ConfigFields())
        out() << f.Name << ';' << TXML::ValueText(f.Value(c)) << '\n';
    return 0;
}

TRegistrar r({QStringLiteral("config"), QStringLiteral("config"),
              QStringLiteral("pokazuje plik konfiguracji w użyciu i wszystkie ustawienia"), runConfig});

} // namespace

} // namespace pelmar::cli
