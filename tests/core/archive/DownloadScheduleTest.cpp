// The automatic download's tick decisions with a given clock.
#include "core/archive/DownloadSchedule.h"

#include "core/archive/PrintoutsSession.h"
#include "core/common/DateTimeUtils.h"

#include <gtest/gtest.h>

using namespace pelmar;

// Downloading is allowed from the set time of day to midnight: 14:00:00 itself downloads, and
// 00:00:00 waits.
TEST(DownloadSchedule, TimeOfDayGate)
{
    TAutoDownloadSettings s;
    s.AutoDownload = true;
    s.DownloadAfterEnabled = true;
    // Only the time of day of the setting counts, whatever its date.
    s.DownloadAfterTime = EncodeDateTime(1999, 5, 1, 14, 0);
    struct TCase {
        int Hour, Min, Sec;
        TTickAction Expected;
    };
    for (const TCase &c : {TCase{13, 59, 59, TTickAction::Wait}, TCase{0, 0, 0, TTickAction::Wait},
                           TCase{14, 0, 0, TTickAction::Download}, TCase{14, 0, 1, TTickAction::Download},
                           TCase{23, 59, 59, TTickAction::Download}}) {
        // The trace label is hour×100+minute, for example 1359.
        SCOPED_TRACE(c.Hour * 100 + c.Min);
        EXPECT_EQ(DecideTick(s, EncodeDateTime(2026, 12, 13, c.Hour, c.Min, c.Sec), false), c.Expected);
    }
    // Without the gate any time will do; a running download always waits for its turn.
    s.DownloadAfterEnabled = false;
    EXPECT_EQ(DecideTick(s, EncodeDateTime(2026, 12, 13, 1, 0), false), TTickAction::Download);
    // When a download is already running, the answer is Busy whether the gate is on or off.
    EXPECT_EQ(DecideTick(s, EncodeDateTime(2026, 12, 13, 15, 0), true), TTickAction::Busy);
    s.DownloadAfterEnabled = true;
    EXPECT_EQ(DecideTick(s, EncodeDateTime(2026, 12, 13, 15, 0), true), TTickAction::Busy);
}

// The setting is in seconds and becomes milliseconds. Values below 10 are raised to 10 s, and
// values above 999 are lowered to 999 s, so 5000 gives 999000.
TEST(DownloadSchedule, IntervalIsClamped)
{
    EXPECT_EQ(AutoDownloadTimerMs(10), 10000);
    EXPECT_EQ(AutoDownloadTimerMs(120), 120000);
    EXPECT_EQ(AutoDownloadTimerMs(0), 10000);
    EXPECT_EQ(AutoDownloadTimerMs(1), 10000);
    EXPECT_EQ(AutoDownloadTimerMs(-5), 10000);
    EXPECT_EQ(AutoDownloadTimerMs(5000), 999000);
}

// FullRange and FromNo are set first to show that preparation overwrites them: device type 1 gives
// card-cash transmission, range numbers 0 to 2143 from number, new records only, and the directory
// as external data.
TEST(DownloadSchedule, SessionForTheConfiguredDevice)
{
    TAutoDownloadSettings s;
    s.DeviceType = 1;
    s.Directory = QStringLiteral("/srv/dane");
    TPrintoutsSession session;
    session.FullRange = true;
    session.FromNo = 5;
    PrepareAutoDownload(session, s);
    EXPECT_EQ(session.SourceType, CDCardCashTransmission);
    EXPECT_EQ(session.FromNo, 0);
    EXPECT_EQ(session.ToNo, 2143);
    EXPECT_EQ(session.RangeType, rtFromNumber);
    EXPECT_FALSE(session.FullRange);
    EXPECT_TRUE(session.OnlyNew);
    EXPECT_EQ(session.ExternalData, QStringLiteral("/srv/dane"));
    // Device type 0 gives plain SD-card transmission.
    EXPECT_EQ(AutoDownloadSource(0), SDCardTransmission);
}
