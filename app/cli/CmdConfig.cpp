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
    const auto line = [](const char *aName, const QVariant &aValue) {
        out() << aName << ';' << TXML::ValueText(aValue) << '\n';
    };
    line("PortName", c.PortName);
    line("PortSpeed", c.PortSpeed);
    line("ChannelID", c.ChannelID);
    line("ChannelName", c.ChannelName);
    line("ImportType", c.ImportType);
    line("ImportRangeType", c.ImportRangeType);
    line("LastDir", c.LastDir);
    line("AutoDownload", c.AutoDownload);
    line("AutoDownloadInteval", c.AutoDownloadInteval);
    line("DownloadAfterEnabled", c.DownloadAfterEnabled);
    line("DownloadAfterTime", c.DownloadAfterTime);
    line("BigPackets", c.BigPackets);
    line("CloseAfterDownload", c.CloseAfterDownload);
    line("DeviceType", c.DeviceType);
    line("Directory", c.Directory);
    line("SaveDirectory", c.SaveDirectory);
    line("PortTypeID", c.PortTypeID);
    line("TCPHost", c.TCPHost);
    line("TCPPort", c.TCPPort);
    line("LogEnabled", c.LogEnabled);
    line("LogFolder", c.LogFolder);
    line("Timeout", c.Timeout);
    return 0;
}

TRegistrar r({QStringLiteral("config"), QStringLiteral("config"),
              QStringLiteral("pokazuje plik konfiguracji w użyciu i wszystkie ustawienia"), runConfig});

} // namespace

} // namespace pelmar::cli
