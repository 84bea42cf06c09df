// VEDRABurnForms: what the burn dialog and "pelmar-cli burn" put on a disc.
#pragma once

#include <QString>
#include <QStringList>

namespace pelmar
{

class TDiscMaster;

// The entry of the device list that stands for the whole electronic-copy archive.
inline QString AllDevicesEntry()
{
    return QStringLiteral("Wszystkie");
}

// The electronic-copy part of the archive: the data root + "CDData/".
QString ArchiveECopyFolder();

// The device folders directly in aArchiveFolder whose names have eleven characters, sorted.
QStringList ArchiveDeviceKeys(const QString &aArchiveFolder);

// Stages one device's folder as "\KEY" with everything below it, or, for an entry holding
// "Wszystkie", the whole archive folder at the disc root. A key that is not one of the
// archive's device folders is refused.
void StageArchiveContent(TDiscMaster &aMaster, const QString &aArchiveFolder, const QString &aEntry);

} // namespace pelmar
