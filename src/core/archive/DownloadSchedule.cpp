/*
 * Turns the stored settings into the automatic download's choices: FromConfig copies the
 * configuration, AutoDownloadTimerMs sizes the timer, DecideTick says on each tick whether to
 * wait, skip or download, and PrepareAutoDownload fills a session for that download. The functions
 * keep no state, so the caller passes the current time and whether a download is still running.
 */
#include "core/archive/DownloadSchedule.h"

#include "core/archive/PrintoutsSession.h"
#include "core/config/Config.h"

#include <algorithm>
#include <cmath>

namespace pelmar
{

namespace
{

// The time of day in whole milliseconds; rounding keeps 14:00 stored as a fraction equal to
// 14:00 of the clock.
qint64 MillisecondsOfDay(TDateTime aValue)
{
    const double fraction = std::fabs(aValue - std::trunc(aValue));
    // The modulo folds a fraction that rounds to a whole day back to midnight: 0.9999999999 gives
    // 86399999.99, which rounds to 86400000 and becomes 0.
    return std::llround(fraction * 86400000.0) % 86400000;
}

} // namespace

TAutoDownloadSettings TAutoDownloadSettings::FromConfig()
{
    const TConfig &c = Config();
    TAutoDownloadSettings s;
    s.AutoDownload = c.AutoDownload;
    s.Interval = c.AutoDownloadInteval;
    s.DownloadAfterEnabled = c.DownloadAfterEnabled;
    s.DownloadAfterTime = c.DownloadAfterTime;
    s.CloseAfterDownload = c.CloseAfterDownload;
    s.DeviceType = c.DeviceType;
    s.Directory = c.Directory;
    return s;
}

int AutoDownloadTimerMs(int aSeconds)
{
    // Example: 5 seconds gives 10000, 1500 gives 999000, and a value within 10..999 is only
    // scaled.
    return std::clamp(aSeconds, MinAutoDownloadInterval, MaxAutoDownloadInterval) * 1000;
}

TTickAction DecideTick(const TAutoDownloadSettings &aSettings, TDateTime aNow, bool aDownloadRunning)
{
    // The start time is checked before the running download, so the answer is Wait even while a
    // download runs. With a start of 14:00, a tick at 13:59:59.5 compares 50399500 with 50400000
    // and waits.
    if (aSettings.DownloadAfterEnabled &&
        MillisecondsOfDay(aNow) < MillisecondsOfDay(aSettings.DownloadAfterTime))
        return TTickAction::Wait;
    if (aDownloadRunning)
        return TTickAction::Busy;
    return TTickAction::Download;
}

TSourceTypes AutoDownloadSource(int aDeviceType)
{
    // Any non-zero device type selects the register's source, not only 1.
    return aDeviceType != 0 ? CDCardCashTransmission : SDCardTransmission;
}

void PrepareAutoDownload(TPrintoutsSession &aSession, const TAutoDownloadSettings &aSettings)
{
    aSession.SourceType = AutoDownloadSource(aSettings.DeviceType);
    aSession.FromNo = FirstReportNumber;
    aSession.ToNo = LastReportNumber;
    aSession.RangeType = rtFromNumber;
    aSession.FullRange = false;
    aSession.OnlyNew = true;
    aSession.ExternalData = aSettings.Directory;
}

} // namespace pelmar
