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

// Every command that opens a serial line opens it as the desktop program does for the same
// configuration (rate, stop bits and flow control of the port settings), a rate given with --baud
// over it; the cash register keeps its own frame and takes the rate alone. What the line is set
// to when the first byte goes out is looked at on the pseudo-terminal itself (the far end stays
// silent; the command is ended then).
TEST(DeviceCli, SerialLineFollowsThePortSettings)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QString config = temp.filePath(QStringLiteral("config.xml"));
    // 19200 baud, 8 data bits, no parity, 2 stop bits, no flow control: all a pseudo-terminal takes.
    test::writeFile(config, "<?xml version=\"1.0\"?>\r\n<Config PortSpeed=\"19200\" PortStopBits=\"2\" "
                            "PortFlowControl=\"0\"/>\r\n");
    const QStringList baud{QStringLiteral("--baud"), QStringLiteral("57600")};
    const QStringList printerImport{QStringLiteral("import"), QStringLiteral("printer"),
                                    QStringLiteral("--fm")};
    const QStringList info{QStringLiteral("device"), QStringLiteral("info")};
    const QStringList taxi{QStringLiteral("import"), QStringLiteral("taxi")};
    const QStringList cash{QStringLiteral("import"), QStringLiteral("cash"), QStringLiteral("--fm")};
    const struct {
        QStringList Args;
        speed_t Speed;
        bool WholeFrame; // stop bits and flow control from the settings too
    } cases[] = {
        {printerImport, B19200, true}, {printerImport + baud, B57600, true},
        {info, B19200, true},          {info + baud, B57600, true},
        {taxi, B19200, true},          {taxi + baud, B57600, true},
        {cash, B19200, false},         {cash + baud, B57600, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Args.join(u' ').toStdString());
        test::TPtyPeer peer;
        QProcess cli;
        cli.start(test::cliPath(),
                  c.Args + QStringList{QStringLiteral("--port"), peer.path(), QStringLiteral("--timeout"),
                                       QStringLiteral("60000"), QStringLiteral("--config"), config,
                                       QStringLiteral("--data-root"), temp.filePath(QStringLiteral("root"))});
        ASSERT_TRUE(cli.waitForStarted(10000));
        // The first byte, unless the command ends before sending one.
        QByteArray first;
        const QDeadlineTimer deadline(60000);
        while (first.isEmpty() && !deadline.hasExpired()) {
            first = peer.receive(100, 1);
            cli.waitForFinished(1);
            if (cli.state() != QProcess::Running)
                break;
        }
        termios t{};
        const int fd = ::open(peer.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const bool read = fd >= 0 && ::tcgetattr(fd, &t) == 0;
        if (fd >= 0)
            ::close(fd);
        cli.kill();
        cli.waitForFinished(10000);
        ASSERT_FALSE(first.isEmpty()) << cli.readAllStandardError().constData();
        ASSERT_TRUE(read);
        EXPECT_EQ(::cfgetospeed(&t), c.Speed);
        if (c.WholeFrame) {
            EXPECT_TRUE(t.c_cflag & CSTOPB);
            EXPECT_FALSE(t.c_cflag & CRTSCTS);
            EXPECT_FALSE(t.c_iflag & IXON);
        }
    }
}

} // namespace
