#include "core/archive/PrintoutsSession.h"
#include "core/archive/PrintoutsSessionTexts.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/analysis/DailyReportFormatter.h"
#include "core/archive/ArchiveLayout.h"
#include "core/archive/FolderWriters.h"
#include "core/archive/Importers.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FileUtils.h"
#include "core/common/FormatSettings.h"
#include "core/common/Interaction.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"
#include "core/common/Logger.h"
#include "core/common/OrderedParallel.h"
#include "core/common/StagedFolder.h"
#include "core/formats/FMRecord.h"
#include "core/formats/DeviceInfo.h"
#include "core/formats/IDFile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <exception>
#include <thread>

namespace pelmar
{

using namespace sessiontexts;

namespace
{

// What to say of a chosen folder that is not named after a device: the archive root or a card
// root lists the device folders inside, so the user knows which to choose.
QString NotADeviceFolder(const QString &aFolder)
{
    QStringList devices;
    const auto collect = [&devices](const QDir &aDir, const QString &aPrefix) {
        for (const QString &sub : aDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            QString key = sub;
            key.remove(u'.');
            if (IsValidDeviceKey(unicodeToCp1250(key)))
                devices << aPrefix + sub;
        }
    };
    const QDir dir(aFolder);
    collect(dir, QString());
    // The data root holds its device folders one level down.
    for (const QString &area : {QStringLiteral("CDData"), QStringLiteral("FMData")})
        if (dir.exists(area))
            collect(QDir(dir.filePath(area)), area + u'/');
    QString text = QStringLiteral("Brak numeru unikatowego lub komunikacji: katalog %1 nie jest katalogiem "
                                  "urządzenia. Wybierz katalog nazwany numerem unikatowym urządzenia (np. "
                                  "ABC12345678, na karcie ABC12345.678)")
                       .arg(QDir::toNativeSeparators(aFolder));
    if (!devices.isEmpty())
        text += QStringLiteral(". Katalogi urządzeń w nim: ") + devices.join(QStringLiteral(", "));
    return text;
}

// The printout width of the maker's printers, for a fiscal-memory folder that does not say.
constexpr int DefaultLineLen = 40;

// Whether a file has anything but blanks and line ends; read in pieces, a dump may be large.
bool HoldsText(const QString &aFileName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(
            QStringLiteral("Nie można otworzyć pliku %1: %2").arg(aFileName, file.errorString()));
    while (!file.atEnd()) {
        const QByteArray piece = file.read(1 << 16);
        if (piece.isEmpty())
            break;
        if (std::any_of(piece.begin(), piece.end(),
                        [](char c) { return c != ' ' && c != '\r' && c != '\n' && c != '\t'; }))
            return true;
    }
    return false;
}

const QString NoUniqueNumber = QStringLiteral("Brak numeru unikatowego lub komunikacji");
const QString BadFiles = QStringLiteral("Błędne pliki");

} // namespace

bool IsECopySource(TSourceTypes aSource)
{
    return ImporterFor(aSource).ECopy();
}

bool IsCashSource(TSourceTypes aSource)
{
    return ImporterFor(aSource).CashRegister();
}

TPrintoutsSession::TDisplayFreeze::TDisplayFreeze(const TPrintoutsSession &aSession)
    : FSession(aSession)
{
    if (FSession.OnDisplayUpdates)
        FSession.OnDisplayUpdates(false);
}

TPrintoutsSession::TDisplayFreeze::~TDisplayFreeze()
{
    if (FSession.OnDisplayUpdates)
        FSession.OnDisplayUpdates(true);
}

TPrintoutsSession::TPrintoutsSession()
    : FIDFileReader(std::make_unique<TIDFileReader>())
    , FDailyReportFormatter(std::make_unique<TDailyReportFormatter>())
{
    FromDate = ToDate = DateOf(Now());
}

TPrintoutsSession::~TPrintoutsSession() = default;

void TPrintoutsSession::Status(const QString &aMessage, const QByteArray &aFile) const
{
    if (OnUpdateStatus)
        OnUpdateStatus(aFile, unicodeToCp1250(aMessage), -1);
}

void TPrintoutsSession::Progress(int aCurrent, int aMax) const
{
    if (OnProgress)
        OnProgress(aCurrent, aMax);
}

void TPrintoutsSession::AppendRow(const TPrintoutRow &aRow)
{
    FRows.append(aRow);
}

void TPrintoutsSession::ClearRows()
{
    FRows.clear();
}

bool TPrintoutsSession::UserBreak()
{
    if (!Interaction().escapePressed())
        return false;
    return Interaction().question(QStringLiteral("Pytanie"), QStringLiteral("Czy przerwac odczyt?"),
                                  TAnswer::No) == TAnswer::Yes;
}

void TPrintoutsSession::OpenData()
{
    Logger().Log(QByteArrayLiteral("TVEDRAPrintoutsForm"), QByteArrayLiteral("OpenData"));
    struct TLoading {
        bool &Flag;
        explicit TLoading(bool &aFlag)
            : Flag(aFlag)
        {
            Flag = true;
        }
        ~TLoading() { Flag = false; }
    } loading(FLoading);
    FClearData = true;
    FFiscalNo.clear();
    FIDFileReader = std::make_unique<TIDFileReader>();
    FSelectedCard = 0;
    FNewData = false;
    FDumpFile = false;
    FRangeLabel.clear();
    FReportLines.clear();
    {
        TDisplayFreeze freeze(*this);
        ClearRows();
    }

    const IImporter &importer = ImporterFor(SourceType);
    FECopy = importer.ECopy();
    FCaption =
        FECopy ? QStringLiteral("Pliki kopii elektronicznej") : QStringLiteral("Rekordy pamięci fiskalnej");
    ReadDeviceIdentity();
    FCaption += QStringLiteral(" - ") + cp1250ToUnicode(FFiscalNo);

    if (OnlyNew) {
        // A fiscal memory is always read whole; preparing its folder here would clear the
        // records the archive holds before the device has given new ones.
        const TNewDataRange r = importer.NewDataRange(*this);
        FullRange = r.FullRange;
        RangeType = rtFromNumber;
        FromNo = r.FromNo;
        ToNo = r.ToNo;
        FClearData = r.ClearData;
        TDisplayFreeze freeze(*this);
        for (const TStoredFile &f : r.StoredRows)
            AppendRow({f.PrintoutNo, f.Date, f.File, {}});
    }
    if (FullRange) {
        RangeType = rtFromNumber;
        FromNo = FirstReportNumber;
        ToNo = LastReportNumber;
    }
    importer.Import(*this);
}

void TPrintoutsSession::ReadDeviceIdentity()
{
    FNewCalcTax = false;
    const IImporter &importer = ImporterFor(SourceType);
    const QByteArray number = importer.ReadIdentity(*this);
    FDailyReportFormatter->IsFiscal = FIsFiscal;
    // The key becomes a folder name of the archive.
    if (number.size() != 11 || !IsValidDeviceKey(number)) {
        if (importer.FromFolder())
            throw EPelmarError(NotADeviceFolder(DeviceFolder));
        throw EPelmarError(NoUniqueNumber);
    }
    FFiscalNo = number;
    FDailyReportFormatter->FiscalNo = number;
}

QByteArray TPrintoutsSession::ReadPrinterSourceIdentity()
{
    QByteArray number;
    if (PrinterLink || SourceType == PrinterFiscalMemory) {
        ReadPrinterIdentity();
        number = FFiscalNo;
        FFiscalNo.clear();
    } else {
        // Read from the printer by whoever opened its line.
        number = Trim(FPrinterUniqueNo);
        number.replace(" ", "");
        FIsFiscal = FPrinterFiscal;
    }
    return number;
}

QByteArray TPrintoutsSession::ReadTaxiSourceIdentity()
{
    ReadTaxiIdentity();
    QByteArray number = FFiscalNo;
    FFiscalNo.clear();
    return number;
}

void TPrintoutsSession::OpenDataFromFiles()
{
    if (!QFileInfo(DeviceFolder).isDir())
        return;
    const TStoredFiles found = ListStoredFiles(DeviceFolder, 1, INT_MAX, FileDates);
    TDisplayFreeze freeze(*this);
    if (FClearData)
        ClearRows();
    int i = 0;
    for (const TStoredFile &f : found.Rows) {
        Interaction().keepAlive();
        if (UserBreak())
            break;
        Status(f.File);
        Progress(++i, int(found.Rows.size()));
        AppendRow({f.PrintoutNo, f.Date, f.File, {}});
    }
    Status(QStringLiteral("Koniec"));
}

void TPrintoutsSession::CopyDataFromCardFiles()
{
    if (!QFileInfo(DeviceFolder).isDir())
        return;
    const TStoredFiles found = ListStoredFiles(DeviceFolder, 1, INT_MAX);
    // Nothing of the device's folder is cleared: the card's files are staged beside it and
    // moved over their namesakes when copied, so the folder keeps its other files (the cache,
    // the device description) and an interrupted copy leaves only complete files.
    TECopyFolderWriter staged(FFiscalNo, true, ExternalData);
    const QString &folder = staged.Folder();
    // The card's ID files carry its signed history; they come along.
    const QDir card(DeviceFolder);
    for (const QString &id : {QStringLiteral("idhist.txt"), QStringLiteral("id.txt")}) {
        const QStringList named = card.entryList({id}, QDir::Files); // FAT names may be upper case
        if (!named.isEmpty())
            WriteFileAtomic(staged.File(id), ReadWholeFile(card.filePath(named.first())));
    }
    TDisplayFreeze freeze(*this);
    int i = 0;
    for (const TStoredFile &f : found.Rows) {
        Interaction().keepAlive();
        if (UserBreak())
            break;
        const QString relative = ArchiveSubPath(QFileInfo(f.File).fileName());
        WriteFileAtomic(staged.File(relative), ReadWholeFile(f.File));
        Status(f.File);
        Progress(++i, int(found.Rows.size()));
        AppendRow({f.PrintoutNo, f.Date, folder + relative, {}});
    }
    staged.Commit();
    Status(QStringLiteral("Koniec"));
}

QString TPrintoutsSession::FMTextFolder() const
{
    QString opened = QDir::cleanPath(QFileInfo(DeviceFolder).absoluteFilePath()) + u'/';
    const QString root =
        QDir::cleanPath(ExternalData.isEmpty() ? GetDataPath() : QFileInfo(ExternalData).absoluteFilePath()) +
        u'/';
    // A folder of the archive itself (an import has just filled it) keeps its texts.
    if (opened.startsWith(root))
        return opened;
    return DeviceDataDir(FFiscalNo, false, true, ExternalData);
}

QString TPrintoutsSession::ReportFolder() const
{
    // Viewing must not clear the device folder (its ID files and cache stay): only make sure it
    // exists for "range.txt".
    QString folder = DeviceDataDir(FFiscalNo, true, true, ExternalData);
    ForceDirectories(folder);
    return folder;
}

void TPrintoutsSession::AddFMRecord(RFMRecord aRecord)
{
    if (aRecord.RecordType == fmrtPTUChange)
        FDailyReportFormatter->AddTaxChange(aRecord);
    FDailyReportFormatter->Add(std::move(aRecord));
}

void TPrintoutsSession::ExtractDataFromFiles(bool)
{
    if (FRows.isEmpty())
        return;
    TReportFileHeader first, last;
    if (!ReadReportFileHeader(FRows.first().File, first, false))
        throw EPelmarError(BadFiles);
    if (!ReadReportFileHeader(FRows.last().File, last, false)) {
        {
            TDisplayFreeze freeze(*this);
            FRows.removeLast();
        }
        if (FRows.isEmpty() || !ReadReportFileHeader(FRows.last().File, last, false))
            throw EPelmarError(BadFiles);
    }
    TDailyReportFormatter &f = *FDailyReportFormatter;
    f.SkipInvoiceIfEmpty = last.Device.contains(QStringLiteral("QX E"));
    FRangeLabel =
        QStringLiteral("Zakres nr wydruku (%1 - %2)").arg(first.FirstPrintout).arg(last.LastPrintout);
    FromNo = first.ReportNo;
    ToNo = last.ReportNo;
    RangeType = rtFromNumber;

    f.Init();
    f.AddTotals = true;
    f.AddInvoice = first.DeviceType.contains(QStringLiteral("FV"));
    f.PharmacyVersion = first.DeviceType.contains(QStringLiteral("AE"));
    f.NewTaxCalc =
        VersionAtLeast(StrToVersion(unicodeToCp1250(first.ECopyVersion)), StrToVersion("1.00.100"));
    f.ResetFullDateFormat = true;

    TDisplayFreeze freeze(*this);
    f.AddHeader(QByteArray::number(first.ReportNo), Number11(last.ReportNo), true);
    TDailyReportExtractor extractor;
    QByteArray key = FFiscalNo;
    if (key.isEmpty())
        key = extractor.ExtractSerialNumber(FRows.first().File).replace(' ', QByteArray());
    f.LineLen = extractor.GetPrintoutLen(FRows.first().File);
    if (key.isEmpty()) {
        Interaction().message(QStringLiteral("Błędne dane"), QStringLiteral("Błędny format pliku"),
                              TMsgIcon::Error);
        return;
    }
    if (FFiscalNo.isEmpty()) {
        FFiscalNo = DeviceKey(key);
        f.FiscalNo = FFiscalNo;
    }
    f.SetReportFileName(ReportFolder() + QStringLiteral("range.txt"));
    const int count = int(FRows.size());
    QStringList files;
    files.reserve(count);
    for (const TPrintoutRow &row : FRows)
        files.append(row.File);
    // The files are read on every core, in runs of a few (fewer hand-overs between threads);
    // their records are taken in file order, as if read one after the other: a file that cannot
    // be used stops the report after the records of the files before it.
    struct TRun {
        std::vector<RFMRecord> Records;
        std::exception_ptr Error;
    };
    constexpr int kRun = 8;
    const auto parse = [&files, count](int aRun) {
        TRun run;
        TDailyReportExtractor reader(
            [&run](RFMRecord &&aRecord) { run.Records.push_back(std::move(aRecord)); });
        for (int i = aRun * kRun; i < std::min(count, (aRun + 1) * kRun); ++i) {
            try {
                reader.Parse(files[i], i == 0);
            } catch (const EPelmarError &e) {
                // The periodical report says which file it could not use.
                const QString file = QDir::toNativeSeparators(files[i]);
                run.Error = e.message().contains(files[i]) || e.message().contains(file)
                                ? std::current_exception()
                                : std::make_exception_ptr(EFileFormatError(
                                      QStringLiteral("Nie można użyć pliku %1 w raporcie okresowym: %2")
                                          .arg(file, e.message())));
                break;
            }
        }
        return run;
    };
    // The report's lines are made on this thread as the records come, while the workers read
    // the files after them.
    const auto take = [this, count, &f](int aRun, TRun &aParsed) {
        Progress(std::min(count, (aRun + 1) * kRun), count);
        Interaction().keepAlive();
        for (RFMRecord &r : aParsed.Records) {
            if (r.RecordType == fmrtPTUChange)
                f.AddTaxChange(r);
            f.FeedPeriodicalReport(r);
            if (KeepRecords)
                f.Add(std::move(r));
            else
                f.Count(r);
        }
        if (aParsed.Error)
            std::rethrow_exception(aParsed.Error);
    };
    if (KeepRecords)
        f.Reserve(f.Items().size() + static_cast<size_t>(count) + static_cast<size_t>(count) / 8);
    const int threads = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16);
    // A day's report takes some 20 to 40 lines; room reserved and not used is never touched.
    f.BeginPeriodicalReport(true, QByteArray::number(first.ReportNo), QByteArray::number(last.ReportNo),
                            ReportAsText, FullData ? qsizetype(count) * 40 * (f.LineLen + 2) : 0);
    if (FullData && !ReportAsText)
        f.ReserveLines(qsizetype(count) * 40);
    try {
        OrderedParallelFor<TRun>((count + kRun - 1) / kRun, threads, threads * 4, parse, take,
                                 [] { Interaction().keepAlive(); });
    } catch (...) {
        f.AbandonPeriodicalReport();
        throw;
    }
    f.FinishPeriodicalReport(FullData);
    FReportLines = f.Lines();
}

QList<QByteArrayView> TPrintoutsSession::ReportText() const
{
    return FDailyReportFormatter->Text();
}

void TPrintoutsSession::BuildReport(bool aByNumbers, const QByteArray &aFrom, const QByteArray &aTo)
{
    FDailyReportFormatter->PeriodicalReport(aByNumbers, aFrom, aTo, FullData);
}

void TPrintoutsSession::OpenDataFromFMFiles()
{
    if (!QFileInfo(DeviceFolder).isDir())
        return;
    // The texts built from the records go to the device's fiscal-memory folder of the archive,
    // never into an opened folder elsewhere: that may be a card or a disc, and is the source.
    const QString folder = FMTextFolder();
    BuildFromFMFiles(DeviceFolder, folder, folder);
}

void TPrintoutsSession::BuildFromFMFiles(const QString &aRecords, const QString &aTexts,
                                         const QString &aShown)
{
    const QStringList files = FindDataFiles(aRecords, QStringLiteral(".fmr"));
    // The one path from stored records to their texts: whatever made the folder (an import, or
    // opening it later), the settings come from "device.xml" and the records alone.
    TDailyReportFormatter &f = *FDailyReportFormatter;
    int min = 65535, max = 0;
    f.NIP.clear();
    f.AddTotals = false;
    f.AddInvoice = false;
    f.TaxiVersion = false;
    f.PharmacyVersion = false;
    f.NewTaxCalc = false;
    f.ResetFullDateFormat = false;
    f.FiscalStartDate = 0;
    f.FiscalEndDate = 0;
    f.SkipInvoiceIfEmpty = false;
    // A device outside fiscal mode has '-' before its folder's name.
    f.IsFiscal = !QFileInfo(QDir::cleanPath(aShown)).fileName().startsWith(u'-');
    TDeviceInfo info;
    if (info.LoadFromFile(QDir(aRecords).filePath(QStringLiteral("device.xml")))) {
        f.NIP = info.NIP;
        f.AddTotals = info.HasTotals;
        f.AddInvoice = info.HasInvoices;
        f.LineLen = info.LineLen;
        f.TaxiVersion = info.TaxiVersion;
        f.PharmacyVersion = info.PharmacyVersion;
        f.NewTaxCalc = info.NewCalcTax;
    } else {
        // Without the description the printouts still need their width: the devices' own.
        f.LineLen = DefaultLineLen;
        Interaction().message(QStringLiteral("Informacja"),
                              QStringLiteral("Brak opisu urządzenia (device.xml) w katalogu %1; "
                                             "przyjęto szerokość wydruku %2 znaków")
                                  .arg(QDir::toNativeSeparators(aRecords))
                                  .arg(DefaultLineLen),
                              TMsgIcon::Warning);
    }
    for (const QString &file : files) {
        RFMRecord r;
        LoadFMRecord(file, r);
        if (IsDailyReportKind(r.RecordType)) {
            const int n = StrToInt(r.ReportNumber);
            min = std::min(min, n);
            max = std::max(max, n);
        }
    }
    f.Init();
    f.AddHeader(QByteArray::number(min), Number11(max), true);
    FromNo = min;
    ToNo = max;
    RangeType = rtFromNumber;

    ForceDirectories(aTexts);
    TDisplayFreeze freeze(*this);
    if (FClearData)
        ClearRows();
    int i = 0;
    for (const QString &file : files) {
        Progress(++i, int(files.size()));
        Interaction().keepAlive();
        RFMRecord r;
        LoadFMRecord(file, r);
        AddFMRecord(r);
        if (IsDailyReportKind(r.RecordType)) {
            const int n = StrToInt(r.ReportNumber);
            AppendRow({n, r.Date, aShown + QStringLiteral("%1.txt").arg(n, 4, 10, QLatin1Char('0')), {}});
        }
    }
    // The folder's texts are the same whichever view is chosen, so that opening the folder again
    // rewrites none of them: "range.txt" holds the full data; the summary is only shown.
    f.SetReportFileName(aTexts + QStringLiteral("range.txt"));
    f.SaveAll(aTexts, true);
    if (FullData) {
        FReportLines = SplitLines(ReadWholeFile(aTexts + QStringLiteral("range.txt")));
    } else {
        f.SetReportFileName({});
        f.PeriodicalReport(false, {}, {}, false);
        FReportLines = f.Lines();
    }
    f.SetReportFileName(aShown + QStringLiteral("range.txt"));
}

void TPrintoutsSession::ShowReadRange(bool aByNumbers, int aFromNo, int aToNo, TDateTime aFromDate,
                                      TDateTime aToDate)
{
    {
        TDisplayFreeze freeze(*this);
        const TDateTime lastDay = DateOf(aToDate) + 1;
        QList<TPrintoutRow> shown;
        for (const TPrintoutRow &row : std::as_const(FRows))
            if (aByNumbers ? row.PrintoutNo >= aFromNo && row.PrintoutNo <= aToNo
                           : row.Date >= DateOf(aFromDate) && row.Date < lastDay)
                shown.append(row);
        FRows = shown;
    }
    FDailyReportFormatter->SetReportFileName({});
    if (aByNumbers)
        FilterByNumbers(QString::number(aFromNo), QString::number(aToNo));
    else
        FilterByDates(aFromDate, aToDate);
    FDailyReportFormatter->SetReportFileName(IncludeTrailingPathDelimiter(DeviceFolder) +
                                             QStringLiteral("range.txt"));
}

void TPrintoutsSession::OpenFile(const QString &aFileName)
{
    // An empty file holds no printout: listing one dated today would be made up.
    if (!HoldsText(aFileName))
        throw EPelmarError(
            QStringLiteral("Brak wydruków w pliku %1").arg(QDir::toNativeSeparators(aFileName)));
    FDumpFile = true;
    TDisplayFreeze freeze(*this);
    AppendRow({1, Now(), aFileName, {}});
}

void TPrintoutsSession::OpenECBFile(const QString &aFileName)
{
    const QByteArray data = ReadWholeFile(aFileName);
    const QByteArray label = "Rozmiar linii:";
    // The first whole occurrence; a partial match ("RozmiRozmiar") must not hide the real one.
    const qsizetype found = data.indexOf(label);
    qsizetype pos = found < 0 ? data.size() : found + label.size();
    const qsizetype matched = found < 0 ? 0 : label.size();
    auto bad = [] {
        Interaction().message(QStringLiteral("Błąd"), QStringLiteral("Błędny format pliku ECB"),
                              TMsgIcon::Error);
    };
    if (matched < label.size()) {
        bad();
        return;
    }
    QByteArray sizeText;
    while (pos < data.size() && data[pos] != '\xA4') {
        if (data[pos] != ' ')
            sizeText += data[pos];
        ++pos;
    }
    bool ok = false;
    const int n = sizeText.toInt(&ok);
    if (!ok || n < 0 || n > 100) {
        bad();
        return;
    }
    QByteArray text;
    for (qsizetype p = 0; p + 4 < data.size(); p += 4 + n + 1 + 8)
        text += data.mid(p + 4, n + 1) + "\r\n";
    const QString target = GetDataPath() + QFileInfo(aFileName).completeBaseName() + QStringLiteral(".txt");
    WriteFileAtomic(target, text);
    OpenFile(target);
}

} // namespace pelmar
