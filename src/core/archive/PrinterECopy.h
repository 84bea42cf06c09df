#pragma once

#include "core/common/PelmarTypes.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace pelmar
{

// Bytes transferred so far and bytes per second.
using TOnProgress = std::function<void(qint64 aTotalData, qint64 aSpeed)>;

// How one electronic-copy download ended. NotFound: the printer ended the file without a byte
// (no such file); Failed: the line or the answers gave out, Error says how.
enum class TECopyOutcome { Ok, NotFound, Failed };

struct TECopyFile {
    TECopyOutcome Outcome = TECopyOutcome::Failed;
    QByteArray Data;     // the whole file, only with Ok
    QByteArray FileName; // as the printer named it (by number: "NNNN.txt" or "NNNN.bz")
    QString Error;       // Polish text, only with Failed
    bool ok() const { return Outcome == TECopyOutcome::Ok; }
};

// What the printer import needs of the fiscal printer's electronic copy. The driver downloads;
// the session decides where the bytes go (written atomically, after their header reads).
// User cancellation propagates as an exception (EPQ470CommError of the driver).
class IPrinterECopy
{
public:
    virtual ~IPrinterECopy() = default;

    // The version text (its "#v" answer) and the line reset that follows it.
    virtual QByteArray ECopyReadVersion() = 0;

    // A named file of the card (empty path), or the cache memory with aReadCache.
    // Resets the progress counters.
    virtual TECopyFile ECopyGetFile(const QByteArray &aFileName, const QByteArray &aUniqueID,
                                    bool aReadCache) = 0;
    // The data file of one daily report, from the card or (aInternal) the internal copy; the
    // progress counters run on from the last ECopyGetFile.
    virtual TECopyFile ECopyGetFileByNo(int aReportNo, bool aFiscal, const QByteArray &aUniqueID,
                                        bool aInternal) = 0;
    // The first report number of a date range (aToNo stays 0); false when the printer holds no
    // report in the range. A line that gives no valid answer raises EPelmarError: a failure
    // must never look like an empty range.
    virtual bool ECopyGetReportRange(TDateTime aFromDate, TDateTime aToDate, int &aFromNo, int &aToNo) = 0;

    // Called during every transfer while set; an empty function removes it.
    virtual void SetOnProgressCallback(TOnProgress aCallback) = 0;
    // A slow line needs a longer wait per answer.
    virtual void ECopyRaiseTimeout(int aAtLeastMs) = 0;
};

// "Przesłano: 512B , 300 B/s" / "Przesłano: 2000kB , 20 kB/s".
QString ECopyProgressText(qint64 aTotalData, qint64 aSpeed);

// The path field of a report file on the printer: "1:" or "2:" (internal copy), the key in 8.3
// form (first character "-" outside fiscal mode), "\" and the hundreds folder.
QByteArray ECopyCardPath(const QByteArray &aUniqueID, bool aFiscal, bool aInternal, int aReportNo);
// "0057.txt", or "0057.bz" from the internal copy.
QByteArray ECopyReportFileName(int aReportNo, bool aInternal);

} // namespace pelmar
