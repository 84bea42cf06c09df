/*
 * Starts libburn and libisofs once for the program through a function-local static and keeps their
 * messages off standard error. TGrabbedDrive wraps grabbing a drive so that the drive is released
 * and its info freed when the object is destroyed.
 */
#include "disc/BurnLibrary.h"

#include "disc/DiscBurnerException.h"

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <mutex>

using namespace burn;

namespace pelmar::discimpl
{

namespace
{

struct TLibraries {
    bool Ok = false;
    TLibraries()
    {
        Ok = burn_initialize() != 0 && iso_init() >= 0;
        // The libraries talk to us through their queues only, never on standard error.
        char never[] = "NEVER", failure[] = "FAILURE", burnPrefix[] = "libburn: ";
        char isoPrefix[] = "libisofs: ";
        burn_msgs_set_severities(failure, never, burnPrefix);
        iso_set_msgs_severities(never, never, isoPrefix);
        // File names reach libisofs as UTF-8 whatever the locale says.
        char utf8[] = "UTF-8";
        iso_set_local_charset(utf8, 0);
    }
    ~TLibraries()
    {
        if (Ok) {
            iso_finish();
            burn_finish();
        }
    }
};

TLibraries &Libraries()
{
    static TLibraries libs;
    return libs;
}

} // namespace

void EnsureBurnLibrary()
{
    if (!Libraries().Ok)
        EDiscBurnerException::Check(discerr::Generic);
}

void DrainBurnMessages()
{
    char all[] = "ALL";
    char text[BURN_MSGS_MESSAGE_LEN];
    char severity[80];
    int code = 0, errnum = 0;
    // Capped at 1000 messages, so a queue that keeps refilling cannot hold the loop forever.
    for (int i = 0; i < 1000; ++i)
        if (burn_msgs_obtain(all, &code, text, &errnum, severity) <= 0)
            break;
}

TGrabbedDrive::TGrabbedDrive(const QString &aPath)
{
    EnsureBurnLibrary();
    QByteArray adr = aPath.toUtf8();
    // The address must be non-empty and must fit BURN_DRIVE_ADR_LEN together with its terminator.
    if (adr.isEmpty() || adr.size() >= BURN_DRIVE_ADR_LEN)
        EDiscBurnerException::Check(discerr::DeviceNotPresent);
    // The last argument asks the drive to load its disc while it is grabbed.
    const int rc = burn_drive_scan_and_grab(&FInfo, adr.data(), 1);
    DrainBurnMessages();
    if (rc <= 0 || !FInfo) {
        if (FInfo)
            burn_drive_info_free(FInfo);
        FInfo = nullptr;
        // A zero result is reported as a missing device; a negative result, or no info, is
        // reported as a device in use.
        EDiscBurnerException::Check(rc == 0 ? discerr::DeviceNotPresent : discerr::DeviceInUse);
    }
    FDrive = FInfo[0].drive;
}

TGrabbedDrive::~TGrabbedDrive()
{
    if (FDrive)
        burn_drive_release(FDrive, FEject ? 1 : 0);
    if (FInfo)
        burn_drive_info_free(FInfo);
    DrainBurnMessages();
}

} // namespace pelmar::discimpl
