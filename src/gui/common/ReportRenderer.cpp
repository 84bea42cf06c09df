/*
 * Turns report lines into printed pages. Rows are prepared, then decoded into plain text or a
 * one-bit picture, read from a source in pieces, and laid out by TFlow in one or two columns per
 * page, with a title band on page 1 and a footer on each page. Print paints every page; Paginate
 * only records where each page starts, so PaintPage can lay out any single preview page again from
 * its start without passing through the pages before it. Print and Paginate call GoOn between
 * pages to pump events and stop on Esc or a cancelled progress. The .fp3 file holds a signature
 * line, a title line count, the title, then the lines, each ended by CRLF.
 */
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
#include <utility>

namespace pelmar
{

namespace
{
// LoadReportFile needs the first line to equal this exactly.
const QByteArray Fp3Signature = "PELMAR-FP3 1";

QFont fixedFont(double aPoints)
{
    // A fixed-pitch face: CharsPerRow counts characters from the width of M, which holds only when
    // every character is that wide.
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
    // The graphics and copy-mark passes work on bytes, so each line goes to the single-byte code
    // page and comes back afterwards.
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
    // Only lines with the graphics marker become pictures; every other line is plain text.
    if (!line.contains("#!#%$")) {
        r.Text = cp1250ToUnicode(line);
        return r;
    }
    const TMonoBitmap bitmap = DecodeGraphicsLine(line);
    // A graphics line that decodes to nothing gives a row with neither text nor picture, which
    // Height counts as one empty text row.
    if (bitmap.IsEmpty())
        return r;
    QImage image(bitmap.Width, bitmap.Height, QImage::Format_Mono);
    // Index 0 is white and 1 black, so set bits print as dots.
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    const int bytesPerRow = bitmap.BytesPerRow();
    for (int y = 0; y < bitmap.Height; ++y)
        memcpy(image.scanLine(y), bitmap.Rows.constData() + qsizetype(y) * bytesPerRow, size_t(bytesPerRow));
    r.Picture = image;
    return r;
}

void SaveReportFile(const QString &aFileName, const TReportDocument &aDocument)
{
    // The title may span several lines, so their count goes into the file to tell the loader where
    // it ends. Example: title "A\r\nB" writes the signature, 2, A and B, then the report lines.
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
    // Split on LF with a trailing CR dropped, so files with either line ending load.
    QList<QByteArray> lines = data.split('\n');
    for (auto &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    // The CRLF after the last line leaves one empty piece, removed here; only one is removed, so a
    // report whose last line is empty keeps it.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    bool ok = false;
    const int titleCount = lines.size() >= 2 ? lines[1].toInt(&ok) : 0;
    // Rejected unless the signature matches, the count parses and is not negative, and that many
    // title lines follow the two header lines. Example: 5 lines with a count of 4 fail, since 4 >
    // 5 - 2.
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

TLinesSource::TLinesSource(const QStringList &aLines, bool aPrepare)
    : FLines(aPrepare ? PrepareReportLines(aLines) : aLines)
{
}

namespace
{
constexpr int LinesPerPiece = 1000;
} // namespace

int TLinesSource::PieceCount() const
{
    // Rounds up: 2500 lines make 3 pieces, the last of 500; no lines make no pieces.
    return int((FLines.size() + LinesPerPiece - 1) / LinesPerPiece);
}

QStringList TLinesSource::Piece(int aIndex)
{
    // mid stops at the end, so the last piece may be short and an index past the end gives an
    // empty list.
    return FLines.mid(qsizetype(aIndex) * LinesPerPiece, LinesPerPiece);
}

bool TLinesSource::IsBlank() const
{
    // An empty list counts as blank too.
    return std::all_of(FLines.cbegin(), FLines.cend(),
                       [](const QString &l) { return l.trimmed().isEmpty(); });
}

// Lays the rows out page by page, the same way for printing, for counting pages and for painting
// one page of the preview. Lengths are in pixels of the printer's resolution.
class TReportRenderer::TFlow
{
public:
    // Lengths are in the printer's pixels. Columns are 100 mm wide, and a second one is used only
    // when the printable width exceeds 150 mm: with SetupPrinter's A4 layout the width is 185 mm,
    // so there are two, the second 85 mm wide. FBottom keeps room for the footer.
    TFlow(const TReportRenderer &aReport, QPrinter &aPrinter)
        : FReport(aReport)
        , FMm(aPrinter.resolution() / 25.4)
        , FPage(QPointF(0, 0), aPrinter.pageLayout().paintRectPixels(aPrinter.resolution()).size())
        , FColumnWidth(100 * FMm)
        , FColumns(FColumnWidth * 1.5 < FPage.width() ? 2 : 1)
        , FDataFont(fixedFont(8))
        , FTitleFont(titleFont())
        , FData(FDataFont, &aPrinter)
        , FTitleMetrics(FTitleFont, &aPrinter)
        , FCharWidth(std::max(1.0, FData.horizontalAdvance(QLatin1Char('M'))))
        , FFooterHeight(FData.height() + 2 * FMm)
        , FBottom(FPage.bottom() - FFooterHeight)
        , FDate(DisplayDate(Now()))
        , FTitle(QString(aReport.FTitle).replace(QStringLiteral("\r\n"), QStringLiteral("\n")))
    {
        // The title wraps in the room left of the date, at most a third of the page high; the rule
        // goes below the wrapped title, at least one title line down, plus 1.5 mm.
        const double dateWidth = FTitleMetrics.horizontalAdvance(FDate) + 2 * FMm;
        FTitleRect = QRectF(0, 0, FPage.width() - dateWidth, FPage.height() / 3);
        const QRectF used =
            FTitleMetrics.boundingRect(FTitleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FTitle);
        FTitleRule = std::max(used.height(), FTitleMetrics.height()) + 1.5 * FMm;
    }

    // Rows that fit on a page without the title band.
    qsizetype RowsPerPage() const
    {
        // Data lines fitting above the footer, at least 1, times the columns, with no title band;
        // EstimatePages divides by it.
        return std::max<qsizetype>(1, qsizetype(FBottom / FData.height())) * FColumns;
    }

    // Lays out page aPageNo from aPosition, painting it when a painter is given; aPosition ends
    // where the next page begins. False when the rows ran out on this page.
    bool LayPage(int aPageNo, TReportPosition &aPosition, QPainter *aPainter)
    {
        // Only page 1 carries the title band; every later page starts at the top.
        double top = 0;
        if (aPageNo == 1) {
            if (aPainter)
                PaintTitle(*aPainter);
            top = FTitleRule + 3 * FMm;
        }
        if (aPainter)
            aPainter->setFont(FDataFont);
        int column = 0;
        double y = top;
        QString line;
        while (Fetch(aPosition, line)) {
            const TReportRow row = DecodeReportRow(line);
            for (;;) {
                const double x = column * FColumnWidth;
                const double width = std::min(FColumnWidth, FPage.width() - x) - FMm;
                const double h = Height(row, width);
                // A row that does not fit moves on only when its column already holds something (y
                // > top); a row taller than an empty column is placed anyway, so each page takes
                // at least one row and layout always advances.
                if (y + h > FBottom && y > top) {
                    if (column + 1 < FColumns) {
                        ++column;
                        y = top;
                        continue;
                    }
                    // The page is full; aPosition still points at this row, which opens the next
                    // page.
                    if (aPainter)
                        PaintFooter(*aPainter, aPageNo);
                    return true;
                }
                if (aPainter)
                    PaintRow(*aPainter, row, x, y, width, h);
                y += h;
                break;
            }
            // The row counter advances only after the row is placed, so a page break leaves it on
            // the unplaced row.
            ++aPosition.Row;
        }
        if (aPainter)
            PaintFooter(*aPainter, aPageNo);
        // The rows ran out, so this is the last page.
        return false;
    }

private:
    bool Fetch(TReportPosition &aPosition, QString &aLine)
    {
        // A piece is read into FPiece only when the position moves to another piece, so each piece
        // is fetched once per pass rather than once per row; past a piece's end the position
        // carries on at row 0 of the next, and empty pieces are skipped.
        TReportSource &source = *FReport.FSource;
        while (aPosition.Piece < source.PieceCount()) {
            if (aPosition.Piece != FPieceIndex) {
                FPiece = source.Piece(aPosition.Piece);
                FPieceIndex = aPosition.Piece;
            }
            if (aPosition.Row < FPiece.size()) {
                aLine = FPiece[aPosition.Row];
                return true;
            }
            ++aPosition.Piece;
            aPosition.Row = 0;
        }
        return false;
    }

    // At least 1, so Height never divides by zero and PaintRow always advances.
    int CharsPerRow(double aWidth) const { return std::max(1, int(aWidth / FCharWidth)); }

    // A picture keeps the device's dot of about 1/8 mm unless the column is narrower.
    QSizeF PictureSize(const QImage &aPicture, double aWidth) const
    {
        // One bitmap dot is taken as 1/8 mm, so 384 dots make 48 mm; a picture wider than the
        // column is scaled down keeping its proportions.
        double w = aPicture.width() * FMm / 8;
        double h = aPicture.height() * FMm / 8;
        if (w > aWidth) {
            h = h * aWidth / w;
            w = aWidth;
        }
        return {w, h};
    }

    // A long text row wraps anywhere, at the column's width.
    double Height(const TReportRow &aRow, double aWidth) const
    {
        if (!aRow.Picture.isNull())
            return PictureSize(aRow.Picture, aWidth).height();
        // Ceiling division: 130 characters at 60 per line take 3 lines; an empty text still takes
        // one.
        const qsizetype rows =
            std::max<qsizetype>(1, (aRow.Text.size() + CharsPerRow(aWidth) - 1) / CharsPerRow(aWidth));
        return double(rows) * FData.height();
    }

    void PaintRow(QPainter &aPainter, const TReportRow &aRow, double aX, double aY, double aWidth,
                  double aHeight) const
    {
        if (!aRow.Picture.isNull()) {
            aPainter.drawImage(QRectF(QPointF(aX, aY), PictureSize(aRow.Picture, aWidth)), aRow.Picture);
            return;
        }
        Q_UNUSED(aHeight)
        const int chars = CharsPerRow(aWidth);
        // drawText at a point places the baseline, so the first line sits one ascent below the
        // row's top.
        double baseline = aY + FData.ascent();
        for (qsizetype at = 0; at < aRow.Text.size(); at += chars) {
            aPainter.drawText(QPointF(aX, baseline), aRow.Text.mid(at, chars));
            baseline += FData.height();
        }
    }

    void PaintTitle(QPainter &aPainter) const
    {
        aPainter.save();
        aPainter.setFont(FTitleFont);
        aPainter.drawText(FTitleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, FTitle);
        // The date goes at the right of the first title line, in the room the wrap rectangle left
        // free.
        aPainter.drawText(QRectF(0, 0, FPage.width(), FTitleMetrics.height()), Qt::AlignRight | Qt::AlignTop,
                          FDate);
        double y = FTitleRule;
        // Two rules 0.3 mm thick under the title, dashed, then dotted 1 mm lower.
        aPainter.setPen(QPen(Qt::black, 0.3 * FMm, Qt::DashLine));
        aPainter.drawLine(QPointF(0, y), QPointF(FPage.width(), y));
        y += 1 * FMm;
        aPainter.setPen(QPen(Qt::black, 0.3 * FMm, Qt::DotLine));
        aPainter.drawLine(QPointF(0, y), QPointF(FPage.width(), y));
        aPainter.restore();
    }

    void PaintFooter(QPainter &aPainter, int aPageNo) const
    {
        aPainter.save();
        aPainter.setFont(FDataFont);
        aPainter.setPen(QPen(Qt::black, 0.2 * FMm));
        // The footer line sits 1 mm into the footer band; the page number goes right and the
        // report's footer, when set, centred on the row below it.
        const double y = FPage.bottom() - FFooterHeight + FMm;
        aPainter.drawLine(QPointF(FPage.left(), y), QPointF(FPage.right(), y));
        const QRectF r(FPage.left(), y + 0.5 * FMm, FPage.width(), FData.height());
        aPainter.drawText(r, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Strona %1").arg(aPageNo));
        if (!FReport.FFooter.isEmpty())
            aPainter.drawText(r, Qt::AlignHCenter | Qt::AlignVCenter, FReport.FFooter);
        aPainter.restore();
    }

    const TReportRenderer &FReport;
    const double FMm;
    const QRectF FPage;
    const double FColumnWidth;
    const int FColumns;
    const QFont FDataFont;
    const QFont FTitleFont;
    const QFontMetricsF FData;
    const QFontMetricsF FTitleMetrics;
    const double FCharWidth;
    const double FFooterHeight;
    const double FBottom;
    const QString FDate;
    const QString FTitle;
    QRectF FTitleRect;
    double FTitleRule = 0;
    // -1 so the first Fetch always loads a piece.
    int FPieceIndex = -1;
    QStringList FPiece;
};

namespace
{

// The window stays alive between pages; Esc or the progress's own cancel stops the work.
bool GoOn(const TReportProgress &aProgress, int aPage)
{
    // keepAlive runs first so an Esc pressed since the last page is latched, then escapePressed
    // reads and clears it; the progress is asked even after an Esc, so its dialog still shows the
    // page.
    Interaction().keepAlive();
    const bool escape = Interaction().escapePressed();
    const bool goOn = aProgress ? aProgress(aPage) : true;
    return goOn && !escape;
}

} // namespace

// A whole document becomes an in-memory source, its lines taken unprepared.
TReportRenderer::TReportRenderer(const TReportDocument &aDocument)
    : FTitle(aDocument.Title)
    , FFooter(aDocument.Footer)
    , FSource(std::make_shared<TLinesSource>(aDocument.Lines, false))
{
}

TReportRenderer::TReportRenderer(QString aTitle, std::shared_ptr<TReportSource> aSource, QString aFooter)
    : FTitle(std::move(aTitle))
    , FFooter(std::move(aFooter))
    , FSource(std::move(aSource))
{
}

void TReportRenderer::SetupPrinter(QPrinter &aPrinter)
{
    // A4 portrait with margins of 20 mm left, 10 mm top, 5 mm right and 10 mm bottom.
    aPrinter.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                       QMarginsF(20, 10, 5, 10), QPageLayout::Millimeter));
}

int TReportRenderer::EstimatePages(QPrinter &aPrinter) const
{
    const qsizetype perPage = TFlow(*this, aPrinter).RowsPerPage();
    // A guess for a progress maximum from the source's row estimate and full pages without the
    // title band. Example: 1000 rows at 120 per page give 9 pages.
    return int(std::max<qsizetype>(1, (FSource->EstimatedRows() + perPage - 1) / perPage));
}

int TReportRenderer::Print(QPrinter &aPrinter, const TReportProgress &aProgress) const
{
    TFlow flow(*this, aPrinter);
    QPainter p;
    if (!p.begin(&aPrinter))
        throw EInOutError(QStringLiteral("Nie można rozpocząć drukowania"));
    TReportPosition position;
    int page = 1;
    // LayPage paints a page and returns true while rows remain; progress is checked before each
    // new page, so the last page is painted without a check.
    while (flow.LayPage(page, position, &p)) {
        if (!GoOn(aProgress, page)) {
            // Where the platform can, the job is cancelled; a file written so far is no printout.
            aPrinter.abort();
            p.end();
            if (aPrinter.outputFormat() == QPrinter::PdfFormat && !aPrinter.outputFileName().isEmpty())
                QFile::remove(aPrinter.outputFileName());
            throw EUserBreak(QStringLiteral("Drukowanie przerwane po stronie %1").arg(page));
        }
        aPrinter.newPage();
        ++page;
    }
    p.end();
    // The last page's number, that is, how many pages were printed.
    return page;
}

QList<TReportPosition> TReportRenderer::Paginate(QPrinter &aPrinter, const TReportProgress &aProgress) const
{
    TFlow flow(*this, aPrinter);
    // The first page starts at the default position, and each further start is appended after the
    // page before it is laid out, so there is one entry per page and at least one. Example: three
    // pages make LayPage return true twice, giving three positions.
    QList<TReportPosition> pages{TReportPosition{}};
    TReportPosition position;
    int page = 1;
    // No painter: only the positions are worked out.
    while (flow.LayPage(page, position, nullptr)) {
        pages.append(position);
        if (!GoOn(aProgress, page))
            throw EUserBreak(QStringLiteral("Przygotowanie podglądu przerwane po stronie %1").arg(page));
        ++page;
    }
    return pages;
}

void TReportRenderer::PaintPage(QPainter &aPainter, QPrinter &aPrinter, const QList<TReportPosition> &aPages,
                                int aPage) const
{
    // A page outside the list is skipped without painting.
    if (aPage < 0 || aPage >= aPages.size())
        return;
    // A fresh flow each time: its piece cache starts empty and the page is laid from its recorded
    // start, so pages can be painted in any order.
    TFlow flow(*this, aPrinter);
    TReportPosition position = aPages[aPage];
    // aPage + 1 because the flow counts from 1, so page 0 of the view gets the title band.
    flow.LayPage(aPage + 1, position, &aPainter);
}

} // namespace pelmar
