// TPrintoutsSession: the fiscal memory of a taxi meter read into the archive
// (OpenDataFromTaxiDevice).
#include "core/archive/PrintoutsSession.h"

#include "core/analysis/DailyReportFormatter.h"
#include "core/archive/ArchiveLayout.h"
#include "core/archive/FolderWriters.h"
#include "core/archive/TaxiLink.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FileUtils.h"
#include "core/common/Logger.h"
#include "core/common/TextCodecs.h"
#include "core/formats/DeviceInfo.h"
#include "core/formats/FMRecord.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <optional>

namespace pelmar
{

namespace
{

constexpr int MaxRecordFiles = 9999;

// The version a meter reports, read with either separator; 0 when it is no number.
double VersionNumber(const QByteArray &aVersion)
{
    QByteArray v = aVersion.trimmed();
    v.replace(',', '.');
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

} // namespace

ITaxiLink &TPrintoutsSession::Taxi() const
{
    if (!TaxiLink)
        throw EPelmarError(QStringLiteral("Brak połączenia z taksometrem"));
    return *TaxiLink;
}

void TPrintoutsSession::ReadTaxiIdentity()
{
    ITaxiLink &taxi = Taxi();
    taxi.Reset();
    FFiscalNo = taxi.ReadUniqueNo();
    if (FFiscalNo.isEmpty())
        return;
    FIsFiscal = taxi.IsFiscal();
    FTaxiVersion = taxi.ReadVersion();
    FNewCalcTax = FTaxiVersion.trimmed() == "4.01";
}

void TPrintoutsSession::OpenDataFromTaxiDevice()
{
    ITaxiLink &taxi = Taxi();
    taxi.Reset();
    // What the meter gives is merged into the folder only when the reading completed: a NAK, a
    // damaged answer, silence or Esc leave the stored fiscal memory as it was.
    TFMFolderWriter writer(FFiscalNo, true, ExternalData);
    const QString target = writer.Folder();
    Logger().Log(QStringLiteral("OpenDataFromTaxiDevice"), QStringLiteral("Folder: %1").arg(target));

    const bool byDate = RangeType == rtFromDate;
    const int fromNo = FromNo <= 0 ? 1 : FromNo;
    const TDateTime lastDay = DateOf(ToDate) + 1; // the range ends after its last day
    int highest = 0;
    int stored = 0;
    const bool full = !byDate && fromNo <= 1 && ToNo >= LastReportNumber;
    // A meter's daily report carries only its totals; the rates and their kinds (flat-rate,
    // lump-sum) are those of the last rate change. Kept in the report so that its text and the
    // periodical report can split the totals per rate.
    std::optional<RFMRecord> rates;
    const auto withRates = [&](RFMRecord aReport) {
        const bool none = std::all_of(aReport.PTU.cbegin(), aReport.PTU.cend(),
                                      [](const QByteArray &aRate) { return aRate.trimmed().isEmpty(); });
        if (rates && none) {
            aReport.PTU = rates->PTU;
            aReport.TaxType = rates->TaxType;
        }
        return aReport;
    };
    const auto store = [&](const RFMRecord &aRecord) {
        if (stored >= MaxRecordFiles)
            throw EPelmarError(
                QStringLiteral("Za dużo rekordów pamięci fiskalnej (więcej niż %1)").arg(MaxRecordFiles));
        ++stored;
        writer.Add(aRecord);
        Status(QStringLiteral("Raport nr ") + cp1250ToUnicode(aRecord.ReportNumber.trimmed()));
    };
    taxi.ReadFiscalMemory(byDate, fromNo, FromDate, [&](const RFMRecord &aRecord) {
        if (UserBreak())
            throw EUserBreak(QStringLiteral("Przerwano odczyt"));
        if (aRecord.RecordType == fmrtUnknown)
            return true; // a kind this program does not know: nothing to store
        // The meter's end of its data (kind 25) has no date and does not end fiscal mode; kept, it
        // would print as fiscal mode ended on 30-12-1899. The closing report's flag marks that end.
        if (aRecord.RecordType == fmrtEndOfData)
            return true;
        if (aRecord.RecordType == fmrtPTUChange)
            rates = aRecord;
        if (aRecord.RecordType == fmrtNewDailyReport) {
            const int number = aRecord.ReportNumber.trimmed().toInt();
            if ((!byDate && number > ToNo) || (byDate && aRecord.Date >= lastDay))
                return false;
        }
        if (aRecord.CloseFiscalDate != 0) {
            RFMRecord end = aRecord;
            end.RecordType = fmrtEndOfData;
            store(end);
        }
        if (aRecord.RecordType == fmrtNewDailyReport) {
            const int number = aRecord.ReportNumber.trimmed().toInt();
            if (number <= highest)
                return true;
            highest = number;
            RFMRecord report = withRates(aRecord);
            // A meter outside fiscal mode has not been fiscalized: its first report is no
            // fiscalization (the folder's name cannot tell, a meter's folder is always the fiscal one).
            if (!FIsFiscal)
                report.FiscalizationDate = 0;
            store(report);
            return true;
        }
        store(aRecord);
        return true;
    });
    if (stored == 0) {
        // Nothing in the range: the archive keeps what it had, listed as it is.
        DeviceFolder = target;
        Status(QStringLiteral("Koniec"));
        OpenDataFromFMFiles();
        return;
    }
    TDeviceInfo info;
    info.NIP = taxi.ReadNip();
    info.LineLen = 48;
    info.HasInvoices = false;
    info.HasTotals = false;
    info.TaxiVersion = true;
    info.NewCalcTax = VersionNumber(FTaxiVersion) > 4.00;
    DeviceFolder = target;
    // The texts are made in the stage from every record the folder keeps, as opening the folder
    // makes them.
    const bool askedByNumbers = RangeType == rtFromNumber;
    const int askedTo = ToNo;
    const TDateTime askedFromDate = FromDate, askedToDate = ToDate;
    writer.Commit(full, info,
                  [this, &target](const QString &aStage) { BuildFromFMFiles(aStage, aStage, target); });
    if (!full)
        ShowReadRange(askedByNumbers, fromNo, askedTo, askedFromDate, askedToDate);
    Status(QStringLiteral("Koniec"));
}

} // namespace pelmar
