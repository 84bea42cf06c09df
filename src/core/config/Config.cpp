// Unit uConfig: the settings kept in config.xml.
#include "core/config/Config.h"

#include "core/config/DataPath.h"
#include "core/common/Logger.h"

#include "core/common/Xml.h"

#include "core/common/Errors.h"
#include "core/common/FileUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>
#include <type_traits>

namespace pelmar
{

namespace
{

[[noreturn]] void badValue(const QString &aName)
{
    throw EConvertError(QStringLiteral("Zła wartość atrybutu %1").arg(aName));
}

// An int QVariant passes straight through. Anything else is read as trimmed decimal text, so "
// 9600 " gives 9600 and "96k" raises EConvertError through badValue.
int toInt(const QVariant &aValue, const QString &aName)
{
    if (aValue.typeId() == QMetaType::Int)
        return aValue.toInt();
    bool ok = false;
    const int v = aValue.toString().trimmed().toInt(&ok);
    if (!ok)
        badValue(aName);
    return v;
}

// Case and surrounding blanks are ignored: "true", "1", "-1" and "yes" give true, and "false", "0"
// and "no" give false. badValue throws for anything else, so the function needs no final return.
bool toBool(const QVariant &aValue, const QString &aName)
{
    if (aValue.typeId() == QMetaType::Bool)
        return aValue.toBool();
    const QString t = aValue.toString().trimmed().toLower();
    if (t == u"true" || t == u"1" || t == u"-1" || t == u"yes")
        return true;
    if (t == u"false" || t == u"0" || t == u"no")
        return false;
    badValue(aName);
}

// A comma is turned into a dot before parsing, so "0,5" and "0.5" both give 0.5.
double toDouble(const QVariant &aValue, const QString &aName)
{
    if (aValue.typeId() == QMetaType::Double)
        return aValue.toDouble();
    bool ok = false;
    QString t = aValue.toString().trimmed();
    t.replace(u',', u'.');
    const double v = t.toDouble(&ok);
    if (!ok)
        badValue(aName);
    return v;
}

} // namespace

QString ExecutableFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
        // The settings are loaded before the application object exists; the rule must see the same
        // folder then as at the save.
#ifdef Q_OS_LINUX
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
#else
    return QString();
#endif
}

TConfig::TConfig() = default;

// The save hands this QVariant to TXML::Put, which turns it into the attribute text.
QVariant TConfigField::Value(const TConfig &aConfig) const
{
    return std::visit([&aConfig](auto aMember) { return QVariant(aConfig.*aMember); }, Member);
}

void TConfigField::Load(TConfig &aConfig, const QVariant &aValue) const
{
    std::visit(
        [&](auto aMember) {
            using T = std::remove_reference_t<decltype(aConfig.*aMember)>;
            if constexpr (std::is_same_v<T, QString>)
                aConfig.*aMember = aValue.toString();
            else if constexpr (std::is_same_v<T, int>)
                aConfig.*aMember = qBound(Min, toInt(aValue, Name), Max);
            else if constexpr (std::is_same_v<T, bool>)
                aConfig.*aMember = toBool(aValue, Name);
            else
                aConfig.*aMember = toDouble(aValue, Name);
        },
        Member);
}

// Table order is both the load order and the order the attributes are written. LoadDefault is what
// a readable file without the attribute gives; a file that cannot be read leaves the constructor's
// values. Min and Max limit only int fields, e.g. PortParity to 0..4.
const std::vector<TConfigField> &ConfigFields()
{
    // The attribute names are the file's own, misspelling included.
    static const std::vector<TConfigField> fields = {
        {QStringLiteral("PortName"), &TConfig::PortName, QString()},
        {QStringLiteral("PortSpeed"), &TConfig::PortSpeed, 9600},
        {QStringLiteral("ChannelID"), &TConfig::ChannelID, 1},
        {QStringLiteral("ChannelName"), &TConfig::ChannelName, QStringLiteral("ZOBRBrowser")},
        {QStringLiteral("ImportType"), &TConfig::ImportType, 2},
        {QStringLiteral("ImportRangeType"), &TConfig::ImportRangeType, 4},
        {QStringLiteral("LastDir"), &TConfig::LastDir, QString()},
        {QStringLiteral("AutoDownload"), &TConfig::AutoDownload, false},
        {QStringLiteral("AutoDownloadInteval"), &TConfig::AutoDownloadInteval, 1},
        {QStringLiteral("DownloadAfterEnabled"), &TConfig::DownloadAfterEnabled, false},
        {QStringLiteral("DownloadAfterTime"), &TConfig::DownloadAfterTime, 0.0},
        {QStringLiteral("BigPackets"), &TConfig::BigPackets, true},
        {QStringLiteral("CloseAfterDownload"), &TConfig::CloseAfterDownload, false},
        {QStringLiteral("DeviceType"), &TConfig::DeviceType, 0, 0, 1},
        {QStringLiteral("Directory"), &TConfig::Directory, QString()},
        {QStringLiteral("SaveDirectory"), &TConfig::SaveDirectory, QString()},
        {QStringLiteral("PortTypeID"), &TConfig::PortTypeID, 0},
        {QStringLiteral("TCPHost"), &TConfig::TCPHost, QString()},
        {QStringLiteral("TCPPort"), &TConfig::TCPPort, 5001},
        {QStringLiteral("LogEnabled"), &TConfig::LogEnabled, false},
        {QStringLiteral("LogFolder"), &TConfig::LogFolder, QStringLiteral("C:\\")},
        {QStringLiteral("Timeout"), &TConfig::Timeout, 10000},
        // Ours, after the file's own: a file without them keeps the line as it always was.
        {QStringLiteral("PortDataBits"), &TConfig::PortDataBits, 8, 5, 8},
        {QStringLiteral("PortParity"), &TConfig::PortParity, 0, 0, 4},
        {QStringLiteral("PortStopBits"), &TConfig::PortStopBits, 0, 0, 2},
        {QStringLiteral("PortFlowControl"), &TConfig::PortFlowControl, 2, 0, 2},
    };
    return fields;
}

// xml.Get returns the text of a present attribute or the field's LoadDefault, so a missing
// attribute sets that member to the table's value, not the constructor's.
void TConfig::LoadFromFile(const QString &aFileName)
{
    TXML xml;
    if (!xml.LoadFromFile(aFileName))
        return;
    // Fields are taken in file order; the first value that does not convert ends the load and
    // leaves the rest as they were.
    try {
        for (const TConfigField &f : ConfigFields())
            f.Load(*this, xml.Get(f.Name, f.LoadDefault));
    } catch (const EPelmarError &) {
    }
}

// Writes a document with root "Config" holding every field of the table, in table order; the
// result is that of TXML::SaveToFile.
bool TConfig::SaveToFile(const QString &aFileName) const
{
    TXML xml(QStringLiteral("Config"));
    for (const TConfigField &f : ConfigFields())
        xml.Put(f.Name, f.Value(*this));
    return xml.SaveToFile(aFileName);
}

// The success flag of the save is dropped here.
void TConfig::Save() const
{
    SaveToFile(ConfigFileInUse());
}

// Example: if "/opt/p/" holds no config.xml and the documents folder is "/home/u/Documents/", the
// result is "/home/u/Documents/Karvent/config.xml". If config.xml already exists in "/opt/p/",
// that file is used. A file beside the executable wins only when it already exists.
QString TConfig::FileNameFor(const QString &aExecutableFolder, const QString &aDocumentsFolder)
{
    if (!aExecutableFolder.isEmpty()) {
        QString beside = IncludeTrailingPathDelimiter(aExecutableFolder) + QStringLiteral("config.xml");
        if (QFileInfo::exists(beside))
            return beside;
    }
    if (aDocumentsFolder.isEmpty())
        return IncludeTrailingPathDelimiter(aExecutableFolder) + QStringLiteral("config.xml");
    return IncludeTrailingPathDelimiter(aDocumentsFolder) + QStringLiteral("Karvent/config.xml");
}

QString TConfig::FileName()
{
    return FileNameFor(ExecutableFolder(), SharedDocumentsFolder());
}

// A non-empty $PELMAR_DOCUMENTS wins. On Windows the Documents folder under %PUBLIC% comes next,
// then the user's documents location from QStandardPaths.
QString SharedDocumentsFolder()
{
    QString over = qEnvironmentVariable("PELMAR_DOCUMENTS");
    if (!over.isEmpty())
        return over;
#ifdef Q_OS_WIN
    const QString pub = qEnvironmentVariable("PUBLIC");
    if (!pub.isEmpty())
        return QDir::fromNativeSeparators(pub) + QStringLiteral("/Documents");
#endif
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

namespace
{

// Set by SetConfigFile. While it is non-empty it wins over every other rule in ConfigFileInUse.
QString &configFileOverride()
{
    static QString name;
    return name;
}

// The file the instance was loaded from: saved to the same file, whatever appears meanwhile.
QString &loadedFile()
{
    static QString name;
    return name;
}

// Owns the lazily created settings object. ReloadConfig destroys it so that the next Config()
// builds and loads a fresh one.
std::unique_ptr<TConfig> &instance()
{
    static std::unique_ptr<TConfig> config;
    return config;
}

} // namespace

TConfig &Config()
{
    auto &config = instance();
    // The file name is recorded before the load, so Save() writes where this run looked even when
    // the load found nothing.
    if (!config) {
        loadedFile() = ConfigFileInUse();
        config = std::make_unique<TConfig>();
        config->LoadFromFile(loadedFile());
    }
    return *config;
}

// Does not reload an instance that already exists; ReloadConfig does that. Clearing the recorded
// file lets the location rule decide anew once the override is empty again.
void SetConfigFile(const QString &aFileName)
{
    configFileOverride() = aFileName;
    loadedFile().clear();
}

// Precedence runs from the override, to the file the instance was loaded from, to the location
// rule evaluated afresh.
QString ConfigFileInUse()
{
    const QString &over = configFileOverride();
    if (!over.isEmpty())
        return over;
    return loadedFile().isEmpty() ? TConfig::FileName() : loadedFile();
}

// loadedFile is cleared before Config() so that the new instance picks its file from the override
// or the location rule, instead of reusing the old one.
void ReloadConfig()
{
    instance().reset();
    loadedFile().clear();
    Config();
}

void ApplyLogConfig(TLogger &aLog)
{
    // The configured folder passes through LogFolderFor, so an empty folder, or off Windows a
    // Windows-style one, sends the log under the data root.
    aLog.Apply(Config().LogEnabled, LogFolderFor(Config().LogFolder));
}

} // namespace pelmar
