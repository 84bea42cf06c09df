// The automatic download against the simulated printer, with a clock the test sets; the tray.
#include "gui/browser/PrintoutsWindow.h"
#include "gui/shell/AutoDownload.h"
#include "gui/shell/MainWindow.h"
#include "gui/shell/TrayIcon.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/Interaction.h"
#include "core/config/Config.h"

#include "SimServer.h"
#include "TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMap>
#include <QMenuBar>
#include <QTimer>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

// Fixture that swaps the global configuration for one pointing into a temporary folder, sends
// saves to a config file there and captures user messages. TearDown restores all of it.
class AutoDownloadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        // The whole configuration is copied, so TearDown can put it back however a test changes
        // its fields.
        FSaved = Config();
        Config().SaveDirectory = FTemp.filePath(QStringLiteral("root"));
        Config().Directory = FTemp.filePath(QStringLiteral("auto"));
        // The port is cleared so no real printer is used; startPrinter points it at the
        // simulator's pseudo-terminal.
        Config().PortName.clear();
        Config().AutoDownload = true;
        Config().AutoDownloadInteval = 10;
        Config().DownloadAfterEnabled = false;
        Config().CloseAfterDownload = false;
        Config().DeviceType = 0;
        Config().PortTypeID = 0;
        // Whatever a test saves goes to its own file.
        SetConfigFile(FTemp.filePath(QStringLiteral("config.xml")));
        // Messages that would reach the user are recorded in FInteraction instead, so tests can
        // check them.
        SetInteraction(&FInteraction);
    }
    void TearDown() override
    {
        // The interaction and the config file are detached before the configuration is restored,
        // so nothing keeps using the fixture's objects after the test.
        SetInteraction(nullptr);
        SetConfigFile(QString());
        Config() = FSaved;
    }
    // A printer with four daily reports on a pseudo-terminal, named in the configuration.
    std::unique_ptr<TSimServer> startPrinter()
    {
        // The simulator arguments fix the seed, the number of reports and the device number, so
        // every download sees the same data.
        auto sim = TSimServer::printerPty({QStringLiteral("--seed"), QStringLiteral("5"),
                                           QStringLiteral("--reports"), QStringLiteral("4"),
                                           QStringLiteral("--unique-no"), QStringLiteral("ABC12345678")});
        EXPECT_TRUE(sim->ok()) << sim->error().toStdString();
        Config().PortName = sim->portPath();
        return sim;
    }
    // Builds a moment on one fixed day, so tests vary only the time of day against the
    // download-after time.
    static TDateTime at(int aHour, int aMinute) { return EncodeDateTime(2026, 12, 13, aHour, aMinute); }

    QTemporaryDir FTemp;
    TConfig FSaved;
    TRecordingInteraction FInteraction;
};

} // namespace

TEST_F(AutoDownloadTest, TimeGateThenNewDataThenNothingNew)
{
    auto sim = startPrinter();
    Config().DownloadAfterEnabled = true;
    // Downloads are allowed only from 14:00 onward, as read from the clock the test controls.
    Config().DownloadAfterTime = EncodeTime(14, 0, 0, 0);
    TVEDRAMainForm main;
    TAutoDownload &auto_ = main.AutoDownload();
    TDateTime now = at(13, 59);
    // Clock replaces the system time, so changing now moves each tick across the gate.
    auto_.Clock = [&] { return now; };

    // Before 14:00 a tick only re-arms.
    auto_.Tick();
    EXPECT_EQ(auto_.DownloadsStarted(), 0);
    EXPECT_TRUE(auto_.Timer().isActive());
    EXPECT_TRUE(main.Tray().Balloons().isEmpty());

    now = at(14, 0);
    // At exactly 14:00 the gate is open, since the time is no longer before it.
    auto_.Tick();
    EXPECT_EQ(auto_.DownloadsStarted(), 1);
    EXPECT_TRUE(FInteraction.Messages.isEmpty()) << FInteraction.messageTexts().join(u'\n').toStdString();
    ASSERT_EQ(main.Tray().Balloons().size(), 1);
    EXPECT_EQ(main.Tray().Balloons()[0].Title, QStringLiteral("KARVENT Pelmar 1.1.6"));
    EXPECT_EQ(main.Tray().Balloons()[0].Text, QStringLiteral("Pobrano nowe dane"));
    // The download form is gone once the tick returns, so the whole download ran inside Tick.
    EXPECT_EQ(auto_.DownloadForm(), nullptr);
    EXPECT_TRUE(auto_.Timer().isActive());
    // Into the configured folder, not the archive.
    const auto stored = snapshotTree(Config().Directory);
    EXPECT_FALSE(stored.isEmpty());
    // No path under the archive root names the device, which shows the automatic download wrote
    // only to the configured folder.
    for (const QString &f : snapshotTree(Config().SaveDirectory).keys())
        EXPECT_FALSE(f.contains(QStringLiteral("ABC12345678"))) << f.toStdString();

    // Nothing new: no balloon, nothing changed.
    now = at(18, 30);
    auto_.Tick();
    // A download still starts on every tick past the gate; only the lack of new data suppresses
    // the balloon.
    EXPECT_EQ(auto_.DownloadsStarted(), 2);
    EXPECT_EQ(main.Tray().Balloons().size(), 1);
    EXPECT_EQ(snapshotTree(Config().Directory), stored);

    // Switched off in between: the tick does its work and does not re-arm.
    Config().AutoDownload = false;
    auto_.Tick();
    EXPECT_FALSE(auto_.Timer().isActive());
}

TEST_F(AutoDownloadTest, NoSecondDownloadWhileOneRuns)
{
    auto sim = startPrinter();
    TVEDRAMainForm main;
    TAutoDownload &auto_ = main.AutoDownload();
    int nested = 0;
    // DownloadStarted passes the form doing the download. The hook wraps that form's status
    // callback so it can tick again while the first download is still running.
    QObject::connect(&auto_, &TAutoDownload::DownloadStarted, [&](TVEDRAPrintoutsForm *aForm) {
        // The existing callback is kept and called first, so the form's own status handling still
        // runs.
        TUpdateStatus own = aForm->Session().OnUpdateStatus;
        // The timer may fire while the download waits on the printer.
        aForm->Session().OnUpdateStatus = [&, own](const QByteArray &aFile, const QByteArray &aMessage,
                                                   int aRetr) {
            if (own)
                own(aFile, aMessage, aRetr);
            // Only the first status update re-enters, so the nested tick is tried just once.
            if (nested++ == 0) {
                auto_.Tick();
                // During the nested tick the first form is still present, and the count below
                // shows no second download began.
                EXPECT_NE(auto_.DownloadForm(), nullptr);
            }
        };
    });
    auto_.Tick();
    EXPECT_GT(nested, 0);
    EXPECT_EQ(auto_.DownloadsStarted(), 1);
    EXPECT_EQ(main.Tray().Balloons().size(), 1);
    EXPECT_TRUE(auto_.Timer().isActive());
}

TEST_F(AutoDownloadTest, ClosesTheMainWindowAfterNewDataAndSavesTheConfiguration)
{
    auto sim = startPrinter();
    Config().CloseAfterDownload = true;
    auto *main = new TVEDRAMainForm;
    // Delete-on-close is turned off so the window outlives its closing, and the test deletes it
    // itself.
    main->setAttribute(Qt::WA_DeleteOnClose, false);
    main->show();
    main->SetLastDirOpen(QStringLiteral("/ostatni/katalog"));
    bool closed = false;
    // destroyed must not fire: closing only hides the window here.
    QObject::connect(main, &QObject::destroyed, [&] { closed = true; });
    main->AutoDownload().Tick();
    // The window closes once the tick is over, from the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main->isVisible(); }, 10000));
    const QByteArray saved = readFile(FTemp.filePath(QStringLiteral("config.xml")));
    // The configuration was saved on close, including the last directory set above.
    EXPECT_TRUE(saved.contains("CloseAfterDownload=")) << saved.constData();
    EXPECT_TRUE(saved.contains("/ostatni/katalog")) << saved.constData();
    EXPECT_FALSE(closed);
    delete main;
}

TEST_F(AutoDownloadTest, NoNewDataDoesNotClose)
{
    // A printer that cannot be reached brings nothing: the program goes on.
    Config().CloseAfterDownload = true;
    // A port name that reaches no printer, so the download fails.
    Config().PortName = QStringLiteral("Brak");
    TVEDRAMainForm main;
    main.show();
    main.AutoDownload().Tick();
    EXPECT_EQ(main.AutoDownload().DownloadsStarted(), 1);
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.Tray().Balloons().isEmpty());
    // The failure was shown, and the timer is armed to try again.
    EXPECT_FALSE(FInteraction.Messages.isEmpty());
    EXPECT_TRUE(main.AutoDownload().Timer().isActive());
}

TEST_F(AutoDownloadTest, IntervalIsClampedWhenTheTimerStarts)
{
    TVEDRAMainForm main;
    struct TCase {
        int Seconds;
        int Ms;
    };
    // Seconds become milliseconds, raised to 10 s at the bottom and capped at 999 s. So 0, 1 and
    // 10 all give 10000, 300 gives 300000, and 100000 gives 999000.
    for (const TCase &c :
         {TCase{0, 10000}, TCase{1, 10000}, TCase{10, 10000}, TCase{300, 300000}, TCase{100000, 999000}}) {
        Config().AutoDownloadInteval = c.Seconds;
        // Start is called again on the same timer each time, and each restart takes the new
        // interval.
        main.AutoDownload().Start();
        EXPECT_TRUE(main.AutoDownload().Timer().isActive());
        EXPECT_EQ(main.AutoDownload().Timer().interval(), c.Ms) << c.Seconds;
    }
    Config().AutoDownload = false;
    // With the feature switched off, Start leaves the timer stopped.
    main.AutoDownload().Start();
    EXPECT_FALSE(main.AutoDownload().Timer().isActive());
}

TEST_F(AutoDownloadTest, HideToTrayAndRestore)
{
    Config().AutoDownload = false;
    TVEDRAMainForm main;
    main.show();
    // Tray availability is forced, so the result does not depend on the desktop the test runs in.
    main.Tray().SetAvailableForTests(true);
    EXPECT_EQ(main.Tray().Hint(), QStringLiteral("raz"));
    ASSERT_NE(main.Action(QStringLiteral("acHideForm")), nullptr);
    EXPECT_EQ(main.Action(QStringLiteral("acHideForm"))->text().remove(u'&'),
              QStringLiteral("Minimalizuj do Paska zadań"));
    QStringList menu;
    for (QAction *a : main.Tray().Menu()->actions())
        menu << a->text().remove(u'&');
    EXPECT_EQ(menu, QStringList{QStringLiteral("Przywróć")});

    // Hiding to the tray also arms the timer when automatic download is on.
    Config().AutoDownload = true;
    main.Action(QStringLiteral("acHideForm"))->trigger();
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(main.Tray().IsShown());
    EXPECT_TRUE(main.AutoDownload().Timer().isActive());
    main.Action(QStringLiteral("acShow"))->trigger();
    EXPECT_TRUE(main.isVisible());
    EXPECT_FALSE(main.Tray().IsShown());

    // Without a tray the window would be out of reach: it is minimised instead.
    main.Tray().SetAvailableForTests(false);
    main.Action(QStringLiteral("acHideForm"))->trigger();
    EXPECT_TRUE(main.isVisible());
    EXPECT_TRUE(main.isMinimized());
}

TEST_F(AutoDownloadTest, WaitsWhileTheImportWizardHasTheDrivers)
{
    auto sim = startPrinter();
    TVEDRAMainForm main;
    int startedDuring = -1;
    bool wizardShown = false;
    // The import action opens a modal wizard and blocks. This timer runs inside the wizard's event
    // loop, ticks there, and then rejects the wizard so trigger can return.
    QTimer::singleShot(50, [&] {
        auto *wizard = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        wizardShown = wizard && wizard->objectName() == QStringLiteral("VEDRASelectSourceForm");
        main.AutoDownload().Tick();
        startedDuring = main.AutoDownload().DownloadsStarted();
        if (wizard)
            wizard->reject();
    });
    main.Action(QStringLiteral("acImport"))->trigger();
    EXPECT_TRUE(wizardShown);
    // No download starts while the wizard holds the drivers, yet the timer stays armed for a later
    // try.
    EXPECT_EQ(startedDuring, 0);
    EXPECT_TRUE(main.AutoDownload().Timer().isActive());
    // Once the wizard is gone, the next tick downloads.
    main.AutoDownload().Tick();
    EXPECT_EQ(main.AutoDownload().DownloadsStarted(), 1);
}
