// Faults seeded into a written archive, with the truth about them in the manifest.
#include "SimArchiveDefects.h"

#include "SimCommand.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace pelmar::sim
{

namespace
{

// Spreads the reports evenly over min(Cards, Reports) cards: with 10 reports and 3 cards, the
// offsets 0–3 are on card 1, 4–6 on card 2 and 7–9 on card 3. qint64 keeps the product from
// overflowing.
int cardOf(const TSimOptions &o, int aReportNo)
{
    const int i = aReportNo - o.FirstReport;
    const int cards = qMax(1, qMin(o.Cards, o.Reports));
    return 1 + int(qint64(i) * cards / qMax(1, o.Reports));
}

// Maps each card to its first report; the reports are scanned in ascending order, so the first
// insert for a card is the smallest number.
QMap<int, int> firstReports(const TSimOptions &o)
{
    QMap<int, int> first;
    for (int n = o.FirstReport; n < o.FirstReport + o.Reports; ++n)
        if (!first.contains(cardOf(o, n)))
            first.insert(cardOf(o, n), n);
    return first;
}

// Builds the same folder/file form that nextDay gives rep.FileName.
QByteArray relativeFile(int aReportNo)
{
    return QByteArray::number(aReportNo < 100 ? 1 : aReportNo / 100 * 100).rightJustified(4, '0') + '/' +
           QByteArray::number(aReportNo).rightJustified(4, '0') + ".txt";
}

// Errors leave as std::runtime_error with a Polish message built by the caller.
[[noreturn]] void fail(const QString &aText)
{
    throw std::runtime_error(aText.toStdString());
}

QByteArray readAll(const QString &aPath)
{
    QFile f(aPath);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Nie można odczytać pliku %1: %2").arg(aPath, f.errorString()));
    return f.readAll();
}

// Creates any missing parent folders; an open failure, a short write or a failed flush all end in
// fail.
void writeAll(const QString &aPath, const QByteArray &aData)
{
    QDir().mkpath(QFileInfo(aPath).path());
    QFile f(aPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(aData) != aData.size() || !f.flush())
        fail(QStringLiteral("Nie można zapisać pliku %1: %2").arg(aPath, f.errorString()));
}

} // namespace

// aSpec is a comma-separated list of name:number items; "all" and "stray" take no number, and
// duplicate items are kept as they are.
QList<TSimDefect> TSimDefects::Parse(const QString &aSpec, const TSimOptions &o)
{
    static const QList<QByteArray> reportKinds = {"missing", "duplicate", "unreadable", "receipt", "fmday"};
    const QMap<int, int> first = firstReports(o);
    const int last = o.FirstReport + o.Reports - 1;
    // Reports that neither begin a card nor end one, nor the first or last of all: there a fault
    // shows as itself alone.
    QList<int> inner;
    // n is inner when neither n nor n + 1 begins a card, so n is neither the first nor the last
    // report of its card.
    for (int n = o.FirstReport + 1; n < last; ++n)
        if (!first.values().contains(n) && !first.values().contains(n + 1))
            inner << n;
    QList<TSimDefect> list;
    for (const QString &item : aSpec.split(u',', Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(u':');
        const QByteArray name = parts[0].toLatin1();
        if (name == "all") {
            // "all" needs five inner reports, one per report fault, and three cards, because gap
            // and overlap go to cards 2 and 3.
            if (inner.size() < reportKinds.size() || first.size() < 3)
                throw TUsageError(
                    "--defects all: potrzeba co najmniej trzech kart i pięciu raportów wewnątrz kart");
            for (int k = 0; k < reportKinds.size(); ++k)
                list << TSimDefect{reportKinds[k], inner[k * inner.size() / reportKinds.size()]};
            list << TSimDefect{"gap", 2} << TSimDefect{"overlap", 3} << TSimDefect{"stray", 0};
            continue;
        }
        if (name == "stray") {
            list << TSimDefect{name, 0};
            continue;
        }
        // Every other name needs exactly one ":number".
        if (parts.size() != 2)
            throw TUsageError(QStringLiteral("--defects: brak numeru w „%1”").arg(item).toStdString());
        if (reportKinds.contains(name)) {
            // intValue is given FirstReport and the last report as the bounds for the number.
            list << TSimDefect{
                name, intValue(QStringLiteral("--defects ") + parts[0], parts[1], o.FirstReport, last)};
        } else if (name == "gap" || name == "overlap") {
            // The card number is bounded from 2 up to the card count, so card 1 can never be
            // chosen.
            const int card =
                intValue(QStringLiteral("--defects ") + parts[0], parts[1], 2, qMax(2, int(first.size())));
            // A gap needs the card to have at least two reports: for cards starting at 1, 4 and 7,
            // with last report 9, card 3 has 10 - 7 = 3.
            if (first.size() < 2 ||
                (name == "gap" && (first.value(card + 1, last + 1) - first.value(card) < 2)))
                throw TUsageError("--defects: karta musi mieć co najmniej dwa raporty");
            list << TSimDefect{name, card};
        } else {
            throw TUsageError(QStringLiteral("--defects: nieznana usterka „%1”").arg(item).toStdString());
        }
    }
    return list;
}

TSimDefects::TSimDefects(const TSimOptions &aOptions)
    : FOpt(aOptions)
    , FList(Parse(QString::fromLatin1(aOptions.Defects), aOptions))
    , FFirstOfCard(firstReports(aOptions))
{
}

// A linear search over the parsed faults; the name and the number must both match.
bool TSimDefects::has(const char *aName, int aNumber) const
{
    for (const TSimDefect &d : FList)
        if (d.Name == aName && d.Number == aNumber)
            return true;
    return false;
}

// Records every day's file name for Finish; for a "receipt" fault it also changes one digit of the
// day's data in place.
void TSimDefects::OnDay(TSimDay &aDay)
{
    FFiles.insert(aDay.Report.ReportNo, aDay.Report.FileName);
    if (!has("receipt", aDay.Report.ReportNo))
        return;
    // The first per-rate summary line of a document: its gross amount one grosz off, in place.
    QByteArray &data = aDay.Data;
    const qsizetype at = data.indexOf(char(0x91));
    if (at < 0)
        return;
    // Walks back from the end of the line past trailing spaces, then the last word, then the
    // spaces before it, and stops just after the gross amount.
    qsizetype end = data.indexOf('\r', at);
    if (end < 0)
        end = data.size();
    while (end > at && data[end - 1] == ' ')
        --end;
    while (end > at && data[end - 1] != ' ') // the tax
        --end;
    while (end > at && data[end - 1] == ' ')
        --end;
    if (end <= at || data[end - 1] < '0' || data[end - 1] > '9')
        return;
    // Only the last digit changes, and 9 becomes 8, so nothing carries: "12,34" becomes "12,35"
    // and "12,39" becomes "12,38".
    data[end - 1] = data[end - 1] == '9' ? '8' : char(data[end - 1] + 1);
    // Only the first 0x91 line of the day is changed, and FReceiptFile names the last day changed.
    FReceiptFile = aDay.Report.FileName;
}

// True only for the first report of a card listed as a gap; OverlapsCard below works the same way
// for overlap.
bool TSimDefects::SkipsCard(const TSimReport &aReport) const
{
    return has("gap", aReport.Card) && FFirstOfCard.value(aReport.Card) == aReport.ReportNo;
}

bool TSimDefects::OverlapsCard(const TSimReport &aReport) const
{
    return has("overlap", aReport.Card) && FFirstOfCard.value(aReport.Card) == aReport.ReportNo;
}

// Changes the report truth, not the data, by adding 100 grosze to the first rate with a nonzero
// gross, or to rate A when all are zero; FFmRate records which rate. It must run before that day's
// manifest rows are written.
void TSimDefects::BeforeManifest(TSimDay &aDay)
{
    if (!has("fmday", aDay.Report.ReportNo))
        return;
    TSimReport &r = aDay.Report;
    for (int k = 0; k < 7; ++k)
        if (r.Gross[size_t(k)] != 0) {
            r.Gross[size_t(k)] += 100;
            FFmRate = k;
            return;
        }
    r.Gross[0] += 100;
    FFmRate = 0;
}

// Builds a row aligned to the manifest header: unnamed columns stay empty, and column names
// missing from the header are ignored. A report or card of 0 is left blank.
void TSimDefects::truth(QByteArray &aManifest, const QByteArray &aKind, const QByteArray &aScope, int aReport,
                        int aCard, const QByteArray &aFile) const
{
    const QList<QByteArray> columns = manifestHeader().trimmed().split(';');
    QList<QByteArray> row(columns.size());
    const auto set = [&](const char *aColumn, const QByteArray &aValue) {
        const qsizetype i = columns.indexOf(QByteArray(aColumn));
        if (i >= 0)
            row[i] = aValue;
    };
    set("Kind", "X");
    set("Report", aReport ? QByteArray::number(aReport) : QByteArray());
    set("Card", aCard ? QByteArray::number(aCard) : QByteArray());
    set("Events", aKind);
    set("Hash", aScope);
    set("File", aFile);
    aManifest += row.join(';') + "\r\n";
}

// Reads and rewrites files that are already written, so it must run after every day has gone
// through OnDay and been saved.
void TSimDefects::Finish(const QString &aDeviceFolder, QByteArray &aManifest) const
{
    const QDir device(aDeviceFolder);
    for (const TSimDefect &d : FList) {
        // Falls back to the computed path when OnDay never saw that report.
        const QByteArray file = FFiles.value(d.Number, relativeFile(d.Number));
        const QString path = device.filePath(QString::fromLatin1(file));
        const int card = cardOf(FOpt, d.Number);
        if (d.Name == "missing") {
            QFile::remove(path);
            truth(aManifest, "missing", "ecopy", d.Number, card, file);
        } else if (d.Name == "duplicate") {
            // The copy goes into the wrong folder: report 5 becomes "0100/0005.txt" and report 150
            // becomes "0001/0150.txt".
            const QByteArray other = (d.Number < 100 ? QByteArray("0100/") : QByteArray("0001/")) +
                                     QByteArray::number(d.Number).rightJustified(4, '0') + ".txt";
            writeAll(device.filePath(QString::fromLatin1(other)), readAll(path));
            truth(aManifest, "duplicate", "ecopy", d.Number, card, other);
        } else if (d.Name == "unreadable") {
            QByteArray data = readAll(path);
            // Only the first label is changed: index 6 turns it into "Nr rap*rtu:".
            const qsizetype at = data.indexOf("Nr raportu:");
            if (at >= 0)
                data[at + 6] = '*';
            writeAll(path, data);
            truth(aManifest, "unreadable", "ecopy", d.Number, card, file);
        } else if (d.Name == "receipt") {
            truth(aManifest, "mismatch", "ecopy", d.Number, card, FReceiptFile);
        } else if (d.Name == "fmday") {
            truth(aManifest, "mismatch", "fm", d.Number, card, file);
        } else if (d.Name == "gap" || d.Name == "overlap") {
            // Gap and overlap rows carry the card and no report, and point at the card history
            // file.
            truth(aManifest, d.Name, "ecopy", 0, d.Number, "idhist.txt");
        } else if (d.Name == "stray") {
            // Stray is a file the archive does not expect, placed in the device folder.
            writeAll(device.filePath(QStringLiteral("notatki.txt")), "Notatki sprzedawcy\r\n");
            truth(aManifest, "stray", "ecopy", 0, 0, "notatki.txt");
        }
    }
}

} // namespace pelmar::sim
