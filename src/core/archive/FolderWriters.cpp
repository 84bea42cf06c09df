/*
 * Serialises every import of a device through a lock file in the data root and writes its archive
 * folders through stages. TECopyFolderWriter merges staged files into the electronic-copy folder.
 * TFMFolderWriter collects a reading's records with Add; on Commit it merges them with the stored
 * records by their place among the daily reports, renumbers them, stages a new folder with
 * device.xml, the caller's texts and the user's own entries, and swaps it in. Both writers take
 * the device lock in their constructors and hold it until destroyed. CleanArchiveLeftovers removes
 * what dead runs left, only for devices whose lock it can take.
 */
#include "core/archive/FolderWriters.h"

#include "core/archive/ArchiveLayout.h"
#include "core/common/Errors.h"
#include "core/common/FileUtils.h"
#include "core/common/Logger.h"
#include "core/common/TextCodecs.h"
#include "core/formats/DeviceInfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <compare>
#include <unistd.h>

namespace pelmar
{

namespace
{

QString Root(const QString &aExternalDir)
{
    // An external directory replaces the data path and gets a trailing delimiter, so a name can be
    // appended directly.
    return aExternalDir.isEmpty() ? GetDataPath() : IncludeTrailingPathDelimiter(aExternalDir);
}

QString BusyText(const QString &aFolderName)
{
    return QStringLiteral("Trwa już import urządzenia %1; spróbuj ponownie po jego zakończeniu.")
        .arg(aFolderName);
}

QString FolderName(const QString &aFolder)
{
    // cleanPath drops the folder's trailing '/', so fileName yields the last component:
    // ".../FMData/ABC12345678/" gives "ABC12345678".
    return QFileInfo(QDir::cleanPath(aFolder)).fileName();
}

int DailyNumber(const RFMRecord &aRecord)
{
    // Gives -1 for a record that is not a daily report or whose number is not a positive integer,
    // so the max-based searches ignore it.
    if (!IsDailyReportKind(aRecord.RecordType))
        return -1;
    bool ok = false;
    const int n = aRecord.ReportNumber.trimmed().toInt(&ok);
    return ok && n > 0 ? n : -1;
}

// Where a record stands among the daily reports (see TFMFolderWriter): the number of its daily
// report, then 0 for a record before that report, 1 for the report, 2 for the tail.
struct TPlace {
    int Number = 0;
    int Part = 0;
    // The defaulted comparison orders by Number, then Part, so {5,2} < {6,0} < {6,1}.
    auto operator<=>(const TPlace &) const = default;
};

// Walks backwards so each record can take the number of the next daily report after it. Example:
// [rate change, D5, X, D6, Y] gives {5,0}, {5,1}, {6,0}, {6,1}, {6,2}; Y's tail place uses the
// highest daily number. Without any daily report every record becomes {0,2}.
QList<TPlace> Places(const QList<RFMRecord> &aRecords)
{
    QList<TPlace> places(aRecords.size());
    int next = -1;
    int last = 0;
    for (const RFMRecord &r : aRecords)
        last = std::max(last, DailyNumber(r));
    for (qsizetype i = aRecords.size() - 1; i >= 0; --i) {
        const int n = DailyNumber(aRecords[i]);
        if (n > 0) {
            next = n;
            places[i] = {n, 1};
        } else {
            places[i] = next > 0 ? TPlace{next, 0} : TPlace{last, 2};
        }
    }
    return places;
}

// Links (or, where the file system cannot, copies) a file or folder of the user's into aTo.
void CarryOver(const QFileInfo &aFrom, const QString &aTo)
{
    // A link is recreated to point at the same target rather than being followed.
    if (aFrom.isSymLink()) {
        FileSystemStep("carry over a link");
        QFile::link(aFrom.symLinkTarget(), aTo);
        return;
    }
    if (aFrom.isDir()) {
        FileSystemStep("carry over a folder");
        if (!QDir().mkpath(aTo))
            throw EInOutError(
                QStringLiteral("Nie można utworzyć katalogu %1").arg(QDir::toNativeSeparators(aTo)));
        const QDir dir(aFrom.absoluteFilePath());
        for (const QFileInfo &e :
             dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            CarryOver(e, aTo + u'/' + e.fileName());
        return;
    }
    FileSystemStep("carry over a file");
    // A hard link shares the user's file without copying it; when linking fails the bytes are
    // copied with an atomic write instead.
    if (::link(QFile::encodeName(aFrom.absoluteFilePath()).constData(), QFile::encodeName(aTo).constData()) ==
        0)
        return;
    WriteFileAtomic(aTo, ReadWholeFile(aFrom.absoluteFilePath()));
}

} // namespace

bool IsDailyReportKind(TFMRecordType aType)
{
    switch (aType) {
    case fmrtNewDailyReport:
    case fmrtNewDailyReportWithTotals:
    case fmrtNewPhmDailyReportWithTotals:
    case fmrtNewDailyReport2013:
    case fmrtNewPhmDailyReport2013:
        return true;
    default:
        return false;
    }
}

QString DeviceLockFile(const QString &aFolderName, const QString &aExternalDir)
{
    // Example: name "ABC12345678" with no external directory gives the data path followed by
    // ".ABC12345678.lock", a hidden file beside the CDData and FMData folders.
    return Root(aExternalDir) + u'.' + aFolderName + QStringLiteral(".lock");
}

std::unique_ptr<TFolderLock> LockDevice(const QString &aFolderName, const QString &aExternalDir)
{
    // Both writers call this in their constructors, so a second import of the same device is
    // refused there, before any file is touched.
    return std::make_unique<TFolderLock>(DeviceLockFile(aFolderName, aExternalDir), BusyText(aFolderName));
}

void CleanArchiveLeftovers(const QString &aExternalDir)
{
    const QString root = Root(aExternalDir);
    // Under the data path the device folders live in CDData and FMData; an external directory
    // holds them directly.
    const QStringList parents =
        aExternalDir.isEmpty() ? QStringList{root + QStringLiteral("CDData"), root + QStringLiteral("FMData")}
                               : QStringList{QDir::cleanPath(root)};
    // Captures the device name from hidden stage or swap leftovers named ".NAME.staging-..." or
    // ".NAME.old-...".
    static const QRegularExpression leftover(QStringLiteral("^\\.(.+)\\.(?:staging|old)-"));
    for (const QString &parent : parents) {
        const QDir dir(parent);
        if (!dir.exists())
            continue;
        QSet<QString> names;
        for (const QString &e : dir.entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            const QRegularExpressionMatch m = leftover.match(e);
            if (m.hasMatch()) {
                names.insert(m.captured(1));
                continue;
            }
            // Other hidden entries are not device folders and are left alone.
            if (e.startsWith(u'.'))
                continue;
            // Temporary files of atomic writes, at the top or one level down.
            const QDir device(dir.filePath(e));
            bool found = false;
            for (const QString &f : device.entryList(QDir::Files | QDir::Hidden | QDir::System))
                found = found || TStagedFolder::IsTemporaryName(f);
            for (const QString &sub : device.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
                for (const QString &f :
                     QDir(device.filePath(sub)).entryList(QDir::Files | QDir::Hidden | QDir::System))
                    found = found || TStagedFolder::IsTemporaryName(f);
            if (found)
                names.insert(e);
        }
        for (const QString &name : std::as_const(names)) {
            // A '-' becomes 'A' before the key check, so a folder named "-BC12345678" is judged as
            // the key "ABC12345678"; names that fail the check are never touched.
            if (!IsValidDeviceKey(unicodeToCp1250(name).replace('-', 'A')))
                continue;
            // A live import's stage is its own.
            const auto lock = TFolderLock::TryTake(DeviceLockFile(name, aExternalDir));
            // TryTake gives nothing while another process holds the device, and the lock stays in
            // scope while that device's leftovers are removed.
            if (!lock)
                continue;
            Logger().Log(QStringLiteral("CleanArchiveLeftovers"), dir.filePath(name));
            TStagedFolder::RemoveLeftovers(dir.filePath(name));
        }
    }
}

// --- TECopyFolderWriter

TECopyFolderWriter::TECopyFolderWriter(const QByteArray &aKey, bool aFiscal, const QString &aExternalDir)
    : FFolder(DeviceDataDir(aKey, true, aFiscal, aExternalDir))
    , FLock(LockDevice(FolderName(FFolder), aExternalDir))
    , FStage(std::make_unique<TStagedFolder>(FFolder, TStagedFolder::smMerge, FLock.get()))
{
}

// Members are destroyed in reverse order, so the stage is gone before the device lock is released.
TECopyFolderWriter::~TECopyFolderWriter() = default;

QString TECopyFolderWriter::File(const QString &aRelative) const
{
    return FStage->File(aRelative);
}

void TECopyFolderWriter::Commit()
{
    FStage->Commit();
}

// --- TFMFolderWriter

TFMFolderWriter::TFMFolderWriter(const QByteArray &aKey, bool aFiscal, const QString &aExternalDir)
    : FFolder(DeviceDataDir(aKey, false, aFiscal, aExternalDir))
    , FLock(LockDevice(FolderName(FFolder), aExternalDir))
{
    // What a dead run left is cleared before this one reads the folder.
    TStagedFolder::RemoveLeftovers(FFolder);
}

TFMFolderWriter::~TFMFolderWriter() = default;

bool TFMFolderWriter::IsProgramFile(const QString &aName)
{
    // Matches four digits with .fmr or .txt, range.txt and device.xml in any case: "0012.FMR"
    // matches, "notes.txt" does not.
    static const QRegularExpression re(
        QStringLiteral("^(?:[0-9]{4}\\.(?:fmr|txt)|range\\.txt|device\\.xml)$"),
        QRegularExpression::CaseInsensitiveOption);
    return re.match(aName).hasMatch();
}

void TFMFolderWriter::Add(const RFMRecord &aRecord)
{
    // Once a rate change is read, FRateSeen stays set for the rest of the reading. Example: [D5,
    // rate change, D6] flags D5 only.
    if (aRecord.RecordType == fmrtPTUChange)
        FRateSeen = true;
    FRead.append(aRecord);
    FWithoutRates.append(!FRateSeen && IsDailyReportKind(aRecord.RecordType));
}

int TFMFolderWriter::HighestRead() const
{
    int highest = 0;
    for (const RFMRecord &r : FRead)
        highest = std::max(highest, DailyNumber(r));
    return highest;
}

namespace
{

QList<RFMRecord> LoadStored(const QString &aFolder)
{
    QList<RFMRecord> out;
    const QDir dir(aFolder);
    static const QRegularExpression re(QStringLiteral("^[0-9]{4}\\.fmr$"),
                                       QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    // Name order, given the four-digit names, is the stored record order; other names, five-digit
    // ones included, are ignored.
    for (const QString &f : dir.entryList(QDir::Files, QDir::Name))
        if (re.match(f).hasMatch())
            names << f;
    for (const QString &f : std::as_const(names)) {
        RFMRecord r;
        LoadFMRecord(dir.filePath(f), r);
        out.append(std::move(r));
    }
    return out;
}

} // namespace

int TFMFolderWriter::HighestStored() const
{
    int highest = 0;
    // Loads every stored record from disk on each call.
    for (const RFMRecord &r : LoadStored(FFolder))
        highest = std::max(highest, DailyNumber(r));
    return highest;
}

QList<RFMRecord> TFMFolderWriter::Merged(bool aFull) const
{
    const QList<RFMRecord> stored = LoadStored(FFolder);
    int storedHighest = 0;
    for (const RFMRecord &r : stored)
        storedHighest = std::max(storedHighest, DailyNumber(r));
    const int readHighest = HighestRead();
    QList<RFMRecord> out;
    QList<bool> fill;
    if (aFull) {
        // Fiscal memory only grows: a whole reading that ends below what is stored was cut.
        if (readHighest < storedHighest)
            throw ECutReading(
                QStringLiteral("Odczyt pamięci fiskalnej zakończył się na raporcie nr %1, a archiwum "
                               "zawiera raporty do nr %2: odczyt był niepełny, archiwum pozostało "
                               "bez zmian.")
                    .arg(readHighest)
                    .arg(storedHighest));
        // A full reading replaces every stored record, and its flags decide which of its reports
        // take rates.
        out = FRead;
        fill = FWithoutRates;
    } else if (readHighest <= 0) {
        out = stored; // no daily report read: nothing tells where the records belong
        fill = QList<bool>(stored.size(), false);
    } else {
        const QList<TPlace> readPlaces = Places(FRead);
        const QList<TPlace> storedPlaces = Places(stored);
        qsizetype first = 0;
        // Stops on a daily report, since readHighest > 0 guarantees the reading holds one.
        while (DailyNumber(FRead[first]) <= 0)
            ++first;
        // Records read before the first daily report lower the bound to its part 0, so the stored
        // records in that place are replaced; otherwise they are kept.
        const TPlace lo{DailyNumber(FRead[first]), first > 0 ? 0 : 1};
        int lastDaily = 0;
        for (const RFMRecord &r : FRead)
            if (DailyNumber(r) > 0)
                lastDaily = DailyNumber(r);
        // The last daily report in reading order, not the highest, closes the replaced range.
        const TPlace hi{lastDaily, 1};
        bool storedAfter = false;
        // Example: stored D1..D5 with tail T at {5,2}, read [R, D4, D5, Y], so lo is {4,0} and hi
        // {5,1}. The result is D1, D2, D3, R, D4, D5, T, and Y is dropped because T lies stored
        // after hi.
        for (qsizetype i = 0; i < stored.size(); ++i)
            if (storedPlaces[i] < lo) {
                out.append(stored[i]);
                fill.append(false);
            }
        for (qsizetype i = 0; i < FRead.size(); ++i)
            if (readPlaces[i] <= hi) {
                out.append(FRead[i]);
                fill.append(FWithoutRates[i]);
            }
        for (qsizetype i = 0; i < stored.size(); ++i)
            if (storedPlaces[i] > hi) {
                out.append(stored[i]);
                fill.append(false);
                storedAfter = true;
            }
        // The read tail joins only when no stored record lies beyond hi.
        if (!storedAfter)
            for (qsizetype i = 0; i < FRead.size(); ++i)
                if (readPlaces[i] > hi) {
                    out.append(FRead[i]);
                    fill.append(false);
                }
    }
    // A daily report read without the rate change before it takes the rates in force then.
    const RFMRecord *rates = nullptr;
    // rates follows the latest rate change in merged order, stored ones included, and points into
    // out, whose size does not change in this loop. Example: stored D1, rate change, D2 and a
    // flagged read D3 give D3 those rates.
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].RecordType == fmrtPTUChange)
            rates = &out[i];
        else if (fill[i] && rates) {
            out[i].PTU = rates->PTU;
            out[i].TaxType = rates->TaxType;
            out[i].Status = rates->Status;
        }
    }
    return out;
}

void TFMFolderWriter::Commit(bool aFull, const TDeviceInfo &aInfo,
                             const std::function<void(const QString &aStage)> &aBuildTexts)
{
    const QList<RFMRecord> records = Merged(aFull);
    // The four-digit file names allow at most 9999 records.
    if (records.size() > 9999)
        throw EPelmarError(QStringLiteral("Za dużo rekordów pamięci fiskalnej (więcej niż 9999)"));
    TStagedFolder stage(FFolder, TStagedFolder::smReplace, FLock.get());
    const QString path = IncludeTrailingPathDelimiter(stage.Path());
    for (qsizetype i = 0; i < records.size(); ++i) {
        // Records are numbered afresh from 1, so the first becomes "0001.fmr".
        SaveFMRecord(path + QString::asprintf("%4.4d.fmr", int(i + 1)), records[i]);
        FileSystemStep("stage a record");
    }
    if (!aInfo.SaveToFile(path + QStringLiteral("device.xml")))
        throw EInOutError(QStringLiteral("Nie można zapisać pliku %1")
                              .arg(QDir::toNativeSeparators(FFolder + QStringLiteral("device.xml"))));
    FileSystemStep("stage device.xml");
    if (aBuildTexts)
        aBuildTexts(path);
    FileSystemStep("stage the texts");
    // The user's files and folders go along as they are.
    const QDir old(FFolder);
    if (old.exists())
        for (const QFileInfo &e :
             old.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            // Only files are matched against the program's names; temporary files of atomic writes
            // are never carried, whatever their kind.
            if ((e.isFile() && IsProgramFile(e.fileName())) || TStagedFolder::IsTemporaryName(e.fileName()))
                continue;
            // An entry already in the stage keeps the program's version.
            if (QFileInfo::exists(path + e.fileName()))
                continue;
            CarryOver(e, path + e.fileName());
        }
    // Swaps the stage in only after the records, device.xml, the texts and the user's entries are
    // all in it.
    stage.Commit();
    Logger().Log(QStringLiteral("TFMFolderWriter"),
                 QStringLiteral("%1: %2 rekordów").arg(FFolder).arg(records.size()));
}

} // namespace pelmar
