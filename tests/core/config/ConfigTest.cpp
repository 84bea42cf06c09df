/*
 * Tests TConfig, the settings held as one XML element with one attribute per field. Two sets of
 * defaults appear: the constructor's when no file exists, and the loader's when a readable file
 * lacks an attribute. Loading holds some numbers to ranges, stops at the first value that does not
 * convert, and changes nothing when the file is not XML. Saving writes the attributes in a fixed
 * order and reports failure by its result. FileNameFor, SetConfigFile, ReloadConfig and
 * ConfigFileInUse decide which file the global Config() reads and writes.
 */
#include "TestUtil.h"

#include "core/config/Config.h"
#include "core/common/Xml.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

// Writes the given bytes to config.xml in the temporary folder and returns its path, so each test
// loads exactly the text it gives.
QString writeConfig(const QTemporaryDir &aDir, const QByteArray &aXml)
{
    const QString name = aDir.path() + QStringLiteral("/config.xml");
    test::writeFile(name, aXml);
    return name;
}

} // namespace

TEST(Config, NoFileKeepsTheConstructorDefaults)
{
    QTemporaryDir dir;
    TConfig c;
    // A missing file raises nothing here, and every field keeps the value the constructor gave it.
    c.LoadFromFile(dir.path() + QStringLiteral("/missing.xml"));
    EXPECT_EQ(c.PortSpeed, 9600);
    EXPECT_EQ(c.ChannelID, 1);
    EXPECT_EQ(c.ChannelName, QStringLiteral("ZOBRBrowser"));
    EXPECT_EQ(c.ImportType, 2);
    EXPECT_EQ(c.ImportRangeType, 4);
    EXPECT_FALSE(c.BigPackets);
    EXPECT_EQ(c.TCPPort, 0);
    EXPECT_EQ(c.Timeout, 11000);
    EXPECT_EQ(c.LogFolder, QString());
    EXPECT_EQ(c.AutoDownloadInteval, 0);
    // The serial line as the printer speaks: 8 data bits, no parity, one stop bit, XON/XOFF.
    EXPECT_EQ(c.PortDataBits, 8);
    EXPECT_EQ(c.PortParity, 0);
    EXPECT_EQ(c.PortStopBits, 0);
    EXPECT_EQ(c.PortFlowControl, 2);
}

TEST(Config, AFileWithoutAttributesGivesTheLoaderDefaults)
{
    QTemporaryDir dir;
    TConfig c;
    c.LoadFromFile(writeConfig(dir, "<?xml version=\"1.0\"?>\r\n<Config/>\r\n"));
    // An empty Config element differs from no file. BigPackets, TCPPort, Timeout, LogFolder and
    // AutoDownloadInteval take the loader's own defaults, for example Timeout 10000 instead of the
    // constructor's 11000. PortSpeed, ChannelName and ImportRangeType stay as the constructor set
    // them.
    EXPECT_TRUE(c.BigPackets);
    EXPECT_EQ(c.TCPPort, 5001);
    EXPECT_EQ(c.Timeout, 10000);
    EXPECT_EQ(c.LogFolder, QStringLiteral("C:\\"));
    EXPECT_EQ(c.AutoDownloadInteval, 1);
    EXPECT_EQ(c.PortSpeed, 9600);
    EXPECT_EQ(c.ChannelName, QStringLiteral("ZOBRBrowser"));
    EXPECT_EQ(c.ImportRangeType, 4);
    // A file written before the line's options were kept leaves the line as it was.
    EXPECT_EQ(c.PortDataBits, 8);
    EXPECT_EQ(c.PortParity, 0);
    EXPECT_EQ(c.PortStopBits, 0);
    EXPECT_EQ(c.PortFlowControl, 2);
}

TEST(Config, DeviceTypeIsClampedOnLoading)
{
    const struct {
        const char *Value;
        int Expected;
    } cases[] = {{"7", 1}, {"-3", 0}, {"0", 0}, {"1", 1}};
    for (const auto &t : cases) {
        QTemporaryDir dir;
        TConfig c;
        c.LoadFromFile(writeConfig(dir, QByteArray("<Config DeviceType=\"") + t.Value + "\"/>"));
        EXPECT_EQ(c.DeviceType, t.Expected) << t.Value;
    }
}

TEST(Config, SerialLineOptionsAreHeldToTheirRangesOnLoading)
{
    // The ranges shown are 5 to 8 data bits, parity 0 to 4, stop bits at most 2, and flow control
    // 0 to 2. A value outside its range becomes the nearest end of it.
    const struct {
        const char *Attribute;
        const char *Value;
        // A pointer to a data member, so one loop checks each field by reading c.*t.Field.
        int TConfig::*Field;
        int Expected;
    } cases[] = {{"PortDataBits", "4", &TConfig::PortDataBits, 5},
                 {"PortDataBits", "9", &TConfig::PortDataBits, 8},
                 {"PortDataBits", "7", &TConfig::PortDataBits, 7},
                 {"PortParity", "5", &TConfig::PortParity, 4},
                 {"PortParity", "-1", &TConfig::PortParity, 0},
                 {"PortParity", "2", &TConfig::PortParity, 2},
                 {"PortStopBits", "3", &TConfig::PortStopBits, 2},
                 {"PortStopBits", "1", &TConfig::PortStopBits, 1},
                 {"PortFlowControl", "7", &TConfig::PortFlowControl, 2},
                 {"PortFlowControl", "-2", &TConfig::PortFlowControl, 0},
                 {"PortFlowControl", "1", &TConfig::PortFlowControl, 1}};
    for (const auto &t : cases) {
        QTemporaryDir dir;
        TConfig c;
        c.LoadFromFile(writeConfig(dir, QByteArray("<Config ") + t.Attribute + "=\"" + t.Value + "\"/>"));
        // A fresh folder and TConfig per case, so one case's value cannot stand in for another's.
        EXPECT_EQ(c.*t.Field, t.Expected) << t.Attribute << '=' << t.Value;
    }
}

TEST(Config, AValueThatDoesNotConvertStopsTheLoadSilently)
{
    QTemporaryDir dir;
    TConfig c;
    // Attributes are read in a set order, not the file's. PortTypeID and TCPHost, read before
    // TCPPort, are loaded, and BigPackets already has the loader's default true. The value "piec"
    // stops the load at TCPPort, so LogEnabled and Timeout keep the constructor's values even
    // though the file holds them.
    c.LoadFromFile(writeConfig(dir, "<Config PortTypeID=\"1\" TCPHost=\"10.0.0.5\" TCPPort=\"piec\" "
                                    "LogEnabled=\"true\" Timeout=\"500\"/>"));
    // Read before the bad value: loaded (or the loader's default).
    EXPECT_EQ(c.PortTypeID, 1);
    EXPECT_EQ(c.TCPHost, QStringLiteral("10.0.0.5"));
    EXPECT_TRUE(c.BigPackets);
    // From the bad value on: as the constructor left them.
    EXPECT_EQ(c.TCPPort, 0);
    EXPECT_FALSE(c.LogEnabled);
    EXPECT_EQ(c.Timeout, 11000);
    EXPECT_EQ(c.LogFolder, QString());
}

TEST(Config, AFileThatIsNotXmlChangesNothing)
{
    QTemporaryDir dir;
    TConfig c;
    c.Timeout = 1234;
    // The tag is never closed, so the text is not well-formed XML. The Timeout set beforehand
    // survives, and BigPackets keeps the constructor's false, so not even the loader's defaults
    // are applied.
    c.LoadFromFile(writeConfig(dir, "<Config Timeout=\"5\""));
    EXPECT_EQ(c.Timeout, 1234);
    EXPECT_FALSE(c.BigPackets);
}

TEST(Config, AllFieldsSurviveASaveAndALoad)
{
    QTemporaryDir dir;
    TConfig a;
    a.PortName = QStringLiteral("/dev/ttyUSB0");
    a.PortSpeed = 115200;
    a.ChannelID = 7;
    // Quotes, angle brackets, an ampersand and non-ASCII letters check escaping and encoding on
    // the way out and back.
    a.ChannelName = QStringLiteral("Kanał \"ą\" <&>");
    a.ImportType = 5;
    a.ImportRangeType = 3;
    a.LastDir = QStringLiteral("/srv/dane/ZAK 12345678");
    a.AutoDownload = true;
    a.AutoDownloadInteval = 3600;
    a.DownloadAfterEnabled = true;
    // 17:30 is 17.5 / 24 of a day. The check below compares the doubles exactly, so the saved text
    // must keep full precision.
    a.DownloadAfterTime = 0.7291666666666666; // 17:30
    a.BigPackets = true;
    a.CloseAfterDownload = true;
    a.DeviceType = 1;
    a.Directory = QStringLiteral("/mnt/karta");
    a.SaveDirectory = QStringLiteral("/srv/archiwum");
    a.PortTypeID = 1;
    a.TCPHost = QStringLiteral("192.0.2.1");
    a.TCPPort = 6001;
    a.LogEnabled = true;
    a.LogFolder = QStringLiteral("/var/log/pelmar");
    a.Timeout = 2500;
    a.PortDataBits = 7;
    a.PortParity = 2;
    a.PortStopBits = 2;
    a.PortFlowControl = 1;
    // The folders on this path do not exist yet, and the save must create them to succeed.
    const QString name = dir.path() + QStringLiteral("/nowy/folder/config.xml");
    ASSERT_TRUE(a.SaveToFile(name));

    TConfig b;
    b.LoadFromFile(name);
    EXPECT_EQ(b.PortName, a.PortName);
    EXPECT_EQ(b.PortSpeed, a.PortSpeed);
    EXPECT_EQ(b.ChannelID, a.ChannelID);
    EXPECT_EQ(b.ChannelName, a.ChannelName);
    EXPECT_EQ(b.ImportType, a.ImportType);
    EXPECT_EQ(b.ImportRangeType, a.ImportRangeType);
    EXPECT_EQ(b.LastDir, a.LastDir);
    EXPECT_EQ(b.AutoDownload, a.AutoDownload);
    EXPECT_EQ(b.AutoDownloadInteval, a.AutoDownloadInteval);
    EXPECT_EQ(b.DownloadAfterEnabled, a.DownloadAfterEnabled);
    EXPECT_EQ(b.DownloadAfterTime, a.DownloadAfterTime);
    EXPECT_EQ(b.BigPackets, a.BigPackets);
    EXPECT_EQ(b.CloseAfterDownload, a.CloseAfterDownload);
    EXPECT_EQ(b.DeviceType, a.DeviceType);
    EXPECT_EQ(b.Directory, a.Directory);
    EXPECT_EQ(b.SaveDirectory, a.SaveDirectory);
    EXPECT_EQ(b.PortTypeID, a.PortTypeID);
    EXPECT_EQ(b.TCPHost, a.TCPHost);
    EXPECT_EQ(b.TCPPort, a.TCPPort);
    EXPECT_EQ(b.LogEnabled, a.LogEnabled);
    EXPECT_EQ(b.LogFolder, a.LogFolder);
    EXPECT_EQ(b.Timeout, a.Timeout);
    EXPECT_EQ(b.PortDataBits, a.PortDataBits);
    EXPECT_EQ(b.PortParity, a.PortParity);
    EXPECT_EQ(b.PortStopBits, a.PortStopBits);
    EXPECT_EQ(b.PortFlowControl, a.PortFlowControl);

    // One root element "Config" carrying the file's 22 attributes in their fixed order, then the
    // serial line's options.
    const QString xml = QString::fromUtf8(test::readFile(name)).section(QStringLiteral("<Config"), 1);
    QStringList names;
    auto it = QRegularExpression(QStringLiteral("\\s(\\w+)=\"")).globalMatch(xml);
    while (it.hasNext())
        names << it.next().captured(1);
    EXPECT_EQ(names, (QStringList{QStringLiteral("PortName"),
                                  QStringLiteral("PortSpeed"),
                                  QStringLiteral("ChannelID"),
                                  QStringLiteral("ChannelName"),
                                  QStringLiteral("ImportType"),
                                  QStringLiteral("ImportRangeType"),
                                  QStringLiteral("LastDir"),
                                  QStringLiteral("AutoDownload"),
                                  QStringLiteral("AutoDownloadInteval"),
                                  QStringLiteral("DownloadAfterEnabled"),
                                  QStringLiteral("DownloadAfterTime"),
                                  QStringLiteral("BigPackets"),
                                  QStringLiteral("CloseAfterDownload"),
                                  QStringLiteral("DeviceType"),
                                  QStringLiteral("Directory"),
                                  QStringLiteral("SaveDirectory"),
                                  QStringLiteral("PortTypeID"),
                                  QStringLiteral("TCPHost"),
                                  QStringLiteral("TCPPort"),
                                  QStringLiteral("LogEnabled"),
                                  QStringLiteral("LogFolder"),
                                  QStringLiteral("Timeout"),
                                  QStringLiteral("PortDataBits"),
                                  QStringLiteral("PortParity"),
                                  QStringLiteral("PortStopBits"),
                                  QStringLiteral("PortFlowControl")}));
    // Reading the file back with TXML confirms that it parses and that its root element is Config.
    TXML doc;
    ASSERT_TRUE(doc.LoadFromFile(name));
    EXPECT_EQ(doc.RootName(), QStringLiteral("Config"));
}

TEST(Config, AFailedSaveLeavesThePreviousFile)
{
    QTemporaryDir dir;
    const QString blocker = dir.path() + QStringLiteral("/plik");
    test::writeFile(blocker, "x");
    TConfig c;
    // The parent on the path is a file, so the folder cannot be made. SaveToFile returns false
    // instead of throwing, and the blocking file keeps its byte.
    EXPECT_FALSE(c.SaveToFile(blocker + QStringLiteral("/config.xml")));
    EXPECT_EQ(test::readFile(blocker), QByteArray("x"));
}

TEST(Config, TheFileBesideTheExecutableWinsOverTheSharedOne)
{
    QTemporaryDir exe, docs;
    // With no config.xml beside the executable, the path is config.xml in a subfolder of the
    // documents folder.
    EXPECT_EQ(TConfig::FileNameFor(exe.path(), docs.path()),
              docs.path() + QStringLiteral("/Karvent/config.xml"));
    test::writeFile(exe.path() + QStringLiteral("/config.xml"), "<Config/>");
    // As soon as a config.xml exists beside the executable, that file is chosen.
    EXPECT_EQ(TConfig::FileNameFor(exe.path(), docs.path()), exe.path() + QStringLiteral("/config.xml"));
    // Without a documents folder the executable's folder is used.
    QTemporaryDir exe2;
    // An empty documents path falls back to the executable's folder even though no file exists
    // there yet.
    EXPECT_EQ(TConfig::FileNameFor(exe2.path(), QString()), exe2.path() + QStringLiteral("/config.xml"));
}

TEST(Config, TheInstanceReadsTheFileItIsPointedAt)
{
    QTemporaryDir dir;
    const QString name = writeConfig(dir, "<Config Timeout=\"777\" SaveDirectory=\"/dane\"/>");
    // SetConfigFile overrides the location, and ReloadConfig reads that file into the global
    // Config().
    SetConfigFile(name);
    ReloadConfig();
    EXPECT_EQ(ConfigFileInUse(), name);
    EXPECT_EQ(Config().Timeout, 777);
    EXPECT_EQ(Config().SaveDirectory, QStringLiteral("/dane"));
    Config().Timeout = 888;
    // Save writes back to the same file, so the next reload reads 888.
    Config().Save();
    ReloadConfig();
    EXPECT_EQ(Config().Timeout, 888);

    // Without an override the shared documents folder is used, as $PELMAR_DOCUMENTS names it.
    SetConfigFile({});
    // With the override cleared, the location follows the PELMAR_DOCUMENTS environment variable.
    qputenv("PELMAR_DOCUMENTS", dir.path().toUtf8());
    EXPECT_EQ(SharedDocumentsFolder(), dir.path());
    EXPECT_EQ(ConfigFileInUse(), dir.path() + QStringLiteral("/Karvent/config.xml"));
    qunsetenv("PELMAR_DOCUMENTS");
}

// The desktop program loads the settings before its application object exists and saves them
// at the end: whatever the location rule sees meanwhile, the file saved is the file loaded.
TEST(Config, TheFileSavedIsTheFileLoaded)
{
    QTemporaryDir first, second;
    const QString loaded = first.path() + QStringLiteral("/Karvent/config.xml");
    const QByteArray before = "<Config TCPHost=\"beside\" TCPPort=\"7\"/>";
    test::writeFile(loaded, before);
    SetConfigFile({});
    qputenv("PELMAR_DOCUMENTS", first.path().toUtf8());
    ReloadConfig();
    EXPECT_EQ(Config().TCPHost, QStringLiteral("beside"));
    qputenv("PELMAR_DOCUMENTS", second.path().toUtf8());
    // The variable now names another folder, but the file in use is still the one loaded, so the
    // location is settled when the file is read.
    EXPECT_EQ(ConfigFileInUse(), loaded);
    Config().Save();
    qunsetenv("PELMAR_DOCUMENTS");
    // The save went to the loaded file and created no folder under the newly named one.
    EXPECT_FALSE(QFileInfo::exists(second.path() + QStringLiteral("/Karvent")))
        << "nothing created elsewhere";
    TConfig again;
    again.LoadFromFile(loaded);
    EXPECT_EQ(again.TCPHost, QStringLiteral("beside"));
    EXPECT_EQ(again.TCPPort, 7);
    ReloadConfig();
}

TEST(Config, TheProgramFolderIsKnownBeforeTheApplicationObject)
{
    // No application object exists in this test program, so ExecutableFolder has to work without
    // one. It must name the folder that holds this test's executable.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    const QString folder = ExecutableFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/test_core_config"))) << folder.toStdString();
}
