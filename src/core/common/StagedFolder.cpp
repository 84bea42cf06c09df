#include "core/common/StagedFolder.h"

#include "core/common/Errors.h"
#include "core/common/FileUtils.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QUuid>

#include <cstdio>

namespace pelmar
{

namespace
{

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

// rename(2) replaces an existing file atomically; QFile::rename refuses to.
bool ReplaceRename(const QString &aFrom, const QString &aTo)
{
    return std::rename(QFile::encodeName(aFrom).constData(), QFile::encodeName(aTo).constData()) == 0;
}

} // namespace

TStagedFolder::TStagedFolder(const QString &aTarget, TMode aMode)
    : FTarget(CleanTarget(aTarget))
    , FMode(aMode)
{
    RemoveLeftovers(FTarget);
    const QFileInfo info(FTarget);
    const QString parent = info.absolutePath();
    if (!ForceDirectories(parent))
        throw EInOutError(QStringLiteral("Nie można utworzyć katalogu %1").arg(parent));
    FPath = parent + u'/' + StagingPrefix(info.fileName()) + Unique();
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
    QString path = QDir::cleanPath(FPath + u'/' + aRelative);
    if (!path.startsWith(FPath + u'/'))
        throw EInOutError(QStringLiteral("Niedozwolona nazwa pliku: %1").arg(aRelative));
    ForceDirectories(QFileInfo(path).absolutePath());
    return path;
}

bool TStagedFolder::IsEmpty() const
{
    QDirIterator it(FPath, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    return !it.hasNext();
}

void TStagedFolder::Discard()
{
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
        QString old;
        if (info.exists()) {
            old = info.absolutePath() + u'/' + OldPrefix(info.fileName()) + Unique();
            if (!QDir().rename(FTarget, old))
                throw EInOutError(QStringLiteral("Nie można zastąpić katalogu %1").arg(FTarget));
        }
        if (!QDir().rename(FPath, FTarget)) {
            if (!old.isEmpty())
                QDir().rename(old, FTarget);
            throw EInOutError(QStringLiteral("Nie można zastąpić katalogu %1").arg(FTarget));
        }
        FDone = true;
        if (!old.isEmpty())
            QDir(old).removeRecursively();
        return;
    }
    // Merge: files first, deepest folders are created as needed.
    QDirIterator it(FPath, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const QString &f : files) {
        const QString dest = FTarget + f.mid(FPath.size());
        if (!ForceDirectories(QFileInfo(dest).absolutePath()) || !ReplaceRename(f, dest))
            throw EInOutError(QStringLiteral("Nie można zapisać pliku %1").arg(dest));
    }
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
    for (const QString &o : old) {
        // Killed between the two renames of a replace: the old folder is the only copy.
        if (!QFileInfo::exists(target))
            QDir().rename(parent.filePath(o), target);
        else
            QDir(parent.filePath(o)).removeRecursively();
    }
    const QStringList staged =
        parent.entryList({StagingPrefix(name) + u'*'}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString &s : staged)
        QDir(parent.filePath(s)).removeRecursively();
}

} // namespace pelmar
