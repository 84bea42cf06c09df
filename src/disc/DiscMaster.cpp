/*
 * Keeps a map of disc paths to local files, builds a Joliet image of it with libisofs and writes
 * that image with libburn to the active recorder. Adding content goes from JolietAddFolder through
 * CollectFolder to JolietAddFiles and StagePairs, which checks names and clashes on a copy of
 * FStaged and stores it only when every pair passes. RecordDisc needs Joliet to be offered, an
 * active recorder and staged content; it holds the drive until it returns and reports through the
 * On... callbacks on the caller's thread. RecordImageFile swaps in a "stdio:" pseudo-drive over a
 * temporary file, runs RecordDisc and puts the previous recorder back. The system-scan switch is
 * shared by every TDiscMaster in the process.
 */
#include "disc/DiscMaster.h"

#include "core/common/StagedFolder.h"

#include "disc/BurnLibrary.h"
#include "disc/DiscBurnerException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <libburn/libburn.h>
#include <libisofs/libisofs.h>

#include <cstdio>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace burn;

namespace pelmar
{

using discimpl::TGrabbedDrive;

namespace
{

// Longest Joliet name; longer folder names could only be mangled by the image writer.
constexpr int kJolietNameLength = 64;

// Turns a staged key into the backslash form used in messages: "A/B/c.txt" becomes "\A\B\c.txt".
QString shownDiscPath(const QString &aKey)
{
    return u'\\' + QString(aKey).replace(u'/', u'\\');
}

[[noreturn]] void refuseSymLink(const QString &aPath)
{
    throw EDiscBurnerException(
        QStringLiteral("Dowiązanie symboliczne w archiwum nie zostanie nagrane na płytę: %1").arg(aPath));
}

[[noreturn]] void refuseSpecial(const QString &aPath)
{
    throw EDiscBurnerException(QStringLiteral("To nie jest zwykły plik ani folder: %1").arg(aPath));
}

[[noreturn]] void refuseName(const QString &aName)
{
    throw EDiscBurnerException(
        QStringLiteral("%1 (%2)").arg(EDiscBurnerException::CodeMessage(discerr::BadName), aName));
}

// Refuses an empty name, ".", "..", a name over 64 characters, any character below 0x20 and any of
// * / : ; ? \. The message carries the whole disc path aShown rather than the single part, so the
// user can see where it occurred; "A?b" inside "\KEY\A?b" is reported as "\KEY\A?b".
void checkJolietName(const QString &aName, const QString &aShown)
{
    if (aName.isEmpty() || aName == QStringLiteral(".") || aName == QStringLiteral("..") ||
        aName.size() > kJolietNameLength)
        refuseName(aShown);
    for (const QChar c : aName)
        if (c.unicode() < 0x20 || QStringView(u"*/:;?\\").contains(c))
            refuseName(aShown);
}

// Folders above a disc path: "A/B/c.txt" -> "A", "A/B".
QStringList parentFolders(const QString &aKey)
{
    QStringList out;
    // Each '/' ends one ancestor: in "A/B/c.txt" the slashes at 1 and 3 give left(1) = "A" and
    // left(3) = "A/B". A key without '/' gives an empty list.
    for (qsizetype i = aKey.indexOf(u'/'); i >= 0; i = aKey.indexOf(u'/', i + 1))
        out << aKey.left(i);
    return out;
}

// Calls the library's free function only for a non-null pointer, so a unique_ptr made from a
// failed create call can be destroyed without reaching the library.
template <typename T, void (*Free)(T *)> struct TDeleter {
    void operator()(T *p) const
    {
        if (p)
            Free(p);
    }
};
void freeWriteOpts(IsoWriteOpts *p)
{
    iso_write_opts_free(p);
}
using TImagePtr = std::unique_ptr<IsoImage, TDeleter<IsoImage, iso_image_unref>>;
using TIsoOptsPtr = std::unique_ptr<IsoWriteOpts, TDeleter<IsoWriteOpts, freeWriteOpts>>;
using TSourcePtr = std::unique_ptr<burn::burn_source, TDeleter<burn::burn_source, burn::burn_source_free>>;
using TDiscPtr = std::unique_ptr<burn_disc, TDeleter<burn_disc, burn_disc_free>>;
using TSessionPtr = std::unique_ptr<burn_session, TDeleter<burn_session, burn_session_free>>;
using TTrackPtr = std::unique_ptr<burn_track, TDeleter<burn_track, burn_track_free>>;
using TBurnOptsPtr = std::unique_ptr<burn_write_opts, TDeleter<burn_write_opts, burn_write_opts_free>>;

// The Joliet image of the staged files: folders made once each, files read when written.
TImagePtr buildImage(const QMap<QString, QString> &aStaged)
{
    // The image is released through TImagePtr if anything below throws. dirs caches the IsoDir of
    // each folder path, so a folder shared by many files is created only once.
    IsoImage *raw = nullptr;
    if (iso_image_new("KARVENT", &raw) < 0)
        EDiscBurnerException::Check(discerr::Generic);
    TImagePtr image(raw);
    QHash<QString, IsoDir *> dirs;
    // The root sits under the empty key and is the parent of every top-level name.
    dirs.insert(QString(), iso_image_get_root(image.get()));
    for (auto it = aStaged.cbegin(); it != aStaged.cend(); ++it) {
        const QString &key = it.key();
        // What was checked when it was staged is checked again: the archive may have changed.
        const QFileInfo info(it.value());
        if (info.isSymLink())
            refuseSymLink(it.value());
        // A file that is missing or no longer a regular file stops the whole image.
        if (!info.isFile())
            throw EDiscBurnerException(QStringLiteral("Brak pliku %1").arg(it.value()));
        IsoDir *parent = dirs.value(QString());
        // Ancestors arrive from the outermost inwards, so each one's parent is already known when
        // it is made.
        for (const QString &folder : parentFolders(key)) {
            if (IsoDir *d = dirs.value(folder)) {
                parent = d;
                continue;
            }
            IsoDir *made = nullptr;
            // Only the last section becomes the folder's name under its parent; a refusal is
            // reported as a bad name with the shown path.
            if (iso_image_add_new_dir(image.get(), parent, folder.section(u'/', -1).toUtf8().constData(),
                                      &made) < 0)
                refuseName(shownDiscPath(folder));
            dirs.insert(folder, made);
            parent = made;
        }
        const QByteArray name = key.section(u'/', -1).toUtf8();
        const QByteArray path = QFile::encodeName(info.absoluteFilePath());
        // Any failure to add the file's node is reported with the write-image text.
        if (iso_tree_add_new_node(image.get(), parent, name.constData(), path.constData(), nullptr) < 0)
            EDiscBurnerException::Check(discerr::WriteImageFailed);
    }
    return image;
}

// Polls up to 20 more times, 100 ms apart (about 2 seconds), while the disc is unready, and
// returns the last status even if it is still unready.
burn_disc_status waitForStatus(burn_drive *aDrive)
{
    burn_disc_status status = burn_disc_get_status(aDrive);
    for (int i = 0; i < 20 && status == BURN_DISC_UNREADY; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status = burn_disc_get_status(aDrive);
    }
    return status;
}

// Process-wide, so switching it off affects every TDiscMaster.
bool gScanSystemRecorders = true;

} // namespace

void TDiscMaster::SetScanSystemRecorders(bool aScan)
{
    gScanSystemRecorders = aScan;
}

TDiscMaster::TDiscMaster(TDiscMasterFormats aOffered)
    : FFormats(aOffered)
{
}

TDiscMaster::~TDiscMaster() = default;

// Appends to aList without clearing it. System addresses come first, then the extra addresses;
// each is opened by TDiscRecorder::Open, and an address whose opening throws EDiscBurnerException
// is left out.
void TDiscMaster::GetRecorderList(TDiscRecorderList &aList)
{
    discimpl::EnsureBurnLibrary();
    QStringList paths;
    if (gScanSystemRecorders) {
        burn_drive_info *infos = nullptr;
        unsigned int count = 0;
        // A return of 0 means the scan is still running; it is polled every 10 ms. Any other
        // result ends the wait, and infos may then be null.
        while (burn_drive_scan(&infos, &count) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        for (unsigned int i = 0; infos && i < count; ++i) {
            char adr[BURN_DRIVE_ADR_LEN] = {};
            if (burn_drive_get_adr(&infos[i], adr) > 0)
                paths << QString::fromUtf8(adr);
        }
        if (infos)
            burn_drive_info_free(infos);
        discimpl::DrainBurnMessages();
    }
    // A drive is opened again by its address for its names, as every later job does.
    for (const QString &p : paths + FExtraRecorderPaths) {
        try {
            aList.Add(TDiscRecorder::Open(p));
        } catch (const EDiscBurnerException &) {
            // Busy or gone since the scan: not offered.
        }
    }
}

// Matches by GUID. Entries of aList that the new scan lacks are removed, and only recorders not
// yet listed are moved in, so existing objects survive and pointers to them stay valid.
void TDiscMaster::RefreshRecorderList(TDiscRecorderList &aList)
{
    TDiscRecorderList found;
    GetRecorderList(found);
    // Walks backwards so that removing an entry does not skip the one after it.
    for (int i = aList.Count() - 1; i >= 0; --i) {
        TDiscRecorder *r = aList.Items(i);
        if (found.IndexByGUID(r->GUID()) < 0) {
            // Cleared before Remove destroys the object, so FActiveRecorder never points at a
            // freed recorder.
            if (r == FActiveRecorder)
                FActiveRecorder = nullptr;
            aList.Remove(r);
        }
    }
    while (found.Count() > 0) {
        TDiscRecorder *r = found.First();
        // Each pass takes the first entry out of found, so the loop ends; a duplicate is destroyed
        // when owned goes out of scope.
        std::unique_ptr<TDiscRecorder> owned = found.Extract(r);
        if (aList.IndexByGUID(owned->GUID()) < 0)
            aList.Add(std::move(owned));
    }
}

void TDiscMaster::SetActiveFormat(TDiscMasterFormat aFormat)
{
    // Red Book audio is not offered; asking for it is the wrong-format error.
    if (!(FFormats & aFormat))
        EDiscBurnerException::Check(0x80040221);
    // Reached only for an offered format; a refused one leaves FActiveFormat unchanged.
    FActiveFormat = aFormat;
}

// Guards each Joliet entry point; without the Joliet flag, staging and recording raise before
// doing anything.
void TDiscMaster::JolietCheck() const
{
    if (!(FFormats & fJoliet))
        throw EDiscBurnerException(QStringLiteral("No Joliet support!"));
}

// Builds disc paths with backslashes, adding the trailing '\' only once. Entries are taken in name
// order, hidden and system entries included, and OnAddObjectToCache hears of each folder before
// its entries.
void TDiscMaster::CollectFolder(const QString &aFolderOnHDD, const QString &aFolderOnDisc,
                                const QString &aFileMask, bool aRecursive, QList<TDiscFilePair> &aPairs)
{
    const QString disc = aFolderOnDisc.endsWith(u'\\') ? aFolderOnDisc : aFolderOnDisc + u'\\';
    if (OnAddObjectToCache)
        OnAddObjectToCache(aFolderOnHDD);
    const QDir dir(aFolderOnHDD);
    const QFileInfoList entries = dir.entryInfoList(
        {aFileMask}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &e : entries) {
        // A stage, a lock or a temporary file of an import (a running or a killed one) is no
        // part of the archive.
        if (TStagedFolder::IsTemporaryName(e.fileName()))
            continue;
        // Tested before isDir and isFile, because those follow a link; a link to a folder would
        // otherwise be entered.
        if (e.isSymLink())
            refuseSymLink(e.filePath());
        if (e.isDir()) {
            if (aRecursive)
                CollectFolder(e.filePath(), disc + e.fileName(), aFileMask, aRecursive, aPairs);
        } else if (e.isFile()) {
            aPairs.append({disc + e.fileName(), e.filePath()});
        } else {
            refuseSpecial(e.filePath());
        }
    }
}

// Collection errors go to OnJolietAddContentError when it is set, and then nothing is staged;
// without a handler they propagate. An empty mask means every entry.
void TDiscMaster::JolietAddFolder(const QString &aFolderOnHDD, const QString &aFolderOnDisc,
                                  const QString &aFileMask, bool aRecursive, bool aOverwriteExisting)
{
    JolietCheck();
    QList<TDiscFilePair> pairs;
    try {
        QString top = aFolderOnHDD;
        // Trailing separators are cut, but a lone "/" is kept, so the link test sees the folder's
        // own entry.
        while (top.size() > 1 && (top.endsWith(u'/') || top.endsWith(u'\\')))
            top.chop(1);
        if (QFileInfo(top).isSymLink())
            refuseSymLink(top);
        CollectFolder(top, aFolderOnDisc, aFileMask.isEmpty() ? QStringLiteral("*") : aFileMask, aRecursive,
                      pairs);
    } catch (const std::exception &e) {
        if (!OnJolietAddContentError)
            throw;
        OnJolietAddContentError(e);
        return;
    }
    JolietAddFiles(pairs, aOverwriteExisting);
}

// The disc path is the folder plus the file's name: ("/x/a.txt", "\KEY") gives "\KEY\a.txt". It
// goes through JolietAddFiles, so the Joliet check and the error handler apply.
void TDiscMaster::JolietAddFile(const QString &aFile, const QString &aFolderOnDisc, bool aOverwriteExisting)
{
    const QString disc = aFolderOnDisc.endsWith(u'\\') ? aFolderOnDisc : aFolderOnDisc + u'\\';
    JolietAddFiles({{disc + QFileInfo(aFile).fileName(), aFile}}, aOverwriteExisting);
}

void TDiscMaster::JolietAddFiles(const QList<TDiscFilePair> &aFileList, bool aOverwriteExisting)
{
    JolietCheck();
    // StagePairs stores its result only at its end, so FStaged is unchanged whether the error is
    // rethrown or handed to the handler.
    try {
        StagePairs(aFileList, aOverwriteExisting);
    } catch (const std::exception &e) {
        if (!OnJolietAddContentError)
            throw;
        OnJolietAddContentError(e);
    }
}

// next is a copy that replaces FStaged only after every pair passes. byFolded maps each
// case-folded key to its stored key over existing and new entries; batch holds only this call's
// pairs, to tell a repeated file from two files competing for one name.
void TDiscMaster::StagePairs(const QList<TDiscFilePair> &aFileList, bool aOverwriteExisting)
{
    // Disc names are compared as a Windows reader sees them: without regard to case.
    QMap<QString, QString> next = FStaged;
    QHash<QString, QString> byFolded; // folded key -> key, over next
    for (auto it = next.cbegin(); it != next.cend(); ++it)
        byFolded.insert(it.key().toCaseFolded(), it.key());
    QHash<QString, QString> batch; // folded key -> file staged by this call
    QList<QPair<QString, qint64>> added;

    for (const TDiscFilePair &pair : aFileList) {
        const QFileInfo info(pair.FilePath);
        if (info.isSymLink())
            refuseSymLink(pair.FilePath);
        // A missing file is skipped without an error.
        if (!info.exists())
            continue;
        if (!info.isFile())
            refuseSpecial(pair.FilePath);

        QStringList parts;
        // Separators become '\', and empty or blank parts are dropped and trimmed: " \KEY\\0001
        // \a.txt" gives the parts KEY, 0001 and a.txt.
        for (const QString &p : QString(pair.DiscPath).replace(u'/', u'\\').split(u'\\', Qt::SkipEmptyParts))
            if (!p.trimmed().isEmpty())
                parts << p.trimmed();
        if (parts.isEmpty())
            refuseName(pair.DiscPath);
        QString &name = parts.last();
        // Only the last part, the file name, is cut, and before the name check. With the default
        // of 31, two 40-character names sharing their first 31 characters meet in the clash test
        // below.
        if (FAutoCutNamesAt > 0 && name.size() > FAutoCutNamesAt)
            name.truncate(FAutoCutNamesAt);
        for (const QString &p : parts)
            checkJolietName(p, pair.DiscPath);
        const QString key = parts.join(u'/');
        const QString folded = key.toCaseFolded();

        // The same folded name again in this call: the same absolute file is skipped, a different
        // one raises.
        if (const auto b = batch.constFind(folded); b != batch.cend()) {
            if (QFileInfo(b.value()).absoluteFilePath() == info.absoluteFilePath())
                continue;
            throw EDiscBurnerException(QStringLiteral("Dwa pliki miałyby na płycie tę samą nazwę %1: %2 i %3")
                                           .arg(shownDiscPath(key), QDir::toNativeSeparators(b.value()),
                                                QDir::toNativeSeparators(pair.FilePath)));
        }
        // Without overwriting, a name already staged raises the file-exists text. With it, the old
        // entry is removed under its stored key, whose case may differ, and byFolded is updated
        // further down.
        if (const auto old = byFolded.constFind(folded); old != byFolded.cend()) {
            if (!aOverwriteExisting)
                EDiscBurnerException::Check(discerr::FileExists);
            next.remove(old.value());
        }
        // A file and a folder of one name cannot both be on the disc.
        for (const QString &folder : parentFolders(key))
            if (byFolded.contains(folder.toCaseFolded()))
                throw EDiscBurnerException(QStringLiteral("Plik i folder miałyby na płycie tę samą nazwę %1")
                                               .arg(shownDiscPath(folder)));
        // Catches the reverse case: the new file's name is already a folder of some staged file.
        // Every staged key is scanned for each pair.
        const QString prefix = folded + u'/';
        for (auto it = byFolded.cbegin(); it != byFolded.cend(); ++it)
            if (it.key().startsWith(prefix))
                throw EDiscBurnerException(QStringLiteral("Plik i folder miałyby na płycie tę samą nazwę %1")
                                               .arg(shownDiscPath(key)));

        next.insert(key, pair.FilePath);
        byFolded.insert(folded, key);
        batch.insert(folded, pair.FilePath);
        added.append({pair.FilePath, info.size()});
    }

    // Callbacks run only after the store, so a refused batch reports nothing. OnAddFileToCache
    // gets each file's size as both position and size.
    FStaged = next;
    for (int i = 0; i < added.size(); ++i) {
        if (OnAddObjectToCache)
            OnAddObjectToCache(added[i].first);
        if (OnAddFileToCache)
            OnAddFileToCache(added[i].second, added[i].second);
        if (OnAddProgress)
            OnAddProgress(i + 1, int(added.size()));
    }
}

// Asks the active recorder's medium each call, grabbing the drive; gives 0 without an active
// recorder.
quint32 TDiscMaster::JolietTotalDataBlocks()
{
    return FActiveRecorder ? FActiveRecorder->MediaFreeBlocks() : 0;
}

quint32 TDiscMaster::JolietUsedDataBlocks() const
{
    quint64 blocks = 0;
    // Each file is rounded up to whole 2048-byte blocks: 5000 bytes gives (5000 + 2047) / 2048 =
    // 3. Folder records and the image's own structures are not counted, and the sum is capped at
    // the 32-bit maximum.
    for (const QString &file : FStaged)
        blocks += (quint64(qMax<qint64>(0, QFileInfo(file).size())) + 2047) / 2048;
    return quint32(qMin<quint64>(blocks, 0xFFFFFFFFull));
}

// The drive stays grabbed until return; the eject flag is set only after a good write, so a
// failure never ejects. Only a blank disc passes the status check.
void TDiscMaster::RecordDisc(bool aSimulate, bool aEjectAfter)
{
    JolietCheck();
    if (!FActiveRecorder)
        EDiscBurnerException::Check(discerr::NoActiveRecorder);
    if (FStaged.isEmpty())
        EDiscBurnerException::Check(discerr::NoContent);
    discimpl::EnsureBurnLibrary();

    TGrabbedDrive drive(FActiveRecorder->Path());
    burn_drive *d = drive.Drive();
    switch (waitForStatus(d)) {
    case BURN_DISC_BLANK:
        break;
    case BURN_DISC_EMPTY:
    case BURN_DISC_UNREADY:
        EDiscBurnerException::Check(discerr::NoMedia);
        break;
    case BURN_DISC_UNSUITABLE:
        EDiscBurnerException::Check(discerr::BadMediaType);
        break;
    default:
        // Adding a session to a written disc is not done: its earlier files would be hidden.
        EDiscBurnerException::Check(discerr::MediaNotWritable);
    }

    TImagePtr image = buildImage(FStaged);
    IsoWriteOpts *rawOpts = nullptr;
    if (iso_write_opts_new(&rawOpts, 0) < 0)
        EDiscBurnerException::Check(discerr::Generic);
    TIsoOptsPtr isoOpts(rawOpts);
    // ISO level 3 with a Joliet tree.
    iso_write_opts_set_iso_level(isoOpts.get(), 3);
    iso_write_opts_set_joliet(isoOpts.get(), 1);
    // Joliet names exactly as staged: no ";1", no dot forced onto a name without one.
    iso_write_opts_set_omit_version_numbers(isoOpts.get(), 2);
    iso_write_opts_set_no_force_dots(isoOpts.get(), 2);
    ::burn_source *rawSource = nullptr;
    // A failure, or success with no source, is reported with the write-image text.
    if (iso_image_create_burn_source(image.get(), isoOpts.get(), &rawSource) < 0 || !rawSource)
        EDiscBurnerException::Check(discerr::WriteImageFailed);
    TSourcePtr isoSource(reinterpret_cast<burn::burn_source *>(rawSource));
    // The image writer runs from here on; unless the burn reads it to its end, it is stopped.
    struct TStopWriter {
        burn::burn_source *Source;
        bool Consumed = false;
        ~TStopWriter()
        {
            if (!Consumed)
                Source->cancel(Source);
        }
    } stopWriter{isoSource.get()};
    const off_t imageBytes = isoSource->get_size(isoSource.get());
    // The image is whole 2048-byte blocks; the count feeds the time estimate and the final
    // progress report.
    const int imageBlocks = int(imageBytes / 2048);

    TBurnOptsPtr opts(burn_write_opts_new(d));
    if (!opts)
        EDiscBurnerException::Check(discerr::Generic);
    // No power calibration, a single closed session (multi off), and underrun protection on.
    burn_write_opts_set_perform_opc(opts.get(), 0);
    burn_write_opts_set_multi(opts.get(), 0);
    burn_write_opts_set_simulate(opts.get(), aSimulate ? 1 : 0);
    burn_write_opts_set_underrun_proof(opts.get(), 1);

    // A space of 0 or less is taken as unknown, and the size check is skipped.
    const off_t space = burn_disc_available_space(d, opts.get());
    if (space > 0 && space < imageBytes)
        EDiscBurnerException::Check(discerr::DiscFull);

    // A FIFO of 1024 chunks of 2048 bytes (2 MiB) sits between the image writer and the drive.
    TSourcePtr fifo(burn_fifo_source_new(isoSource.get(), 2048, 1024, 0));
    if (!fifo)
        EDiscBurnerException::Check(discerr::Generic);
    TDiscPtr disc(burn_disc_create());
    TSessionPtr session(burn_session_create());
    TTrackPtr track(burn_track_create());
    burn_disc_add_session(disc.get(), session.get(), BURN_POS_END);
    burn_track_define_data(track.get(), 0, 0, 0, BURN_MODE1);
    if (burn_track_set_source(track.get(), fifo.get()) != BURN_SOURCE_OK)
        EDiscBurnerException::Check(discerr::Generic);
    burn_session_add_track(session.get(), track.get(), BURN_POS_END);

    char reasons[BURN_REASONS_LEN] = {};
    // Picks a write type the medium accepts for this one-session, one-track disc; the reasons text
    // is not used.
    if (burn_write_opts_auto_write_type(opts.get(), disc.get(), reasons, 0) == BURN_WRITE_NONE)
        EDiscBurnerException::Check(discerr::MediaNotWritable);

    FActiveRecorder->SetState(rsBurning);
    if (OnPreparingBurn)
        OnPreparingBurn(imageBlocks / (75 * 8)); // at eight times CD speed
    // The write runs on libburn's own thread; waiting out SPAWNING keeps the IDLE test below from
    // ending the loop before writing starts.
    burn_disc_write(opts.get(), disc.get());
    while (burn_drive_get_status(d, nullptr) == BURN_DRIVE_SPAWNING)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    bool cancelled = false, closing = false;
    burn_progress progress{};
    // Polls every 20 ms on the caller's thread until the drive is idle again. The track number is
    // shifted to count from one, closing is announced once, and the cancel question stops once a
    // cancel has been sent.
    for (;;) {
        const burn_drive_status status = burn_drive_get_status(d, &progress);
        if (status == BURN_DRIVE_IDLE)
            break;
        if (progress.sectors > 0 && OnBlockProgress)
            OnBlockProgress(progress.sector, progress.sectors);
        if (OnTrackProgress && progress.tracks > 0)
            OnTrackProgress(progress.track + 1, progress.tracks);
        if (!closing && status == BURN_DRIVE_CLOSING_SESSION) {
            closing = true;
            if (OnClosingDisc)
                OnClosingDisc(0);
        }
        if (!cancelled && OnCancelAction) {
            bool cancel = false;
            OnCancelAction(cancel);
            if (cancel) {
                cancelled = true;
                burn_drive_cancel(d);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    FActiveRecorder->SetState(rsIdle);
    // Success needs no cancel and a good write report; only then is the image writer left
    // uncancelled.
    const bool ok = !cancelled && burn_drive_wrote_well(d) != 0;
    stopWriter.Consumed = ok;
    discimpl::DrainBurnMessages();
    // 0 on success; otherwise the user-cancelled code after a cancel, or the write-image code.
    const quint32 code = ok ? 0 : cancelled ? discerr::UserCancelled : discerr::WriteImageFailed;
    if (ok && OnBlockProgress)
        OnBlockProgress(imageBlocks, imageBlocks);
    // OnBurnComplete hears the result before a failure is raised.
    if (OnBurnComplete)
        OnBurnComplete(ok, code);
    if (!ok)
        EDiscBurnerException::Check(code);
    drive.SetEjectOnRelease(aEjectAfter);
}

// The temporary file is ".name.part" in the target's folder, so the final rename stays within one
// folder: "/out/disc.iso" uses "/out/.disc.iso.part". A leftover from an earlier run is removed
// first.
void TDiscMaster::RecordImageFile(const QString &aFileName, bool aSimulate)
{
    const QFileInfo target(aFileName);
    if (!target.absoluteDir().exists())
        throw EDiscBurnerException(QStringLiteral("Brak folderu %1").arg(target.absolutePath()));
    const QString temp = target.absoluteDir().filePath(u'.' + target.fileName() + QStringLiteral(".part"));
    QFile::remove(temp);
    TDiscRecorder *previous = FActiveRecorder;
    struct TRestore {
        TDiscMaster *Master;
        TDiscRecorder *Previous;
        QString Temp;
        bool Keep = false;
        // Runs on every exit, a throw included: the previous recorder comes back, and the
        // temporary file is deleted unless it has been renamed.
        ~TRestore()
        {
            Master->SetActiveRecorder(Previous);
            if (!Keep)
                QFile::remove(Temp);
        }
    } restore{this, previous, temp};
    // Declared after restore, so the pseudo-drive is destroyed before the previous recorder is put
    // back.
    std::unique_ptr<TDiscRecorder> pseudo = TDiscRecorder::Open(QStringLiteral("stdio:") + temp);
    FActiveRecorder = pseudo.get();
    RecordDisc(aSimulate, false);
    // A simulated run leaves no file; the guard deletes the temporary one.
    if (aSimulate)
        return;
    // The whole image reaches the disk before it takes the file's name.
    const QByteArray tempName = QFile::encodeName(temp);
    const int fd = ::open(tempName.constData(), O_RDONLY);
    // A file that cannot be opened counts as not synced, and the rename is not attempted.
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!synced ||
        std::rename(tempName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        throw EDiscBurnerException(QStringLiteral("Nie można zapisać pliku obrazu płyty %1").arg(aFileName));
    // The file now bears the target's name; it must not be deleted.
    restore.Keep = true;
}

} // namespace pelmar
