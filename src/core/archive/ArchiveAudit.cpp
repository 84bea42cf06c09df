/*
 * Audits archived device folders: each device's electronic-copy folder is walked for numbered day
 * files, and anything else found there becomes a stray finding. The day files are read, with
 * threads, progress and cancellation, and handed to AuditECopy; the fiscal-memory folder is then
 * checked by AuditFiscalMemory using the facts gathered from the copy. All findings go into one
 * TAuditResult along with device, file and byte counts. Devices come either from a data root's
 * CDData and FMData folders or from a single folder. Findings can be exported as
 * semicolon-separated CP1250 CSV or as indented JSON.
 */
#include "core/archive/ArchiveAudit.h"

#include "core/archive/ArchiveAuditParts.h"
#include "core/archive/ArchiveLayout.h"
#include "core/common/TextCodecs.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace pelmar
{

using namespace audit;

namespace
{

// The listing includes hidden and system entries, so nothing left in a folder escapes the stray
// check.
constexpr QDir::Filters kEverything = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;

bool isFourDigits(QStringView aText)
{
    return aText.size() == 4 && std::all_of(aText.begin(), aText.end(), [](QChar c) { return c.isDigit(); });
}

// "0057.txt" -> 57 (with the suffix asked for), 0 for anything else.
int reportNumberOfName(const QString &aName, QStringView aSuffix)
{
    // The name must be exactly four digits plus the suffix, compared case-insensitively:
    // "0057.TXT" gives 57, while "57.txt" and "0000.txt" give 0, which callers treat as no match.
    if (aName.size() != 4 + aSuffix.size() || !aName.endsWith(aSuffix, Qt::CaseInsensitive) ||
        !isFourDigits(QStringView(aName).first(4)))
        return 0;
    return aName.first(4).toInt();
}

bool isFMProgramFile(const QString &aName)
{
    // A fiscal-memory folder may hold numbered .fmr and .txt files, range.txt and device.xml.
    return reportNumberOfName(aName, u".fmr") > 0 || reportNumberOfName(aName, u".txt") > 0 ||
           aName.compare(u"range.txt", Qt::CaseInsensitive) == 0 ||
           aName.compare(u"device.xml", Qt::CaseInsensitive) == 0;
}

bool isECopyTopFile(const QString &aName)
{
    for (const char *n : {"id.txt", "idhist.txt", "cache.txt", "range.txt"})
        if (aName.compare(QLatin1String(n), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void stray(TSink &aSink, const QString &aRel, bool aFolder)
{
    // Stray findings carry no card, report or line. Folders are marked with the "Folder" subject
    // and files with "Plik".
    aSink.Add(TAuditKind::Stray, 0, 0, aRel, 0, aFolder ? QStringLiteral("Folder") : QStringLiteral("Plik"),
              QString(),
              aFolder ? QStringLiteral("folder, którego archiwum nie opisuje")
                      : QStringLiteral("plik, którego archiwum nie opisuje"));
}

// The data files of an electronic-copy folder, and what else lies there.
void walkECopy(const TAuditDevice &aDevice, bool aShared, std::vector<TDayFile> &aFiles, TSink &aSink,
               bool &aHasIdFiles)
{
    const QDir dir(aDevice.ECopyFolder);
    aHasIdFiles = false;
    const QFileInfoList top = dir.entryInfoList(kEverything, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &t : top) {
        const QString name = t.fileName();
        if (t.isDir()) {
            // A top-level folder must have a four-digit name; any other folder is reported with a
            // trailing slash and not entered.
            if (!isFourDigits(name)) {
                stray(aSink, name + u'/', true);
                continue;
            }
            const QFileInfoList inner =
                QDir(t.filePath()).entryInfoList(kEverything, QDir::Name | QDir::IgnoreCase);
            for (const QFileInfo &f : inner) {
                const QString rel = name + u'/' + f.fileName();
                // Only numbered .txt files become day files. A file counts as canonical only when
                // its relative path is the one ReportFilePath gives for its number.
                const int txt = f.isFile() ? reportNumberOfName(f.fileName(), u".txt") : 0;
                const int bz = f.isFile() ? reportNumberOfName(f.fileName(), u".bz") : 0;
                if (txt > 0) {
                    TDayFile d;
                    d.NameNo = txt;
                    d.Path = f.filePath();
                    d.Rel = rel;
                    d.Canonical = ReportFilePath(txt) == rel;
                    aFiles.push_back(std::move(d));
                } else if (bz <= 0) {
                    stray(aSink, f.isDir() ? rel + u'/' : rel, f.isDir());
                }
            }
            continue;
        }
        if (name.compare(u"id.txt", Qt::CaseInsensitive) == 0 ||
            name.compare(u"idhist.txt", Qt::CaseInsensitive) == 0)
            aHasIdFiles = true;
        // When both folders are the same, the fiscal-memory files found at the top are not
        // reported stray.
        if (isECopyTopFile(name) || (aShared && isFMProgramFile(name)))
            continue;
        stray(aSink, name, false);
    }
    // Sorting by number, then by relative path, puts duplicates of one number side by side and
    // keeps the order the same on every run.
    std::sort(aFiles.begin(), aFiles.end(), [](const TDayFile &a, const TDayFile &b) {
        return a.NameNo != b.NameNo ? a.NameNo < b.NameNo : a.Rel < b.Rel;
    });
}

void walkFM(const QString &aFolder, const QString &aRelPrefix, TSink &aSink)
{
    // Only the top level is checked: every subfolder is stray, and so is every file that is not a
    // fiscal-memory file.
    const QFileInfoList top = QDir(aFolder).entryInfoList(kEverything, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &t : top) {
        if (t.isDir())
            stray(aSink, aRelPrefix + t.fileName() + u'/', true);
        else if (!isFMProgramFile(t.fileName()))
            stray(aSink, aRelPrefix + t.fileName(), false);
    }
}

QString withSlash(const QString &aPath)
{
    // An empty path stays empty, so "no folder" is not turned into "/".
    return aPath.isEmpty() || aPath.endsWith(u'/') ? aPath : aPath + u'/';
}

// A leftover of a staged import beside the device folders: ".KEY.staging-…", ".KEY.old-…".
QString leftoverKey(const QString &aName)
{
    // ".ABC.staging-1" gives "ABC". For ".staging-1" the mark is found at index 0, which fails the
    // test at > 1, so the result is empty.
    if (!aName.startsWith(u'.'))
        return {};
    for (const QString &mark : {QStringLiteral(".staging-"), QStringLiteral(".old-")}) {
        const qsizetype at = aName.indexOf(mark);
        if (at > 1)
            return aName.mid(1, at - 1);
    }
    return {};
}

} // namespace

// These stable ids are used in the JSON output; any value not listed gives an empty text.
QString AuditKindId(TAuditKind aKind)
{
    switch (aKind) {
    case TAuditKind::Missing:
        return QStringLiteral("missing");
    case TAuditKind::Duplicate:
        return QStringLiteral("duplicate");
    case TAuditKind::Gap:
        return QStringLiteral("gap");
    case TAuditKind::Overlap:
        return QStringLiteral("overlap");
    case TAuditKind::Mismatch:
        return QStringLiteral("mismatch");
    case TAuditKind::Unreadable:
        return QStringLiteral("unreadable");
    case TAuditKind::Stray:
        return QStringLiteral("stray");
    }
    return {};
}

// These Polish labels are used in the CSV output; any value not listed gives an empty text.
QString AuditKindLabel(TAuditKind aKind)
{
    switch (aKind) {
    case TAuditKind::Missing:
        return QStringLiteral("brak");
    case TAuditKind::Duplicate:
        return QStringLiteral("duplikat");
    case TAuditKind::Gap:
        return QStringLiteral("luka");
    case TAuditKind::Overlap:
        return QStringLiteral("nakładanie");
    case TAuditKind::Mismatch:
        return QStringLiteral("niezgodność");
    case TAuditKind::Unreadable:
        return QStringLiteral("nieczytelny");
    case TAuditKind::Stray:
        return QStringLiteral("obcy");
    }
    return {};
}

QList<TAuditDevice> AuditDevicesOfRoot(const QString &aDataRoot)
{
    const QString root = withSlash(aDataRoot);
    QMap<QString, TAuditDevice> devices;
    // CDData entries are read first and FMData entries merged into them by name. A device present
    // in both gets both folders, and the QMap returns the devices sorted by key. Plain files are
    // listed too and become devices whose folder is not a directory, which AuditDevice reports as
    // stray.
    for (const bool ecopy : {true, false}) {
        const QString kind = ecopy ? QStringLiteral("CDData/") : QStringLiteral("FMData/");
        const QFileInfoList entries = QDir(root + kind).entryInfoList(kEverything, QDir::Name);
        for (const QFileInfo &e : entries) {
            TAuditDevice &d = devices[e.fileName()];
            d.Key = e.fileName();
            (ecopy ? d.ECopyFolder : d.FMFolder) = withSlash(e.filePath());
        }
    }
    return devices.values();
}

TAuditDevice AuditDeviceOfFolder(const QString &aFolder)
{
    const QFileInfo info(QDir::cleanPath(aFolder));
    TAuditDevice d;
    d.Key = info.fileName();
    const QString parent = info.dir().dirName();
    // The pattern resolves from the parent folder to a sibling folder under the other kind, for
    // example CDData/KEY to ../FMData/KEY.
    const QString partner = QDir::cleanPath(info.dir().filePath(QStringLiteral("../%1/%2")));
    if (parent == u"CDData") {
        d.ECopyFolder = withSlash(info.filePath());
        const QString fm = partner.arg(QStringLiteral("FMData"), d.Key);
        if (QFileInfo(fm).isDir())
            d.FMFolder = withSlash(fm);
    } else if (parent == u"FMData") {
        d.FMFolder = withSlash(info.filePath());
        const QString ec = partner.arg(QStringLiteral("CDData"), d.Key);
        if (QFileInfo(ec).isDir())
            d.ECopyFolder = withSlash(ec);
    } else {
        // A card folder ("ABC12345.678") or an external directory's device folder, which holds
        // the fiscal memory beside the electronic copy.
        d.Key.remove(u'.');
        d.ECopyFolder = withSlash(info.filePath());
        if (!QDir(info.filePath()).entryList({QStringLiteral("????.fmr")}, QDir::Files).isEmpty())
            d.FMFolder = d.ECopyFolder;
    }
    return d;
}

TAuditResult TArchiveAudit::Run(const QList<TAuditDevice> &aDevices)
{
    TAuditResult result;
    for (const TAuditDevice &d : aDevices) {
        // Cancellation is checked before each device, so the result returned holds whatever was
        // audited before it.
        if (Cancel && Cancel->load())
            break;
        AuditDevice(d, result);
    }
    return result;
}

void TArchiveAudit::AuditDevice(const TAuditDevice &aDevice, TAuditResult &aResult)
{
    ++aResult.Devices;
    QString key = aDevice.Key;
    const QString leftover = leftoverKey(key);
    // A leftover's findings are filed under the device key it was made from.
    TSink sink(leftover.isEmpty() ? key : leftover, aResult.Findings);
    const auto notFolder = [](const QString &aPath) { return !aPath.isEmpty() && !QFileInfo(aPath).isDir(); };
    if (!leftover.isEmpty() || !IsValidDeviceKey(key.toLatin1()) || notFolder(aDevice.ECopyFolder) ||
        notFolder(aDevice.FMFolder)) {
        // Not a device: a stage or an old folder a dead import left, or a folder of the user's.
        for (QString folder : {aDevice.ECopyFolder, aDevice.FMFolder}) {
            if (folder.isEmpty())
                continue;
            const bool isFolder = QFileInfo(folder).isDir();
            // withSlash added a slash to a plain file's path, so it is removed before the path is
            // shown.
            if (!isFolder)
                folder.chop(1);
            sink.Add(TAuditKind::Stray, 0, 0, QString(), 0,
                     !leftover.isEmpty() ? QStringLiteral("Pozostałość przerwanego importu")
                     : isFolder          ? QStringLiteral("Folder urządzenia")
                                         : QStringLiteral("Plik"),
                     QString(), QDir::toNativeSeparators(folder));
        }
        return;
    }
    // When both folders are the same, walkECopy already accepts the fiscal-memory files, so walkFM
    // is skipped below and the paths get no prefix.
    const bool shared = !aDevice.ECopyFolder.isEmpty() && aDevice.ECopyFolder == aDevice.FMFolder;
    TECopyFacts facts;
    std::vector<TDayFile> files; // the facts point into it
    if (!aDevice.ECopyFolder.isEmpty()) {
        bool idFiles = false;
        walkECopy(aDevice, shared, files, sink, idFiles);
        TReadOptions options;
        options.Threads = Threads;
        options.Cancel = Cancel;
        const int total = int(files.size());
        // The callback captures this and the file total, so progress reports are relative to this
        // device's files.
        if (Progress)
            options.Progress = [this, total](int aDone) { Progress(aDone, total); };
        ReadDayFiles(files, options);
        // A cancel during reading leaves the device uncounted and skips the fiscal-memory audit.
        if (Cancel && Cancel->load())
            return;
        for (const TDayFile &f : files)
            aResult.Bytes += f.Bytes;
        aResult.Files += total;
        // The missing-identification row is added only when there are day files to audit.
        if (!idFiles && !files.empty())
            sink.Add(TAuditKind::Stray, 0, 0, QString(), 0,
                     QStringLiteral("Folder bez plików identyfikacyjnych"),
                     QStringLiteral("id.txt, idhist.txt"), QStringLiteral("brak"));
        AuditECopy(aDevice.ECopyFolder, files, key, sink, facts);
        if (!idFiles && !files.empty()) {
            // The cards say nothing here; the stray row above says why.
            for (int i = int(aResult.Findings.size()) - 1; i >= 0; --i) {
                const TAuditFinding &f = aResult.Findings[i];
                if (f.Device == key && f.Kind == TAuditKind::Missing &&
                    (f.File == u"id.txt" || f.File == u"idhist.txt"))
                    aResult.Findings.removeAt(i);
            }
        }
    }
    if (!aDevice.FMFolder.isEmpty()) {
        const QString prefix = shared ? QString() : QStringLiteral("FMData/");
        if (!shared)
            walkFM(aDevice.FMFolder, prefix, sink);
        AuditFiscalMemory(aDevice.FMFolder, prefix, facts, sink, aResult.Files, aResult.Bytes);
    }
}

QStringList AuditFindingsLines(const QList<TAuditFinding> &aFindings)
{
    // Each text is quoted with its inner quotes doubled, so He said "x" becomes "He said ""x""".
    const auto quoted = [](const QString &aText) {
        QString t = aText;
        t.replace(u'"', QStringLiteral("\"\""));
        return u'"' + t + u'"';
    };
    // Zero and negative numbers are written as empty cells.
    const auto number = [](int aValue) { return aValue > 0 ? QString::number(aValue) : QString(); };
    QStringList lines;
    QStringList header;
    for (const QString &h : AuditColumnTitles())
        header << quoted(h);
    // The header row comes first, and every row uses ';' as its separator.
    lines << header.join(u';');
    for (const TAuditFinding &f : aFindings) {
        const QStringList row = {quoted(f.Device),  quoted(AuditKindLabel(f.Kind)),
                                 number(f.Card),    number(f.Report),
                                 quoted(f.File),    number(f.Line),
                                 quoted(f.Subject), quoted(f.Expected),
                                 quoted(f.Found)};
        lines << row.join(u';');
    }
    return lines;
}

QStringList AuditColumnTitles()
{
    return {QStringLiteral("Urządzenie"), QStringLiteral("Rodzaj"),     QStringLiteral("Karta"),
            QStringLiteral("Raport"),     QStringLiteral("Plik"),       QStringLiteral("Wiersz"),
            QStringLiteral("Co"),         QStringLiteral("Oczekiwano"), QStringLiteral("Jest")};
}

QByteArray AuditFindingsCsv(const QList<TAuditFinding> &aFindings)
{
    QByteArray out;
    for (const QString &l : AuditFindingsLines(aFindings))
        out += unicodeToCp1250(l) + "\r\n";
    return out;
}

QByteArray AuditFindingsJson(const TAuditResult &aResult)
{
    QJsonArray rows;
    for (const TAuditFinding &f : aResult.Findings) {
        QJsonObject o;
        o.insert(QStringLiteral("device"), f.Device);
        o.insert(QStringLiteral("kind"), AuditKindId(f.Kind));
        // A card, report or line of zero or less, and an empty file name, become JSON null.
        o.insert(QStringLiteral("card"), f.Card > 0 ? QJsonValue(f.Card) : QJsonValue());
        o.insert(QStringLiteral("report"), f.Report > 0 ? QJsonValue(f.Report) : QJsonValue());
        o.insert(QStringLiteral("file"), f.File.isEmpty() ? QJsonValue() : QJsonValue(f.File));
        o.insert(QStringLiteral("line"), f.Line > 0 ? QJsonValue(f.Line) : QJsonValue());
        o.insert(QStringLiteral("subject"), f.Subject);
        o.insert(QStringLiteral("expected"), f.Expected);
        o.insert(QStringLiteral("found"), f.Found);
        rows.append(o);
    }
    QJsonObject top;
    top.insert(QStringLiteral("devices"), aResult.Devices);
    top.insert(QStringLiteral("files"), aResult.Files);
    // The byte total is written as a double.
    top.insert(QStringLiteral("bytes"), double(aResult.Bytes));
    top.insert(QStringLiteral("findings"), rows);
    return QJsonDocument(top).toJson(QJsonDocument::Indented);
}

} // namespace pelmar
