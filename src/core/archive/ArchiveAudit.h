#pragma once

// The archive audit: whether what a device folder holds is complete and agrees with itself.
// Every card of "idhist.txt" against the data files of its range, the numbering and dates from
// file to file, the documents of a day against its daily report, the fiscal memory against the
// electronic copy day by day, and the files nothing explains. It only reads.

#include "core/common/PelmarTypes.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace pelmar
{

enum class TAuditKind { Missing, Duplicate, Gap, Overlap, Mismatch, Unreadable, Stray };

// "missing", "duplicate", ...: the names scripts see (JSON).
QString AuditKindId(TAuditKind aKind);
// "brak", "duplikat", ...: the names people see.
QString AuditKindLabel(TAuditKind aKind);

// One thing found. Card, Report and Line are 0 where they say nothing; File is relative to the
// device folder it lies in (the fiscal-memory folder's files start with "FMData/").
struct TAuditFinding {
    QString Device;
    TAuditKind Kind = TAuditKind::Mismatch;
    int Card = 0;
    int Report = 0;
    QString File;
    int Line = 0;
    QString Subject; // what was compared, in the system's words
    QString Expected;
    QString Found;
};

// The folders of one device: its electronic copy and its fiscal memory (either may be empty,
// both may be the same folder when an external directory holds everything).
struct TAuditDevice {
    QString Key;         // the device folder's name
    QString ECopyFolder; // ending with '/', empty when there is none
    QString FMFolder;    // ending with '/', empty when there is none
};

struct TAuditResult {
    QList<TAuditFinding> Findings;
    int Devices = 0;
    int Files = 0;
    qint64 Bytes = 0;
};

// The devices of a data root: every folder under "CDData" and "FMData", one entry per name.
QList<TAuditDevice> AuditDevicesOfRoot(const QString &aDataRoot);
// The device of one folder: an electronic-copy or fiscal-memory folder of the archive (its
// partner found beside it) or any other folder (an external directory's device folder).
TAuditDevice AuditDeviceOfFolder(const QString &aFolder);

class TArchiveAudit
{
public:
    // Files done so far and their total for the progress of a long run.
    using TProgress = std::function<void(int aDone, int aTotal)>;

    TAuditResult Run(const QList<TAuditDevice> &aDevices);

    TProgress Progress;
    // Set from elsewhere to stop between files; the result then holds what was found so far.
    std::atomic<bool> *Cancel = nullptr;
    int Threads = 0; // 0: one per core

private:
    void AuditDevice(const TAuditDevice &aDevice, TAuditResult &aResult);
};

// The titles of the rows' columns, as the window and the listings show them.
QStringList AuditColumnTitles();
// A header line and one line per row, fields ";" separated, texts quoted.
QStringList AuditFindingsLines(const QList<TAuditFinding> &aFindings);
// The same as a CSV file as the lists export it (Windows-1250, CR LF).
QByteArray AuditFindingsCsv(const QList<TAuditFinding> &aFindings);
// The rows as JSON (UTF-8), in the shape docs/audit.md describes.
QByteArray AuditFindingsJson(const TAuditResult &aResult);

} // namespace pelmar
