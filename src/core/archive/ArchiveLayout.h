#pragma once

#include "core/archive/SourceTypes.h"
#include "core/common/PelmarTypes.h"
#include "core/config/DataPath.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace pelmar
{

// A device key as it may become a folder name: trimmed, spaces removed, then exactly 11 letters,
// digits or '-'. Anything else (a path, "..", an empty key) raises EArchiveError, because the key
// comes from a device or a file.
QByteArray DeviceKey(const QByteArray &aFiscalNo);
bool IsValidDeviceKey(const QByteArray &aKey);

// The folder name of a device: a device outside fiscal mode gets '-' as its first character.
QByteArray DeviceFolderName(const QByteArray &aKey, bool aFiscal);

// The device folder (with '/'): aExternalDir + name when an external directory is given, else
// the root + "CDData/" (aECopy) or "FMData/" + name. No file-system access; EArchiveError for a
// bad key.
QString DeviceDataDir(const QByteArray &aFiscalNo, bool aECopy, bool aFiscal,
                      const QString &aExternalDir = {});

// Makes the device folder and clears its top-level files (hidden and special files stay, and so
// does everything in subfolders): each import writes them afresh. Logs under "CreateDataDir".
// A bad key raises EArchiveError before anything is created.
QString CreateDataDir(const QByteArray &aFiscalNo, bool aECopy, bool aFiscal,
                      const QString &aExternalDir = {});

// "0057.txt" -> "0001/0057.txt", "0123.txt" -> "0100/0123.txt"; other names unchanged.
QString ArchiveSubPath(const QString &aFileName);
// The hundreds folder of a report number: "0001" for 1..99, "0100", "0200", ...
QString HundredsFolder(int aNumber);

// The "????" + aSuffix files (hidden ones too) of a folder and of its immediate subfolders, by
// path ignoring case: where the readers of a device folder look.
QStringList FindDataFiles(const QString &aFolder, const QString &aSuffix);
// Whether a folder holds fiscal-memory records: a "????.fmr" file where the fiscal-memory
// reader looks (the folder and its immediate subfolders). The one test behind opening a folder,
// whichever program opens it.
bool IsFiscalMemoryFolder(const QString &aFolder);

// Last-write time of the file in local time; 0 when it cannot be opened.
TDateTime GetFileDate(const QString &aFileName);

// One stored data file of a device folder.
struct TStoredFile {
    int PrintoutNo = 0;
    TDateTime Date = 0;
    QString File; // full path
};

struct TStoredFiles {
    QList<TStoredFile> Rows; // numbers within the asked range, sorted by path
    int Highest = 0;         // over every file found, 0 when none
};

// The "????.txt" files of a folder and of its immediate subfolders; reads, never changes.
// Without aDates every file's Date is 0 (the listing then reads no file's status).
TStoredFiles ListStoredFiles(const QString &aFolder, int aFrom, int aTo, bool aDates = true);

// What the printouts window does: prepares the device folder (clearing its top-level files)
// and lists what it holds.
TStoredFiles LoadStoredFiles(int aFrom, int aTo, const QByteArray &aFiscalNo, bool aECopy, bool aFiscal,
                             const QString &aExternalDir = {});

// The range an import for new data only reads: after the highest stored report up to 2143, or
// everything when the folder holds no report (always so for fiscal-memory folders, whose files
// lie at the top and are cleared first).
struct TNewDataRange {
    bool FullRange = true;
    int FromNo = FirstReportNumber;
    int ToNo = LastReportNumber;
    bool ClearData = true;         // false: the stored rows stay in the list and new ones follow
    QList<TStoredFile> StoredRows; // the rows the listing produced
};
bool SourceKeepsStoredFiles(TSourceTypes aSource);
TNewDataRange PrepareNewDataRange(TSourceTypes aSource, const QByteArray &aFiscalNo, bool aECopy,
                                  bool aFiscal, const QString &aExternalDir = {});

} // namespace pelmar
