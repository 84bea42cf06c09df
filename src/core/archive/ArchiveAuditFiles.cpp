// The archive audit: the data files of an electronic-copy folder read once each, in parallel.
#include "core/analysis/DailyReportExtractor.h"
#include "core/archive/ArchiveAuditParts.h"
#include "core/common/Amounts.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/FileBytes.h"
#include "core/common/OrderedParallel.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace pelmar::audit
{

namespace
{

constexpr char kRateSum = char(0x91); // a document's per-rate summary line

// The rate letter of a summary line ("‘PTU   A 23,00%:", "‘SP.ZW.D:"): the first A..G standing
// alone after a blank or a dot.
int rateOfSummary(QByteArrayView aLine)
{
    // The scan starts at index 1 and stops before the last byte, because it looks at both
    // neighbours. Example: "‘PTU   A 23,00%:" gives A, which is 0, and "‘SP.ZW.D:" gives D, which
    // is 3.
    for (qsizetype i = 1; i + 1 < aLine.size(); ++i) {
        const char c = aLine[i];
        if (c >= 'A' && c <= 'G' && (aLine[i - 1] == ' ' || aLine[i - 1] == '.') &&
            (aLine[i + 1] == ' ' || aLine[i + 1] == ':'))
            return c - 'A';
    }
    return -1;
}

// The gross amount of a summary line: the last but one number of the line (the last is the tax).
bool grossOfSummary(QByteArrayView aLine, TAmount &aValue)
{
    // Tokens are taken from the right, split by spaces. In "… 123,00 23,00", the first token is
    // the tax "23,00" and the second is the gross "123,00". A line with fewer than two tokens
    // fails.
    qsizetype e = aLine.size();
    auto token = [&](QByteArrayView &aToken) {
        while (e > 0 && aLine[e - 1] == ' ')
            --e;
        qsizetype b = e;
        while (b > 0 && aLine[b - 1] != ' ')
            --b;
        aToken = aLine.sliced(b, e - b);
        e = b;
        return !aToken.isEmpty();
    };
    QByteArrayView tax, gross;
    return token(tax) && token(gross) && TryParseSignedAmount(gross, aValue);
}

// Adds up the per-rate summary lines of the documents in the printout text.
void addDocumentSums(QByteArrayView aData, const TReportFileHeader &aHeader, TRateAmounts &aSums)
{
    // The printout data starts at PrintoutDataPos, clamped to the file. It spans DataSize bytes
    // when DataSize is positive, and otherwise runs to the end of the file.
    qsizetype from = std::clamp<qsizetype>(aHeader.PrintoutDataPos, 0, aData.size());
    qsizetype to =
        aHeader.DataSize > 0 ? std::min<qsizetype>(aData.size(), from + aHeader.DataSize) : aData.size();
    const char *base = aData.data();
    while (from < to) {
        const void *hit = std::memchr(base + from, kRateSum, size_t(to - from));
        if (!hit)
            break;
        const qsizetype at = static_cast<const char *>(hit) - base;
        qsizetype end = at;
        while (end < to && base[end] != '\r' && base[end] != '\n')
            ++end;
        const QByteArrayView line(base + at, end - at);
        const int rate = rateOfSummary(line);
        TAmount v = 0;
        if (rate >= 0 && grossOfSummary(line, v))
            aSums[size_t(rate)] += v;
        // The search resumes at the line's end, so a line is never counted twice.
        from = end;
    }
}

void readOne(TDayFile &aFile)
{
    // The buffer is reused by each thread across the files it reads.
    thread_local TFileBytes bytes;
    try {
        bytes.Load(aFile.Path);
    } catch (const EPelmarError &e) {
        aFile.Error = e.message();
        return;
    }
    const QByteArray &data = bytes.Bytes();
    // Readable stays false at the first stage that fails, and Error holds that stage's message.
    // Bytes is known even when the header fails.
    aFile.Bytes = data.size();
    try {
        ParseReportFileHeader(data, aFile.Header);
    } catch (const EPelmarError &e) {
        aFile.Error = QStringLiteral("Nagłówek pliku: %1").arg(e.message());
        return;
    }
    addDocumentSums(data, aFile.Header, aFile.DocGross);
    // While the report is parsed, PTU-change and RAM-reset records are counted for the comparison
    // with the fiscal memory's days.
    TDailyReportExtractor extractor([&aFile](RFMRecord &&aRecord) {
        if (aRecord.RecordType == fmrtPTUChange)
            aFile.RateChange = true;
        else if (aRecord.RecordType == fmrtRAMReset)
            ++aFile.Resets;
    });
    try {
        aFile.Report = extractor.ParseData(aFile.Path, data, false);
    } catch (const EPelmarError &e) {
        aFile.Error = QStringLiteral("Raport dobowy: %1").arg(e.message());
        aFile.RateChange = false;
        aFile.Resets = 0;
        return;
    } catch (const std::exception &e) {
        aFile.Error = QStringLiteral("Raport dobowy: %1").arg(QString::fromLocal8Bit(e.what()));
        return;
    }
    aFile.Readable = true;
}

} // namespace

void ReadDayFiles(std::vector<TDayFile> &aFiles, const TReadOptions &aOptions)
{
    const int count = int(aFiles.size());
    constexpr int kRun = 8; // files per hand-over between threads
    // Files are handed out in runs of 8. Example: 20 files make 3 runs, and progress reports 8, 16
    // and then 20.
    const int runs = (count + kRun - 1) / kRun;
    // With 0 threads, the hardware count is used, clamped to between 1 and 16, so a reported 0
    // still gives one thread.
    const int threads = aOptions.Threads > 0
                            ? aOptions.Threads
                            : std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 16);
    const auto work = [&](int aRun) {
        for (int i = aRun * kRun; i < std::min(count, (aRun + 1) * kRun); ++i) {
            // On cancel, the rest of a run is left unread, so those files stay not Readable.
            if (aOptions.Cancel && aOptions.Cancel->load())
                return 0;
            readOne(aFiles[size_t(i)]);
        }
        return 0;
    };
    const auto deliver = [&](int aRun, int &) {
        if (aOptions.Progress)
            aOptions.Progress(std::min(count, (aRun + 1) * kRun));
    };
    OrderedParallelFor<int>(runs, threads, threads * 4, work, deliver);
}

QString AmountText(TAmount aAmount)
{
    // Amounts are shown with a decimal comma.
    return QString::fromLatin1(FormatAmount(aAmount)).replace(u'.', u',');
}

QString DateText(TDateTime aDate)
{
    // A zero date shows as "brak".
    return aDate == 0 ? QStringLiteral("brak") : FormatFiscalDateTime(aDate);
}

bool AmountOf(const QByteArray &aText, TAmount &aValue)
{
    const QByteArray t = aText.trimmed();
    // Blank or "-" means no amount, so AmountOr0 turns it into 0.
    if (t.isEmpty() || t == "-")
        return false;
    return TryParseSignedAmount(t, aValue);
}

TAmount AmountOr0(const QByteArray &aText)
{
    TAmount v = 0;
    return AmountOf(aText, v) ? v : 0;
}

bool IntOf(const QByteArray &aText, int &aValue)
{
    bool ok = false;
    // On failure, QByteArray::toInt leaves 0 in aValue and the function returns false.
    aValue = aText.trimmed().toInt(&ok);
    return ok;
}

} // namespace pelmar::audit
