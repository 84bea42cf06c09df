/*
 * Runs the automatic download on a timer. Start arms the timer with the configured interval, and
 * each Tick stops it, asks DecideTick whether to download now, and then re-arms it through Start.
 * A download builds a hidden printouts window and prepares its session from the configuration. It
 * opens the port on the drivers and gives the session the printer link or the cash register before
 * the window imports. FAutoDownloadForm is set only while a download's window exists, and ticks
 * read it as "busy".
 */
#include "gui/shell/AutoDownload.h"

#include "gui/browser/PrintoutsWindow.h"
#include "gui/common/GuiSupport.h"
#include "gui/shell/TrayIcon.h"

#include "core/archive/DownloadSchedule.h"
#include "core/common/DateTimeUtils.h"
#include "core/config/Config.h"
#include "devices/DeviceDrivers.h"
#include "devices/cashregister/Q5Device.h"
#include "devices/printer/PrinterLinkAdapter.h"

#include <QWidget>

#include <exception>

namespace pelmar
{

// The 3000 ms interval holds only until Start sets the configured one. The Clock default reads
// Now, and a test can swap it.
TAutoDownload::TAutoDownload(TDeviceDrivers &aDrivers, TTrayIcon &aTray, QWidget *aOwner)
    : QObject(aOwner)
    , Clock([] { return Now(); })
    , FDrivers(aDrivers)
    , FTray(aTray)
    , FOwner(aOwner)
{
    FTimer.setObjectName(QStringLiteral("AutoDownloadTimer"));
    FTimer.setInterval(3000);
    connect(&FTimer, &QTimer::timeout, this, &TAutoDownload::Tick);
}

TAutoDownload::~TAutoDownload()
{
    FTimer.stop();
    delete FAutoDownloadForm;
}

void TAutoDownload::Start()
{
    if (Config().AutoDownload) {
        FTimer.setInterval(AutoDownloadTimerMs(Config().AutoDownloadInteval));
        FTimer.start();
    } else {
        FTimer.stop();
    }
}

// The timer is stopped first, so nothing re-enters while a download runs. Any exception is caught
// so the window is deleted and the timer re-armed before the failure is rethrown inside RunAction.
// close is true only when new data came and CloseAfterDownload is set.
void TAutoDownload::Tick()
{
    FTimer.stop();
    bool close = false;
    std::exception_ptr failure;
    const TAutoDownloadSettings settings = TAutoDownloadSettings::FromConfig();
    // A tick that comes while a download waits on its device only re-arms.
    const bool busy = FAutoDownloadForm || (DriversBusy && DriversBusy());
    if (DecideTick(settings, Clock(), busy) == TTickAction::Download) {
        try {
            close = Download() && settings.CloseAfterDownload;
        } catch (...) {
            failure = std::current_exception();
        }
        // Deleting the window nulls the QPointer, so the next tick no longer counts as busy.
        delete FAutoDownloadForm;
    }
    if (Config().AutoDownload)
        Start();
    if (failure)
        RunAction([&] { std::rethrow_exception(failure); });
    if (close)
        emit CloseRequested();
}

bool TAutoDownload::Download()
{
    ++FStarted;
    // The window is the download's: it is never shown and goes with the tick.
    auto *form = new TVEDRAPrintoutsForm(FOwner);
    form->setWindowFlag(Qt::Window);
    form->hide();
    FAutoDownloadForm = form;
    TPrintoutsSession &session = form->Session();
    PrepareAutoDownload(session, TAutoDownloadSettings::FromConfig());
    // An SDCardTransmission source opens the port for the printer and links the printer; any other
    // source uses the cash register.
    const bool printer = session.SourceType == SDCardTransmission;
    FDrivers.OpenPort(FDrivers.PortName(), printer);
    if (printer)
        session.PrinterLink = &FDrivers.PrinterLink();
    else
        session.CashRegister = &FDrivers.CashRegister();
    emit DownloadStarted(form);
    form->OpenData();
    const bool newData = session.NewData();
    if (newData && FOwner)
        FTray.ShowBalloon(FOwner->windowTitle(), QStringLiteral("Pobrano nowe dane"));
    else if (newData)
        FTray.ShowBalloon(QString(), QStringLiteral("Pobrano nowe dane"));
    // The window may already be gone after OpenData; the QPointer is then null and close is
    // skipped.
    if (FAutoDownloadForm)
        FAutoDownloadForm->close();
    return newData;
}

} // namespace pelmar
