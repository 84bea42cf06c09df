// VEDRAPrintoutsForms: TransferDataFromPrinter, TransferDataFromPrinterCache, OnProgressHandle.
#include "core/archive/ArchiveLayout.h"
#include "core/archive/FolderWriters.h"
#include "core/archive/PrinterECopy.h"
#include "core/archive/PrinterLink.h"
#include "core/archive/PrintoutsSession.h"
#include "core/common/Errors.h"
#include "core/common/FileUtils.h"
#include "core/common/Interaction.h"
#include "core/common/Logger.h"
#include "core/common/TextCodecs.h"
#include "core/config/Config.h"
#include "core/formats/IDFile.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace pelmar
{

namespace
{

// Tag of every log entry that TransferDataFromPrinter writes.
const QByteArray TransferID = QByteArrayLiteral("TransferDataFromPrinter");

// The driver's progress callback belongs to the session only while a transfer runs.
class TProgressGuard
{
public:
    // The callback is installed on construction and cleared on destruction. An exception, Esc or
    // early return therefore still detaches the session from the driver.
    TProgressGuard(IPrinterECopy &aPrinter, TOnProgress aCallback)
        : FPrinter(aPrinter)
    {
        FPrinter.SetOnProgressCallback(std::move(aCallback));
    }
    ~TProgressGuard() { FPrinter.SetOnProgressCallback({}); }
    TProgressGuard(const TProgressGuard &) = delete;
    TProgressGuard &operator=(const TProgressGuard &) = delete;

private:
    IPrinterECopy &FPrinter;
};

// The list grows in download order, so its front and back are the lowest and highest numbers: [12,
// 13, 15] gives "12–15 (3 plików)", and an empty list gives "żadnego".
QString NumbersText(const QList<int> &aNumbers)
{
    if (aNumbers.isEmpty())
        return QStringLiteral("żadnego");
    if (aNumbers.size() == 1)
        return QString::number(aNumbers.front());
    return QString::number(aNumbers.front()) + QStringLiteral("–") + QString::number(aNumbers.back()) +
           QStringLiteral(" (%1 plików)").arg(aNumbers.size());
}

} // namespace

IPrinterECopy &TPrintoutsSession::PrinterECopy() const
{
    // An e-copy interface set on the session directly takes precedence over the printer link's;
    // with neither one, nothing can be downloaded.
    IPrinterECopy *p = FPrinterECopy ? FPrinterECopy : PrinterLink ? PrinterLink->ECopy() : nullptr;
    if (!p)
        throw EPelmarError(QStringLiteral("Brak komunikacji z drukarką"));
    return *p;
}

void TPrintoutsSession::OnProgressHandle(qint64 aTotalData, qint64 aSpeed) const
{
    // Runs on every progress report from the driver during a transfer: it keeps the interaction
    // alive and shows the bytes sent and the speed as the status.
    Interaction().keepAlive();
    Status(ECopyProgressText(aTotalData, aSpeed));
}

void TPrintoutsSession::TransferDataFromPrinter(bool aInternal)
{
    Logger().Log(TransferID, QByteArrayLiteral("begin"));
    IPrinterECopy &printer = PrinterECopy();
    // The list is cleared first so that it holds only this run's files, even when the run fails
    // part way.
    FTransferredFiles.clear();

    // The fiscal number is the default key. A DeviceFolder set by MakeImportRequest (the "Inny"
    // unique number for the e-copy or the internal copy) takes its place.
    QByteArray key = FFiscalNo;
    if (!DeviceFolder.isEmpty()) {
        key = unicodeToCp1250(DeviceFolder);
        Logger().Log(TransferID, QByteArrayLiteral("folder: ") + key);
    }
    key = DeviceKey(key);
    // The folder is made, not cleared: the ID files and earlier reports stay until their
    // successors have arrived whole.
    const QString folder = DeviceDataDir(key, true, FIsFiscal, ExternalData);
    ForceDirectories(folder);
    FSaveFilePath = folder;
    // With FClearData the rows shown so far are removed under a display freeze before anything is
    // downloaded.
    if (FClearData) {
        TDisplayFreeze freeze(*this);
        ClearRows();
    }

    const QByteArray version = printer.ECopyReadVersion();
    // Only a version answer containing "QX E" on port type 0 below 50000 bps triggers the
    // question. Any answer but Yes ends the run without an error and without a download. On Yes
    // the configuration's own Timeout is raised, not only the driver's wait.
    if (version.contains("QX E") && Config().PortTypeID == 0 && Config().PortSpeed < 50000) {
        if (Interaction().question(
                QStringLiteral("Pytanie"),
                QStringLiteral("Niska prędkość komunikacji dla tego urządzenia. Kontynuować ?"),
                TAnswer::No) != TAnswer::Yes) {
            Status(QStringLiteral("Koniec"));
            return;
        }
        Config().Timeout = std::max(Config().Timeout, 100000);
        printer.ECopyRaiseTimeout(Config().Timeout);
    }

    // These ends stay the whole report range unless id.txt reads and narrows them.
    int idFirst = FirstReportNumber, idLast = LastReportNumber;
    bool idRange = false;
    // The ID files replace the stored ones together, and only those that read, once the line
    // has also given the range: a failure or Esc before that leaves the archive as it was.
    // The writer holds the device's lock to the end: the reports go straight into the folder,
    // each file whole.
    TECopyFolderWriter idFiles(key, FIsFiscal, ExternalData);
    // Every failure in the ID stage throws before idFiles.Commit, so the stored ID files stay as
    // they were.
    auto fail = [&](const QString &aText) {
        Logger().Log(QString::fromLatin1(TransferID), aText);
        Status(aText);
        throw EPelmarError(aText);
    };
    auto idFileFailed = [&](const char *aName, const QString &aError) {
        fail(QStringLiteral("Pobieranie pliku %1 nie powiodło się: %2 Nie pobrano żadnego raportu.")
                 .arg(QString::fromLatin1(aName), aError));
    };
    // The internal copy skips both ID files; its range comes only from FromNo and ToNo or from the
    // date query.
    if (!aInternal) {
        Status(QStringLiteral("Pobieranie pliku id"), QByteArrayLiteral("id.txt"));
        Logger().Log(QStringLiteral("get id file"),
                     QStringLiteral("file: ") + folder + QStringLiteral("id.txt"));
        const TECopyFile id = printer.ECopyGetFile("id.txt", {}, false);
        // A printer without the file says so; a line that gives out is a failure.
        if (id.Outcome == TECopyOutcome::Failed)
            idFileFailed("id.txt", id.Error);
        if (id.ok()) {
            TIDFileReader reader;
            // Only a file that reads (its digests agree) replaces the stored one.
            if (reader.LoadFromData(id.Data, true) && reader.Count() > 0) {
                WriteFileAtomic(idFiles.File(QStringLiteral("id.txt")), id.Data);
                idFirst = reader.GetItem(0)->FirstReportNo;
                idLast = reader.GetItem(0)->LastReportNo;
                idRange = true;
                FromNo = std::max(FromNo, idFirst);
                ToNo = std::min(ToNo, idLast);
            }
        }
        Status(QStringLiteral("Pobieranie pliku z historią"), QByteArrayLiteral("idhist.txt"));
        Logger().Log(QStringLiteral("idhist.txt"), folder + QStringLiteral("idhist.txt"));
        const TECopyFile hist = printer.ECopyGetFile("idhist.txt", {}, false);
        if (hist.Outcome == TECopyOutcome::Failed)
            idFileFailed("idhist.txt", hist.Error);
        if (hist.ok()) {
            // FIDFileReader is replaced, and the card selection reset to the first card, only when
            // idhist.txt loads.
            auto reader = std::make_unique<TIDFileReader>();
            if (reader->LoadFromData(hist.Data, false)) {
                WriteFileAtomic(idFiles.File(QStringLiteral("idhist.txt")), hist.Data);
                FIDFileReader = std::move(reader);
                FSelectedCard = 0;
            }
        }
    }

    // The guard covers the date query and the whole download loop, and is released when the
    // function leaves.
    TProgressGuard progress(printer,
                            [this](qint64 aTotal, qint64 aSpeed) { OnProgressHandle(aTotal, aSpeed); });

    int from = 0, to = 0;
    const bool byDates = RangeType == rtFromDate;
    bool inRange = true;
    if (!byDates) {
        // By numbers the range runs from FromNo, at least 1, to ToNo, both already narrowed by
        // id.txt.
        from = std::max(FromNo, 1);
        to = ToNo;
    } else {
        try {
            // The error is shown and then thrown again. Since Commit comes later, the ID files
            // just read are dropped.
            inRange = printer.ECopyGetReportRange(FromDate, ToDate, from, to);
        } catch (const EPelmarError &e) {
            Status(e.message());
            throw;
        }
        // The reading ends at the first report dated after ToDate.
        from = std::max(from, 1);
        // The query's end number is not used. The loop runs up to id.txt's last report, or
        // LastReportNumber, and stops at the first report dated after ToDate.
        to = idRange ? std::min(idLast, int(LastReportNumber)) : int(LastReportNumber);
        if (idRange)
            from = std::max(from, idFirst);
    }
    // An empty writer (nothing read, or the internal copy) has nothing to commit. The ID files are
    // committed even when the printer reports no report in the range.
    if (!idFiles.IsEmpty())
        idFiles.Commit();
    if (!inRange) {
        // The printer holds no report in the range.
        Status(QStringLiteral("Koniec"));
        return;
    }

    QList<int> received;
    QString failure;
    int failedNo = 0;
    for (int n = from; n <= to; ++n) {
        Interaction().keepAlive();
        if (UserBreak()) {
            failure = QStringLiteral("Przerwano na życzenie użytkownika.");
            failedNo = n;
            break;
        }
        Status(QStringLiteral("Pobieranie raportu nr %1").arg(n));
        const TECopyFile f = printer.ECopyGetFileByNo(n, FIsFiscal, key, aInternal);
        // If the run starts at 1 and the card starts at 40, numbers 1..39 are skipped, 40..97 are
        // received, and 98 being not found ends the loop.
        if (f.Outcome == TECopyOutcome::NotFound) {
            // Numbers before the card's first report are not there; after a file, the card ends.
            if (!received.isEmpty())
                break;
            continue;
        }
        // Reports already written stay in the archive and in the list; the error is thrown after
        // the loop.
        if (f.Outcome == TECopyOutcome::Failed) {
            failure = f.Error;
            failedNo = n;
            break;
        }
        TReportFileHeader header;
        try {
            ParseReportFileHeader(f.Data, header);
        } catch (const std::exception &e) {
            // Not committed: a damaged file in the archive would hide this report from the next
            // import of new data.
            const auto *pe = dynamic_cast<const EPelmarError *>(&e);
            failure =
                QStringLiteral("Błędny nagłówek pliku %1: %2")
                    .arg(QString::fromLatin1(f.FileName), pe ? pe->message() : QString::fromUtf8(e.what()));
            failedNo = n;
            break;
        }
        // Only whole days are compared: with ToDate 45000.0 and ReportDate 45000.7 both floors are
        // 45000, so the report is kept.
        if (byDates && std::floor(header.ReportDate) > std::floor(ToDate))
            break;
        // Each report goes into its hundreds folder under the file name the printer gave it.
        const QString target = folder + HundredsFolder(n) + u'/' + QString::fromLatin1(f.FileName);
        WriteFileAtomic(target, f.Data);
        received.append(n);
        FTransferredFiles.append(target);
        {
            TDisplayFreeze freeze(*this);
            // The row shows the report number and first printout date read from the header, not
            // the loop's number.
            AppendRow({header.ReportNo, header.FirstPrintoutDate, target, {}});
        }
        FNewData = true;
        Progress(n - from + 1, to - from);
    }

    // The text names the reports that did arrive and the number where the run stopped, so the user
    // knows where a rerun should begin.
    if (!failure.isEmpty()) {
        const QString text = QStringLiteral("Pobieranie kopii elektronicznej nie powiodło się: %1 "
                                            "Pobrano raporty nr: %2. Nie pobrano raportu nr %3 ani dalszych.")
                                 .arg(failure, NumbersText(received))
                                 .arg(failedNo);
        Logger().Log(QString::fromLatin1(TransferID), text);
        Status(text);
        throw EPelmarError(text);
    }
    // Also reached when the loop ended normally on a date, on the end of the card, or after the
    // last number.
    Status(QStringLiteral("Koniec"));
}

void TPrintoutsSession::TransferDataFromPrinterCache()
{
    IPrinterECopy &printer = PrinterECopy();
    FTransferredFiles.clear();
    // The cache is always stored under the fiscal number's folder; DeviceFolder is not used here.
    const QByteArray key = DeviceKey(FFiscalNo);
    const QString folder = DeviceDataDir(key, true, FIsFiscal, ExternalData);
    ForceDirectories(folder);
    FSaveFilePath = folder;
    TECopyFile f;
    {
        // This guard covers only the download itself; it is released before the file is written.
        TProgressGuard progress(printer,
                                [this](qint64 aTotal, qint64 aSpeed) { OnProgressHandle(aTotal, aSpeed); });
        f = printer.ECopyGetFile("cache.txt", {}, true);
    }
    // Both NotFound and Failed end here. The driver's text is added only when there is one, and
    // NotFound carries none.
    if (!f.ok()) {
        QString text = QStringLiteral("Błąd odczytu z pamięci podręcznej");
        if (!f.Error.isEmpty())
            text += QStringLiteral(": ") + f.Error;
        throw EPelmarError(text);
    }
    // The lock is named after the device folder's last path part and is held until the function
    // returns, which covers both the write and OpenFile.
    const auto lock = LockDevice(QFileInfo(QDir::cleanPath(folder)).fileName(), ExternalData);
    const QString target = folder + QStringLiteral("cache.txt");
    WriteFileAtomic(target, f.Data);
    FTransferredFiles.append(target);
    // The written file is opened directly; the cache import has no extraction step.
    OpenFile(target);
}

} // namespace pelmar
