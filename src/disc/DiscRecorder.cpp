/*
 * Describes one drive by its address, with vendor, product and revision read once when Open grabs
 * it. Each medium query grabs the drive anew by FPath through TGrabbedDrive and lets it go on
 * return, so no call leaves the drive held. TDiscRecorderList owns its recorders through
 * unique_ptr in insertion order, and every lookup is a linear scan.
 */
#include "disc/DiscRecorder.h"

#include "disc/BurnLibrary.h"
#include "disc/DiscBurnerException.h"

#include <libburn/libburn.h>

#include <thread>

using namespace burn;

namespace pelmar
{

using discimpl::TGrabbedDrive;

namespace
{

// The drive fields are fixed-size arrays that may lack a terminating zero, so qstrnlen stops at
// aSize; the Latin-1 text is trimmed of its padding.
QString fixedText(const char *aText, size_t aSize)
{
    return QString::fromLatin1(aText, qsizetype(qstrnlen(aText, aSize))).trimmed();
}

// The rewritable test comes first, so a drive reporting both kinds is rtCDRW.
TDiscRecorderType typeOf(const burn_drive_info &aInfo)
{
    if (aInfo.write_cdrw)
        return rtCDRW;
    if (aInfo.write_cdr)
        return rtCDR;
    return rtUnknown;
}

} // namespace

TDiscRecorder::TDiscRecorder(QString aPath, QString aVendor, QString aProductID, QString aRevision,
                             TDiscRecorderType aType)
    : FPath(std::move(aPath))
    , FVendor(std::move(aVendor))
    , FProductID(std::move(aProductID))
    , FRevision(std::move(aRevision))
    , FType(aType)
{
}

// Grabbing throws when the drive is busy or gone; GetRecorderList relies on that to skip it.
std::unique_ptr<TDiscRecorder> TDiscRecorder::Open(const QString &aPath)
{
    TGrabbedDrive drive(aPath);
    const burn_drive_info &info = drive.Info()[0];
    return std::make_unique<TDiscRecorder>(aPath, fixedText(info.vendor, sizeof info.vendor),
                                           fixedText(info.product, sizeof info.product),
                                           fixedText(info.revision, sizeof info.revision), typeOf(info));
}

TDiscMediumState TDiscRecorder::MediumState()
{
    TGrabbedDrive drive(FPath);
    burn_disc_status status = burn_disc_get_status(drive.Drive());
    // A drive that has just closed its tray needs a moment before it knows its disc.
    for (int i = 0; i < 20 && status == BURN_DISC_UNREADY; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        status = burn_disc_get_status(drive.Drive());
    }
    TDiscMediumState s;
    // A full or unsuitable disc still counts as present; an empty or still unready drive does not.
    // Erasability is asked only when a disc is present.
    s.Present = status == BURN_DISC_BLANK || status == BURN_DISC_APPENDABLE || status == BURN_DISC_FULL ||
                status == BURN_DISC_UNSUITABLE;
    s.Blank = status == BURN_DISC_BLANK;
    s.Writable = status == BURN_DISC_BLANK || status == BURN_DISC_APPENDABLE;
    s.Erasable = s.Present && burn_disc_erasable(drive.Drive()) != 0;
    return s;
}

// The first true test wins: an erasable appendable disc gives mfRW, and a full disc that cannot be
// erased gives no flag.
TDiscRecorderMediaFlags TDiscRecorder::MediaFlagsOf(const TDiscMediumState &aState)
{
    if (!aState.Present)
        return mfNoMedia;
    if (aState.Blank)
        return mfBlank;
    if (aState.Erasable)
        return mfRW;
    if (aState.Writable)
        return mfWriteable;
    return {};
}

TDiscRecorderMediaTypes TDiscRecorder::MediaType()
{
    // Only data discs are written here; the finer kinds of the old service have no counterpart.
    return MediumState().Present ? TDiscRecorderMediaTypes(mtCD_Other) : TDiscRecorderMediaTypes(mtNoMedia);
}

quint32 TDiscRecorder::MediaSessionCount()
{
    TGrabbedDrive drive(FPath);
    burn_disc *disc = burn_drive_get_disc(drive.Drive());
    // Without a disc object the count is 0; otherwise the object is freed once the sessions are
    // counted.
    if (!disc)
        return 0;
    int n = 0;
    burn_disc_get_sessions(disc, &n);
    burn_disc_free(disc);
    return quint32(qMax(0, n));
}

quint32 TDiscRecorder::MediaFreeBlocks()
{
    TGrabbedDrive drive(FPath);
    const off_t bytes = burn_disc_available_space(drive.Drive(), nullptr);
    // Whole 2048-byte blocks capped at 32 bits: 1000000 bytes gives 488; no space or an unknown
    // space gives 0.
    return bytes > 0 ? quint32(qMin<qint64>(bytes / 2048, 0xFFFFFFFFll)) : 0;
}

quint32 TDiscRecorder::MediaNextWriteableAddress()
{
    TGrabbedDrive drive(FPath);
    int lba = 0, nwa = 0;
    // A failed query and an address of 0 both give 0.
    if (burn_disc_track_lba_nwa(drive.Drive(), nullptr, 0, &lba, &nwa) <= 0)
        return 0;
    return quint32(qMax(0, nwa));
}

void TDiscRecorder::Eject()
{
    TGrabbedDrive drive(FPath);
    // The tray opens when the grab ends at return.
    drive.SetEjectOnRelease(true);
}

QString TDiscRecorder::ToString() const
{
    return FVendor + u' ' + FProductID;
}

int TDiscRecorderList::Add(std::unique_ptr<TDiscRecorder> aRecorder)
{
    FItems.push_back(std::move(aRecorder));
    // The new recorder is the last entry, so its index is Count() - 1.
    return Count() - 1;
}

void TDiscRecorderList::Insert(int aIndex, std::unique_ptr<TDiscRecorder> aRecorder)
{
    // The index is clamped to 0..Count(): -1 inserts at the front, and anything past the end
    // appends.
    FItems.insert(FItems.begin() + qBound(0, aIndex, Count()), std::move(aRecorder));
}

// A recorder not in the list gives null and the list is unchanged; otherwise ownership moves to
// the caller.
std::unique_ptr<TDiscRecorder> TDiscRecorderList::Extract(TDiscRecorder *aRecorder)
{
    const int i = IndexOf(aRecorder);
    if (i < 0)
        return {};
    std::unique_ptr<TDiscRecorder> out = std::move(FItems[size_t(i)]);
    FItems.erase(FItems.begin() + i);
    return out;
}

void TDiscRecorderList::Remove(TDiscRecorder *aRecorder)
{
    // The extracted pointer is discarded, which destroys the recorder.
    Extract(aRecorder);
}

int TDiscRecorderList::IndexOf(const TDiscRecorder *aRecorder) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)].get() == aRecorder)
            return i;
    return -1;
}

int TDiscRecorderList::IndexByGUID(const QString &aGUID) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)]->GUID() == aGUID)
            return i;
    return -1;
}

int TDiscRecorderList::IndexByPath(const QString &aPath) const
{
    for (int i = 0; i < Count(); ++i)
        if (FItems[size_t(i)]->Path() == aPath)
            return i;
    return -1;
}

// Each pair holds a display text and a non-owning pointer, valid only while the list keeps that
// recorder.
QList<QPair<QString, TDiscRecorder *>> TDiscRecorderList::ToStrings() const
{
    QList<QPair<QString, TDiscRecorder *>> out;
    for (const auto &r : FItems)
        out.append({r->ToString(), r.get()});
    return out;
}

} // namespace pelmar
