// Unit uConfig: the settings kept in config.xml.
#pragma once

#include "core/common/PelmarTypes.h"

#include <QString>
#include <QVariant>

#include <limits>
#include <variant>
#include <vector>

namespace pelmar
{

class TLogger;

// Every setting that outlives a run; one instance, Config(), kept in "config.xml".
class TConfig
{
public:
    TConfig(); // constructor defaults only; Config() also loads the file in use
    QString PortName;
    int PortSpeed = 9600;
    int ChannelID = 1;
    QString ChannelName = QStringLiteral("ZOBRBrowser");
    int ImportType = 2;
    int ImportRangeType = 4;
    QString LastDir;
    bool AutoDownload = false;
    int AutoDownloadInteval = 0;
    bool DownloadAfterEnabled = false;
    TDateTime DownloadAfterTime = 0;
    bool BigPackets = false;
    bool CloseAfterDownload = false;
    int DeviceType = 0;
    QString Directory;
    QString SaveDirectory;
    int PortTypeID = 0;
    QString TCPHost;
    int TCPPort = 0;
    bool LogEnabled = false;
    QString LogFolder;
    int Timeout = 11000;
    // The serial line's frame and flow control, as the port settings dialog leaves them: data bits
    // 5..8; parity 0 none, 1 odd, 2 even, 3 mark, 4 space; stop bits 0 one, 1 one and a half,
    // 2 two; flow control 0 none, 1 RTS/CTS, 2 XON/XOFF. The defaults are what the printer speaks.
    int PortDataBits = 8;
    int PortParity = 0;
    int PortStopBits = 0;
    int PortFlowControl = 2;

    void LoadFromFile(const QString &aFileName); // silent; a missing file changes nothing
    bool SaveToFile(const QString &aFileName) const;
    void Save() const; // to ConfigFileInUse()
    // The file the location rule picks: beside the executable when one is there, else the
    // shared documents folder + "Karvent/" ($PELMAR_DOCUMENTS overrides the documents folder).
    static QString FileName();
    // The same rule for given folders; an empty documents folder falls back to the executable's.
    static QString FileNameFor(const QString &aExecutableFolder, const QString &aDocumentsFolder);
};

// One attribute of config.xml: its name, the member it fills, the value a file without it gives,
// and for numbers the range a loaded value is held to. The load, the save and the command
// line's listing go over the same table, in its order.
struct TConfigField {
    using TMember = std::variant<QString TConfig::*, int TConfig::*, bool TConfig::*, TDateTime TConfig::*>;
    QString Name;
    TMember Member;
    QVariant LoadDefault;
    int Min = std::numeric_limits<int>::min();
    int Max = std::numeric_limits<int>::max();

    QVariant Value(const TConfig &aConfig) const;
    // Converts the attribute's text; EConvertError "Zła wartość atrybutu ..." when it does not.
    void Load(TConfig &aConfig, const QVariant &aValue) const;
};
const std::vector<TConfigField> &ConfigFields();

// The single instance, created and loaded on first use. SetConfigFile() before first use (or
// ReloadConfig()) points it at another file, as the command line's --config does; Save() then
// writes that file. Save() writes the file the instance was loaded from, so a file that appears
// later beside the program is not overwritten. It is not saved on its own: the desktop program calls
// Config().Save() when it ends, so a command-line run leaves the file as it was.
TConfig &Config();
void SetConfigFile(const QString &aFileName);
QString ConfigFileInUse();
void ReloadConfig();
// Starts or stops the log as the settings say (LogEnabled, LogFolder).
void ApplyLogConfig(TLogger &aLog);

// The folder of the running program, known before the application object exists (Linux).
QString ExecutableFolder();

// The shared documents folder: $PELMAR_DOCUMENTS, else the user's documents folder.
QString SharedDocumentsFolder();

} // namespace pelmar
