// Printout loading, daily-report parsing and the receipt scan over one data file of growing
// size: the throughput (bytes per second) must stay flat as the file grows ten times.

#include "core/analysis/DailyReportExtractor.h"
#include "core/analysis/ReceiptHits.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <map>

using namespace pelmar;

namespace
{

// A day of the generated sample with its receipts repeated aCopies times before the daily report.
QString bigDayFile(int aCopies)
{
    static QTemporaryDir dir;
    static std::map<int, QString> made;
    if (const auto it = made.find(aCopies); it != made.end())
        return it->second;
    const QString sample = QFileInfo(QStringLiteral(__FILE__)).absolutePath() +
                           QStringLiteral("/../tests/data/sample/ABC12345678/0001/0001.txt");
    QFile in(sample);
    if (!in.open(QIODevice::ReadOnly))
        qFatal("no sample file");
    const QList<QByteArray> lines = in.readAll().split('\n');
    qsizetype report = -1;
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].contains('\xA7'))
            report = i;
    qsizetype start = report;
    while (start > 0 && !lines[start - 1].contains('\x87'))
        --start;
    QByteArray out;
    for (qsizetype i = 0; i < 34; ++i)
        out += lines[i] + '\n';
    QByteArray receipts;
    for (qsizetype i = 34; i < start; ++i)
        receipts += lines[i] + '\n';
    for (int k = 0; k < aCopies; ++k)
        out += receipts;
    for (qsizetype i = start; i < lines.size(); ++i)
        out += lines[i] + (i + 1 < lines.size() ? "\n" : "");
    const QString name = dir.filePath(QStringLiteral("%1.txt").arg(aCopies));
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size())
        qFatal("cannot write");
    made[aCopies] = name;
    return name;
}

void setBytes(benchmark::State &aState, const QString &aFile)
{
    aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations()) * QFileInfo(aFile).size());
}

void BM_FilterECopyFile(benchmark::State &aState)
{
    const QString f = bigDayFile(static_cast<int>(aState.range(0)));
    for (auto _ : aState)
        benchmark::DoNotOptimize(TDailyReportExtractor::FilterECopyFile(f, true).Count());
    setBytes(aState, f);
}

void BM_Parse(benchmark::State &aState)
{
    const QString f = bigDayFile(static_cast<int>(aState.range(0)));
    for (auto _ : aState) {
        TDailyReportExtractor e; // a new extractor loads the file each time, as an import does
        benchmark::DoNotOptimize(e.Parse(f, false).TotalSale);
    }
    setBytes(aState, f);
}

void BM_ExtractReceipt(benchmark::State &aState)
{
    const QString f = bigDayFile(static_cast<int>(aState.range(0)));
    TSearchRec rec;
    rec.Text = QStringLiteral("NIE MA TAKIEGO TEKSTU");
    for (auto _ : aState) {
        TDailyReportExtractor e;
        TReceipt r;
        int hits = 0;
        e.ExtractReceipt(rec, f, nullptr, r, [&](const TRcpData &, int) { ++hits; }, {});
        benchmark::DoNotOptimize(hits);
    }
    setBytes(aState, f);
}

void BM_ExtractReceiptAllDocuments(benchmark::State &aState)
{
    const QString f = bigDayFile(static_cast<int>(aState.range(0)));
    TSearchRec rec;
    for (auto _ : aState) {
        TDailyReportExtractor e;
        TReceipt r;
        int items = 0;
        e.ExtractReceipt(
            rec, f, nullptr, r, [](const TRcpData &, int) {}, [&](TReceipt &x) { items += x.Count(); });
        benchmark::DoNotOptimize(items);
    }
    setBytes(aState, f);
}

// The scan around the hits of a text printed in about one receipt in five, the rows alone (as
// the search asks for them): the bytes searched, the printouts around each place read, the rows
// delivered. The file's bytes are in memory already.
void BM_ScanAroundHits(benchmark::State &aState)
{
    const QString f = bigDayFile(static_cast<int>(aState.range(0)));
    QFile in(f);
    if (!in.open(QIODevice::ReadOnly))
        qFatal("cannot read");
    const QByteArray data = in.readAll();
    TSearchRec rec;
    rec.Text = QStringLiteral("1 x5,49");
    const TReceiptCriteria criteria(rec);
    const std::vector<TByteFinder> signature = ReceiptSignature(criteria);
    int rows = 0;
    for (auto _ : aState) {
        TReceipt r;
        ExtractReceiptFromData(criteria, signature, data, f, r, [&](const TRcpData &, int) { ++rows; }, {});
    }
    benchmark::DoNotOptimize(rows);
    aState.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsRate);
    setBytes(aState, f);
}

BENCHMARK(BM_FilterECopyFile)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractReceipt)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExtractReceiptAllDocuments)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanAroundHits)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
