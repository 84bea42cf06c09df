// OpenPort: which line the printer driver gets from the communication settings.
#include "SimServer.h"

#include "devices/PortPreparation.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/printer/PrinterLinkAdapter.h"

#include <gtest/gtest.h>

using namespace pelmar;
using pelmar::test::TSimServer;

namespace
{

TEST(OpenPort, NoPortNameOpensNothing)
{
    // Each name here counts as no port: "Brak" in either case, an empty string and a blank one.
    // Every one must leave the printer closed and off TCP, and the failing name is streamed into
    // the message.
    for (const QString &name :
         {QStringLiteral("Brak"), QStringLiteral("brak"), QString(), QStringLiteral("  ")}) {
        TFPrinter printer;
        EXPECT_FALSE(OpenPort(printer, name, TPortSettings{})) << name.toStdString();
        EXPECT_FALSE(printer.IsOpen()) << name.toStdString();
        EXPECT_FALSE(printer.UseTCPConnection());
    }
}

TEST(OpenPort, SerialLineWithSixSecondReads)
{
    auto sim = TSimServer::printerPty();
    ASSERT_TRUE(sim->ok()) << sim->error().toStdString();
    TFPrinter printer;
    // Default settings mean a serial line. OpenPort must also set both read timeouts to 6000 ms,
    // and the adapter then reads the 11-character unique number to prove the line answers.
    EXPECT_TRUE(OpenPort(printer, sim->portPath(), TPortSettings{}));
    EXPECT_TRUE(printer.IsOpen());
    EXPECT_EQ(printer.COMPort().RdTimeout, 6000);
    EXPECT_EQ(printer.COMPort().RdByteTimeout, 6000);
    TPrinterLinkAdapter link(printer);
    EXPECT_EQ(link.ReadPrinterUniqueNo().size(), 11);
}

TEST(OpenPort, TcpSettingsConnectWithoutALine)
{
    auto sim = TSimServer::printerTcp();
    ASSERT_TRUE(sim->ok()) << sim->error().toStdString();
    TFPrinter printer;
    TPortSettings settings;
    // With PortTypeID 1, host and port are copied onto the printer's IP and TCPPort. OpenPort
    // still returns false because it opens no serial line, yet the link works.
    settings.PortTypeID = 1;
    settings.TCPHost = QStringLiteral("127.0.0.1");
    settings.TCPPort = sim->tcpPort();
    // The port name is ignored: no serial line is opened for TCP.
    EXPECT_FALSE(OpenPort(printer, QStringLiteral("/dev/ttyS0"), settings));
    EXPECT_TRUE(printer.UseTCPConnection());
    EXPECT_EQ(printer.IP, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(printer.TCPPort, sim->tcpPort());
    TPrinterLinkAdapter link(printer);
    EXPECT_EQ(link.ReadPrinterUniqueNo().size(), 11);

    // Back to a serial setting: TCP use is switched off first.
    EXPECT_FALSE(OpenPort(printer, QStringLiteral("Brak"), TPortSettings{}));
    // Clearing the TCP flag matters because IP and TCPPort are still set from the TCP run above.
    EXPECT_FALSE(printer.UseTCPConnection());
}

} // namespace
