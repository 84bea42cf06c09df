/*
 * Runs pelmar-cli as a separate process through the test helpers and checks its exact output and
 * exit codes for the idfile, header, config and help commands. It also checks how the program
 * hands device commands to a pelmar-cli-devices program that sits beside it. The FoundationCli
 * fixture points PELMAR_DOCUMENTS at a fresh temporary folder before each test, so the shared
 * config location the program resolves lies inside that folder. Some tests copy the binary into a
 * temporary folder so they control what lies beside it. Exit code 0 marks success, 1 a failed
 * command and 2 wrong usage.
 */
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

QString idfile(const char *aName)
{
    // Joins the name as Latin-1, so only plain ASCII file names are expected under the idfile data
    // folder.
    return test::dataPath(QStringLiteral("idfile/") + QLatin1String(aName));
}

// Every run sees its own documents folder, never the machine's.
class FoundationCli : public ::testing::Test
{
protected:
    // Set in this process before each test; the config test shows that the started program
    // resolves its shared folder from it.
    void SetUp() override { qputenv("PELMAR_DOCUMENTS", FDocs.path().toUtf8()); }
    // Removed so that later tests in the same process do not see a folder that was deleted along
    // with FDocs.
    void TearDown() override { qunsetenv("PELMAR_DOCUMENTS"); }
    // Created with the fixture and deleted with it, so each test gets an empty documents folder
    // whose path stays fixed for the whole test.
    QTemporaryDir FDocs;
};

} // namespace

TEST_F(FoundationCli, IdFileListsTheCardsAndTheOpenRange)
{
    const auto r = test::cli({QStringLiteral("idfile"), idfile("idhist.txt")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // The open range is the last row, with card 0, an empty CloseDate and an end of 31-12-9999
    // 23:59. It starts one past the last closed card (744 + 1 = 745) and at that card's last
    // report date, 13-02-2015 21:03.
    EXPECT_EQ(r.Out, QByteArray("CardNo;FirstReportNo;LastReportNo;FirstReportDate;LastReportDate;CloseDate\n"
                                "1;1;150;02-01-2013 21:00;29-06-2013 21:05;29-06-2013 21:10\n"
                                "2;151;420;01-07-2013 21:02;31-03-2014 21:01;31-03-2014 21:30\n"
                                "3;421;700;01-04-2014 20:58;30-12-2014 21:15;30-12-2014 21:40\n"
                                "4;701;744;02-01-2015 21:00;13-02-2015 21:03;13-02-2015 21:20\n"
                                "0;745;2143;13-02-2015 21:03;31-12-9999 23:59;\n"));

    // With --current the file is read as the card now in use. Card 5 is still open, so its
    // CloseDate is empty and the open range starts at 760 + 1 = 761.
    const auto current = test::cli({QStringLiteral("idfile"), idfile("id.txt"), QStringLiteral("--current")});
    EXPECT_EQ(current.ExitCode, 0) << current.Err.toStdString();
    EXPECT_EQ(current.Out,
              QByteArray("CardNo;FirstReportNo;LastReportNo;FirstReportDate;LastReportDate;CloseDate\n"
                         "5;745;760;14-02-2015 21:00;01-03-2015 21:05;\n"
                         "0;761;2143;01-03-2015 21:05;31-12-9999 23:59;\n"));
}

TEST_F(FoundationCli, IdFileFailsOnADigestThatDoesNotMatch)
{
    QTemporaryDir dir;
    QByteArray data = test::readFile(idfile("idhist.txt"));
    // One report number is raised by one without touching the digest. The file must then be
    // refused with "Error" on stderr and nothing on stdout.
    data.replace("Nr raportu do: 0420", "Nr raportu do: 0421");
    const QString name = dir.path() + QStringLiteral("/idhist.txt");
    test::writeFile(name, data);
    const auto r = test::cli({QStringLiteral("idfile"), name});
    EXPECT_EQ(r.ExitCode, 1);
    EXPECT_EQ(r.Out, QByteArray());
    EXPECT_EQ(r.Err, QByteArray("Error\n"));

    // A history without entries and a history read as the current card fail as well.
    EXPECT_EQ(test::cli({QStringLiteral("idfile"), idfile("idhist-empty.txt")}).ExitCode, 1);
    // A history file given to --current is refused with the header reader's message, so the two
    // file kinds are told apart.
    const auto wrong =
        test::cli({QStringLiteral("idfile"), idfile("idhist.txt"), QStringLiteral("--current")});
    EXPECT_EQ(wrong.ExitCode, 1);
    EXPECT_EQ(wrong.Err, QByteArray("wrong file format\n"));
    // Without a file argument the command is a usage error, exit code 2, not a failed read.
    EXPECT_EQ(test::cli({QStringLiteral("idfile")}).ExitCode, 2);
}

TEST_F(FoundationCli, HeaderPrintsTheThirtyFourFields)
{
    const auto r = test::cli({QStringLiteral("header"), idfile("0745.txt")});
    EXPECT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(r.Out, test::readFile(idfile("0745-header.expected")));
    // Besides matching the expected file, the output must hold exactly 34 newline-ended lines, one
    // per header field.
    EXPECT_EQ(r.Out.count('\n'), 34);

    // An ID history is not a report, so the header reader refuses it and prints nothing on stdout.
    const auto bad = test::cli({QStringLiteral("header"), idfile("idhist.txt")});
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_EQ(bad.Out, QByteArray());
    EXPECT_EQ(bad.Err, QByteArray("wrong file format\n"));
}

TEST_F(FoundationCli, ConfigShowsTheFileInUseAndItsValues)
{
    // No file anywhere: the shared documents folder is named, and nothing is written there.
    const auto none = test::cli({QStringLiteral("config")});
    EXPECT_EQ(none.ExitCode, 0) << none.Err.toStdString();
    const QList<QByteArray> lines = none.Out.split('\n');
    // The first output line is the config path in use; with no file anywhere it is
    // <documents>/Karvent/config.xml under the fixture's folder.
    EXPECT_EQ(lines.value(0), (FDocs.path() + QStringLiteral("/Karvent/config.xml")).toUtf8());
    EXPECT_TRUE(lines.contains("Timeout;11000"));
    EXPECT_TRUE(lines.contains("BigPackets;false"));
    EXPECT_TRUE(lines.contains("TCPPort;0"));
    EXPECT_TRUE(lines.contains("PortDataBits;8"));
    EXPECT_TRUE(lines.contains("PortFlowControl;2"));
    // The path, the file's 22 fields, the serial line's 4, the empty rest after the last newline.
    EXPECT_EQ(lines.size(), 28);
    // Showing the defaults must not create the Karvent folder.
    EXPECT_FALSE(QDir(FDocs.path() + QStringLiteral("/Karvent")).exists());

    // --config names another file; --data-root changes the archive root for this run only.
    QTemporaryDir dir;
    const QString cfg = dir.path() + QStringLiteral("/inny.xml");
    // The file has CRLF line ends and sets only two attributes. DeviceType 7 in it is printed as
    // 1, and SaveDirectory is overridden by --data-root.
    const QByteArray xml(
        "<?xml version=\"1.0\"?>\r\n<Config SaveDirectory=\"/stare\" DeviceType=\"7\"/>\r\n");
    test::writeFile(cfg, xml);
    const auto other = test::cli({QStringLiteral("config"), QStringLiteral("--config"), cfg,
                                  QStringLiteral("--data-root"), QStringLiteral("/nowe dane")});
    EXPECT_EQ(other.ExitCode, 0) << other.Err.toStdString();
    const QList<QByteArray> l2 = other.Out.split('\n');
    EXPECT_EQ(l2.value(0), cfg.toUtf8());
    EXPECT_TRUE(l2.contains("SaveDirectory;/nowe dane"));
    EXPECT_TRUE(l2.contains("DeviceType;1"));
    EXPECT_TRUE(l2.contains("BigPackets;true"));
    // Unlike the run with no file, this run prints BigPackets true and TCPPort 5001 for fields
    // that the file does not set.
    EXPECT_TRUE(l2.contains("TCPPort;5001"));
    EXPECT_TRUE(l2.contains("LogFolder;C:\\"));
    // The config command only reads: the file stays byte for byte as written.
    EXPECT_EQ(test::readFile(cfg), xml);
}

TEST_F(FoundationCli, AConfigBesideTheProgramWinsOverTheSharedOne)
{
    QTemporaryDir dir;
    const QString exe = dir.path() + QStringLiteral("/pelmar-cli");
    // The copy gives a binary whose folder the test controls, so a config.xml can be placed beside
    // it.
    ASSERT_TRUE(QFile::copy(test::cliPath(), exe));
    test::writeFile(FDocs.path() + QStringLiteral("/Karvent/config.xml"), "<Config Timeout=\"1\"/>");
    // test::run starts the given executable, the copy, instead of the built program.
    const auto shared = test::run(exe, {QStringLiteral("config")});
    EXPECT_TRUE(shared.Out.split('\n').contains("Timeout;1"));

    // Once config.xml exists beside the copy, the same command takes it over the shared file and
    // names it on the first line.
    test::writeFile(dir.path() + QStringLiteral("/config.xml"), "<Config Timeout=\"2\"/>");
    const auto beside = test::run(exe, {QStringLiteral("config")});
    EXPECT_EQ(beside.ExitCode, 0);
    const QList<QByteArray> lines = beside.Out.split('\n');
    EXPECT_EQ(lines.value(0), (dir.path() + QStringLiteral("/config.xml")).toUtf8());
    EXPECT_TRUE(lines.contains("Timeout;2"));
}

// The device and disc commands run in the program beside pelmar-cli: the same arguments, the
// same messages and exit codes; without that program they fail with one message, never silently.
TEST_F(FoundationCli, DeviceCommandsRunInTheProgramBesideIt)
{
    const auto help = test::cli({QStringLiteral("help")});
    EXPECT_EQ(help.ExitCode, 0);
    for (const char *name : {"  burn ", "  device info ", "  import printer ", "  ports\n", "  verify file "})
        EXPECT_TRUE(help.Out.contains(name)) << name;

    // --yes before the command is accepted. The unknown option after it gives exit 2 and a usage
    // line naming the command.
    const auto wrong = test::cli({QStringLiteral("--yes"), QStringLiteral("ports"), QStringLiteral("--bad")});
    EXPECT_EQ(wrong.ExitCode, 2);
    EXPECT_EQ(wrong.Err, QByteArray("Nieznana opcja: --bad\nUżycie: pelmar-cli ports\n"));

    QTemporaryDir dir;
    const QString exe = dir.path() + QStringLiteral("/pelmar-cli");
    ASSERT_TRUE(QFile::copy(test::cliPath(), exe));
    // The lone copy has no pelmar-cli-devices beside it, so a device command fails with exit 1.
    const auto alone = test::run(exe, {QStringLiteral("ports")});
    EXPECT_EQ(alone.ExitCode, 1);
    // The message names the device program by the canonical folder path, so a temporary folder
    // reached through a symlink still matches.
    EXPECT_TRUE(alone.Err.startsWith((QStringLiteral("Nie można uruchomić programu ") +
                                      QFileInfo(dir.path()).canonicalFilePath() +
                                      QStringLiteral("/pelmar-cli-devices: "))
                                         .toUtf8()))
        << alone.Err.toStdString();
    // Usage help for a device command is still printed, with exit 0, when the device program is
    // absent.
    const auto usage = test::run(exe, {QStringLiteral("burn"), QStringLiteral("--help")});
    EXPECT_EQ(usage.ExitCode, 0);
    EXPECT_TRUE(usage.Out.startsWith("Użycie: pelmar-cli burn ")) << usage.Out.toStdString();
}

// The device program started on its own lists every command, as pelmar-cli does; with no
// pelmar-cli beside it, it says so and lists its own.
TEST_F(FoundationCli, DeviceProgramHelpListsEveryCommand)
{
    const auto all = test::cli({QStringLiteral("help")});
    ASSERT_EQ(all.ExitCode, 0);
    for (const char *name : {"  search ", "  report ", "  import printer ", "  verify file "})
        EXPECT_TRUE(all.Out.contains(name)) << name;
    // The device program is expected in the same folder as the built pelmar-cli.
    const QString devices = QFileInfo(test::cliPath()).absolutePath() + QStringLiteral("/pelmar-cli-devices");
    for (const QString &help : {QStringLiteral("help"), QStringLiteral("--help")}) {
        const auto r = test::run(devices, {help});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
        // Both spellings of help must give byte-identical output to pelmar-cli's own help, with
        // nothing on stderr.
        EXPECT_EQ(r.Out, all.Out);
        EXPECT_TRUE(r.Err.isEmpty()) << r.Err.constData();
    }

    QTemporaryDir dir;
    const QString alone = dir.path() + QStringLiteral("/pelmar-cli-devices");
    ASSERT_TRUE(QFile::copy(devices, alone));
    const auto own = test::run(alone, {QStringLiteral("help")});
    EXPECT_EQ(own.ExitCode, 0);
    // Started alone it still exits 0, but it reports on stderr that it cannot start the other
    // program.
    EXPECT_TRUE(own.Err.startsWith("Nie można uruchomić programu ")) << own.Err.constData();
    EXPECT_TRUE(own.Out.contains("  import printer ")) << own.Out.constData();
    // Alone it lists its own commands only, so archive commands such as search are missing.
    EXPECT_FALSE(own.Out.contains("  search "));
}
