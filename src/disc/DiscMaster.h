// uDiscBurner: the mastering session - recorders, the staged Joliet content, recording.
#pragma once

#include "disc/DiscRecorder.h"

#include <QFlags>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

namespace pelmar
{

enum TDiscMasterFormat { fJoliet = 0x01, fRedBook = 0x02 };
Q_DECLARE_FLAGS(TDiscMasterFormats, TDiscMasterFormat)

// One file to stage: where it goes on the disc ("\KEY\0001\0001.txt") and where it is now.
struct TDiscFilePair {
    QString DiscPath;
    QString FilePath;
};

using TDiscMasterProgressProc = std::function<void(int aCompleted, int aTotal)>;
using TDiscMasterEstimationProc = std::function<void(int aSecondsEstimated)>;
using TDiscMasterResultProc = std::function<void(bool aSucceeded, quint32 aCode)>;
using TDiscMasterPnPActivityProc = std::function<void()>;
using TDiscMasterCancelActionProc = std::function<void(bool &aCancelAction)>;
using TDiscMasterErrorProc = std::function<void(const std::exception &aException)>;
using TDiscMasterCachingProc = std::function<void(const QString &aObject)>;
using TDiscMasterCopyProc = std::function<void(qint64 aPosition, qint64 aSize)>;

// Files are staged as a tree of disc paths; RecordDisc builds the Joliet image from it with
// libisofs and writes it with libburn to the active recorder, which may be a real drive or the
// "stdio:" pseudo-drive of an image file. Events arrive on the caller's thread.
class TDiscMaster
{
public:
    // aOffered: the content formats the backend offers; ours offers Joliet only.
    explicit TDiscMaster(TDiscMasterFormats aOffered = fJoliet);
    ~TDiscMaster();
    TDiscMaster(const TDiscMaster &) = delete;
    TDiscMaster &operator=(const TDiscMaster &) = delete;

    // Appends every recorder the system has, then the extra addresses (image files, tests).
    void GetRecorderList(TDiscRecorderList &aList);
    // Adds the recorders not in the list yet and removes those gone, matched by address.
    void RefreshRecorderList(TDiscRecorderList &aList);
    void SetExtraRecorderPaths(const QStringList &aPaths) { FExtraRecorderPaths = aPaths; }
    // Off: only the extra addresses are offered (tests that must not depend on the machine).
    static void SetScanSystemRecorders(bool aScan);

    TDiscRecorder *ActiveRecorder() const { return FActiveRecorder; }
    void SetActiveRecorder(TDiscRecorder *aRecorder) { FActiveRecorder = aRecorder; }
    TDiscMasterFormats Formats() const { return FFormats; }
    TDiscMasterFormat ActiveFormat() const { return FActiveFormat; }
    void SetActiveFormat(TDiscMasterFormat aFormat);
    int AutoCutNamesAt() const { return FAutoCutNamesAt; }
    void SetAutoCutNamesAt(int aLength) { FAutoCutNamesAt = aLength; }

    void JolietAddFolder(const QString &aFolderOnHDD, const QString &aFolderOnDisc, const QString &aFileMask,
                         bool aRecursive, bool aOverwriteExisting);
    void JolietAddFile(const QString &aFile, const QString &aFolderOnDisc, bool aOverwriteExisting);
    // All or nothing: a refused pair leaves the staged content as it was.
    void JolietAddFiles(const QList<TDiscFilePair> &aFileList, bool aOverwriteExisting);
    void ClearFormatContent() { FStaged.clear(); }
    // Staged content: disc path ("KEY/0001/0001.txt") -> file.
    const QMap<QString, QString> &StagedFiles() const { return FStaged; }

    quint32 JolietTotalDataBlocks();
    quint32 JolietUsedDataBlocks() const;
    quint32 JolietDataBlockSize() const { return 2048; }

    // Writes the staged content to the active recorder and returns when that has ended.
    void RecordDisc(bool aSimulate, bool aEjectAfter);
    // The same through the pseudo-drive of an image file: written aside and renamed into place
    // only when complete, so a failed run leaves no partial image and an old file untouched.
    void RecordImageFile(const QString &aFileName, bool aSimulate);

    TDiscMasterProgressProc OnAddProgress;
    TDiscMasterProgressProc OnBlockProgress;
    TDiscMasterProgressProc OnTrackProgress;
    TDiscMasterEstimationProc OnPreparingBurn;
    TDiscMasterEstimationProc OnClosingDisc;
    TDiscMasterResultProc OnBurnComplete;
    TDiscMasterResultProc OnEraseComplete;
    TDiscMasterPnPActivityProc OnPnPActivity;
    TDiscMasterCancelActionProc OnCancelAction;
    TDiscMasterErrorProc OnJolietAddContentError;
    TDiscMasterCachingProc OnAddObjectToCache;
    TDiscMasterCopyProc OnAddFileToCache;

private:
    void JolietCheck() const;
    void StagePairs(const QList<TDiscFilePair> &aFileList, bool aOverwriteExisting);
    void CollectFolder(const QString &aFolderOnHDD, const QString &aFolderOnDisc, const QString &aFileMask,
                       bool aRecursive, QList<TDiscFilePair> &aPairs);

    TDiscMasterFormats FFormats;
    TDiscMasterFormat FActiveFormat = fJoliet;
    int FAutoCutNamesAt = 31;
    TDiscRecorder *FActiveRecorder = nullptr;
    QStringList FExtraRecorderPaths;
    QMap<QString, QString> FStaged;
};

} // namespace pelmar

Q_DECLARE_OPERATORS_FOR_FLAGS(pelmar::TDiscMasterFormats)
