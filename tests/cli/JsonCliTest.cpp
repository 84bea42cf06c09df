// --json of the commands scripts read: each command's object against its golden file
// (tests/data/golden/json; PELMAR_UPDATE_GOLDEN=1 rewrites them), on the committed sample
// archive, the device commands against pelmar-sim serving that same archive.
#include "SimServer.h"
#include "TestUtil.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

QString samplePath()
{
    return test::dataPath(QStringLiteral("sample"));
}

class JsonCli : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        // A folder name a script must get back intact: quotes, a backslash, Polish letters.
        FRoot = FTemp.filePath(QStringLiteral("archiwum \"ąę\" \\ kopia"));
        // The listing's dates are the files' times: one fixed time for all.
        const QString from = samplePath() + QStringLiteral("/ABC12345678");
        const QDateTime when(QDate(2014, 3, 7), QTime(22, 0));
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString src = it.next();
            const QString dst = Device() + src.mid(from.size());
            QDir().mkpath(QFileInfo(dst).absolutePath());
            ASSERT_TRUE(QFile::copy(src, dst));
            QFile f(dst);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
        }
    }
    QString Device() const { return FRoot + QStringLiteral("/ABC12345678"); }

    test::TRun Cli(QStringList aArgs) const
    {
        aArgs << QStringLiteral("--config") << FTemp.filePath(QStringLiteral("none.xml"))
              << QStringLiteral("--data-root") << FTemp.filePath(QStringLiteral("dane"));
        return test::cli(aArgs);
    }

    // The output is one JSON object; compared with the golden file after the temporary folder's
    // name and today's date are replaced.
    void ExpectGolden(const char *aName, const test::TRun &aRun, int aExitCode = 0) const
    {
        SCOPED_TRACE(aName);
        EXPECT_EQ(aRun.ExitCode, aExitCode) << aRun.Err.constData();
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(aRun.Out, &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError)
            << error.errorString().toStdString() << " at " << error.offset << "\n"
            << aRun.Out.constData();
        ASSERT_TRUE(doc.isObject());
        QString text = QString::fromUtf8(aRun.Out);
        text.replace(QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("p"), FTemp.path()}})
                                           .toJson(QJsonDocument::Compact))
                         .section(u'"', 3, -2),
                     QStringLiteral("<TMP>"));
        text.replace(QDate::currentDate().toString(QStringLiteral("dd-MM-yyyy")), QStringLiteral("<DZIŚ>"));
        const QString path = test::dataPath(QStringLiteral("golden/json/") + QString::fromLatin1(aName));
        if (qEnvironmentVariableIntValue("PELMAR_UPDATE_GOLDEN") == 1)
            test::writeFile(path, text.toUtf8());
        EXPECT_EQ(text.toStdString(), QString::fromUtf8(test::readFile(path)).toStdString());
    }

    QTemporaryDir FTemp;
    QString FRoot;
};

} // namespace

TEST_F(JsonCli, ArchiveCommands)
{
    const QString file = Device() + QStringLiteral("/0001/0002.txt");
    ExpectGolden("stored.json", Cli({QStringLiteral("stored"), Device(), QStringLiteral("--json")}));
    ExpectGolden("open.json", Cli({QStringLiteral("open"), Device(), QStringLiteral("--json")}));
    ExpectGolden("show.json", Cli({QStringLiteral("show"), file, QStringLiteral("--json")}));
    ExpectGolden("report-summary.json",
                 Cli({QStringLiteral("report"), Device(), QStringLiteral("--numbers"), QStringLiteral("2"),
                      QStringLiteral("3"), QStringLiteral("--summary"), QStringLiteral("--json")}));
    ExpectGolden("search.json", Cli({QStringLiteral("search"), Device(), QStringLiteral("--type"),
                                     QStringLiteral("faktura"), QStringLiteral("--json")}));
    // Nothing found: the same shape, empty, and the exit status of a search that found nothing.
    ExpectGolden("search-none.json",
                 Cli({QStringLiteral("search"), Device(), QStringLiteral("--printout"),
                      QStringLiteral("9999"), QStringLiteral("--json")}),
                 1);
    // The report as JSON is the summary's.
    EXPECT_EQ(Cli({QStringLiteral("report"), Device(), QStringLiteral("--json")}).ExitCode, 2);
}

TEST_F(JsonCli, DeviceCommands)
{
    auto sim = test::TSimServer::printerPty({QStringLiteral("--device"), samplePath()});
    ASSERT_TRUE(sim->ok()) << sim->error().toStdString();
    const QStringList line{QStringLiteral("--port"), sim->portPath(), QStringLiteral("--timeout"),
                           QStringLiteral("2000")};
    ExpectGolden(
        "device-info.json",
        Cli(QStringList{QStringLiteral("device"), QStringLiteral("info"), QStringLiteral("--json")} + line));

    const QString file = Device() + QStringLiteral("/0001/0002.txt");
    ExpectGolden("verify-confirmed.json", Cli(QStringList{QStringLiteral("verify"), QStringLiteral("file"),
                                                          file, QStringLiteral("--json")} +
                                              line));
    // One letter of a printout changed: the printer's copy disagrees.
    QByteArray changed = test::readFile(file);
    const qsizetype at = changed.lastIndexOf("SUMA");
    ASSERT_GT(at, 0);
    changed[at] = 's';
    const QString copy = FTemp.filePath(QStringLiteral("0002.txt"));
    test::writeFile(copy, changed);
    ExpectGolden(
        "verify-rejected.json",
        Cli(QStringList{QStringLiteral("verify"), QStringLiteral("file"), copy, QStringLiteral("--json")} +
            line),
        1);
}
