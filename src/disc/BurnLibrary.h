// uDiscBurner: what the recorder and the mastering code share about libburn and libisofs.
#pragma once

#include <QString>

namespace burn
{
struct burn_drive;
struct burn_drive_info;
} // namespace burn

namespace pelmar::discimpl
{

// Starts both libraries once for the whole program and shuts them down at its end.
void EnsureBurnLibrary();
// Drops the libraries' queued messages (they would pile up between runs).
void DrainBurnMessages();

// A drive opened exclusively for one job; released (and ejected when asked) when it goes.
class TGrabbedDrive
{
public:
    explicit TGrabbedDrive(const QString &aPath);
    ~TGrabbedDrive();
    TGrabbedDrive(const TGrabbedDrive &) = delete;
    TGrabbedDrive &operator=(const TGrabbedDrive &) = delete;

    burn::burn_drive *Drive() const { return FDrive; }
    burn::burn_drive_info *Info() const { return FInfo; }
    void SetEjectOnRelease(bool aEject) { FEject = aEject; }

private:
    burn::burn_drive_info *FInfo = nullptr;
    burn::burn_drive *FDrive = nullptr;
    bool FEject = false;
};

} // namespace pelmar::discimpl
