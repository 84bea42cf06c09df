/*
 * Finds the electronic-copy archive, lists its device folders, and stages either one of them or
 * the whole archive onto a disc master.
 */
#include "disc/ArchiveDisc.h"

#include "disc/DiscBurnerException.h"
#include "disc/DiscMaster.h"

#include "core/archive/ArchiveLayout.h"

#include <QDir>

namespace pelmar
{

QString ArchiveECopyFolder()
{
    return GetDataPath() + QStringLiteral("CDData/");
}

QStringList ArchiveDeviceKeys(const QString &aArchiveFolder)
{
    QStringList keys;
    // The eleven-character wildcard already keeps only names of that length, and the size check
    // applies the same rule again.
    for (const QString &name :
         QDir(aArchiveFolder)
             .entryList({QStringLiteral("???????????")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (name.size() == 11)
            keys << name;
    return keys;
}

void StageArchiveContent(TDiscMaster &aMaster, const QString &aArchiveFolder, const QString &aEntry)
{
    const QString archive = QDir(aArchiveFolder).absolutePath();
    // An exact device key is tested first. Only an entry that is not a key is checked for
    // "Wszystkie", which stages the whole archive at the disc root.
    const bool device = ArchiveDeviceKeys(archive).contains(aEntry);
    if (!device && aEntry.contains(AllDevicesEntry())) {
        aMaster.JolietAddFolder(archive, QStringLiteral("\\"), QStringLiteral("*"), true, true);
        return;
    }
    // Only a folder the archive lists may be named: never a path out of it.
    if (!device)
        throw EDiscBurnerException(QStringLiteral("Brak folderu urządzenia %1 w archiwum %2")
                                       .arg(aEntry, QDir::toNativeSeparators(archive)));
    aMaster.JolietAddFolder(QDir(archive).filePath(aEntry), u'\\' + aEntry, QStringLiteral("*"), true, true);
}

} // namespace pelmar
