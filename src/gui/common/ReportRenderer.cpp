#include "gui/common/ReportRenderer.h"

#include "gui/common/GuiSupport.h"

#include "core/analysis/ECopyTexts.h"
#include "core/common/Errors.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/FileUtils.h"
#include "core/common/Interaction.h"
#include "core/common/TextCodecs.h"

#include <QImage>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cstring>

namespace pelmar
{

namespace
{
const QByteArray Fp3Signature = "PELMAR-FP3 1";

QFont fixedFont(double aPoints)
{
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    f.setFixedPitch(true);
    f.setPointSizeF(aPoints);
    return f;
}

QFont titleFont()
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(14);
    return f;
}
} // namespace

QStringList PrepareReportLines(const QStringList &aLines)
{
    QByteArrayList bytes;
    bytes.reserve(aLines.size());
    for (const QString &l : aLines)
        bytes << unicodeToCp1250(l);
    QStringList out;
    for (const QByteArray &l : AddCopyMarks(CollapseGraphics(bytes)))
        out << cp1250ToUnicode(l);
    return out;
}

TReportRow DecodeReportRow(const QString &aLine)
{
    TReportRow r;
    const QByteArray line = BlankMarkers(unicodeToCp1250(aLine));
    if (!line.contains("#!#%$")) {
        r.Text = cp1250ToUnicode(line);
        return r;
    }
    const TMonoBitmap bitmap = DecodeGraphicsLine(line);
    if (bitmap.IsEmpty())
        return r;
    QImage image(bitmap.Width, bitmap.Height, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const int bytesPerRow = bitmap.BytesPerRow();
    for (int y = 0; y < bitmap.Height; ++y)
        memcpy(image.scanLine(y), bitmap.Rows.constData() + qsizetype(y) * bytesPerRow, size_t(bytesPerRow));
    r.Picture = image;
    return r;
}

void SaveReportFile(const QString &aFileName, const TReportDocument &aDocument)
{
    const QStringList title = aDocument.Title.split(QStringLiteral("\r\n"));
    QByteArray data = Fp3Signature + "\r\n" + QByteArray::number(title.size()) + "\r\n";
    for (const auto &l : title)
        data += unicodeToCp1250(l) + "\r\n";
    for (const auto &l : aDocument.Lines)
        data += unicodeToCp1250(l) + "\r\n";
    WriteFileAtomic(aFileName, data);
}

TReportDocument LoadReportFile(const QString &aFileName)
{
    const QByteArray data = ReadWholeFile(aFileName);
    QList<QByteArray> lines = data.split('\n');
    for (auto &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    bool ok = false;
    const int titleCount = lines.size() >= 2 ? lines[1].toInt(&ok) : 0;
    if (lines.size() < 2 || lines[0] != Fp3Signature || !ok || titleCount < 0 ||
        titleCount > lines.size() - 2)
        throw EFileFormatError(QStringLiteral("Błędny format pliku"));
    TReportDocument d;
    QStringList title;
    for (int i = 0; i < titleCount; ++i)
        title << cp1250ToUnicode(lines[2 + i]);
    d.Title = title.join(QStringLiteral("\r\n"));
    for (qsizetype i = 2 + titleCount; i < lines.size(); ++i)
        d.Lines << cp1250ToUnicode(lines[i]);
    return d;
}

TReportRenderer::TReportRenderer(const TReportDocument &aDocument)
    : FDocument(aDocument)
{
}

void TReportRenderer::SetupPrinter(QPrinter &aPrinter)
{
    aPrinter.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                       QMarginsF(20, 10, 5, 10), QPageLayout::Millimeter));
}

int TReportRenderer::EstimatePages(QPrinter &aPrinter) const
{
    const double mm = aPrinter.resolution() / 25.4;
    const QSizeF page = aPrinter.pageLayout().paintRectPixels(aPrinter.resolution()).size();
    const QFontMetricsF metrics(fixedFont(8), &aPrinter);
    const double columnWidth = 100 * mm;
    const int columns = columnWidth * 1.5 < page.width() ? 2 : 1;
    const double usable = page.height() - (metrics.height() + 2 * mm);
    const qsizetype rowsPerPage = std::max<qsizetype>(1, qsizetype(usable / metrics.height())) * columns;
    return int(std::max<qsizetype>(1, (FDocument.Lines.size() + rowsPerPage - 1) / rowsPerPage));
}

int TReportRenderer::Print(QPrinter &aPrinter) const
{
    QPainter p;
    if (!p.begin(&aPrinter))
        throw EInOutError(QStringLiteral("Nie można rozpocząć drukowania"));
    const double mm = aPrinter.resolution() / 25.4;
    const QRectF page(QPointF(0, 0), aPrinter.pageLayout().paintRectPixels(aPrinter.resolution()).size());
    const double columnWidth = 100 * mm;
    const QFont dataFont = fixedFont(8);
    const QFont footerFont = fixedFont(8);
    const QFontMetricsF dataMetrics(dataFont, &aPrinter);
    const QFontMetricsF footerMetrics(footerFont, &aPrinter);
    const double footerHeight = footerMetrics.height() + 2 * mm;
    const double bottom = page.bottom() - footerHeight;

    int pageNo = 1;
    auto drawFooter = [&] {
        p.save();
        p.setFont(footerFont);
        p.setPen(QPen(Qt::black, 0.2 * mm));
        const double y = page.bottom() - footerHeight + mm;
        p.drawLine(QPointF(page.left(), y), QPointF(page.right(), y));
        const QRectF r(page.left(), y + 0.5 * mm, page.width(), footerMetrics.height());
        p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Strona %1").arg(pageNo));
        if (!FDocument.Footer.isEmpty())
            p.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, FDocument.Footer);
        p.restore();
    };

    // Title band.
    double y = 0;
    {
        p.setFont(titleFont());
        const QString date = DisplayDate(Now());
        const QFontMetricsF tm(titleFont(), &aPrinter);
        const double dateWidth = tm.horizontalAdvance(date) + 2 * mm;
        const QString title = QString(FDocument.Title).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        const QRectF titleRect(0, 0, page.width() - dateWidth, page.height() / 3);
        const QRectF used = p.boundingRect(titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
        p.drawText(titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, title);
        p.drawText(QRectF(0, 0, page.width(), tm.height()), Qt::AlignRight | Qt::AlignTop, date);
        y = std::max(used.height(), tm.height()) + 1.5 * mm;
        p.setPen(QPen(Qt::black, 0.3 * mm, Qt::DashLine));
        p.drawLine(QPointF(0, y), QPointF(page.width(), y));
        y += 1 * mm;
        p.setPen(QPen(Qt::black, 0.3 * mm, Qt::DotLine));
        p.drawLine(QPointF(0, y), QPointF(page.width(), y));
        y += 2 * mm;
        p.setPen(Qt::black);
    }

    // Data band: down the first column, then the second, then the next page.
    const double top = 0;
    int column = 0;
    const double columnTop0 = y;
    double columnTop = columnTop0;
    p.setFont(dataFont);
    auto nextColumn = [&] {
        if (column == 0 && columnWidth * 1.5 < page.width()) {
            column = 1;
        } else {
            drawFooter();
            // A long list takes a while: the window stays alive and Esc stops it.
            Interaction().keepAlive();
            if (Interaction().escapePressed()) {
                aPrinter.abort();
                throw EUserBreak(QStringLiteral("Drukowanie przerwane po stronie %1").arg(pageNo));
            }
            aPrinter.newPage();
            ++pageNo;
            column = 0;
            columnTop = top;
        }
        y = columnTop;
        p.setFont(dataFont);
    };
    for (const QString &line : FDocument.Lines) {
        const TReportRow row = DecodeReportRow(line);
        const double x = column * columnWidth;
        const double width = std::min(columnWidth, page.width() - x) - mm;
        if (!row.Picture.isNull()) {
            // A printer dot of the device is about 1/8 mm.
            double w = row.Picture.width() * mm / 8;
            double h = row.Picture.height() * mm / 8;
            if (w > width) {
                h = h * width / w;
                w = width;
            }
            if (y + h > bottom && y > columnTop) {
                nextColumn();
            }
            p.drawImage(QRectF(column * columnWidth, y, w, h), row.Picture);
            y += h;
            continue;
        }
        const QRectF bound(0, 0, width, bottom - columnTop);
        const QRectF need =
            row.Text.isEmpty()
                ? QRectF(0, 0, 0, dataMetrics.height())
                : p.boundingRect(bound, Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, row.Text);
        const double h = std::max(need.height(), dataMetrics.height());
        if (y + h > bottom && y > columnTop)
            nextColumn();
        p.drawText(QRectF(column * columnWidth, y, width, h),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, row.Text);
        y += h;
    }
    drawFooter();
    p.end();
    return pageNo;
}

} // namespace pelmar
