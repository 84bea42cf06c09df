// The automatic download's decisions without a timer (the tick of the main window's
// AutoDownloadTimer): when to download, from which source, with which range.
#pragma once

#include "core/archive/SourceTypes.h"
#include "core/common/PelmarTypes.h"

#include <QString>

namespace pelmar
{

class TPrintoutsSession;

// The settings of the automatic download, as the configuration holds them.
struct TAutoDownloadSettings {
    bool AutoDownload = false;
    int Interval = 0; // seconds
    bool DownloadAfterEnabled = false;
    TDateTime DownloadAfterTime = 0; // only the time of day counts
    bool CloseAfterDownload = false;
    int DeviceType = 0; // 0 printer, 1 cash register
    QString Directory;  // the folder that receives the data; the archive when empty

    static TAutoDownloadSettings FromConfig();
};

// The interval the settings dialog accepts, in seconds.
constexpr int MinAutoDownloadInterval = 10;
constexpr int MaxAutoDownloadInterval = 999;

// The timer's interval in milliseconds; kept within the dialog's 10..999 seconds, so a missing or
// damaged setting never makes a download storm.
int AutoDownloadTimerMs(int aSeconds);

enum class TTickAction {
    Wait,     // before the time of day the downloads start at
    Busy,     // the previous download's window still exists
    Download, // a download now
};
TTickAction DecideTick(const TAutoDownloadSettings &aSettings, TDateTime aNow, bool aDownloadRunning);

// The source of a download for the configured device: the printer's or the register's
// electronic copy.
TSourceTypes AutoDownloadSource(int aDeviceType);

// A session set up for one download: all reports, new data only, into the configured folder.
void PrepareAutoDownload(TPrintoutsSession &aSession, const TAutoDownloadSettings &aSettings);

} // namespace pelmar
