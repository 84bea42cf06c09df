#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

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

// A4 portrait, margins 20/5/10/10 mm, two columns of 100 mm; title band on the first page,
// Courier rows, page footer "Strona N".
class TReportRenderer
{
public:
    explicit TReportRenderer(const TReportDocument &aDocument);
    static void SetupPrinter(QPrinter &aPrinter);
    // Paints every page; returns the number of pages. Between pages the window is kept alive and
    // Esc stops the printing (EUserBreak).
    int Print(QPrinter &aPrinter) const;
    // About how many pages Print() would paint (each line one row; wrapped lines not counted).
    int EstimatePages(QPrinter &aPrinter) const;

private:
    TReportDocument FDocument;
};

} // namespace pelmar
