// TPrintoutsSession: the fiscal memory read from a printer into the archive (OpenDataFromPrinter).
#include "core/archive/PrintoutsSession.h"

#include "core/analysis/DailyReportFormatter.h"
#include "core/archive/ArchiveLayout.h"
#include "core/archive/FolderWriters.h"
#include "core/archive/PrinterLink.h"
#include "core/archive/PrinterModel.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FileUtils.h"
#include "core/common/Interaction.h"
#include "core/common/Logger.h"
#include "core/common/StagedFolder.h"
#include "core/common/TextCodecs.h"
#include "core/formats/DeviceInfo.h"
#include "core/formats/FMRecord.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace pelmar
{

namespace
{

// Record files are numbered with four digits.
constexpr int MaxRecordFiles = 9999;
// Records beyond the count the printer reports: the end-of-data record and a few the memory may
// gain while it is read.
constexpr int RecordCountMargin = 16;

} // namespace

void TPrintoutsSession::ReadPrinterIdentity()
{
    if (!PrinterLink)
        throw EPelmarError(QStringLiteral("Brak komunikacji z drukarką"));
    if (SourceType == PrinterFiscalMemory)
        PrinterLink->PrepareFiscalMemoryReading();
    QByteArray number = PrinterLink->ReadPrinterUniqueNo().trimmed();
    number.replace(' ', QByteArray());
    FIsFiscal = PrinterLink->IsFiscal();
    FFiscalNo = number;
}

void TPrintoutsSession::OpenDataFromPrinter()
{
    Logger().Log(QByteArrayLiteral("OpenDataFromPrinter"), QByteArrayLiteral("begin"));
    if (!PrinterLink || FFiscalNo.size() != 11) {
        Interaction().message(QStringLiteral("Błąd"), QStringLiteral("Brak komunikacji z drukarką"),
                              TMsgIcon::Error);
        return;
    }
    IPrinterLink &link = *PrinterLink;
    qint64 replyTime = 0;
    const QByteArray version = link.ReadVersion(replyTime);

    // The records are gathered and merged into the folder only when the reading is complete: a
    // cut line, Esc or a damaged record leaves what the archive held. The device's lock is held
    // from here: a second import of the same printer is refused at once.
    TFMFolderWriter writer(FFiscalNo, FIsFiscal, ExternalData);
    const QString target = writer.Folder();
    const bool full = RangeType == rtFromNumber && FromNo <= 1 && ToNo >= LastReportNumber;
    const bool askedByNumbers = RangeType == rtFromNumber;
    const int askedFrom = FromNo, askedTo = ToNo;
    const TDateTime askedFromDate = FromDate, askedToDate = ToDate;
    if (FClearData) {
        TDisplayFreeze freeze(*this);
        ClearRows();
    }

    const TPrinterModel model = PrinterModelFromVersion(version);
    TDailyReportFormatter &f = *FDailyReportFormatter;
    f.LineLen = model.LineLen;
    f.AddInvoice = model.Invoices;
    f.NewTaxCalc = model.NewTaxCalc;
    f.PharmacyVersion = model.Pharmacy;
    f.SkipInvoiceIfEmpty = model.SkipEmptyInvoices;
    f.AddTotals = false;
    f.IsFiscal = FIsFiscal;
    f.NIP.clear();
    f.ResetFullDateFormat = false;
    f.FiscalStartDate = 0;
    f.FiscalEndDate = 0;
    FNewCalcTax = model.NewTaxCalc;

    const bool byNumbers = RangeType == rtFromNumber;
    QByteArray fromText, toText;
    if (byNumbers) {
        if (FromNo > 0)
            --FromNo;
        fromText = QByteArray::number(FromNo);
        toText = QByteArray::number(ToNo).rightJustified(11, ' ');
        ToDate = MaxDateTime;
    } else {
        fromText = unicodeToCp1250(FormatFiscalDate(FromDate));
        toText = unicodeToCp1250(FormatFiscalDate(ToDate));
    }

    if (!byNumbers)
        ToNo = INT_MAX; // the dates bound the reading
    int closingReport = -1;
    TDateTime fiscalized = 0;
    int recordLimit = MaxRecordFiles;
    if (model.ReadFMInfo) {
        const TFiscalMemoryInfo info = link.ReadFiscalMemoryInfo();
        f.NIP = info.NIP;
        f.ResetFullDateFormat = true;
        f.FiscalStartDate = info.FiscalizationDate;
        fiscalized = info.FiscalizationDate;
        f.FiscalEndDate = info.FiscalCloseDate;
        if (info.FiscalState == fsFiscalClose)
            closingReport = info.DailyReportCount;
        // The memory holds no report beyond its count; a narrower range asked for stays.
        ToNo = byNumbers ? std::min(ToNo, info.DailyReportCount) : info.DailyReportCount;
        if (info.RecordsCount >= 0)
            recordLimit = std::min(recordLimit, info.RecordsCount + RecordCountMargin);
    }

    f.Init();
    f.AddHeader(fromText, toText, byNumbers);

    if (byNumbers) {
        link.FMSetFirstRecord(QByteArray::number(FromNo), model.VersionEx);
    } else {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
        DecodeDate(FromDate, y, mo, d);
        DecodeTime(FromDate, h, mi, s, ms);
        link.FMSetFirstRecord(QByteArray::number(y - 2000), QByteArray::number(mo), QByteArray::number(d),
                              QByteArray::number(h), QByteArray::number(mi), QByteArray::number(s),
                              model.VersionEx);
    }

    // What a reused record would carry from one read to the next and the report needs: the rate
    // states from one rate change to the next, and the rates in force for each daily report.
    RFMStats status;
    TRateTexts rates;
    bool firstRateChange = true;
    int p = 0;
    const TDateTime lastDay = DateOf(ToDate);
    auto store = [&](const RFMRecord &aRecord) { writer.Add(aRecord); };
    while (!link.FMEOF()) {
        Interaction().keepAlive();
        if (UserBreak()) {
            Status(QStringLiteral("Koniec"));
            throw EUserBreak(QStringLiteral("Odczyt pamięci fiskalnej przerwany przez użytkownika."));
        }
        if (p >= recordLimit)
            throw EPelmarError(
                QStringLiteral("Drukarka nie zakończyła danych pamięci fiskalnej po %1 rekordach; "
                               "odczyt przerwany.")
                    .arg(p));
        ++p;
        // A fresh record each time: no field of one kind may reach the next kind's file.
        RFMRecord r;
        link.FMReadRecord(r, false);
        TDateTime date = 0;
        if (RecordDateTime(r, date))
            r.Date = date;

        bool endLoop = false;
        switch (r.RecordType) {
        case fmrtNewDailyReport:
        case fmrtNewDailyReportWithTotals:
        case fmrtNewPhmDailyReportWithTotals:
        case fmrtNewDailyReport2013:
        case fmrtNewPhmDailyReport2013: {
            if (r.RecordType != fmrtNewDailyReport)
                f.AddTotals = true;
            if (r.RecordType == fmrtNewPhmDailyReportWithTotals || r.RecordType == fmrtNewPhmDailyReport2013)
                f.PharmacyVersion = true;
            r.Status = status;
            r.PTU = rates;
            bool ok = false;
            const int n = r.ReportNumber.trimmed().toInt(&ok);
            if (!ok)
                throw EConvertError(QStringLiteral("Błędny numer raportu w pamięci fiskalnej: '%1'")
                                        .arg(QString::fromLatin1(r.ReportNumber)));
            if (n > ToNo) {
                endLoop = true;
                break;
            }
            if (n <= 0)
                break;
            Status(QStringLiteral("Raport nr %1").arg(n));
            if (DateOf(r.Date) > lastDay) {
                endLoop = true;
                break;
            }
            // Stored too (the texts are made from what is stored): the end of fiscal mode.
            if (n == closingReport) {
                RFMRecord end = r;
                end.RecordType = fmrtEndOfData;
                store(end);
            }
            if (n == 1 && r.FiscalizationDate == 0)
                r.FiscalizationDate = fiscalized;
            store(r);
            if (n == ToNo)
                endLoop = true;
            break;
        }
        case fmrtPTUChange:
            if (firstRateChange) {
                status.PTUStat.fill(QByteArrayLiteral("99,99"));
                status.PTUUsed.fill(tsEmpty);
                status.FlatPTUUsed.fill(tsEmpty);
                firstRateChange = false;
            }
            r.Status = status;
            f.AddTaxChange(r);
            status = r.Status;
            rates = r.PTU;
            store(r);
            break;
        case fmrtRAMReset:
        case fmrtRAMReset2013:
        case fmrtFirstCurrencySet:
            r.Status = status;
            store(r);
            break;
        case fmrtCurrencyChange:
            r.Status = status;
            store(r);
            firstRateChange = true;
            break;
        case fmrtCloseCard:
        case fmrtCloseCard2013:
            // Stored as well, so that the texts made from the folder show it.
            r.Status = status;
            store(r);
            break;
        case fmrtUnknown:
            // Nothing tells where such a record ends or what follows it.
            throw EPelmarError(QStringLiteral("Nieznany rodzaj rekordu pamięci fiskalnej (rekord %1); "
                                              "odczyt przerwany.")
                                   .arg(p));
        default:
            break;
        }
        if (endLoop)
            break;
        Progress(p, recordLimit);
    }

    TDeviceInfo info;
    info.NIP = f.NIP;
    info.HasTotals = f.AddTotals;
    info.HasInvoices = model.Invoices;
    info.LineLen = model.LineLen;
    info.PharmacyVersion = f.PharmacyVersion;
    info.NewCalcTax = model.NewTaxCalc;
    DeviceFolder = target;
    // The texts are made in the stage from every record the folder keeps, by the same code that
    // makes them when the folder is opened later.
    writer.Commit(full, info,
                  [this, &target](const QString &aStage) { BuildFromFMFiles(aStage, aStage, target); });
    Logger().Log(QByteArrayLiteral("OpenDataFromPrinter"), QByteArrayLiteral("commit: ") + target.toUtf8());
    if (!full)
        ShowReadRange(askedByNumbers, askedFrom, askedTo, askedFromDate, askedToDate);
    Status(QStringLiteral("Koniec"));
}

} // namespace pelmar
