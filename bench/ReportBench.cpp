// The print preview of a long list: laying out the pages must cost the same per row whether the
// list has ten thousand rows or a million, and painting one page must not depend on the length
// at all; the memory held is the layout (a position per page) and the pages in view.

#include "gui/common/ReportRenderer.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <memory>

using namespace pelmar;

namespace
{

// Fonts and printers need an application object; the benchmarks run without a display.
void NeedApplication()
{
    static std::unique_ptr<QGuiApplication> app;
    if (app)
        return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "pelmar-bench";
    static char *argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
}

// Found documents as the search lists them: eleven rows each, an empty one last.
std::shared_ptr<TReportSource> Documents(qsizetype aRows)
{
    QStringList rows;
    rows.reserve(aRows);
    for (qsizetype i = 0; i < aRows; ++i)
        rows << (i % 11 == 10 ? QString() : QStringLiteral("CHLEB PSZENNY 500G        1 x3,49   3,49 A"));
    return std::make_shared<TLinesSource>(rows, false);
}

// The peak resident set so far, in megabytes.
double PeakMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

void BM_PreviewLayout(benchmark::State &aState)
{
    NeedApplication();
    const TReportRenderer report(QStringLiteral("Wyniki wyszukiwania"), Documents(aState.range(0)));
    QPrinter printer(QPrinter::HighResolution);
    TReportRenderer::SetupPrinter(printer);
    qsizetype pages = 0;
    for (auto _ : aState)
        pages = report.Paginate(printer).size();
    aState.SetItemsProcessed(aState.iterations() * aState.range(0));
    aState.counters["pages"] = double(pages);
    aState.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_PreviewLayout)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_PreviewPage(benchmark::State &aState)
{
    NeedApplication();
    const TReportRenderer report(QStringLiteral("Wyniki wyszukiwania"), Documents(aState.range(0)));
    QPrinter printer(QPrinter::HighResolution);
    TReportRenderer::SetupPrinter(printer);
    const QList<TReportPosition> pages = report.Paginate(printer);
    const int resolution = printer.resolution();
    QImage image(800, 1131, QImage::Format_RGB32);
    image.setDotsPerMeterX(int(resolution / 0.0254));
    image.setDotsPerMeterY(int(resolution / 0.0254));
    int page = 0;
    for (auto _ : aState) {
        image.fill(Qt::white);
        QPainter p(&image);
        p.scale(800.0 / (210 * resolution / 25.4), 800.0 / (210 * resolution / 25.4));
        report.PaintPage(p, printer, pages, page);
        page = (page + 97) % int(pages.size());
    }
    aState.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_PreviewPage)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

} // namespace
