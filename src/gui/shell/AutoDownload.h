// The automatic download of new data on a timer (AutoDownloadTimer of VEDRAMainForms).
#pragma once

#include "core/common/PelmarTypes.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>

class QWidget;

namespace pelmar
{

class TDeviceDrivers;
class TTrayIcon;
class TVEDRAPrintoutsForm;

// Every tick downloads the new electronic copy of the configured device into a printouts window
// of its own, one download at a time; new data shows the balloon "Pobrano nowe dane".
class TAutoDownload : public QObject
{
    Q_OBJECT
public:
    TAutoDownload(TDeviceDrivers &aDrivers, TTrayIcon &aTray, QWidget *aOwner);
    ~TAutoDownload() override;

    // The clock the time-of-day gate reads; the system's by default.
    std::function<TDateTime()> Clock;
    // True while another transfer may use the drivers (the import wizard is open): a tick then
    // only re-arms, as it does while its own download runs.
    std::function<bool()> DriversBusy;

    // Arms the timer with the configured interval when the download is on, stops it otherwise.
    void Start();
    // One tick of the timer (AutoDownloadTimerTimer).
    void Tick();

    QTimer &Timer() { return FTimer; }
    // The window of the download in progress; none between downloads.
    TVEDRAPrintoutsForm *DownloadForm() const { return FAutoDownloadForm; }
    int DownloadsStarted() const { return FStarted; }

signals:
    // A download's window, before its import starts.
    void DownloadStarted(TVEDRAPrintoutsForm *aForm);
    // A download brought new data and the program is to end after it.
    void CloseRequested();

private:
    bool Download();

    TDeviceDrivers &FDrivers;
    TTrayIcon &FTray;
    QWidget *FOwner;
    QTimer FTimer;
    QPointer<TVEDRAPrintoutsForm> FAutoDownloadForm;
    int FStarted = 0;
};

} // namespace pelmar
