// uDiscBurner: one recorder drive and the list of them.
#pragma once

#include <QFlags>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>
#include <vector>

namespace pelmar
{

enum TDiscRecorderState { rsUnknown, rsIdle, rsOpen, rsBurning };
enum TDiscRecorderType { rtUnknown, rtCDR, rtCDRW };
enum TDiscRecorderMediaType {
    mtNoMedia = 0x01,
    mtCD_Extra = 0x02,
    mtCD_I = 0x04,
    mtCD_Other = 0x08,
    mtCD_ROM_XA = 0x10,
    mtCDDA_CDRROM = 0x20,
    mtSpecial = 0x40,
};
Q_DECLARE_FLAGS(TDiscRecorderMediaTypes, TDiscRecorderMediaType)
enum TDiscRecorderMediaFlag { mfNoMedia = 0x01, mfBlank = 0x02, mfRW = 0x04, mfWriteable = 0x08 };
Q_DECLARE_FLAGS(TDiscRecorderMediaFlags, TDiscRecorderMediaFlag)

// The medium as the recorder reports it, before it becomes flags.
struct TDiscMediumState {
    bool Present = false;  // a disc (or an image file's place) is there
    bool Blank = false;    // nothing written yet
    bool Erasable = false; // rewritable
    bool Writable = false; // a session can still be added
};

// A recorder named by its device address ("/dev/sr0") or a pseudo-drive writing an image file
// ("stdio:/path/archiwum.iso"). Every media query opens the drive exclusively and closes it again.
class TDiscRecorder
{
public:
    TDiscRecorder(QString aPath, QString aVendor, QString aProductID, QString aRevision,
                  TDiscRecorderType aType);
    virtual ~TDiscRecorder() = default;

    // Opens the drive at aPath to read its names; EDiscBurnerException when there is none.
    static std::unique_ptr<TDiscRecorder> Open(const QString &aPath);

    const QString &Vendor() const { return FVendor; }
    const QString &ProductID() const { return FProductID; }
    const QString &Revision() const { return FRevision; }
    const QString &Path() const { return FPath; }
    // The address is what stays the same for one drive between two scans.
    const QString &GUID() const { return FPath; }
    TDiscRecorderType RekorderType() const { return FType; }
    TDiscRecorderState State() const { return FState; }
    bool IsImageFile() const { return FPath.startsWith(QStringLiteral("stdio:")); }

    virtual TDiscMediumState MediumState();
    TDiscRecorderMediaFlags MediaFlags() { return MediaFlagsOf(MediumState()); }
    TDiscRecorderMediaTypes MediaType();
    quint32 MediaSessionCount();
    quint32 MediaFreeBlocks();
    quint32 MediaNextWriteableAddress();
    quint64 MediaSize() { return quint64(MediaNextWriteableAddress()) + MediaFreeBlocks(); }
    void Eject();

    // Vendor, a space, the product.
    QString ToString() const;

    // None when there is no disc, else the first of blank, rewritable, writable.
    static TDiscRecorderMediaFlags MediaFlagsOf(const TDiscMediumState &aState);

    void SetState(TDiscRecorderState aState) { FState = aState; }

private:
    QString FPath;
    QString FVendor;
    QString FProductID;
    QString FRevision;
    TDiscRecorderType FType = rtUnknown;
    TDiscRecorderState FState = rsIdle;
};

// An owning list of recorders.
class TDiscRecorderList
{
public:
    int Count() const { return int(FItems.size()); }
    TDiscRecorder *Items(int aIndex) const { return FItems.at(size_t(aIndex)).get(); }
    TDiscRecorder *First() const { return FItems.empty() ? nullptr : FItems.front().get(); }
    TDiscRecorder *Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
    int Add(std::unique_ptr<TDiscRecorder> aRecorder);
    void Insert(int aIndex, std::unique_ptr<TDiscRecorder> aRecorder);
    std::unique_ptr<TDiscRecorder> Extract(TDiscRecorder *aRecorder);
    void Remove(TDiscRecorder *aRecorder);
    void Clear() { FItems.clear(); }
    int IndexOf(const TDiscRecorder *aRecorder) const;
    int IndexByGUID(const QString &aGUID) const;
    int IndexByPath(const QString &aPath) const;
    // Each recorder's text with the recorder itself.
    QList<QPair<QString, TDiscRecorder *>> ToStrings() const;

private:
    std::vector<std::unique_ptr<TDiscRecorder>> FItems;
};

} // namespace pelmar

Q_DECLARE_OPERATORS_FOR_FLAGS(pelmar::TDiscRecorderMediaTypes)
Q_DECLARE_OPERATORS_FOR_FLAGS(pelmar::TDiscRecorderMediaFlags)
