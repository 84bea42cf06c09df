// Unit uDailyReportFormatter: one file per daily report.

#include "core/analysis/DailyReportFormatter.h"
#include "core/analysis/ReportLines.h"

#include "core/analysis/ECopyTexts.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FormatSettings.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"
#include "core/common/FileUtils.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>

namespace pelmar
{

using namespace reportlines;

namespace
{

// Whether the file holds exactly what aEach hands to its callback, aSize bytes in all; the file
// is read in small pieces and compared as it comes.
template <typename TEach> bool fileHolds(const QString &aFileName, qsizetype aSize, const TEach &aEach)
{
    QFile file(aFileName);
    if (file.size() != aSize || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    std::array<char, 1 << 16> chunk{};
    qsizetype have = 0;
    qsizetype at = 0;
    const auto same = [&](const char *aData, qsizetype aLength) {
        while (aLength > 0) {
            if (at == have) {
                have = file.read(chunk.data(), static_cast<qint64>(chunk.size()));
                at = 0;
                if (have <= 0)
                    return false;
            }
            const qsizetype n = std::min(aLength, have - at);
            if (std::memcmp(chunk.data() + at, aData, static_cast<size_t>(n)) != 0)
                return false;
            at += n;
            aData += n;
            aLength -= n;
        }
        return true;
    };
    return aEach(same);
}

// Whether the file holds exactly aLines, each ended by CR LF (aSize bytes in all).
bool fileHoldsLines(const QString &aFileName, const QList<QByteArray> &aLines, qsizetype aSize)
{
    return fileHolds(aFileName, aSize, [&aLines](const auto &aSame) {
        for (const QByteArray &line : aLines)
            if (!aSame(line.constData(), line.size()) || !aSame("\r\n", 2))
                return false;
        return true;
    });
}

} // namespace

void TDailyReportFormatter::saveLines(const QString &aFileName) const
{
    qsizetype size = 0;
    for (const QByteArray &line : FLines)
        size += line.size() + 2;
    // Every import rewrites all the report files; a file that already holds these bytes is
    // left alone, which spares the synced write of each unchanged one.
    if (fileHoldsLines(aFileName, FLines, size))
        return;
    QByteArray data;
    data.reserve(size);
    for (const QByteArray &line : FLines) {
        data += line;
        data += "\r\n";
    }
    WriteFileAtomic(aFileName, data);
}

void TDailyReportFormatter::saveText(const QString &aFileName) const
{
    const QList<QByteArrayView> pieces = Text();
    qsizetype size = 0;
    for (const QByteArrayView piece : pieces)
        size += piece.size();
    const bool same = fileHolds(aFileName, size, [&pieces](const auto &aSame) {
        for (const QByteArrayView piece : pieces)
            if (!aSame(piece.data(), piece.size()))
                return false;
        return true;
    });
    if (same)
        return;
    QByteArray data;
    data.reserve(size);
    for (const QByteArrayView piece : pieces)
        data += piece;
    WriteFileAtomic(aFileName, data);
}

// ---- per-report files ----------------------------------------------------------------------

void TDailyReportFormatter::SaveAll(const QString &aDirName, bool aFullData)
{
    FDirName = aDirName;
    PeriodicalReport(false, {}, {}, aFullData);
    SaveDailyReports();
}

void TDailyReportFormatter::SaveDailyReports()
{
    FHasText = false;
    FLines.clear();
    // Resets after the last report of the periodical run wait in the held lines; they belong to
    // a report not yet made, not to the first file written here.
    FBufferedLines.clear();
    FFirstRates = true;
    FLinesCount = 0;
    QByteArray currencyName = QByteArrayLiteral("PLN");
    TDateTime currencyDate = NoCurrencyChangeDate;
    bool open = false;
    bool openSaved = false; // the open report's file already holds FLines
    qint32 openNumber = 0;
    const auto fileOf = [this](qint32 aNumber) {
        return FDirName + QString::fromLatin1(number4(aNumber)) + QStringLiteral(".txt");
    };

    for (const TFiscalRecord &item : FItems) {
        const RFMRecord &x = item.FMRecord;
        if (IsSummedDailyReport(x.RecordType)) {
            if (open) {
                if (!openSaved)
                    saveLines(fileOf(openNumber));
                FLines.clear();
            }
            const qint32 n = StrToInt(x.ReportNumber);
            AddPair("NIP: " + NIP, {});
            AddPair(dateText(x.Date), {});
            AddSeparator();
            AddCentred(QByteArrayLiteral("RAPORT FISKALNY DOBOWY"));
            AddSeparator();
            WriteDailyReport(x, true, currencyDate, currencyName);
            FlushHeldLines();
            WriteReportTrailer();
            currencyDate = NoCurrencyChangeDate;
            if (n != 0) {
                AddCentred({});
                AddCentred({});
                AddCentred(FiscalNo);
                saveLines(fileOf(n));
            }
            open = true;
            openSaved = n != 0;
            openNumber = n;
            continue;
        }
        switch (x.RecordType) {
        case fmrtRAMReset:
        case fmrtRAMReset2013:
            WriteResetBlock(x);
            break;
        case fmrtCurrencyChange:
            currencyName = x.Currency.Name;
            currencyDate = x.Date;
            break;
        case fmrtFirstCurrencySet:
            currencyName = x.Currency.Name;
            break;
        case fmrtEndOfData:
            if (open) {
                if (!openSaved)
                    saveLines(fileOf(openNumber));
                FLines.clear();
            }
            WriteEndOfDataBlock(x);
            open = false;
            break;
        default:
            break;
        }
    }
}

} // namespace pelmar
