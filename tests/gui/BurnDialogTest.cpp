/*
 * Drives the burn dialog against a simulated archive. Each test fills a temporary CDData folder
 * with device folders made by the simulator, builds the dialog on it, and checks the lists,
 * buttons, status text and the image written. Scanning of system drives is switched off, so the
 * drive list holds only recorders the test supplies plus the image-file entry. Messages go to a
 * recording interaction, and written ISO files are listed with bsdtar to check their contents.
 */
#include "GuiTestMain.h"

#include "gui/disc/BurnDialog.h"
#include "gui/shell/MainWindow.h"

#include "disc/DiscRecorder.h"

#include "core/common/Interaction.h"

#include "TestUtil.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

// Returns the text of every combo box item in display order.
QStringList itemsOf(const QComboBox *aBox)
{
    QStringList out;
    for (int i = 0; i < aBox->count(); ++i)
        out << aBox->itemText(i);
    return out;
}

// A recorder with its tray empty.
class TEmptyRecorder : public TDiscRecorder
{
public:
    TEmptyRecorder()
        : TDiscRecorder(QStringLiteral("/dev/sr7"), QStringLiteral("PLEXTOR"), QStringLiteral("PX-W4824A"),
                        QStringLiteral("1.04"), rtCDRW)
    {
    }
    // An empty medium state means no disc, which MediaFlagsOf maps to mfNoMedia.
    TDiscMediumState MediumState() override { return {}; }
};

class BurnDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The lists must not depend on the drives of the machine running the tests.
        TDiscMaster::SetScanSystemRecorders(false);
        SetInteraction(&FShown);
        Archive = FDir.filePath(QStringLiteral("CDData"));
        QDir().mkpath(Archive);
    }
    void TearDown() override
    {
        SetInteraction(nullptr);
        // Turned back on so later tests in the same process scan again.
        TDiscMaster::SetScanSystemRecorders(true);
    }
    void MakeDevice(const QString &aKey)
    {
        // Runs the simulator's archive command to put a device folder named aKey, holding three
        // reports, under Archive. A non-zero exit stops the test.
        const TRun r = sim({QStringLiteral("archive"), Archive, QStringLiteral("--unique-no"), aKey,
                            QStringLiteral("--reports"), QStringLiteral("3")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    }
    QString Out(const QString &aName) const { return FDir.filePath(aName); }

    QTemporaryDir FDir;
    QString Archive;
    TRecordingInteraction FShown;
};

} // namespace

TEST_F(BurnDialog, EmptyArchiveHasNothingToBurn)
{
    // With an empty archive the device list shows only a not-found placeholder, and burning is
    // disabled.
    TVEDRABurnForm form(nullptr, Archive);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Nagrywanie"));
    EXPECT_EQ(itemsOf(form.DeviceList()), QStringList{QStringLiteral("(nie znaleziono)")});
    EXPECT_FALSE(form.BurnButton()->isEnabled());
    EXPECT_TRUE(form.BurnButton()->isDefault());
    EXPECT_EQ(form.CancelButton()->text(), QStringLiteral("Anuluj"));
}

// No recorder: the dialog says so and offers the image file, which it then writes.
TEST_F(BurnDialog, NoRecorderOffersTheImageFile)
{
    MakeDevice(QStringLiteral("XYZ00000042"));
    MakeDevice(QStringLiteral("ABC12345678"));
    TVEDRABurnForm form(nullptr, Archive);
    // Device folders are listed sorted and followed by an entry covering all of them; the first is
    // selected.
    EXPECT_EQ(itemsOf(form.DeviceList()),
              (QStringList{QStringLiteral("ABC12345678"), QStringLiteral("XYZ00000042"),
                           QStringLiteral("Wszystkie")}));
    EXPECT_EQ(form.DeviceList()->currentIndex(), 0);
    // With no recorder, the drive list holds only the image-file entry.
    EXPECT_EQ(itemsOf(form.DriveList()), QStringList{TVEDRABurnForm::ImageFileEntry()});
    EXPECT_EQ(form.StatusLabel()->text(),
              QStringLiteral("Nie znaleziono nagrywarki. Można zapisać obraz płyty do pliku ISO."));
    EXPECT_TRUE(form.BurnButton()->isEnabled());

    // Cancelling the file choice does nothing.
    form.AskImageFile = [] { return QString(); };
    // An empty name from AskImageFile aborts before burning, so the cancel button keeps its label.
    form.Burn();
    EXPECT_EQ(form.CancelButton()->text(), QStringLiteral("Anuluj"));

    const QString iso = Out(QStringLiteral("archiwum.iso"));
    form.AskImageFile = [&] { return iso; };
    QStringList seen;
    bool buttonsOff = true;
    auto &master = form.DiscMaster();
    // The dialog's own progress handler is kept and called from the wrapper. The progress bar
    // therefore still advances while the test samples the label and buttons.
    auto writer = master.OnBlockProgress;
    master.OnBlockProgress = [&](int aDone, int aTotal) {
        seen << form.StatusLabel()->text();
        buttonsOff = buttonsOff && !form.BurnButton()->isEnabled() && !form.CancelButton()->isEnabled();
        writer(aDone, aTotal);
    };
    // Index 2 is the all-devices entry, so both device folders go into the image.
    form.DeviceList()->setCurrentIndex(2);
    form.Burn();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), QStringLiteral("Nagrywanie..."));
    EXPECT_TRUE(buttonsOff);
    EXPECT_EQ(form.StatusLabel()->text(), QStringLiteral("Koniec"));
    EXPECT_EQ(form.CancelButton()->text(), QStringLiteral("Koniec"));
    // Both buttons are enabled again after the burn, with the cancel button now relabelled.
    EXPECT_TRUE(form.BurnButton()->isEnabled() && form.CancelButton()->isEnabled());
    EXPECT_EQ(form.ProgressBar()->value(), form.ProgressBar()->maximum());
    EXPECT_TRUE(FShown.Messages.isEmpty());
    const TRun r = run(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), iso});
    EXPECT_TRUE(r.Out.contains("ABC12345678/0001/0003.txt")) << r.Out.constData();
    EXPECT_TRUE(r.Out.contains("XYZ00000042/idhist.txt"));
}

// A drive without a disc ends with the reason shown, never with a bare "Koniec".
TEST_F(BurnDialog, NoDiscIsReported)
{
    MakeDevice(QStringLiteral("ABC12345678"));
    TVEDRABurnForm form(nullptr, Archive);
    // Adding a recorder puts it before the image-file entry, labelled with vendor and product, and
    // leaves the status label empty.
    form.AddRecorder(std::make_unique<TEmptyRecorder>());
    EXPECT_EQ(itemsOf(form.DriveList()),
              (QStringList{QStringLiteral("PLEXTOR PX-W4824A"), TVEDRABurnForm::ImageFileEntry()}));
    EXPECT_EQ(form.StatusLabel()->text(), QString());
    form.DriveList()->setCurrentIndex(0);
    // Selecting the drive makes it the master's active recorder.
    EXPECT_EQ(form.DiscMaster().ActiveRecorder()->Path(), QStringLiteral("/dev/sr7"));
    form.Burn();
    // The no-disc error is shown in the label and passed once to the interaction.
    EXPECT_EQ(form.StatusLabel()->text(), QStringLiteral("There is no disc in the device."));
    EXPECT_EQ(FShown.messageTexts(), QStringList{QStringLiteral("There is no disc in the device.")});
    EXPECT_EQ(form.CancelButton()->text(), QStringLiteral("Koniec"));
    EXPECT_TRUE(form.BurnButton()->isEnabled() && form.CancelButton()->isEnabled());
}

// A recorder the dialog is given (here the pseudo-drive of an image file) burns one device.
TEST_F(BurnDialog, RecorderBurnsOneDevice)
{
    MakeDevice(QStringLiteral("ABC12345678"));
    const QString iso = Out(QStringLiteral("drive.iso"));
    // The third argument lists recorder paths to open; this stdio: path becomes the first drive
    // and is selected.
    TVEDRABurnForm form(nullptr, Archive, {QStringLiteral("stdio:") + iso});
    ASSERT_EQ(form.DriveList()->count(), 2);
    EXPECT_EQ(form.DriveList()->currentIndex(), 0);
    EXPECT_EQ(form.StatusLabel()->text(), QString());
    EXPECT_EQ(form.DiscMaster().ActiveRecorder()->Path(), QStringLiteral("stdio:") + iso);
    form.Burn();
    EXPECT_EQ(form.StatusLabel()->text(), QStringLiteral("Koniec"));
    EXPECT_TRUE(FShown.Messages.isEmpty()) << FShown.messageTexts().join(u'\n').toStdString();
    const TRun r = run(QStringLiteral("bsdtar"), {QStringLiteral("-tf"), iso});
    EXPECT_TRUE(r.Out.contains("ABC12345678/0001/0001.txt")) << r.Out.constData();
    EXPECT_FALSE(r.Out.contains("manifest.txt"));
}

TEST_F(BurnDialog, LinkInTheArchiveIsRefused)
{
    MakeDevice(QStringLiteral("ABC12345678"));
    const QString link = Archive + QStringLiteral("/ABC12345678/0001/0099.txt");
    // A link inside a device folder that points outside the archive.
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/passwd"), link));
    TVEDRABurnForm form(nullptr, Archive);
    const QString iso = Out(QStringLiteral("x.iso"));
    form.AskImageFile = [&] { return iso; };
    form.Burn();
    const QString expected =
        QStringLiteral("Dowiązanie symboliczne w archiwum nie zostanie nagrane na płytę: ") + link;
    EXPECT_EQ(form.StatusLabel()->text(), expected);
    EXPECT_EQ(FShown.messageTexts(), QStringList{expected});
    // The refusal comes before the image file is created, so no partial ISO remains.
    EXPECT_FALSE(QFileInfo::exists(iso));
}

TEST(BurnAction, MainWindowOffersNagraj)
{
    TVEDRAMainForm form;
    QAction *burn = form.Action(QStringLiteral("acBurn"));
    ASSERT_NE(burn, nullptr);
    EXPECT_EQ(QString(burn->text()).remove(u'&'), QStringLiteral("Nagraj")); // with its Alt accelerator
    // The burn action is reached both from the Functions menu and from the toolbar, each found by
    // object name.
    auto *functions = form.menuBar()->findChild<QMenu *>(QStringLiteral("mnFunctions"));
    ASSERT_NE(functions, nullptr);
    EXPECT_EQ(QString(functions->title()).remove(u'&'), QStringLiteral("Funkcje"));
    EXPECT_TRUE(functions->actions().contains(burn));
    EXPECT_TRUE(form.findChild<QToolBar *>(QStringLiteral("ToolBar"))->actions().contains(burn));
}
