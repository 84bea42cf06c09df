#pragma once

#include "core/common/Errors.h"

#include <QString>

#include <memory>

class QLockFile;

namespace pelmar
{

// Another live process imports into the same device folder.
PELMAR_DECLARE_ERROR(EFolderBusy, EPelmarError)

// A lock file held by one live process (QLockFile). A lock left by a process that has died is
// taken over; one of a live process is never, however old it is.
class TFolderLock
{
public:
    // Raises EFolderBusy with aBusyText when a live process holds aLockFile.
    TFolderLock(const QString &aLockFile, const QString &aBusyText);
    ~TFolderLock();
    TFolderLock(const TFolderLock &) = delete;
    TFolderLock &operator=(const TFolderLock &) = delete;
    const QString &FileName() const { return FFileName; }
    // Takes aLockFile when it is free (or its holder is dead); empty when a live process holds it.
    static std::unique_ptr<TFolderLock> TryTake(const QString &aLockFile);

private:
    TFolderLock() = default;
    QString FFileName;
    std::unique_ptr<QLockFile> FLock;
};

// Stage and swap for imports: what an import brings is written into a fresh folder beside the
// target (same file system, hidden name) and moved into place by Commit() only when it is
// complete. Destroyed without Commit(), the staging folder goes and the target is untouched.
//
//   smMerge:   every staged file moves over its namesake in the target (one atomic rename per
//              file); files the import did not bring stay as they were.
//   smReplace: the staged folder becomes the target in one step (the two folders exchanged by
//              renameat2 RENAME_EXCHANGE); where the file system cannot exchange, two renames,
//              the previous folder kept under ".NAME.old-*" until the new one is in place.
//
// A process killed at any moment leaves the target as it was plus only complete files. Built
// with the target's lock held, the constructor removes what dead runs left beside the target
// (their staging folders, temporary files) and puts back a folder a run killed between the two
// renames left under its old name; without the lock it touches nothing but its own folder.
class TStagedFolder
{
public:
    enum TMode { smMerge, smReplace };

    TStagedFolder(const QString &aTarget, TMode aMode, const TFolderLock *aLock = nullptr);
    ~TStagedFolder();
    TStagedFolder(const TStagedFolder &) = delete;
    TStagedFolder &operator=(const TStagedFolder &) = delete;

    // The staging folder (exists from construction).
    const QString &Path() const { return FPath; }
    const QString &Target() const { return FTarget; }
    // A path inside the staging folder; its parent folders are created.
    QString File(const QString &aRelative) const;
    bool IsEmpty() const;

    // Moves the staged files into place; EInOutError when a move fails (what was moved stays,
    // each moved file is complete). Committing twice is an error.
    void Commit();
    // Drops what was staged (the destructor does it too).
    void Discard();

    // Cleans what dead runs left beside aTarget (staging folders, old folders, temporary files
    // of atomic writes in it). Only with the target's lock held: a live run's stage is its own.
    static void RemoveLeftovers(const QString &aTarget);

    // Whether a name is one a stage or an atomic write gives its temporary files and folders
    // (".NAME.staging-*", ".NAME.old-*", "NAME.XXXXXX" of a file the program writes, lock
    // files): never data, never listed, burned or searched.
    static bool IsTemporaryName(const QString &aFileName);

    // Test seam: false makes the swap use the two renames as on a file system without exchange.
    static void SetExchangeAllowed(bool aAllowed);

private:
    QString FTarget;
    QString FPath;
    TMode FMode;
    bool FDone = false;
};

// One step of a folder writer that changes the file system (a file written into a stage, a
// rename of the swap, a removal). For the crash tests: PELMAR_TEST_STEP_LOG names a file that
// gets one line per step; PELMAR_TEST_KILL_AT=N makes the process die (SIGKILL) at step N;
// PELMAR_TEST_NO_EXCHANGE makes the swap take the two renames.
void FileSystemStep(const char *aWhat);

} // namespace pelmar
