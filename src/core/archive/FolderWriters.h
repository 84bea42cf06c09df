#pragma once

// The one way an import reaches a device folder of the archive: a lock per device, a stage
// beside the folder, and the rules that decide what the folder holds afterwards.

#include "core/common/StagedFolder.h"
#include "core/formats/FMRecord.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace pelmar
{

class TDeviceInfo;

// The lock file of a device folder name ("ABC12345678", "-BC12345678") in the data root (or
// the external directory): one per device, shared by its electronic-copy and fiscal-memory
// folders.
QString DeviceLockFile(const QString &aFolderName, const QString &aExternalDir = {});
// Holds the device's lock; EFolderBusy "Trwa już import urządzenia …" while a live process
// imports the same device.
std::unique_ptr<TFolderLock> LockDevice(const QString &aFolderName, const QString &aExternalDir = {});

// What dead runs left in the archive (stages, old folders of a swap, temporary files), for every
// device whose lock is free; a folder left under its old name is put back. Run at start.
void CleanArchiveLeftovers(const QString &aExternalDir = {});

// Whether a daily report record (whose number orders the fiscal memory).
bool IsDailyReportKind(TFMRecordType aType);

// The electronic-copy folder of a device. Files are staged and moved over their namesakes on
// Commit(); every other file of the folder stays as it was.
class TECopyFolderWriter
{
public:
    TECopyFolderWriter(const QByteArray &aKey, bool aFiscal, const QString &aExternalDir = {});
    ~TECopyFolderWriter();
    // The device folder (ending with '/').
    const QString &Folder() const { return FFolder; }
    // Where a file of the folder is staged (aRelative as in the folder: "id.txt",
    // "0100/0123.txt"); parent folders are created.
    QString File(const QString &aRelative) const;
    bool IsEmpty() const { return FStage->IsEmpty(); }
    void Commit();

private:
    QString FFolder;
    std::unique_ptr<TFolderLock> FLock;
    std::unique_ptr<TStagedFolder> FStage;
};

// The fiscal-memory folder of a device.
//
// The records of a memory are ordered by their daily reports: each record belongs to the daily
// report it is or that follows it (a rate change, a reset, a currency record lies before the
// report it precedes; records after the last daily report form the tail). A reading replaces
// the stored records from its first daily report (with the records before it when the reading
// brought any) to its last daily report, and keeps every stored record outside. A full reading
// replaces all; one that ends below the highest stored report was cut short and changes nothing
// (ECutReading). The tail of a partial reading is kept only when nothing is stored after it.
//
// The folder is rebuilt in a stage: the kept and read records numbered afresh (NNNN.fmr in
// their order), "device.xml", the texts the caller builds from all of them, and every file and
// folder of the old folder the program does not write (linked, never copied over or removed);
// then swapped in at once.
class TFMFolderWriter
{
public:
    TFMFolderWriter(const QByteArray &aKey, bool aFiscal, const QString &aExternalDir = {});
    ~TFMFolderWriter();
    const QString &Folder() const { return FFolder; }

    // The reading's records, in the order read.
    void Add(const RFMRecord &aRecord);
    int Count() const { return int(FRead.size()); }
    int HighestRead() const;
    // The highest daily report number the folder holds now.
    int HighestStored() const;

    // Builds the stage and swaps it in. aFull: the reading asked for the whole memory.
    // aBuildTexts writes the texts into the stage folder given, from the records there.
    void Commit(bool aFull, const TDeviceInfo &aInfo,
                const std::function<void(const QString &aStage)> &aBuildTexts);

    // The names the program writes into a fiscal-memory folder (NNNN.fmr, NNNN.txt, range.txt,
    // device.xml); everything else is the user's.
    static bool IsProgramFile(const QString &aName);

private:
    QList<RFMRecord> Merged(bool aFull) const;
    QString FFolder;
    std::unique_ptr<TFolderLock> FLock;
    QList<RFMRecord> FRead;
    QList<bool> FWithoutRates; // a daily report read before any rate change of the reading
    bool FRateSeen = false;
};

// Thrown when a full reading ends below what the archive holds.
PELMAR_DECLARE_ERROR(ECutReading, EPelmarError)

} // namespace pelmar
