// pelmar-cli ports and device info against pelmar-sim printer over a pseudo-terminal and TCP;
// the serial line every device command opens.
#include "PtyPeer.h"
#include "SimServer.h"
#include "TestUtil.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace pelmar;

namespace
{

const QStringList Device{QStringLiteral("--seed"),      QStringLiteral("5"),
                         QStringLiteral("--reports"),   QStringLiteral("4"),
                         QStringLiteral("--unique-no"), QStringLiteral("ABC12345678")};

test::TRun DeviceInfo(const QStringList &aLine, int aTimeoutMs = 2000)
{
    return test::cli(QStringList{QStringLiteral("device"), QStringLiteral("info")} + aLine +
                     QStringList{QStringLiteral("--timeout"), QString::number(aTimeoutMs)});
}

QStringList TcpLine(const test::TSimServer &aSim)
{
    return {QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(aSim.tcpPort())};
}

TEST(DeviceCli, InfoTellsTheSameOverAPseudoTerminalAndTcp)
{
    auto tcp = test::TSimServer::printerTcp(Device);
    ASSERT_TRUE(tcp->ok()) << tcp->error().toStdString();
    const auto overTcp = DeviceInfo(TcpLine(*tcp));
    ASSERT_EQ(overTcp.ExitCode, 0) << overTcp.Err.constData();
    const QString text = QString::fromUtf8(overTcp.Out);
    for (const char *line : {"UniqueNo;ABC12345678\n", "FiscalMode;1\n", "UniqueNO;ABC12345678\n"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line << "\n" << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nNIP;"))) << text.toStdString();

    auto pty = test::TSimServer::printerPty(Device);
    ASSERT_TRUE(pty->ok()) << pty->error().toStdString();
    const auto overPty = DeviceInfo({QStringLiteral("--port"), pty->portPath()});
    ASSERT_EQ(overPty.ExitCode, 0) << overPty.Err.constData();
    EXPECT_EQ(QString::fromUtf8(overPty.Out).toStdString(), text.toStdString());
}

// 5 % of answers dropped and 5 % corrupted: each run of the command either prints exactly the
// fault-free values or fails with a message, and what it printed before failing is true.
TEST(DeviceCli, ALossyLineGivesTheTrueValuesOrAFailureNeverOthers)
{
    QStringList truth;
    {
        auto clean = test::TSimServer::printerTcp(Device);
        ASSERT_TRUE(clean->ok()) << clean->error().toStdString();
        const auto r = DeviceInfo(TcpLine(*clean));
        ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
        truth = QString::fromUtf8(r.Out).split(u'\n', Qt::SkipEmptyParts);
    }
    auto lossy = test::TSimServer::printerTcp(
        Device + QStringList{QStringLiteral("--drop"), QStringLiteral("0.05"), QStringLiteral("--corrupt"),
                             QStringLiteral("0.05")});
    ASSERT_TRUE(lossy->ok()) << lossy->error().toStdString();
    int good = 0;
    int failed = 0;
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE(run);
        const auto r = DeviceInfo(TcpLine(*lossy), 300);
        const QStringList got = QString::fromUtf8(r.Out).split(u'\n', Qt::SkipEmptyParts);
        if (r.ExitCode == 0) {
            EXPECT_EQ(got, truth);
            ++good;
        } else {
            EXPECT_FALSE(r.Err.trimmed().isEmpty());
            ASSERT_LE(got.size(), truth.size());
            EXPECT_EQ(got, truth.mid(0, got.size()));
            ++failed;
        }
    }
    EXPECT_GT(good, 0);
}

TEST(DeviceCli, WrongLinesAreUsageErrorsAndPortsListsWithoutFailing)
{
    struct TCase {
        QStringList Line;
        const char *Message;
    };
    const TCase cases[] = {
        {{}, "Podaj dokładnie jedno z: --port, --tcp, --hub"},
        {{QStringLiteral("--tcp"), QStringLiteral("localhost")}, "--tcp wymaga postaci HOST:PORT"},
        {{QStringLiteral("--tcp"), QStringLiteral("localhost:70000")}, "--tcp wymaga postaci HOST:PORT"},
        {{QStringLiteral("--tcp"), QStringLiteral(":5001")}, "--tcp wymaga postaci HOST:PORT"},
        {{QStringLiteral("--port"), QStringLiteral("/dev/null"), QStringLiteral("--tcp"),
          QStringLiteral("h:1")},
         "Podaj dokładnie jedno z: --port, --tcp, --hub"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Line.join(u' ').toStdString());
        const auto r = DeviceInfo(c.Line);
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_TRUE(QString::fromUtf8(r.Err).contains(QString::fromUtf8(c.Message))) << r.Err.constData();
    }
    const auto ports = test::cli({QStringLiteral("ports")});
    EXPECT_EQ(ports.ExitCode, 0) << ports.Err.constData();
}

// What a command did on a silent pseudo-terminal: the first byte it sent (empty when it ended
// first) and the line's settings then, or how it ended.
struct TLineSeen {
    QByteArray First;
    termios Line{};
    bool LineRead = false;
    bool Ended = false;
    int ExitCode = -1;
    QByteArray Err;
};

TLineSeen firstByteOnLine(const QStringList &aArgs, const QString &aConfig, const QString &aRoot)
{
    TLineSeen seen;
    test::TPtyPeer peer;
    QProcess cli;
    cli.start(test::cliPath(),
              aArgs + QStringList{QStringLiteral("--port"), peer.path(), QStringLiteral("--timeout"),
                                  QStringLiteral("60000"), QStringLiteral("--config"), aConfig,
                                  QStringLiteral("--data-root"), aRoot});
    if (!cli.waitForStarted(10000))
        return seen;
    const QDeadlineTimer deadline(60000);
    while (seen.First.isEmpty() && !deadline.hasExpired()) {
        seen.First = peer.receive(100, 1);
        cli.waitForFinished(1);
        if (cli.state() != QProcess::Running)
            break;
    }
    const int fd = ::open(peer.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    seen.LineRead = fd >= 0 && ::tcgetattr(fd, &seen.Line) == 0;
    if (fd >= 0)
        ::close(fd);
    seen.Ended = cli.state() != QProcess::Running;
    if (seen.Ended) {
        seen.ExitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    } else {
        cli.kill();
        cli.waitForFinished(10000);
    }
    seen.Err = cli.readAllStandardError();
    // The port the message names.
    seen.Err.replace(peer.path().toUtf8(), "PORT");
    return seen;
}

class DeviceCliLine : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FTemp.isValid()); }
    TLineSeen Run(const QStringList &aArgs, const QByteArray &aConfigAttributes) const
    {
        const QString config = FTemp.filePath(QStringLiteral("config.xml"));
        test::writeFile(config, "<?xml version=\"1.0\"?>\r\n<Config " + aConfigAttributes + "/>\r\n");
        return firstByteOnLine(aArgs, config, FTemp.filePath(QStringLiteral("root")));
    }
    QTemporaryDir FTemp;
};

const QStringList PrinterImport{QStringLiteral("import"), QStringLiteral("printer"), QStringLiteral("--fm")};
const QStringList Info{QStringLiteral("device"), QStringLiteral("info")};
const QStringList Taxi{QStringLiteral("import"), QStringLiteral("taxi")};
const QStringList Cash{QStringLiteral("import"), QStringLiteral("cash"), QStringLiteral("--fm")};

// Every command that opens a serial line opens it as the desktop program does for the same
// configuration (rate, stop bits and flow control of the port settings), a rate given with --baud
// over it; the cash register keeps its own frame and takes the rate alone. What the line is set
// to when the first byte goes out is looked at on the pseudo-terminal itself (the far end stays
// silent; the command is ended then).
TEST_F(DeviceCliLine, SerialLineFollowsThePortSettings)
{
    // 19200 baud, 8 data bits, no parity, 2 stop bits, no flow control: all a pseudo-terminal takes.
    const QByteArray config = "PortSpeed=\"19200\" PortStopBits=\"2\" PortFlowControl=\"0\"";
    const QStringList baud{QStringLiteral("--baud"), QStringLiteral("57600")};
    const struct {
        QStringList Args;
        speed_t Speed;
        bool WholeFrame; // stop bits and flow control from the settings too
    } cases[] = {
        {PrinterImport, B19200, true}, {PrinterImport + baud, B57600, true},
        {Info, B19200, true},          {Info + baud, B57600, true},
        {Taxi, B19200, true},          {Taxi + baud, B57600, true},
        {Cash, B19200, false},         {Cash + baud, B57600, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        const TLineSeen seen = Run(c.Args, config);
        ASSERT_FALSE(seen.First.isEmpty()) << seen.Err.constData();
        ASSERT_TRUE(seen.LineRead);
        EXPECT_EQ(::cfgetospeed(&seen.Line), c.Speed);
        if (c.WholeFrame) {
            EXPECT_TRUE(seen.Line.c_cflag & CSTOPB);
            EXPECT_FALSE(seen.Line.c_cflag & CRTSCTS);
            EXPECT_FALSE(seen.Line.c_iflag & IXON);
        }
    }
}

// 7 data bits with even parity: a real port takes them, a pseudo-terminal refuses them. Either
// way the command never talks on other settings than the configured ones: the line has them
// when the first byte goes out, or the command ends before sending anything, saying what the
// port refused.
TEST_F(DeviceCliLine, ARefusedSettingEndsTheCommandWithTheReason)
{
    for (const QStringList &args : {PrinterImport, Info, Taxi}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        const TLineSeen seen = Run(args, "PortDataBits=\"7\" PortParity=\"2\"");
        if (!seen.First.isEmpty()) {
            ASSERT_TRUE(seen.LineRead);
            EXPECT_EQ(seen.Line.c_cflag & CSIZE, tcflag_t(CS7));
            EXPECT_TRUE(seen.Line.c_cflag & PARENB);
            EXPECT_FALSE(seen.Line.c_cflag & PARODD);
            continue;
        }
        ASSERT_TRUE(seen.Ended);
        EXPECT_EQ(seen.ExitCode, 1);
        EXPECT_TRUE(seen.Err.contains("Port PORT nie przyjął wszystkich wybranych ustawień ("))
            << seen.Err.constData();
    }
}

} // namespace
