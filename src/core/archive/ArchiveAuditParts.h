#pragma once

// What the parts of the archive audit share: the facts of one data file and of one
// fiscal-memory day, and the list the findings go to.

#include "core/archive/ArchiveAudit.h"
#include "core/formats/FMRecord.h"
#include "core/formats/IDFile.h"

#include <QByteArray>
#include <QMap>
#include <QSet>

#include <atomic>
#include <functional>
#include <vector>

namespace pelmar::audit
{

// The findings of one device.
class TSink
{
public:
    TSink(QString aDevice, QList<TAuditFinding> &aOut)
        : FDevice(std::move(aDevice))
        , FOut(aOut)
    {
    }
    void Add(TAuditKind aKind, int aCard, int aReport, const QString &aFile, int aLine,
             const QString &aSubject, const QString &aExpected, const QString &aFound)
    {
        FOut.append({FDevice, aKind, aCard, aReport, aFile, aLine, aSubject, aExpected, aFound});
    }
    const QString &Device() const { return FDevice; }

private:
    QString FDevice;
    QList<TAuditFinding> &FOut;
};

// One data file of the electronic copy, as the audit read it.
struct TDayFile {
    int NameNo = 0;        // the number its name gives
    QString Path;          // full path
    QString Rel;           // relative to the device folder
    bool Canonical = true; // in the hundreds folder its number belongs to
    bool Readable = false;
    QString Error;
    int ErrorLine = 0;
    qint64 Bytes = 0;
    TReportFileHeader Header;
    RFMRecord Report; // the day's daily report
    bool RateChange = false;
    int Resets = 0;
    TRateAmounts DocGross{}; // the documents' per-rate summary lines added up
};

// A daily report of the fiscal memory, with the events recorded since the one before it.
struct TFMDay {
    int No = 0;
    QString Rel;
    RFMRecord Record;
    bool RateChange = false;
    int Resets = 0;
};

// What the electronic-copy part leaves for the fiscal-memory part.
struct TECopyFacts {
    bool Present = false;
    QMap<int, const TDayFile *> Days; // canonical readable files by report number
    QSet<int> Explained;              // numbers already reported missing, unreadable or doubled
    int First = 0, Last = 0;          // the numbers the files span
};

// Reads the data files of an electronic-copy folder (in parallel, each byte once).
struct TReadOptions {
    int Threads = 0;
    std::atomic<bool> *Cancel = nullptr;
    std::function<void(int aDone)> Progress;
};
void ReadDayFiles(std::vector<TDayFile> &aFiles, const TReadOptions &aOptions);

// The electronic copy of one device: ID files, cards, files, numbering, documents.
void AuditECopy(const QString &aFolder, std::vector<TDayFile> &aFiles, const QString &aKey, TSink &aSink,
                TECopyFacts &aFacts);
// The fiscal memory of one device, alone and against the electronic copy.
void AuditFiscalMemory(const QString &aFolder, const QString &aRelPrefix, const TECopyFacts &aECopy,
                       TSink &aSink, int &aFiles, qint64 &aBytes);

// "0001/0057.txt": where the file of a report lies in an electronic-copy folder.
QString ReportFilePath(int aNumber);

// Amounts as the rows show them ("1234,50"), numbers and dates likewise.
QString AmountText(TAmount aAmount);
QString DateText(TDateTime aDate);
// An amount text of a record; false when absent ("", "-").
bool AmountOf(const QByteArray &aText, TAmount &aValue);
TAmount AmountOr0(const QByteArray &aText);
bool IntOf(const QByteArray &aText, int &aValue);

} // namespace pelmar::audit
