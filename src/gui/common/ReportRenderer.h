#pragma once

#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QPainter;
class QPrinter;

namespace pelmar
{

// What the report engine prints: a title, one row per line, a footer value. Lines are kept
// as they came from the window (markers and graphics rows included); rendering cleans them.
struct TReportDocument {
    QString Title;
    QStringList Lines;
    QString Footer;
};

// One data row as printed: text, or a picture when the line holds a graphics row.
struct TReportRow {
    QString Text;
    QImage Picture;
};
TReportRow DecodeReportRow(const QString &aLine);

// The lines handed over for printing, with the copy marks inserted.
QStringList PrepareReportLines(const QStringList &aLines);

// Our saved report (".fp3"): Windows-1250, CR LF, a signature line, the title line count,
// the title lines, then the report lines.
void SaveReportFile(const QString &aFileName, const TReportDocument &aDocument); // EInOutError
TReportDocument LoadReportFile(const QString &aFileName);                        // EFileFormatError

// Where the rows of a report come from, a piece at a time: a list is held whole, the found
// documents are read from their files only when their page is built.
class TReportSource
{
public:
    virtual ~TReportSource() = default;
    virtual int PieceCount() const = 0;
    // The rows of one piece, ready for paper (copy marks inserted, graphics rows joined).
    virtual QStringList Piece(int aIndex) = 0;
    // How many rows there are about to be, known before any piece is read: the question before a
    // long printout and the progress go by it.
    virtual qsizetype EstimatedRows() const = 0;
    // Nothing worth a page: no rows, or only blank ones.
    virtual bool IsBlank() const = 0;
};

// Rows held whole, in pieces of a thousand.
class TLinesSource : public TReportSource
{
public:
    // aPrepare: the lines come from a window and get their copy marks here.
    TLinesSource(const QStringList &aLines, bool aPrepare);
    int PieceCount() const override;
    QStringList Piece(int aIndex) override;
    qsizetype EstimatedRows() const override { return FLines.size(); }
    bool IsBlank() const override;
    const QStringList &Lines() const { return FLines; }

private:
    QStringList FLines;
};

// Where a page begins: a piece and a row within it.
struct TReportPosition {
    int Piece = 0;
    int Row = 0;
};

// Called when a page is done (1-based); false stops the work.
using TReportProgress = std::function<bool(int aPage)>;

// A4 portrait, margins 20/5/10/10 mm, two columns of 100 mm; title band on the first page,
// Courier rows, page footer "Strona N". The rows are read from the source as the pages are laid
// out, so no page is held longer than it is painted.
class TReportRenderer
{
public:
    explicit TReportRenderer(const TReportDocument &aDocument);
    TReportRenderer(QString aTitle, std::shared_ptr<TReportSource> aSource, QString aFooter = {});
    static void SetupPrinter(QPrinter &aPrinter);

    // Paints every page, reading the source once; returns the number of pages. aProgress (and Esc,
    // through the interaction) after every page: a stop aborts the job, removes a partly written
    // file and raises EUserBreak.
    int Print(QPrinter &aPrinter, const TReportProgress &aProgress = {}) const;
    // About how many pages Print() would paint, from the source's estimate; nothing is read.
    int EstimatePages(QPrinter &aPrinter) const;

    // Where each page begins, laid out for aPrinter's page and resolution without painting;
    // aProgress as for Print (a stop raises EUserBreak).
    QList<TReportPosition> Paginate(QPrinter &aPrinter, const TReportProgress &aProgress = {}) const;
    // Paints one page of a paginated report. aPainter's device may be anything whose logical
    // resolution is aPrinter's (an image for the preview, scaled by the painter).
    void PaintPage(QPainter &aPainter, QPrinter &aPrinter, const QList<TReportPosition> &aPages,
                   int aPage) const;

    TReportSource &Source() const { return *FSource; }
    const QString &Title() const { return FTitle; }

private:
    class TFlow;
    QString FTitle;
    QString FFooter;
    std::shared_ptr<TReportSource> FSource;
};

} // namespace pelmar
