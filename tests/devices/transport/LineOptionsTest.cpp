// The serial line's options: what the devices speak by default, flow control through the DCB
// flags, the way through the configuration, and what an opened pseudo-terminal line gets.
#include "core/common/Interaction.h"
#include "core/config/Config.h"
#include "devices/PortPreparation.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/transport/CommDevice.h"

#include "PtyPeer.h"
#include "TestUtil.h"

#include <QSerialPort>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <termios.h>

using namespace pelmar;
using pelmar::test::TPtyPeer;

namespace
{

constexpr TRQTDCBFlags PrinterFlags = dcbBit(dcbBinary) | dcbBit(dcbOutX) | dcbBit(dcbInX);
constexpr TRQTDCBFlags CashFlags = dcbBit(dcbBinary) | dcbBit(dcbDtrEnable) | dcbBit(dcbRtsEnable);
constexpr TRQTDCBFlags RtsCtsFlags = dcbBit(dcbOutxCtsFlow) | dcbBit(dcbRtsHandshake);

} // namespace

TEST(LineOptions, FlowControlThroughTheFlags)
{
    const struct {
        TRQTDCBFlags Flags;
        TRQTCommFlowControl Flow;
    } cases[] = {{PrinterFlags, cfcXonXoff},
                 {CashFlags, cfcNone},
                 {dcbBit(dcbBinary) | RtsCtsFlags, cfcHardware},
                 {dcbBit(dcbBinary) | dcbBit(dcbInX), cfcXonXoff},
                 {dcbBit(dcbBinary) | dcbBit(dcbOutxCtsFlow), cfcHardware},
                 {CashFlags | dcbBit(dcbDtrHandshake) | dcbBit(dcbRtsHandshake), cfcHardware}};
    for (const auto &c : cases) {
        EXPECT_EQ(FlowControlOf(c.Flags), c.Flow) << c.Flags;
        // Asking for the flow control a line already has changes none of its flags.
        EXPECT_EQ(WithFlowControl(c.Flags, c.Flow), c.Flags) << c.Flags;
    }
    // Another flow control replaces only the flow flags.
    EXPECT_EQ(WithFlowControl(PrinterFlags, cfcHardware), dcbBit(dcbBinary) | RtsCtsFlags);
    EXPECT_EQ(WithFlowControl(PrinterFlags, cfcNone), dcbBit(dcbBinary));
    EXPECT_EQ(WithFlowControl(dcbBit(dcbBinary) | RtsCtsFlags, cfcXonXoff), PrinterFlags);
    EXPECT_EQ(WithFlowControl(CashFlags, cfcHardware), CashFlags | RtsCtsFlags);
    EXPECT_EQ(WithFlowControl(CashFlags | RtsCtsFlags | dcbBit(dcbOutxDsrFlow), cfcNone), CashFlags);
}

// A fresh printer, and any configuration that does not name other options, keep the printer's
// line exactly as it always was.
TEST(LineOptions, DefaultsAreWhatThePrinterSpeaks)
{
    TFPrinter printer;
    TRQTCommDevice &line = printer.COMPort();
    const TRQTCommLineOptions defaults{9600, 8, cprNone, csb1, cfcXonXoff};
    EXPECT_EQ(line.LineOptions(), defaults);
    EXPECT_EQ(line.DCBFlags(), PrinterFlags);

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("config.xml"));
    test::writeFile(name, "<?xml version=\"1.0\"?>\r\n<Config PortSpeed=\"9600\"/>\r\n");
    TConfig loaded;
    loaded.LoadFromFile(name);
    for (const TConfig &c : {TConfig(), loaded}) {
        line.SetLineOptions(LineOptionsFromConfig(c, line.LineOptions()));
        EXPECT_EQ(line.LineOptions(), defaults);
        EXPECT_EQ(line.DCBFlags(), PrinterFlags);
    }
}

TEST(LineOptions, KeptThroughTheConfigurationFile)
{
    const TRQTCommLineOptions chosen{19200, 7, cprEven, csb2, cfcHardware};
    TConfig a;
    StoreLineOptions(chosen, a);
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("config.xml"));
    ASSERT_TRUE(a.SaveToFile(name));
    TConfig b;
    b.LoadFromFile(name);
    EXPECT_EQ(b.PortSpeed, 19200);
    EXPECT_EQ(LineOptionsFromConfig(b, TRQTCommLineOptions()), chosen);

    // A rate the configuration does not keep is neither stored nor taken from it.
    TRQTCommLineOptions odd = chosen;
    odd.BaudRate = 4800;
    StoreLineOptions(odd, b);
    EXPECT_EQ(b.PortSpeed, 19200);
    b.PortSpeed = 1234;
    EXPECT_EQ(LineOptionsFromConfig(b, odd).BaudRate, 4800);
}

// The printer's line opened by OpenPort on a pseudo-terminal carries the options the
// configuration gave it, and an open line takes new ones at once. A pseudo-terminal keeps the
// rate, the stop bits and the flow control; it has no real frame (8 data bits, no parity), so a
// frame it will not take is never silently lost: opening fails, naming what was refused, rather
// than leaving a line on other settings; an open line reports it while the rest still applies.
TEST(LineOptions, OpenedPseudoTerminalGetsTheChosenOptions)
{
    const struct {
        TRQTCommLineOptions Options;
        speed_t Speed;
        QSerialPort::DataBits DataBits;
        QSerialPort::Parity Parity;
    } cases[] = {
        {{9600, 8, cprNone, csb1, cfcXonXoff}, B9600, QSerialPort::Data8, QSerialPort::NoParity},
        {{19200, 7, cprEven, csb2, cfcHardware}, B19200, QSerialPort::Data7, QSerialPort::EvenParity},
        {{115200, 8, cprOdd, csb1, cfcNone}, B115200, QSerialPort::Data8, QSerialPort::OddParity},
        {{38400, 5, cprSpace, csb2, cfcXonXoff}, B38400, QSerialPort::Data5, QSerialPort::SpaceParity},
    };
    const auto expectLine = [](TRQTCommDevice &aLine, const auto &aCase, bool aRefused) {
        ASSERT_TRUE(aLine.Active());
        EXPECT_EQ(aLine.LineOptions(), aCase.Options);
        termios t{};
        ASSERT_EQ(::tcgetattr(int(aLine.Port()->handle()), &t), 0);
        EXPECT_EQ(::cfgetospeed(&t), aCase.Speed);
        EXPECT_EQ(bool(t.c_cflag & CSTOPB), aCase.Options.StopBits == csb2);
        EXPECT_EQ(bool(t.c_cflag & CRTSCTS), aCase.Options.FlowControl == cfcHardware);
        EXPECT_EQ(bool(t.c_iflag & IXON), aCase.Options.FlowControl == cfcXonXoff);
        EXPECT_EQ(bool(t.c_iflag & IXOFF), aCase.Options.FlowControl == cfcXonXoff);
        if (!aRefused) {
            EXPECT_EQ(aLine.Port()->dataBits(), aCase.DataBits);
            EXPECT_EQ(aLine.Port()->parity(), aCase.Parity);
        }
        EXPECT_EQ(aLine.Port()->stopBits(),
                  aCase.Options.StopBits == csb2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Options.BaudRate);
        TPtyPeer peer;
        TConfig config;
        StoreLineOptions(c.Options, config);
        TRecordingInteraction shown;
        TFPrinter printer(&shown);
        bool setupError = false;
        printer.COMPort().OnSetupError = [&] { setupError = true; };
        printer.COMPort().SetLineOptions(LineOptionsFromConfig(config, printer.COMPort().LineOptions()));
        const bool opened = OpenPort(printer, peer.path(), TPortSettings());
        const QStringList refused = printer.COMPort().RefusedSettings();
        EXPECT_EQ(setupError, !opened);
        if (opened) {
            EXPECT_TRUE(refused.isEmpty());
            EXPECT_TRUE(shown.Messages.isEmpty());
            expectLine(printer.COMPort(), c, false);
            continue;
        }
        // The frame the printer speaks is never refused; only the frame is.
        EXPECT_FALSE(c.Options.DataBits == 8 && c.Options.Parity == cprNone);
        ASSERT_FALSE(refused.isEmpty());
        for (const QString &r : refused)
            EXPECT_TRUE(r == QStringLiteral("bity danych") || r == QStringLiteral("parzystość"))
                << qPrintable(r);
        EXPECT_FALSE(printer.COMPort().Active());
        const QString text = QStringLiteral("Port %1 nie przyjął wszystkich wybranych ustawień (%2).")
                                 .arg(peer.path(), refused.join(QStringLiteral(", ")));
        EXPECT_EQ(printer.COMPort().OpenErrorText(), text);
        // The user is told that, not that the port cannot be opened at all.
        ASSERT_EQ(shown.Messages.size(), 1);
        EXPECT_EQ(shown.Messages[0].Text, text);
    }
    // Changed while open: the line follows at once.
    TPtyPeer peer;
    TFPrinter printer;
    ASSERT_TRUE(OpenPort(printer, peer.path(), TPortSettings()));
    expectLine(printer.COMPort(), cases[0], false);
    bool setupError = false;
    printer.COMPort().OnSetupError = [&] { setupError = true; };
    printer.COMPort().SetLineOptions(cases[2].Options);
    expectLine(printer.COMPort(), cases[2], setupError);
}
