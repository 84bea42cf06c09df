/*
 * Implements the folder lock and the stage-and-swap writer. A TFolderLock taken first lets the
 * TStagedFolder constructor clear what dead runs left beside the target. The import then writes
 * into the hidden staging folder through File(), and Commit() moves the result in by a rename, an
 * exchange or one replacement per file. The destructor discards an uncommitted stage, so an
 * exception that unwinds past it leaves the target as it was. Each change to the file system is
 * announced through FileSystemStep first, so the crash tests can log or kill the process between
 * any two steps.
 */
#include "core/common/StagedFolder.h"

#include "core/common/Errors.h"
#include "core/common/FileUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QLockFile>
#include <QRegularExpression>
#include <QUuid>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace pelmar
{

namespace
{

// A process-wide switch read by Exchange and set by SetExchangeAllowed; false sends every later
// replace of an existing folder onto the two-rename path.
std::atomic<bool> gExchangeAllowed{true};

// The path is made absolute, cleaned and stripped of trailing slashes, so fileName() is the
// folder's own name and the leftover prefixes match. The loop stops at one character so the root
// "/" survives. Example: "dev1/" run from /data gives "/data/dev1".
QString CleanTarget(const QString &aTarget)
{
    QString t = QDir::cleanPath(QFileInfo(aTarget).absoluteFilePath());
    while (t.size() > 1 && t.endsWith(u'/'))
        t.chop(1);
    return t;
}

QString StagingPrefix(const QString &aName)
{
    return u'.' + aName + QStringLiteral(".staging-");
}
QString OldPrefix(const QString &aName)
{
    return u'.' + aName + QStringLiteral(".old-");
}

QString Unique()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(12);
}

// The POSIX calls below take byte paths, so names go through Qt's local file-name encoding.
QByteArray Native(const QString &aPath)
{
    return QFile::encodeName(aPath);
}

// rename(2) replaces an existing file atomically; QFile::rename refuses to.
bool ReplaceRename(const QString &aFrom, const QString &aTo)
{
    return std::rename(Native(aFrom).constData(), Native(aTo).constData()) == 0;
}

// Both names stay taken at every moment: the two folders trade places in one step.
bool Exchange(const QString &aA, const QString &aB)
{
#ifdef RENAME_EXCHANGE
    // PELMAR_TEST_NO_EXCHANGE: the crash tests' file system without exchange.
    static const bool refused = qEnvironmentVariableIsSet("PELMAR_TEST_NO_EXCHANGE");
    // Either switch returns false, and Commit then takes the two renames.
    if (!gExchangeAllowed || refused)
        return false;
    return ::renameat2(AT_FDCWD, Native(aA).constData(), AT_FDCWD, Native(aB).constData(), RENAME_EXCHANGE) ==
           0;
#else
    // Built without RENAME_EXCHANGE, every replace of an existing folder takes the two renames.
    Q_UNUSED(aA);
    Q_UNUSED(aB);
    return false;
#endif
}

// The names of the files the program writes into a device folder, as QSaveFile's temporaries
// of them end (".XXXXXX").
const QRegularExpression &TemporaryFileName()
{
    // Example: "0001.txt.aB3xY9" and "DEVICE.XML.abcdef" match, while "0001.txt" and
    // "0001.txt.tmp" do not.
    static const QRegularExpression re(
        QStringLiteral("^(?:[0-9]{4}\\.(?:txt|fmr|bz)|id\\.txt|idhist\\.txt|cache\\.txt|range\\.txt|"
                       "device\\.xml)\\.[A-Za-z0-9]{6}$"),
        QRegularExpression::CaseInsensitiveOption);
    return re;
}

void RemoveTemporaryFiles(const QString &aFolder)
{
    // Only aFolder and its direct subfolders are searched; deeper levels are not.
    const QDir dir(aFolder);
    if (!dir.exists())
        return;
    const auto clean = [](const QDir &aDir) {
        for (const QString &f : aDir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (TemporaryFileName().match(f).hasMatch()) {
                FileSystemStep("remove temporary file");
                QFile::remove(aDir.filePath(f));
            }
    };
    clean(dir);
    for (const QString &d : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        clean(QDir(dir.filePath(d)));
}

} // namespace

void FileSystemStep(const char *aWhat)
{
    // Both settings are read once per process. With neither set, the call returns before counting.
    static const QString log = qEnvironmentVariable("PELMAR_TEST_STEP_LOG");
    static const int killAt = qEnvironmentVariableIntValue("PELMAR_TEST_KILL_AT");
    static std::atomic<int> step{0};
    if (log.isEmpty() && killAt <= 0)
        return;
    const int n = ++step;
    if (!log.isEmpty()) {
        // The file is opened and closed for each line, so the line of a step that is about to be
        // killed is already on disk before raise.
        QFile f(log);
        if (f.open(QIODevice::Append))
            f.write(QByteArray::number(n) + ' ' + aWhat + '\n');
    }
    // The kill comes before the step itself runs, so the test sees the state just before it.
    if (n == killAt)
        ::raise(SIGKILL);
}

// --- TFolderLock

TFolderLock::TFolderLock(const QString &aLockFile, const QString &aBusyText)
    : FFileName(aLockFile)
    , FLock(std::make_unique<QLockFile>(aLockFile))
{
    ForceDirectories(QFileInfo(aLockFile).absolutePath());
    // An import may hold its device for hours: only a dead holder makes a lock stale.
    FLock->setStaleLockTime(0);
    // There is no waiting. LockFailedError means a live process holds the lock; any other failure
    // is reported as an I/O error.
    if (!FLock->tryLock(0)) {
        if (FLock->error() == QLockFile::LockFailedError)
            throw EFolderBusy(aBusyText);
        throw EInOutError(
            QStringLiteral("Nie można utworzyć pliku blokady %1").arg(QDir::toNativeSeparators(aLockFile)));
    }
}

TFolderLock::~TFolderLock() = default;

std::unique_ptr<TFolderLock> TFolderLock::TryTake(const QString &aLockFile)
{
    // The private default constructor skips the throwing and the folder creation. Any failure, not
    // only a busy lock, comes back as an empty pointer.
    std::unique_ptr<TFolderLock> lock(new TFolderLock);
    lock->FFileName = aLockFile;
    lock->FLock = std::make_unique<QLockFile>(aLockFile);
    lock->FLock->setStaleLockTime(0);
    if (!lock->FLock->tryLock(0))
        return {};
    return lock;
}

// --- TStagedFolder

TStagedFolder::TStagedFolder(const QString &aTarget, TMode aMode, const TFolderLock *aLock)
    : FTarget(CleanTarget(aTarget))
    , FMode(aMode)
{
    // Only the pointer's presence counts. Cleaning runs before this run's own stage exists, so it
    // cannot remove it.
    if (aLock)
        RemoveLeftovers(FTarget);
    const QFileInfo info(FTarget);
    const QString parent = info.absolutePath();
    if (!ForceDirectories(parent))
        throw EInOutError(QStringLiteral("Nie można utworzyć katalogu %1").arg(parent));
    // The stage sits in the target's parent, so Commit's renames stay on one file system. Example:
    // /data/dev1 gives /data/.dev1.staging- followed by 12 characters.
    FPath = parent + u'/' + StagingPrefix(info.fileName()) + Unique();
    FileSystemStep("create stage");
    if (!QDir().mkpath(FPath))
        throw EInOutError(QStringLiteral("Nie można utworzyć katalogu %1").arg(FPath));
}

TStagedFolder::~TStagedFolder()
{
    if (!FDone)
        Discard();
}

QString TStagedFolder::File(const QString &aRelative) const
{
    // cleanPath resolves "..", so a name that escapes the stage ("../x") or names the stage itself
    // ("" or ".") fails the prefix test and throws.
    QString path = QDir::cleanPath(FPath + u'/' + aRelative);
    if (!path.startsWith(FPath + u'/'))
        throw EInOutError(QStringLiteral("Niedozwolona nazwa pliku: %1").arg(aRelative));
    ForceDirectories(QFileInfo(path).absolutePath());
    return path;
}

bool TStagedFolder::IsEmpty() const
{
    // Only files count: a stage holding nothing but empty folders is empty.
    QDirIterator it(FPath, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    return !it.hasNext();
}

void TStagedFolder::Discard()
{
    // FDone is set even when the removal fails, so a later Commit throws.
    if (!FPath.isEmpty())
        QDir(FPath).removeRecursively();
    FDone = true;
}

void TStagedFolder::Commit()
{
    if (FDone)
        throw EInOutError(QStringLiteral("Import został już zakończony: %1").arg(FTarget));
    if (FMode == smReplace) {
        const QFileInfo info(FTarget);
        if (!info.exists()) {
            FileSystemStep("rename stage to target");
            if (!QDir().rename(FPath, FTarget))
                throw EInOutError(QStringLiteral("Nie można zapisać katalogu %1").arg(FTarget));
            FDone = true;
            return;
        }
        FileSystemStep("exchange stage and target");
        if (Exchange(FPath, FTarget)) {
            // The stage's name now holds the previous folder: a leftover until it is removed.
            FDone = true;
            FileSystemStep("remove previous folder");
            // A kill during this removal leaves the previous folder under a staging name, which
            // the next locked run removes.
            QDir(FPath).removeRecursively();
            return;
        }
        const QString old = info.absolutePath() + u'/' + OldPrefix(info.fileName()) + Unique();
        FileSystemStep("rename target to old");
        if (!QDir().rename(FTarget, old))
            throw EInOutError(QStringLiteral("Nie można zastąpić katalogu %1").arg(FTarget));
        FileSystemStep("rename stage to target");
        if (!QDir().rename(FPath, FTarget)) {
            // This puts the previous folder back, and its result is not checked. FDone stays
            // false, so the destructor still drops the stage.
            QDir().rename(old, FTarget);
            throw EInOutError(QStringLiteral("Nie można zastąpić katalogu %1").arg(FTarget));
        }
        FDone = true;
        FileSystemStep("remove old folder");
        // A kill before this point leaves an old folder beside a complete target, and
        // RemoveLeftovers deletes it later.
        QDir(old).removeRecursively();
        return;
    }
    // Merge: files first, deepest folders are created as needed.
    QDirIterator it(FPath, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    // Sorting makes the order of moves, and with it the step numbers the crash tests kill at, the
    // same on every run.
    files.sort();
    for (const QString &f : files) {
        // f begins with FPath, so what remains is the relative path with its leading slash.
        // Example: FPath/sub/a.txt goes to FTarget/sub/a.txt.
        const QString dest = FTarget + f.mid(FPath.size());
        FileSystemStep("move staged file");
        // On failure, the files moved so far stay in the target and FDone stays false, so the
        // destructor drops the rest.
        if (!ForceDirectories(QFileInfo(dest).absolutePath()) || !ReplaceRename(f, dest))
            throw EInOutError(QStringLiteral("Nie można zapisać pliku %1").arg(dest));
    }
    FileSystemStep("remove stage");
    Discard();
}

void TStagedFolder::RemoveLeftovers(const QString &aTarget)
{
    const QString target = CleanTarget(aTarget);
    const QFileInfo info(target);
    const QDir parent(info.absolutePath());
    if (!parent.exists())
        return;
    const QString name = info.fileName();
    const QStringList old =
        parent.entryList({OldPrefix(name) + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    // Only the first old folder is restored while the target is missing. The others then find the
    // target and are removed.
    for (const QString &o : old) {
        // Killed between the two renames of a replace: the old folder is the only copy.
        if (!QFileInfo::exists(target)) {
            FileSystemStep("restore old folder");
            QDir().rename(parent.filePath(o), target);
        } else {
            FileSystemStep("remove old folder");
            QDir(parent.filePath(o)).removeRecursively();
        }
    }
    const QStringList staged =
        parent.entryList({StagingPrefix(name) + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    // With the lock held, any staging folder of this target belongs to a dead run.
    for (const QString &s : staged) {
        FileSystemStep("remove dead stage");
        QDir(parent.filePath(s)).removeRecursively();
    }
    RemoveTemporaryFiles(target);
}

bool TStagedFolder::IsTemporaryName(const QString &aFileName)
{
    // Dot names carrying the stage, old-folder or lock markers count as temporary. Every other
    // name is tested against the write-temporary pattern.
    if (aFileName.startsWith(u'.') &&
        (aFileName.contains(QStringLiteral(".staging-")) || aFileName.contains(QStringLiteral(".old-")) ||
         aFileName.endsWith(QStringLiteral(".lock"))))
        return true;
    return TemporaryFileName().match(aFileName).hasMatch();
}

void TStagedFolder::SetExchangeAllowed(bool aAllowed)
{
    gExchangeAllowed = aAllowed;
}

} // namespace pelmar
