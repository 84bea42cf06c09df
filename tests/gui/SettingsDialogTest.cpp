// The settings dialog: categories, the round trip through the configuration, the port choice.
#include "gui/settings/SettingsDialog.h"
#include "gui/settings/HubChannelDialog.h"
#include "gui/settings/PortOptionsDialog.h"
#include "gui/shell/MainWindow.h"
#include "gui/common/GuiSupport.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/Interaction.h"
#include "core/common/Logger.h"
#include "core/config/Config.h"
#include "devices/DeviceDrivers.h"
#include "devices/PortPreparation.h"
#include "devices/printer/FiscalPrinter.h"

#include "PtyPeer.h"
#include "TestUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSerialPort>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

#include <termios.h>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

// Tests the settings dialog against the global configuration and a driver set. It covers category
// pages, loading and storing fields, refusing bad values, choosing and configuring ports, window
// placement and moving a running log. The fixture copies Config before each test and restores it
// afterwards. It also points the configuration file into a temporary folder so saving writes
// there, and it registers a recording interaction so raised messages can be counted. Dialogs
// opened modally by a button are answered by a zero timer queued before the click; the timer waits
// for the dialog to show, edits it, then accepts or rejects. child looks a control up by object
// name and fails the test on a missing one.
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        FSaved = Config();
        // Ok saves to this file, which RoundTripThroughTheConfiguration reloads to prove what
        // reached disk.
        SetConfigFile(FTemp.filePath(QStringLiteral("config.xml")));
        SetInteraction(&FInteraction);
    }
    void TearDown() override
    {
        SetInteraction(nullptr);
        SetConfigFile(QString());
        Config() = FSaved;
    }
    template <class T> static T *child(QWidget &aDialog, const char *aName)
    {
        auto *w = aDialog.findChild<T *>(QString::fromLatin1(aName));
        // A missing name fails the test with that name, but null is still returned.
        EXPECT_NE(w, nullptr) << aName;
        return w;
    }

    QTemporaryDir FTemp;
    TConfig FSaved;
    TRecordingInteraction FInteraction;
};

} // namespace

TEST_F(SettingsTest, CategoriesShowTheirPages)
{
    TDeviceDrivers drivers;
    TVEDRASettingsForm dialog(drivers);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ustawienia"));
    // LoadControls sets the header to the prompt to choose a category; the page starts at 0 here.
    dialog.LoadControls();
    EXPECT_EQ(dialog.HeaderComment(), QStringLiteral("Należy wybrać kategorię opcji"));
    EXPECT_EQ(dialog.CurrentPage(), 0);
    dialog.SelectCategory(1);
    EXPECT_EQ(dialog.HeaderComment(), QStringLiteral("Automatyczne pobieranie"));
    dialog.SelectCategory(2);
    EXPECT_EQ(dialog.HeaderComment(), QStringLiteral("Opcje"));
    // The page last shown stays for the next time.
    dialog.LoadControls();
    // Page 2 survives the reload even though the header falls back to the prompt.
    EXPECT_EQ(dialog.CurrentPage(), 2);
    EXPECT_EQ(dialog.HeaderComment(), QStringLiteral("Należy wybrać kategorię opcji"));
}

TEST_F(SettingsTest, RoundTripThroughTheConfiguration)
{
    Config().AutoDownload = true;
    Config().AutoDownloadInteval = 45;
    Config().DownloadAfterEnabled = true;
    // The time edit shows this value as 14:30, and Ok must store back the same value.
    Config().DownloadAfterTime = EncodeTime(14, 30, 0, 0);
    Config().CloseAfterDownload = true;
    Config().DeviceType = 1;
    Config().Directory = QStringLiteral("/srv/auto");
    Config().SaveDirectory = QStringLiteral("/srv/archiwum");
    Config().PortTypeID = 1;
    Config().TCPHost = QStringLiteral("192.168.1.20");
    Config().TCPPort = 6001;
    Config().Timeout = 9000;
    Config().BigPackets = true;
    Config().LogEnabled = false;
    Config().LogFolder = QStringLiteral("/var/log/pelmar");
    TDeviceDrivers drivers;
    TVEDRASettingsForm dialog(drivers);
    dialog.LoadControls();
    EXPECT_TRUE(child<QCheckBox>(dialog, "AutoDownloadCB")->isChecked());
    EXPECT_EQ(child<QSpinBox>(dialog, "IntervalEdit")->value(), 45);
    EXPECT_EQ(child<QTimeEdit>(dialog, "AfterTimeEdit")->time(), QTime(14, 30));
    // DeviceType 1 appears as "Kasa".
    EXPECT_EQ(child<QComboBox>(dialog, "DeviceTypeCB")->currentText(), QStringLiteral("Kasa"));
    EXPECT_EQ(child<QLineEdit>(dialog, "TcpPortEdit")->text(), QStringLiteral("6001"));
    EXPECT_EQ(child<QLineEdit>(dialog, "TimeoutEdit")->text(), QStringLiteral("9000"));

    // Whatever the fields held, "Ok" writes what the controls show and saves the file.
    Config() = TConfig();
    // With the configuration emptied first, every value checked after Ok can only come from the
    // controls. "abc" in the port edit is stored as 5001.
    child<QLineEdit>(dialog, "TcpPortEdit")->setText(QStringLiteral("abc"));
    child<QPushButton>(dialog, "OkBT")->click();
    EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    EXPECT_TRUE(Config().AutoDownload);
    EXPECT_EQ(Config().AutoDownloadInteval, 45);
    EXPECT_TRUE(Config().DownloadAfterEnabled);
    EXPECT_DOUBLE_EQ(Config().DownloadAfterTime, EncodeTime(14, 30, 0, 0));
    EXPECT_TRUE(Config().CloseAfterDownload);
    EXPECT_EQ(Config().DeviceType, 1);
    EXPECT_EQ(Config().Directory, QStringLiteral("/srv/auto"));
    EXPECT_EQ(Config().SaveDirectory, QStringLiteral("/srv/archiwum"));
    EXPECT_EQ(Config().PortTypeID, 1);
    EXPECT_EQ(Config().TCPHost, QStringLiteral("192.168.1.20"));
    // 5001, not the loaded 6001, because the edit held "abc" when Ok was pressed.
    EXPECT_EQ(Config().TCPPort, 5001);
    EXPECT_EQ(Config().Timeout, 9000);
    EXPECT_TRUE(Config().BigPackets);
    EXPECT_EQ(Config().LogFolder, QStringLiteral("/var/log/pelmar"));
    // A separate TConfig read from the file proves that Ok saved to disk, not only into Config().
    TConfig reloaded;
    reloaded.LoadFromFile(FTemp.filePath(QStringLiteral("config.xml")));
    EXPECT_EQ(reloaded.TCPPort, 5001);
    EXPECT_EQ(reloaded.Directory, QStringLiteral("/srv/auto"));
}

TEST_F(SettingsTest, BadTcpPortsAndTimeouts)
{
    struct TCase {
        const char *Port;
        int Stored;
    };
    // Ports that are not numbers or lie outside 1 to 65535 store 5001, while the ends 1 and 65535
    // are kept. StoreSettings accepts all six cases.
    for (const TCase &c : {TCase{"abc", 5001}, TCase{"0", 5001}, TCase{"65536", 5001}, TCase{"-1", 5001},
                           TCase{"1", 1}, TCase{"65535", 65535}}) {
        TDeviceDrivers drivers;
        TVEDRASettingsForm dialog(drivers);
        dialog.LoadControls();
        child<QLineEdit>(dialog, "TcpPortEdit")->setText(QString::fromLatin1(c.Port));
        ASSERT_TRUE(dialog.StoreSettings()) << c.Port;
        EXPECT_EQ(Config().TCPPort, c.Stored) << c.Port;
    }
    for (const char *timeout : {"abc", "0", "-5", ""}) {
        // Reset on each pass so a refused value cannot be confused with one stored by an earlier
        // case.
        Config().Timeout = 7000;
        // Cleared so each case must raise exactly one message of its own.
        FInteraction.Messages.clear();
        TDeviceDrivers drivers;
        TVEDRASettingsForm dialog(drivers);
        dialog.LoadControls();
        child<QLineEdit>(dialog, "TimeoutEdit")->setText(QString::fromLatin1(timeout));
        child<QPushButton>(dialog, "OkBT")->click();
        // Refused: the dialog stays open and the configuration keeps its value.
        EXPECT_NE(dialog.result(), int(QDialog::Accepted)) << timeout;
        EXPECT_EQ(Config().Timeout, 7000) << timeout;
        ASSERT_EQ(FInteraction.Messages.size(), 1) << timeout;
        // Non-numeric, zero, negative and empty timeouts all raise one "Błędne dane" message, and
        // the dialog goes back to page 0.
        EXPECT_EQ(FInteraction.Messages[0].Caption, QStringLiteral("Błędne dane"));
        EXPECT_EQ(dialog.CurrentPage(), 0);
    }
}

TEST_F(SettingsTest, PortChosenByTheUsersPath)
{
    TDeviceDrivers drivers;
    // A pseudo-terminal path that no system port list contains.
    drivers.SetPortName(QStringLiteral("/dev/pts/9"));
    TVEDRASettingsForm dialog(drivers);
    dialog.LoadControls();
    auto *ports = child<QComboBox>(dialog, "PortNamesCB");
    // A port the system does not list stays as typed.
    EXPECT_EQ(ports->currentText(), QStringLiteral("/dev/pts/9"));
    EXPECT_TRUE(child<QPushButton>(dialog, "OptionsBT")->isEnabled());
    // The entry "/dev/ttyUSB7 - adapter" reduces to its first word, and the driver takes that
    // word.
    ports->setEditText(QStringLiteral("/dev/ttyUSB7 - adapter"));
    // The driver takes it at once, even when the dialog is then cancelled.
    EXPECT_EQ(drivers.PortName(), QStringLiteral("/dev/ttyUSB7"));
    dialog.reject();
    EXPECT_EQ(drivers.PortName(), QStringLiteral("/dev/ttyUSB7"));
}

TEST(SettingsPorts, EntryOfTheConfiguredPort)
{
    const QStringList entries{QStringLiteral("COM1 - Communications Port (COM1)"),
                              QStringLiteral("COM3 - Communications Port (COM3)"),
                              QStringLiteral("ttyUSB0 - FT232R USB UART"), QStringLiteral("ZELCommHub")};
    // Matching ignores case: "com3" finds the COM3 entry at index 1. A hub name followed by a
    // channel word still finds the hub entry at 3.
    EXPECT_EQ(FindPortEntry(entries, QStringLiteral("com3"), true), 1);
    EXPECT_EQ(FindPortEntry(entries, QStringLiteral("ZELCommHub"), true), 3);
    EXPECT_EQ(FindPortEntry(entries, QStringLiteral("ZELCOMMHUB BRAVEN"), true), 3);
    // Without the hub entry in the list the hub is not found; an unknown port and an empty name
    // give -1 too.
    EXPECT_EQ(FindPortEntry(entries.mid(0, 3), QStringLiteral("ZELCommHub"), false), -1);
    EXPECT_EQ(FindPortEntry(entries, QStringLiteral("ttyUSB0"), true), 2);
    EXPECT_EQ(FindPortEntry(entries, QStringLiteral("COM7"), true), -1);
    EXPECT_EQ(FindPortEntry(entries, QString(), true), -1);
    // An entry names its port by its first word; a hub name is a channel, words and all.
    EXPECT_EQ(PortNameOfEntry(entries[1]), QStringLiteral("COM3"));
    // A path without " - " is its own name. A hub channel keeps all its words and only loses
    // surrounding spaces.
    EXPECT_EQ(PortNameOfEntry(QStringLiteral("/dev/pts/4")), QStringLiteral("/dev/pts/4"));
    EXPECT_EQ(PortNameOfEntry(QStringLiteral(" ZELCOMMHUB Foxen ")), QStringLiteral("ZELCOMMHUB Foxen"));
}

// "Opcje" on a hub port: the hub channel dialog. OK gives the driver the chosen channel and the
// time-outs; Cancel changes nothing.
TEST_F(SettingsTest, HubPortOptionsChooseTheChannel)
{
    TDeviceDrivers drivers;
    drivers.SetPortName(QStringLiteral("ZELCommHub"));
    TVEDRASettingsForm dialog(drivers);
    dialog.LoadControls();
    // The channel number field is read-only and starts at 1 for the plain hub port.
    TZELCommHubPropForm &hub = dialog.HubForm();
    auto *number = child<QLineEdit>(hub, "ChannelNumber");
    EXPECT_EQ(hub.windowTitle(), QStringLiteral("ZELCommHub - właściwości"));
    EXPECT_FALSE(number->isEnabled());
    EXPECT_EQ(number->text().trimmed(), QStringLiteral("1"));

    // Answers the modal dialog once it shows: aEdit runs on it, then OK or Cancel.
    const auto answer = [&](const std::function<void()> &aEdit, bool aOk) {
        // seen proves that the queued answer ran, since the click returns only after the modal
        // dialog closes.
        bool seen = false;
        QTimer::singleShot(0, &dialog, [&] {
            // The answer waits up to 30 seconds for the dialog to show before touching it.
            EXPECT_TRUE(QTest::qWaitFor([&] { return hub.isVisible(); }, 30000));
            seen = true;
            aEdit();
            aOk ? hub.accept() : hub.reject();
        });
        child<QPushButton>(dialog, "OptionsBT")->click();
        EXPECT_TRUE(seen);
    };
    answer(
        [&] {
            child<QComboBox>(hub, "ChannelName")->setCurrentIndex(1);
            child<QLineEdit>(hub, "StandardTimeoutED")->setText(QStringLiteral("2500"));
        },
        false);
    // Cancel leaves both the port name and the 10000 hub timeout unchanged despite the edits.
    EXPECT_EQ(drivers.PortName(), QStringLiteral("ZELCommHub"));
    EXPECT_EQ(drivers.Printer().HubTimeOut, 10000);

    answer(
        [&] {
            child<QComboBox>(hub, "ChannelName")->setCurrentIndex(1);
            // Channel index 1 shows number 2 and, once accepted, names the port "ZELCOMMHUB
            // Foxen".
            EXPECT_EQ(number->text().trimmed(), QStringLiteral("2"));
            child<QLineEdit>(hub, "StandardTimeoutED")->setText(QStringLiteral("2500"));
            child<QLineEdit>(hub, "TestTimeoutED")->setText(QString());
        },
        true);
    // OK sets the port to the channel name and puts 2500 into both the standard and the current
    // hub timeout. The emptied test timeout falls back to 60000.
    EXPECT_EQ(drivers.PortName(), QStringLiteral("ZELCOMMHUB Foxen"));
    EXPECT_EQ(drivers.Printer().HubStandardTimeout, 2500);
    EXPECT_EQ(drivers.Printer().HubTimeOut, 2500);
    EXPECT_EQ(drivers.Printer().HubTestTimeOut, 60000);
    // The channel stays the hub's entry the next time the dialog opens.
    dialog.LoadControls();
    // Reloading the controls does not turn the channel back into the plain hub entry.
    EXPECT_EQ(drivers.PortName(), QStringLiteral("ZELCOMMHUB Foxen"));
}

// "Opcje" on a serial port: the port's own settings dialog. It shows the line's options; OK gives
// the printer's line the chosen ones, Cancel changes nothing, "Przywróć domyślne" brings back what
// the printer speaks.
TEST_F(SettingsTest, SerialPortOptions)
{
    TDeviceDrivers drivers;
    drivers.SetPortName(QStringLiteral("/dev/ttyUSB3"));
    TVEDRASettingsForm dialog(drivers);
    dialog.LoadControls();
    TCommConfigForm &form = dialog.CommForm();
    TRQTCommDevice &line = drivers.Printer().COMPort();
    // A default-constructed value is what the line starts with, and what Cancel and "Przywróć
    // domyślne" must leave it at.
    const TRQTCommLineOptions defaults;
    const auto combo = [&](const char *aName) { return child<QComboBox>(form, aName); };
    const auto shownOptions = [&] {
        return QStringList{combo("BaudRateCB")->currentText(), combo("DataBitsCB")->currentText(),
                           combo("ParityCB")->currentText(), combo("StopBitsCB")->currentText(),
                           combo("FlowControlCB")->currentText()};
    };
    // Only what the line can do here: no one and a half stop bits on this system.
    QStringList stops;
    for (int i = 0; i < combo("StopBitsCB")->count(); ++i)
        stops << combo("StopBitsCB")->itemText(i);
    EXPECT_EQ(stops, (QStringList{QStringLiteral("1"), QStringLiteral("2")}));

    // Answers the modal dialog once it shows: aEdit runs on it, then OK or Cancel.
    const auto answer = [&](const std::function<void()> &aEdit, bool aOk) {
        bool seen = false;
        QTimer::singleShot(0, &dialog, [&] {
            EXPECT_TRUE(QTest::qWaitFor([&] { return form.isVisible(); }, 30000));
            seen = true;
            aEdit();
            aOk ? form.accept() : form.reject();
        });
        child<QPushButton>(dialog, "OptionsBT")->click();
        EXPECT_TRUE(seen);
    };
    const auto choose = [&] {
        combo("BaudRateCB")->setCurrentText(QStringLiteral("19200"));
        combo("DataBitsCB")->setCurrentText(QStringLiteral("7"));
        combo("ParityCB")->setCurrentText(QStringLiteral("Parzysta"));
        combo("StopBitsCB")->setCurrentText(QStringLiteral("2"));
        combo("FlowControlCB")->setCurrentText(QStringLiteral("Sprzętowe"));
    };
    answer(
        [&] {
            EXPECT_EQ(form.windowTitle(), QStringLiteral("Właściwości: /dev/ttyUSB3"));
            // The defaults on screen are 9600 baud, 8 data bits, no parity, 1 stop bit and
            // Xon/Xoff flow.
            EXPECT_EQ(shownOptions(),
                      (QStringList{QStringLiteral("9600"), QStringLiteral("8"), QStringLiteral("Brak"),
                                   QStringLiteral("1"), QStringLiteral("Xon / Xoff")}));
            choose();
        },
        false);
    EXPECT_EQ(line.LineOptions(), defaults);
    // Default flags: binary plus the software flow bits for output and input.
    EXPECT_EQ(line.DCBFlags(), dcbBit(dcbBinary) | dcbBit(dcbOutX) | dcbBit(dcbInX));

    answer(choose, true);
    const TRQTCommLineOptions chosen{19200, 7, cprEven, csb2, cfcHardware};
    EXPECT_EQ(line.LineOptions(), chosen);
    // Hardware flow swaps the Xon/Xoff bits for CTS output flow and RTS handshake.
    EXPECT_EQ(line.DCBFlags(), dcbBit(dcbBinary) | dcbBit(dcbOutxCtsFlow) | dcbBit(dcbRtsHandshake));

    answer(
        [&] {
            EXPECT_EQ(shownOptions(),
                      (QStringList{QStringLiteral("19200"), QStringLiteral("7"), QStringLiteral("Parzysta"),
                                   QStringLiteral("2"), QStringLiteral("Sprzętowe")}));
            // Reopened, the form shows the last accepted options. The defaults button resets them,
            // and OK applies that reset to the line.
            child<QPushButton>(form, "DefaultsBT")->click();
        },
        true);
    EXPECT_EQ(line.LineOptions(), defaults);
    EXPECT_EQ(line.DCBFlags(), dcbBit(dcbBinary) | dcbBit(dcbOutX) | dcbBit(dcbInX));
}

// On an open line the chosen options apply at once; what the line will not take (a
// pseudo-terminal has no real frame) is never silently different from what the dialog showed.
TEST_F(SettingsTest, SerialPortOptionsOnAnOpenLine)
{
    // The pseudo-terminal gives a line that really opens, whose settings can be read back through
    // termios.
    TPtyPeer peer;
    TDeviceDrivers drivers;
    drivers.SetPortName(peer.path());
    // Opened first so the options apply to a live port, not only to stored values.
    ASSERT_TRUE(drivers.OpenPort(peer.path(), true, TPortSettings()));
    TVEDRASettingsForm dialog(drivers);
    dialog.LoadControls();
    TCommConfigForm &form = dialog.CommForm();
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.isVisible(); }, 30000));
        child<QComboBox>(form, "BaudRateCB")->setCurrentText(QStringLiteral("38400"));
        child<QComboBox>(form, "DataBitsCB")->setCurrentText(QStringLiteral("7"));
        child<QComboBox>(form, "ParityCB")->setCurrentText(QStringLiteral("Parzysta"));
        child<QComboBox>(form, "StopBitsCB")->setCurrentText(QStringLiteral("2"));
        form.accept();
    });
    child<QPushButton>(dialog, "OptionsBT")->click();
    TRQTCommDevice &line = drivers.Printer().COMPort();
    ASSERT_TRUE(line.Active());
    // Flow control was not touched and stays Xon/Xoff; speed, data bits, parity and stop bits
    // follow the choice.
    EXPECT_EQ(line.LineOptions(), (TRQTCommLineOptions{38400, 7, cprEven, csb2, cfcXonXoff}));
    termios t{};
    // The descriptor's attributes confirm 38400 output speed and two stop bits.
    ASSERT_EQ(::tcgetattr(int(line.Port()->handle()), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B38400));
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    // The pseudo-terminal may not keep 7 data bits with even parity. If it does not, exactly one
    // "Ustawienia portu" message naming the path is expected; otherwise none is.
    const bool taken =
        line.Port()->dataBits() == QSerialPort::Data7 && line.Port()->parity() == QSerialPort::EvenParity;
    EXPECT_EQ(FInteraction.Messages.size(), taken ? 0 : 1);
    if (!taken && !FInteraction.Messages.isEmpty()) {
        EXPECT_EQ(FInteraction.Messages[0].Caption, QStringLiteral("Ustawienia portu"));
        EXPECT_TRUE(FInteraction.Messages[0].Text.contains(peer.path()));
    }
}

// The line's options go into the configuration with the port when the settings are stored, reach
// the file, and the next run's printer line starts with them.
TEST_F(SettingsTest, SerialPortOptionsKeptBetweenRuns)
{
    const TRQTCommLineOptions chosen{57600, 7, cprOdd, csb2, cfcNone};
    {
        TVEDRAMainForm main;
        TRQTCommDevice &line = main.Drivers().Printer().COMPort();
        EXPECT_EQ(line.LineOptions(), TRQTCommLineOptions());
        line.SetLineOptions(chosen);
        // StorePortSettings copies the line's five options into the matching Config fields, which
        // are checked one by one below.
        main.StorePortSettings();
        EXPECT_EQ(Config().PortSpeed, 57600);
        EXPECT_EQ(Config().PortDataBits, 7);
        EXPECT_EQ(Config().PortParity, int(cprOdd));
        EXPECT_EQ(Config().PortStopBits, int(csb2));
        EXPECT_EQ(Config().PortFlowControl, int(cfcNone));
        // Saved to the temporary file, then Config is emptied and reloaded, so the next window can
        // only get the options from disk.
        Config().Save();
    }
    Config() = TConfig();
    Config().LoadFromFile(FTemp.filePath(QStringLiteral("config.xml")));
    TVEDRAMainForm next;
    EXPECT_EQ(next.Drivers().Printer().COMPort().LineOptions(), chosen);
    // With no flow control, only the binary bit remains.
    EXPECT_EQ(next.Drivers().Printer().COMPort().DCBFlags(), dcbBit(dcbBinary));
}

TEST(HubChannelDialog, TimeoutsThatAreNoNumberGiveTheDefault)
{
    const struct {
        const char *Text;
        int Want;
    } cases[] = {{"2500 ", 2500}, {"  ", 10000}, {"", 10000}, {"0", 10000}, {"999999", 999999}};
    for (const auto &c : cases)
        EXPECT_EQ(TZELCommHubPropForm::TimeoutOf(QString::fromLatin1(c.Text), 10000), c.Want) << c.Text;
}

namespace
{

// Placement goes to a folder of this test alone: other tests clear the shared one.
class SettingsPlacementTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // Remembered so TearDown can point the native user settings back to it.
        FDefaultPath = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        // Native user-scope settings go into the temporary "reg" folder, so stored placements
        // start empty and vanish with the test.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           FTemp.filePath(QStringLiteral("reg")));
    }
    void TearDown() override
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, FDefaultPath);
        SettingsTest::TearDown();
    }
    // ShowConfig, cancelled once shown: where it stood (its frame's corner) and its inside.
    struct TShown {
        QPoint Pos;
        QRect Inside;
    };
    // The queued answer waits for the dialog, optionally moves it, records its frame corner and
    // geometry, and rejects, so ShowConfig must return false.
    static TShown showAndCancel(TVEDRASettingsForm &aDialog, const QPoint *aMoveTo = nullptr)
    {
        TShown shown;
        QTimer::singleShot(0, &aDialog, [&] {
            EXPECT_TRUE(QTest::qWaitFor([&] { return aDialog.isVisible(); }, 30000));
            if (aMoveTo)
                aDialog.move(*aMoveTo);
            shown = {aDialog.pos(), aDialog.geometry()};
            aDialog.reject();
        });
        EXPECT_FALSE(aDialog.ShowConfig());
        return shown;
    }
    QString FDefaultPath;
};

} // namespace

// Stored on a larger desktop far to the right: the dialog opens whole on this screen, at its own
// size (not squeezed into its small parent); where the user then leaves it, it opens next time.
TEST_F(SettingsPlacementTest, PlacementRestoredInsideTheScreen)
{
    {
        QWidget far;
        // A placement stored for a far larger desktop: corner at 5000,4000, size 620x440, under
        // the VEDRASettingsForm key.
        far.setGeometry(5000, 4000, 620, 440);
        StorePlacement(&far, QStringLiteral("VEDRASettingsForm"));
    }
    QWidget parent;
    // The parent is smaller than the stored size, so a dialog fitted into it would come out
    // smaller.
    parent.setGeometry(10, 10, 300, 200);
    TDeviceDrivers drivers;
    {
        TVEDRASettingsForm dialog(drivers, &parent);
        const QRect g = showAndCancel(dialog).Inside;
        const QRect screen = dialog.screen()->availableGeometry();
        // Only the position is pulled inside the available screen area; the size stays 620x440.
        EXPECT_TRUE(screen.contains(g)) << g.x() << ',' << g.y() << ' ' << g.width() << 'x' << g.height();
        EXPECT_EQ(g.size(), QSize(620, 440));
        const QPoint to(30, 40);
        // Moved to 30,40 and then cancelled, the dialog reports that corner.
        EXPECT_EQ(showAndCancel(dialog, &to).Pos, to);
    }
    TVEDRASettingsForm again(drivers, &parent);
    // A fresh dialog opens at the corner the cancelled one was left at, so the placement is stored
    // without Ok.
    EXPECT_EQ(showAndCancel(again).Pos, QPoint(30, 40));
}

// Logging on and its folder changed in the dialog: the log moves with its lines and goes on there.
TEST_F(SettingsTest, LogFolderChangedWhileLogging)
{
    const QString first = FTemp.filePath(QStringLiteral("log1"));
    const QString second = FTemp.filePath(QStringLiteral("log2"));
    Config().LogEnabled = true;
    Config().LogFolder = first;
    // ApplyLog starts the logger from Config; the file's bare name is kept to find it in the new
    // folder later.
    TVEDRASettingsForm::ApplyLog();
    ASSERT_TRUE(Logger().Active());
    Logger().Log(QByteArray("Test"), QByteArray("one"));
    const QString name = QFileInfo(Logger().FileName()).fileName();

    TDeviceDrivers drivers;
    TVEDRASettingsForm dialog(drivers);
    dialog.LoadControls();
    child<QLineEdit>(dialog, "LogFolderEdit")->setText(second);
    // StoreSettings changes only the configured folder; the second ApplyLog moves the running log
    // there.
    ASSERT_TRUE(dialog.StoreSettings());
    TVEDRASettingsForm::ApplyLog();
    Logger().Log(QByteArray("Test"), QByteArray("two"));
    const QString moved = Logger().FileName();
    Logger().Stop();
    // The log keeps its file name in the new folder and holds both lines in order, each as "Test:
    // text" ended by CRLF. The first folder is left with no files.
    EXPECT_EQ(QFileInfo(moved).absoluteFilePath(), QDir(second).absoluteFilePath(name));
    EXPECT_EQ(readFile(moved), QByteArray("Test: one\r\nTest: two\r\n"));
    EXPECT_TRUE(QDir(first).entryList(QDir::Files).isEmpty());
}
