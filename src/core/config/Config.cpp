#include "core/config/Config.h"

#include "core/archive/ArchiveLayout.h"
#include "core/common/Logger.h"

#include "core/common/Xml.h"

#include "core/common/Errors.h"
#include "core/common/FileUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <memory>

namespace pelmar
{

namespace
{

[[noreturn]] void badValue(const QString &aName)
{
    throw EConvertError(QStringLiteral("Zła wartość atrybutu %1").arg(aName));
}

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

void TConfig::LoadFromFile(const QString &aFileName)
{
    TXML xml;
    if (!xml.LoadFromFile(aFileName))
        return;
    // Fields are taken in file order; the first value that does not convert ends the load and
    // leaves the rest as they were.
    try {
        PortName = xml.Get(QStringLiteral("PortName"), QString()).toString();
        PortSpeed = toInt(xml.Get(QStringLiteral("PortSpeed"), 9600), QStringLiteral("PortSpeed"));
        ChannelID = toInt(xml.Get(QStringLiteral("ChannelID"), 1), QStringLiteral("ChannelID"));
        ChannelName = xml.Get(QStringLiteral("ChannelName"), QStringLiteral("ZOBRBrowser")).toString();
        ImportType = toInt(xml.Get(QStringLiteral("ImportType"), 2), QStringLiteral("ImportType"));
        ImportRangeType =
            toInt(xml.Get(QStringLiteral("ImportRangeType"), 4), QStringLiteral("ImportRangeType"));
        LastDir = xml.Get(QStringLiteral("LastDir"), QString()).toString();
        AutoDownload = toBool(xml.Get(QStringLiteral("AutoDownload"), false), QStringLiteral("AutoDownload"));
        AutoDownloadInteval =
            toInt(xml.Get(QStringLiteral("AutoDownloadInteval"), 1), QStringLiteral("AutoDownloadInteval"));
        DownloadAfterEnabled = toBool(xml.Get(QStringLiteral("DownloadAfterEnabled"), false),
                                      QStringLiteral("DownloadAfterEnabled"));
        DownloadAfterTime =
            toDouble(xml.Get(QStringLiteral("DownloadAfterTime"), 0.0), QStringLiteral("DownloadAfterTime"));
        BigPackets = toBool(xml.Get(QStringLiteral("BigPackets"), true), QStringLiteral("BigPackets"));
        CloseAfterDownload = toBool(xml.Get(QStringLiteral("CloseAfterDownload"), false),
                                    QStringLiteral("CloseAfterDownload"));
        DeviceType =
            qBound(0, toInt(xml.Get(QStringLiteral("DeviceType"), 0), QStringLiteral("DeviceType")), 1);
        Directory = xml.Get(QStringLiteral("Directory"), QString()).toString();
        SaveDirectory = xml.Get(QStringLiteral("SaveDirectory"), QString()).toString();
        PortTypeID = toInt(xml.Get(QStringLiteral("PortTypeID"), 0), QStringLiteral("PortTypeID"));
        TCPHost = xml.Get(QStringLiteral("TCPHost"), QString()).toString();
        TCPPort = toInt(xml.Get(QStringLiteral("TCPPort"), 5001), QStringLiteral("TCPPort"));
        LogEnabled = toBool(xml.Get(QStringLiteral("LogEnabled"), false), QStringLiteral("LogEnabled"));
        LogFolder = xml.Get(QStringLiteral("LogFolder"), QStringLiteral("C:\\")).toString();
        Timeout = toInt(xml.Get(QStringLiteral("Timeout"), 10000), QStringLiteral("Timeout"));
    } catch (const EPelmarError &) {
    }
}

bool TConfig::SaveToFile(const QString &aFileName) const
{
    TXML xml(QStringLiteral("Config"));
    xml.Put(QStringLiteral("PortName"), PortName);
    xml.Put(QStringLiteral("PortSpeed"), PortSpeed);
    xml.Put(QStringLiteral("ChannelID"), ChannelID);
    xml.Put(QStringLiteral("ChannelName"), ChannelName);
    xml.Put(QStringLiteral("ImportType"), ImportType);
    xml.Put(QStringLiteral("ImportRangeType"), ImportRangeType);
    xml.Put(QStringLiteral("LastDir"), LastDir);
    xml.Put(QStringLiteral("AutoDownload"), AutoDownload);
    xml.Put(QStringLiteral("AutoDownloadInteval"), AutoDownloadInteval);
    xml.Put(QStringLiteral("DownloadAfterEnabled"), DownloadAfterEnabled);
    xml.Put(QStringLiteral("DownloadAfterTime"), DownloadAfterTime);
    xml.Put(QStringLiteral("BigPackets"), BigPackets);
    xml.Put(QStringLiteral("CloseAfterDownload"), CloseAfterDownload);
    xml.Put(QStringLiteral("DeviceType"), DeviceType);
    xml.Put(QStringLiteral("Directory"), Directory);
    xml.Put(QStringLiteral("SaveDirectory"), SaveDirectory);
    xml.Put(QStringLiteral("PortTypeID"), PortTypeID);
    xml.Put(QStringLiteral("TCPHost"), TCPHost);
    xml.Put(QStringLiteral("TCPPort"), TCPPort);
    xml.Put(QStringLiteral("LogEnabled"), LogEnabled);
    xml.Put(QStringLiteral("LogFolder"), LogFolder);
    xml.Put(QStringLiteral("Timeout"), Timeout);
    return xml.SaveToFile(aFileName);
}

void TConfig::Save() const
{
    SaveToFile(ConfigFileInUse());
}

QString TConfig::FileNameFor(const QString &aExecutableFolder, const QString &aDocumentsFolder)
{
    if (!aExecutableFolder.isEmpty()) {
        const QString beside = IncludeTrailingPathDelimiter(aExecutableFolder) + QStringLiteral("config.xml");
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

QString SharedDocumentsFolder()
{
    const QString over = qEnvironmentVariable("PELMAR_DOCUMENTS");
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

std::unique_ptr<TConfig> &instance()
{
    static std::unique_ptr<TConfig> config;
    return config;
}

} // namespace

TConfig &Config()
{
    auto &config = instance();
    if (!config) {
        loadedFile() = ConfigFileInUse();
        config = std::make_unique<TConfig>();
        config->LoadFromFile(loadedFile());
    }
    return *config;
}

void SetConfigFile(const QString &aFileName)
{
    configFileOverride() = aFileName;
    loadedFile().clear();
}

QString ConfigFileInUse()
{
    const QString &over = configFileOverride();
    if (!over.isEmpty())
        return over;
    return loadedFile().isEmpty() ? TConfig::FileName() : loadedFile();
}

void ReloadConfig()
{
    instance().reset();
    loadedFile().clear();
    Config();
}

void ApplyLogConfig(TLogger &aLog)
{
    aLog.Apply(Config().LogEnabled, LogFolderFor(Config().LogFolder));
}

} // namespace pelmar
