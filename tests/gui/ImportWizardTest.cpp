// The import wizard: its page flow, the choices it keeps, and imports from simulated devices.
#include "gui/browser/PrintoutsWindow.h"
#include "gui/shell/MainWindow.h"
#include "gui/settings/HubChannelDialog.h"
#include "gui/settings/PortOptionsDialog.h"
#include "gui/settings/SettingsDialog.h"
#include "gui/wizard/ImportWizard.h"

#include "core/common/Interaction.h"
#include "core/config/Config.h"
#include "devices/DeviceDrivers.h"
#include "devices/printer/FiscalPrinter.h"

#include "PtyPeer.h"
#include "SimServer.h"
#include "TestUtil.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSerialPort>
#include <QSignalBlocker>
#include <QTimer>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <termios.h>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

// Finds a radio button by object name anywhere in the wizard; a missing one records a non-fatal
// failure naming it and returns null.
QRadioButton *radio(QWidget &aWizard, const char *aName)
{
    auto *r = aWizard.findChild<QRadioButton *>(QString::fromLatin1(aName));
    EXPECT_NE(r, nullptr) << aName;
    return r;
}

// A button counts as shown only when it is in the wizard's visible button list and is also visible
// within the wizard, since a listed button may still be hidden.
bool shown(const TVEDRASelectSourceForm &aWizard, QWizard::WizardButton aButton)
{
    return aWizard.VisibleButtons().contains(aButton) && aWizard.button(aButton)->isVisibleTo(&aWizard);
}

// Next, or Finish where the page has Finish; false when neither is there.
bool forward(TVEDRASelectSourceForm &aWizard)
{
    // Next is tried before CustomButton1, the button labelled "&Wykonaj" on the range page, and
    // only an enabled button is clicked, as a user could.
    for (QWizard::WizardButton b : {QWizard::NextButton, QWizard::CustomButton1})
        if (shown(aWizard, b) && aWizard.button(b)->isEnabled()) {
            aWizard.button(b)->click();
            return true;
        }
    return false;
}

// The configuration as a test leaves it for the next one.
class WizardTest : public ::testing::Test
{
protected:
    // The whole configuration is copied so TearDown can put it back, whatever a test changes: port
    // name, import range or timeout.
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        FSaved = Config();
        // Saves land in the temporary folder, where the import tests look for the stored files.
        Config().SaveDirectory = FTemp.filePath(QStringLiteral("root"));
        // Each test starts with no port; those that import set one from their simulator.
        Config().PortName.clear();
        // Messages go to FInteraction, which the import tests expect to stay empty.
        SetInteraction(&FInteraction);
    }
    void TearDown() override
    {
        SetInteraction(nullptr);
        Config() = FSaved;
    }
    QTemporaryDir FTemp;
    TConfig FSaved;
    TRecordingInteraction FInteraction;
};

// One way through the wizard: the radio buttons picked on the device, data and range pages, and
// what the run must leave behind.
struct TFlowCase {
    const char *Device;
    const char *Data; // nullptr where the page is not shown
    const char *Range;
    // Page ids in visiting order, including the page the walk ends on.
    QList<int> Pages;
    // The source type the printouts session must end with.
    TSourceTypes Source;
    // The value SourceIndex() must return.
    int Index;
    // Expected session flags; FullRange and RangeType are checked only when Range is set.
    bool OnlyNew;
    bool FullRange;
    eRangeType RangeType;
};

} // namespace

TEST_F(WizardTest, PageFlowForEveryChoice)
{
    // A card with one device folder for the card reader.
    ASSERT_TRUE(QDir(FTemp.path()).mkpath(QStringLiteral("card/ABC12345.678")));
    const QList<TFlowCase> cases = {
        {"rbPrinter", "rbECopy", "rbAll", {0, 1, 4, 5, 8}, SDCardTransmission, 3, false, true, rtFromNumber},
        {"rbPrinter",
         "rbECopy",
         "rbNewData",
         {0, 1, 4, 5, 8},
         SDCardTransmission,
         3,
         true,
         false,
         rtFromNumber},
        {"rbPrinter",
         "rbFiscalMemory",
         "rbByDates",
         {0, 1, 4, 5, 6, 8},
         PrinterFiscalMemory,
         1,
         false,
         false,
         rtFromDate},
        {"rbPrinter", "rbCache", nullptr, {0, 1, 8}, PrinterCacheMemory, 7, false, true, rtFromNumber},
        {"rbCash",
         "rbECopy",
         "rbNewData",
         {0, 1, 4, 5, 8},
         CDCardCashTransmission,
         6,
         true,
         false,
         rtFromNumber},
        {"rbCash",
         "rbFiscalMemory",
         "rbByNumbers",
         {0, 1, 4, 5, 7, 8},
         CashFiscalMemory,
         2,
         false,
         false,
         rtFromNumber},
        {"rbCash", "rbCache", nullptr, {0, 1, 8}, CashCacheMemory, 8, false, true, rtFromNumber},
        {"rbTaxi", nullptr, "rbByNumbers", {0, 5, 7, 8}, OrbaTaxiTransmission, 5, false, false, rtFromNumber},
        {"rbCardReader",
         nullptr,
         "rbAll",
         {0, 3, 5, 8},
         SDCardFileTransmission,
         4,
         false,
         true,
         rtFromNumber},
    };
    for (const TFlowCase &c : cases) {
        // Names the case in every failure message of this iteration.
        SCOPED_TRACE(std::string(c.Device) + " " + (c.Data ? c.Data : "-") + " " + (c.Range ? c.Range : "-"));
        TDeviceDrivers drivers;
        // A new wizard and new drivers for each case, so no choice carries over.
        TVEDRASelectSourceForm wizard(drivers);
        wizard.show();
        // Applies the configured range option at once, instead of waiting for the wizard's load
        // timer.
        wizard.LoadSettings();
        QList<int> pages;
        // At most 12 steps, so a flow that loops fails the page comparison instead of hanging; the
        // walk stops on the execute page.
        for (int step = 0; step < 12 && wizard.currentId() != ipExecute; ++step) {
            pages << wizard.currentId();
            switch (wizard.currentId()) {
            case ipSelectDeviceType:
                radio(wizard, c.Device)->click();
                break;
            case ipSelectDataType:
                // A case with no data choice must never reach the data page.
                ASSERT_NE(c.Data, nullptr);
                radio(wizard, c.Data)->click();
                break;
            case ipSelectDir:
                // The card reader's folder page takes the card folder made above.
                wizard.SetDataFolder(FTemp.filePath(QStringLiteral("card")));
                break;
            case ipSelectRange:
                ASSERT_NE(c.Range, nullptr);
                radio(wizard, c.Range)->click();
                break;
            default:
                break;
            }
            // A page with no enabled way forward ends the case.
            ASSERT_TRUE(forward(wizard)) << "stuck on page " << wizard.currentId();
        }
        // The execute page is recorded too, so every expected list ends with it.
        pages << wizard.currentId();
        EXPECT_EQ(pages, c.Pages);
        // The port page is left out of every flow.
        EXPECT_FALSE(wizard.Flow().Enabled(ipSelectPort));
        // Until the import has run only the status shows; no button.
        EXPECT_TRUE(wizard.VisibleButtons().isEmpty());
        ASSERT_NE(wizard.PrintoutsForm(), nullptr);
        const TPrintoutsSession &s = wizard.PrintoutsForm()->Session();
        EXPECT_EQ(s.SourceType, c.Source);
        EXPECT_EQ(wizard.SourceIndex(), c.Index);
        EXPECT_EQ(s.OnlyNew, c.OnlyNew);
        // The cache is read whole, whatever the range page holds.
        if (c.Range) {
            EXPECT_EQ(s.FullRange, c.FullRange);
            EXPECT_EQ(s.RangeType, c.RangeType);
        }
        if (c.Source == SDCardFileTransmission) {
            // The device folder is stored with native separators.
            EXPECT_EQ(s.DeviceFolder,
                      QDir::toNativeSeparators(FTemp.filePath(QStringLiteral("card/ABC12345.678"))));
        }
        // The printouts window each run leaves is deleted here, before the wizard goes out of
        // scope.
        delete wizard.PrintoutsForm();
    }
}

// The port page's "Ustawienia" (the page itself is never shown): with "Brak" nothing happens;
// with a port, the driver gets it when it has none, the port settings dialog shows, and the
// printer's line is opened with what was chosen there.
TEST_F(WizardTest, PortSettingsButtonOpensThePortDialogAndPreparesThePrinter)
{
    // A pseudo terminal whose path the test uses as a port name.
    TPtyPeer peer;
    TDeviceDrivers drivers;
    TVEDRASelectSourceForm wizard(drivers);
    auto *ports = wizard.findChild<QComboBox *>(QStringLiteral("PortNamesCB"));
    auto *button = wizard.findChild<QPushButton *>(QStringLiteral("PortSettingsBT"));
    ASSERT_NE(ports, nullptr);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Ustawienia"));

    int asked = 0;
    wizard.OnPortSettings = [&] { ++asked; };
    ports->setCurrentIndex(0);
    // Index 0 is "Brak"; with it, PortSettings neither calls the hook nor opens the printer's
    // line.
    ASSERT_EQ(ports->currentText(), QStringLiteral("Brak"));
    wizard.PortSettings();
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(drivers.Printer().IsOpen());

    // The wizard's own dialogs when the main window hands in none.
    wizard.OnPortSettings = nullptr;
    {
        // Blocking the combo's signals keeps the typed port from reaching the drivers, and the
        // name is emptied next, so PortSettings itself must hand the port over.
        const QSignalBlocker block(ports);
        ports->setEditText(peer.path());
    }
    drivers.SetPortName(QString());
    bool seen = false;
    // click() below does not return until the modal dialog closes, so the dialog is driven from a
    // zero-delay timer whose callback runs inside the dialog's event loop.
    QTimer::singleShot(0, &wizard, [&] {
        TCommConfigForm *form = nullptr;
        // Polls for up to 30 seconds until the dialog exists and is visible.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                form = wizard.findChild<TCommConfigForm *>();
                return form && form->isVisible();
            },
            30000));
        // Without a dialog, seen stays false and the check after the click fails.
        if (!form)
            return;
        seen = true;
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Właściwości: ") + peer.path());
        form->findChild<QComboBox *>(QStringLiteral("BaudRateCB"))->setCurrentText(QStringLiteral("19200"));
        form->findChild<QComboBox *>(QStringLiteral("StopBitsCB"))->setCurrentText(QStringLiteral("2"));
        form->findChild<QComboBox *>(QStringLiteral("FlowControlCB"))
            ->setCurrentText(QStringLiteral("Sprzętowe"));
        // Accepting applies the chosen settings to the printer's line.
        form->accept();
    });
    button->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(drivers.PortName(), peer.path());
    TRQTCommDevice &line = drivers.Printer().COMPort();
    ASSERT_TRUE(drivers.Printer().IsOpen());
    // Baud rate, stop bits and flow control as chosen; eight data bits and no parity are what the
    // dialog held unchanged.
    EXPECT_EQ(line.LineOptions(), (TRQTCommLineOptions{19200, 8, cprNone, csb2, cfcHardware}));
    // The pseudo terminal's own settings are read back, to show the options reached the operating
    // system and not only the driver object.
    termios t{};
    ASSERT_EQ(::tcgetattr(int(line.Port()->handle()), &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B19200));
    // CSTOPB means two stop bits and CRTSCTS means hardware flow control; IXON clear means no
    // software flow control on input.
    EXPECT_TRUE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_FALSE(t.c_iflag & IXON);

    // A port the driver already has stays; the main window's dialog is the one shown.
    drivers.CloseAll();
    drivers.SetPortName(peer.path());
    // This edit is not blocked and names another port, so the driver's name is set back to the
    // pseudo terminal right after; PortSettings must then keep that name.
    ports->setEditText(QStringLiteral("/dev/ttyUSB9 - inny"));
    drivers.SetPortName(peer.path());
    wizard.OnPortSettings = [&] { ++asked; };
    wizard.PortSettings();
    // With a hook set, the hook runs instead of the wizard's dialog: one call, after none so far.
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(drivers.PortName(), peer.path());
    EXPECT_TRUE(drivers.Printer().IsOpen());
}

// Inside the program the wizard's "Ustawienia" opens the settings dialog's own port dialogs (one
// hub channel dialog for the whole run).
TEST_F(WizardTest, PortSettingsOfTheProgramUseItsSettingsDialog)
{
    TVEDRAMainForm main;
    TVEDRASelectSourceForm wizard(main.Drivers(), &main);
    // Installs the main window's port settings hook, checked next.
    main.PrepareImportWizard(wizard);
    ASSERT_TRUE(wizard.OnPortSettings);
    // Unblocked, the edit passes the name to the main window's drivers at once.
    wizard.findChild<QComboBox *>(QStringLiteral("PortNamesCB"))
        ->setEditText(QStringLiteral("ZELCOMMHUB Foxen"));
    ASSERT_EQ(main.Drivers().PortName(), QStringLiteral("ZELCOMMHUB Foxen"));
    bool seen = false;
    // PortSettings blocks while the settings dialog's hub channel dialog is open; the timer
    // callback waits for that dialog, notes it was shown, and dismisses it.
    QTimer::singleShot(0, &wizard, [&] {
        TZELCommHubPropForm &hub = main.SettingsForm().HubForm();
        EXPECT_TRUE(QTest::qWaitFor([&] { return hub.isVisible(); }, 30000));
        seen = hub.isVisible();
        hub.reject();
    });
    wizard.PortSettings();
    EXPECT_TRUE(seen);
}

TEST_F(WizardTest, RangePageButtonsAndNewDataRule)
{
    TDeviceDrivers drivers;
    TVEDRASelectSourceForm wizard(drivers);
    wizard.show();
    wizard.LoadSettings();
    EXPECT_EQ(wizard.windowTitle(), QStringLiteral("Źródło danych"));
    // On the first page Back stays hidden, though its text is set.
    EXPECT_EQ(wizard.VisibleButtons(), (QList<QWizard::WizardButton>{
                                           QWizard::NextButton, QWizard::CancelButton, QWizard::HelpButton}));
    EXPECT_EQ(wizard.button(QWizard::NextButton)->text(), QStringLiteral("&Dalej >"));
    EXPECT_EQ(wizard.button(QWizard::BackButton)->text(), QStringLiteral("< &Wróć"));
    EXPECT_EQ(wizard.button(QWizard::CancelButton)->text(), QStringLiteral("Anuluj"));
    radio(wizard, "rbPrinter")->click();
    ASSERT_TRUE(forward(wizard));
    radio(wizard, "rbFiscalMemory")->click();
    ASSERT_TRUE(forward(wizard));
    // This forward passes the page after the data page, left at its default choice.
    ASSERT_TRUE(forward(wizard));
    ASSERT_EQ(wizard.currentId(), int(ipSelectRange));
    // The fiscal memory is read whole: no "Nowe dane".
    EXPECT_FALSE(radio(wizard, "rbNewData")->isEnabled());
    EXPECT_TRUE(shown(wizard, QWizard::CustomButton1));
    EXPECT_EQ(wizard.button(QWizard::CustomButton1)->text(), QStringLiteral("&Wykonaj"));
    // A date range needs one more page, so Next takes the place of the execute button.
    radio(wizard, "rbByDates")->click();
    EXPECT_TRUE(shown(wizard, QWizard::NextButton));
    EXPECT_FALSE(shown(wizard, QWizard::CustomButton1));
    EXPECT_TRUE(wizard.Flow().Enabled(ipSelectDateRange));
    // The number range page is left out.
    EXPECT_FALSE(wizard.Flow().Enabled(ipSelectNoRange));
    // Back to the data page: the electronic copy has new data to find.
    wizard.back();
    // Two steps back, from the range page to the data page.
    wizard.back();
    radio(wizard, "rbECopy")->click();
    ASSERT_TRUE(forward(wizard));
    ASSERT_TRUE(forward(wizard));
    EXPECT_TRUE(radio(wizard, "rbNewData")->isEnabled());
    // Closes the wizard without running an import.
    wizard.reject();
}

TEST_F(WizardTest, RangeOptionKeptBetweenRuns)
{
    // The stored value the wizard loads as rbAll, as the check below shows.
    Config().ImportRangeType = 4;
    {
        TDeviceDrivers drivers;
        TVEDRASelectSourceForm wizard(drivers);
        wizard.show();
        wizard.LoadSettings();
        EXPECT_TRUE(radio(wizard, "rbAll")->isChecked());
        radio(wizard, "rbByNumbers")->click();
        wizard.reject();
    }
    // The range is stored even when the wizard is cancelled, with rbByNumbers stored as 2.
    EXPECT_EQ(Config().ImportRangeType, 2);
    {
        TDeviceDrivers drivers;
        TVEDRASelectSourceForm wizard(drivers);
        wizard.show();
        // Checked by the load timer once the wizard shows.
        EXPECT_TRUE(QTest::qWaitFor([&] { return radio(wizard, "rbByNumbers")->isChecked(); }, 30000));
    }

    // "Nowe dane" saved, then a taxi meter, which has no new data to find: "Wszystko".
    Config().ImportRangeType = 3;
    TDeviceDrivers drivers;
    TVEDRASelectSourceForm wizard(drivers);
    wizard.show();
    wizard.LoadSettings();
    // The stored 3 loads as rbNewData.
    EXPECT_TRUE(radio(wizard, "rbNewData")->isChecked());
    radio(wizard, "rbTaxi")->click();
    // A taxi meter has no data page, so one step reaches the range page.
    ASSERT_TRUE(forward(wizard));
    ASSERT_EQ(wizard.currentId(), int(ipSelectRange));
    EXPECT_FALSE(radio(wizard, "rbNewData")->isEnabled());
    // With "Nowe dane" disabled, the choice falls back to rbAll.
    EXPECT_TRUE(radio(wizard, "rbAll")->isChecked());
    wizard.reject();
}

TEST_F(WizardTest, OtherUniqueNumberNeedsElevenCharacters)
{
    TDeviceDrivers drivers;
    TVEDRASelectSourceForm wizard(drivers);
    wizard.show();
    wizard.LoadSettings();
    // Two steps from the first page, with its default choices, reach the unique number page.
    ASSERT_TRUE(forward(wizard));
    ASSERT_TRUE(forward(wizard));
    ASSERT_EQ(wizard.currentId(), int(ipSelectUniqueID));
    auto *edit = wizard.findChild<QLineEdit *>(QStringLiteral("UniqueNoEdit"));
    ASSERT_NE(edit, nullptr);
    // Typing in the field is possible only after "rbOtherNo" is chosen.
    EXPECT_FALSE(edit->isEnabled());
    radio(wizard, "rbOtherNo")->click();
    EXPECT_TRUE(edit->isEnabled());
    QTest::keyClicks(edit, QStringLiteral("ABC1234567"));
    // Ten characters, "ABC1234567", keep Next disabled; the eleventh character enables it.
    EXPECT_FALSE(wizard.button(QWizard::NextButton)->isEnabled());
    QTest::keyClicks(edit, QStringLiteral("8"));
    EXPECT_TRUE(wizard.button(QWizard::NextButton)->isEnabled());
    // The request's device folder follows the typed number.
    EXPECT_EQ(wizard.Request().DeviceFolder, QStringLiteral("ABC12345678"));
    radio(wizard, "rbCurrentNo")->click();
    EXPECT_FALSE(edit->isEnabled());
    // Going back to the current number clears the device folder.
    EXPECT_TRUE(wizard.Request().DeviceFolder.isEmpty());
    wizard.reject();
}

TEST_F(WizardTest, FolderPageFindsTheCardAndItsDevices)
{
    // The card holds two folders named with eight characters, a dot and three, plus one that is
    // not named that way; the other folder holds one named with seven, a dot and four.
    const QString card = FTemp.filePath(QStringLiteral("media/KRVECOPY"));
    ASSERT_TRUE(QDir().mkpath(card + QStringLiteral("/XYZ00000.001")));
    ASSERT_TRUE(QDir().mkpath(card + QStringLiteral("/ABC12345.678")));
    ASSERT_TRUE(QDir().mkpath(card + QStringLiteral("/not-a-device")));
    ASSERT_TRUE(QDir().mkpath(FTemp.filePath(QStringLiteral("empty/ABC1234.5678"))));
    TDeviceDrivers drivers;
    TVEDRASelectSourceForm wizard(drivers);
    // The wizard sees only these two volumes: one labelled "SYSTEM" and one unlabelled that holds
    // the card.
    wizard.Volumes = [&] {
        return QList<TVolume>{{QStringLiteral("SYSTEM"), FTemp.filePath(QStringLiteral("empty"))},
                              {QString(), card}};
    };
    wizard.show();
    wizard.LoadSettings();
    radio(wizard, "rbCardReader")->click();
    ASSERT_TRUE(forward(wizard));
    ASSERT_EQ(wizard.currentId(), int(ipSelectDir));
    auto *devices = wizard.findChild<QComboBox *>(QStringLiteral("DeviceCB"));
    ASSERT_NE(devices, nullptr);
    // The folder page picks the card, whose folder holds device folders, not the first volume
    // listed.
    EXPECT_EQ(wizard.DataFolder(), card);
    // "XYZ00000.001" and "ABC12345.678" are listed; "not-a-device" is not.
    ASSERT_EQ(devices->count(), 2);
    // The first entry is the full native path of ABC12345.678.
    EXPECT_EQ(devices->itemText(0), QDir::toNativeSeparators(card + QStringLiteral("/ABC12345.678")));
    EXPECT_TRUE(shown(wizard, QWizard::NextButton));
    // A folder without device folders: nothing found, no way on.
    wizard.SetDataFolder(FTemp.filePath(QStringLiteral("empty")));
    // ABC1234.5678 is not taken as a device folder, so the list shows only the placeholder and
    // Next disappears.
    EXPECT_EQ(devices->currentText(), QStringLiteral("(nie znaleziono)"));
    EXPECT_FALSE(shown(wizard, QWizard::NextButton));
    wizard.reject();
}

namespace
{

// With PELMAR_SCREENSHOTS set (scripts/screenshots.sh), the README's pictures of a demo import.
void screenshot(QWidget &aWidget, const char *aName)
{
    // With the variable empty or unset, no picture is taken.
    const QString dir = qEnvironmentVariable("PELMAR_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    // Pending layout and paint events run first, so the picture shows the current state.
    QCoreApplication::processEvents();
    EXPECT_TRUE(aWidget.grab().save(QDir(dir).filePath(QString::fromLatin1(aName)))) << aName;
}

// One import through the wizard, as the user clicks it; the printouts window it leaves.
TVEDRAPrintoutsForm *importThroughWizard(TVEDRAMainForm &aMain, const char *aDevice, const char *aData,
                                         const char *aRange, const char *aScreenshot = nullptr)
{
    // The wizard is parented to the main window and lives only for this call. The printouts form
    // it returns outlives it: the printer import test finds that form in the main window's MDI
    // area.
    TVEDRASelectSourceForm wizard(aMain.Drivers(), &aMain);
    aMain.PrepareImportWizard(wizard);
    wizard.show();
    wizard.LoadSettings();
    // The main window's drivers must already hold the configured port name.
    EXPECT_EQ(aMain.Drivers().PortName(), Config().PortName);
    radio(wizard, aDevice)->click();
    EXPECT_TRUE(forward(wizard));
    if (aData) {
        radio(wizard, aData)->click();
        EXPECT_TRUE(forward(wizard));
        EXPECT_TRUE(forward(wizard)); // "Aktualny"
    }
    radio(wizard, aRange)->click();
    // The picture is taken with the range chosen, before the import starts.
    if (aScreenshot)
        screenshot(wizard, aScreenshot);
    // On the range page this clicks "&Wykonaj", and the import runs on the execute page.
    EXPECT_TRUE(forward(wizard));
    EXPECT_EQ(wizard.currentId(), int(ipExecute));
    // Waits up to two minutes for the import to finish.
    EXPECT_TRUE(QTest::qWaitFor([&] { return wizard.Finished(); }, 120000));
    EXPECT_EQ(wizard.page(ipExecute)->subTitle(), QStringLiteral("Koniec."));
    // Once the import is done, Finish is the only button, labelled "&Koniec".
    EXPECT_EQ(wizard.VisibleButtons(), QList<QWizard::WizardButton>{QWizard::FinishButton});
    EXPECT_EQ(wizard.button(QWizard::FinishButton)->text(), QStringLiteral("&Koniec"));
    wizard.button(QWizard::FinishButton)->click();
    // Clicking Finish accepts the dialog.
    EXPECT_EQ(wizard.result(), int(QDialog::Accepted));
    return wizard.PrintoutsForm();
}

// Shared by the simulators, so every import's device folder is ABC12345678 and four reports are
// expected.
const QStringList Plan{QStringLiteral("--seed"),      QStringLiteral("5"),
                       QStringLiteral("--reports"),   QStringLiteral("4"),
                       QStringLiteral("--unique-no"), QStringLiteral("ABC12345678")};

} // namespace

// "Import" -> "Drukarka fiskalna" -> "Kopia elektroniczna" -> "Aktualny" -> "Wszystko" -> "Wykonaj"
// against the simulated printer; then "Nowe dane" finds nothing more.
TEST_F(WizardTest, ImportsAPrinterIntoTheArchive)
{
    // The simulated printer listens on a pseudo terminal whose path becomes the configured port.
    auto sim = TSimServer::printerPty(Plan);
    ASSERT_TRUE(sim->ok()) << sim->error().toStdString();
    Config().PortName = sim->portPath();
    // Loads as rbAll, so the first run starts on "Wszystko".
    Config().ImportRangeType = 4;
    TVEDRAMainForm main;
    // A fixed size for the pictures.
    main.resize(1100, 720);
    main.show();
    TVEDRAPrintoutsForm *form =
        importThroughWizard(main, "rbPrinter", "rbECopy", "rbAll", "screenshot-wizard.png");
    // Any message shown during the import is printed with the failure.
    EXPECT_TRUE(FInteraction.Messages.isEmpty()) << FInteraction.messageTexts().join(u'\n').toStdString();
    ASSERT_NE(form, nullptr);
    screenshot(main, "screenshot-import.png");
    form->Tabs()->setCurrentIndex(1);
    screenshot(main, "screenshot-report.png");
    form->Tabs()->setCurrentIndex(0);
    // The printouts window stays, one of the main window's children, with the files.
    ASSERT_EQ(main.MdiArea()->subWindowList().size(), 1);
    EXPECT_EQ(main.MdiArea()->subWindowList().first()->widget(), form);
    const QList<TPrintoutRow> rows = form->Session().Rows();
    // Four rows, one per report asked for in Plan.
    ASSERT_EQ(rows.size(), 4);
    const QString device = Config().SaveDirectory + QStringLiteral("/Karvent/CDData/ABC12345678");
    const QStringList stored = snapshotTree(device).keys();
    for (const TPrintoutRow &r : rows) {
        EXPECT_TRUE(r.File.startsWith(device)) << r.File.toStdString();
        EXPECT_TRUE(QFileInfo(r.File).isFile()) << r.File.toStdString();
    }
    EXPECT_TRUE(stored.contains(QStringLiteral("idhist.txt"))) << stored.join(u' ').toStdString();
    EXPECT_FALSE(form->Session().ReportLines().isEmpty());

    // Nothing new the second time: the archive stays as it was.
    const auto before = snapshotTree(device);
    form = importThroughWizard(main, "rbPrinter", "rbECopy", "rbNewData");
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Session().Rows().size(), 4);
    EXPECT_EQ(snapshotTree(device), before);
    // The "Nowe dane" choice of the second run is stored as 3.
    EXPECT_EQ(Config().ImportRangeType, 3);
}

TEST_F(WizardTest, ImportsACashRegisterIntoTheArchive)
{
    // The simulator first writes an archive from the same plan; the register then serves that
    // device folder over a pseudo terminal.
    const TRun made =
        sim(QStringList{QStringLiteral("archive"), FTemp.filePath(QStringLiteral("sim"))} + Plan);
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    TSimServer server(QStringList{QStringLiteral("cash"), QStringLiteral("--pty"), QStringLiteral("--device"),
                                  FTemp.filePath(QStringLiteral("sim/ABC12345678"))} +
                      Plan);
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    Config().PortName = server.portPath();
    TVEDRAMainForm main;
    TVEDRAPrintoutsForm *form = importThroughWizard(main, "rbCash", "rbECopy", "rbAll");
    EXPECT_TRUE(FInteraction.Messages.isEmpty()) << FInteraction.messageTexts().join(u'\n').toStdString();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Session().SourceType, CDCardCashTransmission);
    const QString device = Config().SaveDirectory + QStringLiteral("/Karvent/CDData/ABC12345678");
    ASSERT_EQ(form->Session().Rows().size(), 4);
    for (const TPrintoutRow &r : form->Session().Rows())
        EXPECT_TRUE(r.File.startsWith(device) && QFileInfo(r.File).isFile()) << r.File.toStdString();
}

// The register's channel of the communication hub: the port name says which channel, and the
// register's driver goes through the hub service, which passes the bytes to the register.
TEST_F(WizardTest, ImportsACashRegisterThroughTheHub)
{
    const TRun made =
        sim(QStringList{QStringLiteral("archive"), FTemp.filePath(QStringLiteral("sim"))} + Plan);
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    // The register listens on TCP; port 0 lets the system pick a free port, which tcpPort() reads
    // back.
    TSimServer cash(QStringList{QStringLiteral("cash"), QStringLiteral("--tcp"), QStringLiteral("0"),
                                QStringLiteral("--device"),
                                FTemp.filePath(QStringLiteral("sim/ABC12345678"))} +
                    Plan);
    ASSERT_TRUE(cash.ok()) << cash.error().toStdString();
    const QString hubName = FTemp.filePath(QStringLiteral("hub"));
    // Channel 2 is the register's ("Przeglądarka - Kasa"); channel 1 leads nowhere.
    TSimServer hub({QStringLiteral("hub"), QStringLiteral("--name"), hubName, QStringLiteral("--channel"),
                    QStringLiteral("2=tcp:") + QString::number(cash.tcpPort())});
    ASSERT_TRUE(hub.ok()) << hub.error().toStdString();
    TVEDRAMainForm main;
    // The printer driver is pointed at the hub by the name the hub server was started with.
    main.Drivers().Printer().HubServer = hubName;
    // This port name selects the hub, as the settings test shows with its hub channel dialog.
    Config().PortName = QStringLiteral("ZELCOMMHUB Foxen");
    TVEDRAPrintoutsForm *form = importThroughWizard(main, "rbCash", "rbECopy", "rbAll");
    EXPECT_TRUE(FInteraction.Messages.isEmpty()) << FInteraction.messageTexts().join(u'\n').toStdString();
    ASSERT_NE(form, nullptr);
    const QString device = Config().SaveDirectory + QStringLiteral("/Karvent/CDData/ABC12345678");
    ASSERT_EQ(form->Session().Rows().size(), 4);
    for (const TPrintoutRow &r : form->Session().Rows())
        EXPECT_TRUE(r.File.startsWith(device) && QFileInfo(r.File).isFile()) << r.File.toStdString();
    // The printer's line stayed closed while the register had the channel.
    EXPECT_FALSE(main.Drivers().Printer().IsOpen());
}

TEST_F(WizardTest, ImportsATaxiMeterIntoTheArchive)
{
    TSimServer server({QStringLiteral("taxi"), QStringLiteral("--pty"), QStringLiteral("--reports"),
                       QStringLiteral("4"), QStringLiteral("--unique-no"), QStringLiteral("ABC12345678")});
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    Config().PortName = server.portPath();
    // The configured timeout is set to 3000 for this run; TearDown restores it.
    Config().Timeout = 3000;
    TVEDRAMainForm main;
    // The line an earlier import closed is prepared again.
    main.Drivers().CloseAll();
    // A taxi meter has no data page, so no data choice is passed.
    TVEDRAPrintoutsForm *form = importThroughWizard(main, "rbTaxi", nullptr, "rbAll");
    EXPECT_TRUE(FInteraction.Messages.isEmpty()) << FInteraction.messageTexts().join(u'\n').toStdString();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Session().SourceType, OrbaTaxiTransmission);
    // The meter's files go to a different folder than the printer's and the register's.
    const QString device = Config().SaveDirectory + QStringLiteral("/Karvent/FMData/ABC12345678");
    const QStringList stored = snapshotTree(device).keys();
    EXPECT_TRUE(stored.contains(QStringLiteral("device.xml"))) << stored.join(u' ').toStdString();
    EXPECT_TRUE(stored.contains(QStringLiteral("0001.fmr"))) << stored.join(u' ').toStdString();
    // One row per daily report the meter holds, each a file of the archive.
    ASSERT_EQ(form->Session().Rows().size(), 4);
    for (const TPrintoutRow &r : form->Session().Rows())
        EXPECT_TRUE(r.File.startsWith(device) && QFileInfo(r.File).isFile()) << r.File.toStdString();
}

// A card in the reader: the folder page finds the card and its device folder, and the import
// copies the card's files into the archive.
TEST_F(WizardTest, ImportsAMemoryCardIntoTheArchive)
{
    const QString card = FTemp.filePath(QStringLiteral("media/KRVECOPY"));
    const TRun made =
        sim(QStringList{QStringLiteral("archive"), card, QStringLiteral("--card-layout")} + Plan);
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    TVEDRAMainForm main;
    TVEDRASelectSourceForm wizard(main.Drivers(), &main);
    main.PrepareImportWizard(wizard);
    // The only volume is the card, so the folder page picks it.
    wizard.Volumes = [&] { return QList<TVolume>{{QStringLiteral("KRVECOPY"), card}}; };
    wizard.show();
    wizard.LoadSettings();
    radio(wizard, "rbCardReader")->click();
    ASSERT_TRUE(forward(wizard));
    ASSERT_EQ(wizard.currentId(), int(ipSelectDir));
    // The folder page leads straight to the range page; a card reader has no data page.
    ASSERT_TRUE(forward(wizard));
    ASSERT_EQ(wizard.currentId(), int(ipSelectRange));
    radio(wizard, "rbAll")->click();
    ASSERT_TRUE(forward(wizard));
    // Taken step by step rather than through importThroughWizard, which expects the data and
    // unique number pages.
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.Finished(); }, 120000));
    EXPECT_EQ(wizard.page(ipExecute)->subTitle(), QStringLiteral("Koniec."));
    wizard.button(QWizard::FinishButton)->click();
    EXPECT_TRUE(FInteraction.Messages.isEmpty()) << FInteraction.messageTexts().join(u'\n').toStdString();
    TVEDRAPrintoutsForm *form = wizard.PrintoutsForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Session().SourceType, SDCardFileTransmission);
    const QString device = Config().SaveDirectory + QStringLiteral("/Karvent/CDData/ABC12345678");
    ASSERT_EQ(form->Session().Rows().size(), 4);
    for (const TPrintoutRow &r : form->Session().Rows())
        EXPECT_TRUE(r.File.startsWith(device) && QFileInfo(r.File).isFile()) << r.File.toStdString();
}

// A register out of fiscal mode keeps its copy in its own folder ("-" in front), and "Nowe dane"
// finds there what the first import stored.
TEST_F(WizardTest, NonFiscalCashRegisterNewDataFindsWhatWasStored)
{
    const TRun made =
        sim(QStringList{QStringLiteral("archive"), FTemp.filePath(QStringLiteral("sim"))} + Plan);
    ASSERT_EQ(made.ExitCode, 0) << made.Err.toStdString();
    // The register is started out of fiscal mode.
    TSimServer server(QStringList{QStringLiteral("cash"), QStringLiteral("--pty"),
                                  QStringLiteral("--non-fiscal"), QStringLiteral("--device"),
                                  FTemp.filePath(QStringLiteral("sim/ABC12345678"))} +
                      Plan);
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    Config().PortName = server.portPath();
    TVEDRAMainForm main;
    TVEDRAPrintoutsForm *form = importThroughWizard(main, "rbCash", "rbECopy", "rbAll");
    ASSERT_NE(form, nullptr);
    ASSERT_EQ(form->Session().Rows().size(), 4);
    // The folder's first character gives way to "-".
    const QString device = Config().SaveDirectory + QStringLiteral("/Karvent/CDData/-BC12345678");
    for (const TPrintoutRow &r : form->Session().Rows())
        EXPECT_TRUE(r.File.startsWith(device) && QFileInfo(r.File).isFile()) << r.File.toStdString();
    const auto before = snapshotTree(device);

    form = importThroughWizard(main, "rbCash", "rbECopy", "rbNewData");
    ASSERT_NE(form, nullptr);
    // The second run finds no new data; the rows and the stored folder stay as the first run left
    // them.
    EXPECT_FALSE(form->Session().NewData());
    EXPECT_EQ(form->Session().Rows().size(), 4);
    EXPECT_EQ(snapshotTree(device), before);
    EXPECT_TRUE(FInteraction.Messages.isEmpty()) << FInteraction.messageTexts().join(u'\n').toStdString();
}
