#pragma once

#include <QString>

namespace pelmar
{

// Stage and swap for imports: what an import brings is written into a fresh folder beside the
// target (same file system, hidden name) and moved into place by Commit() only when it is
// complete. Destroyed without Commit(), the staging folder goes and the target is untouched.
//
//   smMerge:   every staged file moves over its namesake in the target (one atomic rename per
//              file); files the import did not bring stay as they were.
//   smReplace: the staged folder becomes the target as a whole (two renames); the previous
//              folder is removed only after the new one is in place.
//
// A process killed at any moment leaves the target as it was plus only complete files; the
// next TStagedFolder on the same target (or RemoveLeftovers) removes what the killed run
// staged and, if it died between the two renames of a replace, puts the old folder back.
class TStagedFolder
{
public:
    enum TMode { smMerge, smReplace };

    TStagedFolder(const QString &aTarget, TMode aMode);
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

    // Cleans what killed runs left beside aTarget (its staging and old folders).
    static void RemoveLeftovers(const QString &aTarget);

private:
    QString FTarget;
    QString FPath;
    TMode FMode;
    bool FDone = false;
};

} // namespace pelmar
