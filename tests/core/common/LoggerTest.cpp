#include "TestUtil.h"

#include "core/common/Logger.h"
#include "core/config/Config.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

QStringList logFiles(const QString &aFolder)
{
    return QDir(aFolder).entryList(QDir::Files);
}

} // namespace

TEST(Logger, RecordsAreWrittenByteForByte)
{
    QTemporaryDir dir;
    TLogger log;
    log.StartIn(dir.path() + QStringLiteral("/logs/deeper")); // missing folders are created
    ASSERT_TRUE(log.Active());
    const QString name = log.FileName();
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("/Pelmar log \\d\\d-\\d\\d-\\d{4} \\d{4} \\(\\d\\d\\)\\.log$"))
            .match(name)
            .hasMatch())
        << name.toStdString();

    const QByteArray binary("\x1bP1#u\x00\xff\r\n\x7f", 10);
    log.LogWrite(binary);
    log.LogRead(QByteArray("\x1bP1#X\x1b\\"));
    log.Log(QByteArray("ECopyGetFile"), QByteArray("create file: C:\\x\\0001.txt"));
    log.Log(QByteArray("GetDataPath"), QByteArray());
    log.Log(QStringLiteral("TransferDataFromPrinter"), QStringLiteral("Błąd zapisu"));

    // Every record is on disc before the call returns: read it while the file is still open.
    const QByteArray expected = QByteArray("WRITE: ") + binary + "\r\n" + "READ: \x1bP1#X\x1b\\\r\n" +
                                "ECopyGetFile: create file: C:\\x\\0001.txt\r\n" + "GetDataPath: \r\n" +
                                "TransferDataFromPrinter: B\xb3\xb9"
                                "d zapisu\r\n";
    EXPECT_EQ(test::readFile(name).toHex(' ').toStdString(), expected.toHex(' ').toStdString());

    // A second start keeps writing into the same file.
    log.StartIn(dir.path());
    EXPECT_EQ(log.FileName(), name);
    log.Log(QByteArray("a"), QByteArray("b"));
    log.Stop();
    log.Stop();
    EXPECT_FALSE(log.Active());
    log.LogWrite("lost"); // stopped: nothing written
    EXPECT_EQ(test::readFile(name).toHex(' ').toStdString(),
              (expected + "a: b\r\n").toHex(' ').toStdString());
}

TEST(Logger, FollowsTheConfigurationAndNeverCreatesAFileWhenOff)
{
    QTemporaryDir dir;
    const QString logDir = dir.path() + QStringLiteral("/log");
    const QString cfg = dir.path() + QStringLiteral("/config.xml");
    TConfig c;
    c.LogFolder = logDir;
    c.LogEnabled = false;
    ASSERT_TRUE(c.SaveToFile(cfg));
    SetConfigFile(cfg);
    ReloadConfig();

    TLogger log;
    ApplyLogConfig(log);
    log.LogWrite("x");
    log.Log(QByteArray("id"), QByteArray("msg"));
    EXPECT_FALSE(log.Active());
    EXPECT_FALSE(QDir(logDir).exists());

    Config().LogEnabled = true;
    ApplyLogConfig(log);
    EXPECT_TRUE(log.Active());
    EXPECT_EQ(logFiles(logDir).size(), 1);
    Config().LogEnabled = false;
    ApplyLogConfig(log);
    EXPECT_FALSE(log.Active());

    SetConfigFile({});
}

TEST(Logger, AFolderThatCannotBeMadeLeavesItStopped)
{
    QTemporaryDir dir;
    const QString blocker = dir.path() + QStringLiteral("/file");
    test::writeFile(blocker, "x");
    TLogger log;
    log.StartIn(blocker + QStringLiteral("/sub"));
    EXPECT_FALSE(log.Active());
    log.LogRead("nothing happens");
}

// A fresh installation has no log folder, and a settings file from Windows has "C:\": neither
// may become a folder in the working folder; the log goes under the data root.
TEST(Logger, AFolderThatCannotBeUsedHereFallsBackToTheDataRoot)
{
    QTemporaryDir root, work;
    const QString savedDirectory = Config().SaveDirectory;
    const QString savedFolder = Config().LogFolder;
    const bool savedEnabled = Config().LogEnabled;
    Config().LogEnabled = true;
    const QString cwd = QDir::currentPath();
    Config().SaveDirectory = root.path();
    QDir::setCurrent(work.path());
    const QStringList folders{QString(), QStringLiteral("C:\\"), QStringLiteral("D:\\Logi\\Pelmar")};
    for (const QString &folder : folders) {
        Config().LogFolder = folder;
        TLogger log;
        ApplyLogConfig(log);
        EXPECT_TRUE(log.Active()) << folder.toStdString();
        EXPECT_TRUE(log.FileName().startsWith(root.path() + QStringLiteral("/Karvent/Log/")))
            << folder.toStdString() << " -> " << log.FileName().toStdString();
        log.Stop();
    }
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // A usable folder is kept.
    Config().LogFolder = root.path() + QStringLiteral("/mine");
    TLogger log;
    ApplyLogConfig(log);
    EXPECT_TRUE(log.FileName().startsWith(root.path() + QStringLiteral("/mine/")));
    log.Stop();
    QDir::setCurrent(cwd);
    Config().SaveDirectory = savedDirectory;
    Config().LogFolder = savedFolder;
    Config().LogEnabled = savedEnabled;
}

// Logging on, the folder changed: the file moves with every line it holds and the records go on
// in the new folder; a file of the same name there already gets the lines appended.
TEST(Logger, ANewFolderTakesTheFileWithItsLines)
{
    QTemporaryDir dir;
    const QString first = dir.path() + QStringLiteral("/a");
    const QString second = dir.path() + QStringLiteral("/b/c");
    TLogger log;
    log.Apply(true, first);
    ASSERT_TRUE(log.Active());
    const QString name = QFileInfo(log.FileName()).fileName();
    log.LogWrite("one");
    log.Apply(true, second);
    ASSERT_TRUE(log.Active());
    EXPECT_EQ(log.FileName(), second + u'/' + name);
    log.LogRead("two");
    EXPECT_TRUE(logFiles(first).isEmpty());
    EXPECT_EQ(test::readFile(second + u'/' + name), QByteArray("WRITE: one\r\nREAD: two\r\n"));

    // The same folder written otherwise is no move.
    log.Apply(true, second + QStringLiteral("/../c/"));
    EXPECT_EQ(log.FileName(), second + u'/' + name);

    const QString third = dir.path() + QStringLiteral("/d");
    test::writeFile(third + u'/' + name, "earlier\r\n");
    log.Apply(true, third);
    log.Log(QByteArray("id"), QByteArray("three"));
    EXPECT_EQ(test::readFile(third + u'/' + name),
              QByteArray("earlier\r\nWRITE: one\r\nREAD: two\r\nid: three\r\n"));
    EXPECT_TRUE(logFiles(second).isEmpty());
}
