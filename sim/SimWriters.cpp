/*
 * Writes generated archives to disk in three forms. writeArchive pulls days from a TSimGenerator
 * and lets the defect hooks alter each one. For each report it writes one file made of a signed
 * header, the printout data, the control line and the table of contents; at the end it writes
 * id.txt and idhist.txt for the data holders. writeDump and writeEcb put every day into a single
 * file, as raw lines or as fixed-size records. All three write a ';'-separated manifest with one
 * row per document and per report, and writeArchive adds one row per holder; any write or folder
 * failure throws std::runtime_error through fail.
 */
#include "SimArchive.h"

#include "SimArchiveDefects.h"
#include "SimCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

namespace pelmar::sim
{

namespace
{

const QByteArray kFileVersion = "1.00.021";
const QByteArray kDevice = "KARVENT PX E";
const QByteArray kHolder = "Karta SD";

// The device type is DF, with FV added for invoices and AE for a pharmacy, e.g. "DF FV AE".
QByteArray deviceType(const TSimOptions &o)
{
    QByteArray t = "DF";
    if (o.Invoices)
        t += " FV";
    if (o.Pharmacy)
        t += " AE";
    return t;
}

[[noreturn]] void fail(const QString &aText)
{
    throw std::runtime_error(aText.toStdString());
}

// Writes the parts in order into one truncated file. A short write or a failed flush throws,
// leaving whatever was already written.
void writeWhole(const QString &aPath, const QList<const QByteArray *> &aParts)
{
    QFile f(aPath);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Nie można zapisać pliku %1: %2").arg(aPath, f.errorString()));
    for (const QByteArray *p : aParts)
        if (f.write(*p) != p->size())
            fail(QStringLiteral("Nie można zapisać pliku %1: %2").arg(aPath, f.errorString()));
    if (!f.flush())
        fail(QStringLiteral("Nie można zapisać pliku %1: %2").arg(aPath, f.errorString()));
}

void ensureDir(const QString &aPath)
{
    if (!QDir().mkpath(aPath))
        fail(QStringLiteral("Nie można utworzyć katalogu %1").arg(aPath));
}

QByteArray num(qint64 v)
{
    return QByteArray::number(v);
}

QByteArray dt(const TSimTime &t)
{
    return dateTimeText(t);
}

// The 34 header lines of a data file, each prefixed when the version asks for it.
class THeaderBuilder
{
public:
    THeaderBuilder(int aWidth, bool aPrefixed)
        : FWidth(aWidth)
        , FPrefixed(aPrefixed)
    {
    }

    static int signatureLength(int aWidth, int aLabel) { return qMax(aWidth, aLabel + 32); }
    // Predicts the header's byte count before any line is written, so the header can state its own
    // size and the data offset. There are 32 padded lines plus two signature lines, each a 10- or
    // 11-character label and 32 hex characters, not cut to the width. Width 40 unprefixed gives 32
    // × 42 + 44 + 45 = 1433; prefixed gives 32 × 50 + 52 + 53 = 1705.
    int size() const
    {
        const int p = FPrefixed ? 8 : 0;
        return 32 * (p + FWidth + 2) + (p + signatureLength(FWidth, 10) + 2) +
               (p + signatureLength(FWidth, 11) + 2);
    }
    void line(const QByteArray &aText)
    {
        // The prefix is the header's own line count in eight uppercase hex digits, starting at
        // zero.
        if (FPrefixed)
            FOut += QByteArray::number(FCount, 16).toUpper().rightJustified(8, '0');
        ++FCount;
        FOut += aText;
        // Longer lines are kept whole, which would break the size that buildHeader asserts.
        if (aText.size() < FWidth)
            FOut.append(FWidth - aText.size(), ' ');
        FOut += "\r\n";
    }
    QByteArray FOut;

private:
    int FWidth;
    bool FPrefixed;
    int FCount = 0;
};

// Builds a data file's header. Its size, the data offset and the contents offset are known up
// front, because the data follows the header directly and the contents follow the data and the
// control line.
QByteArray buildHeader(const TSimOptions &o, const TSimDay &d, int aLineBytes, bool aPrefixed)
{
    const TSimReport &r = d.Report;
    THeaderBuilder h(o.LineLen, aPrefixed);
    const qint64 dataPos = h.size();
    const qint64 dataSize = d.Data.size();
    const qint64 tocPos = dataPos + dataSize + d.ControlLine.size();
    // Only the part after the last '/' is named, so a report filed in a subfolder shows just its
    // file name.
    const QByteArray fileName = r.FileName.mid(r.FileName.lastIndexOf('/') + 1);
    h.line("Plik: " + fileName);
    h.line(cp("Zawartość pliku: Kopia elektroniczna"));
    h.line("Wersja pliku: " + kFileVersion);
    h.line(cp("Typ urządzenia: ") + deviceType(o));
    h.line("Rozmiar linii: " + num(o.LineLen));
    h.line(cp("Urządzenie: ") + kDevice);
    h.line("Nr unikatowy: " + o.UniqueNo);
    h.line("Wersja Kopii E: " + o.ECopyVersion);
    h.line(cp("Nośnik Kopii E: ") + kHolder);
    h.line("Plik utworzono: " + dt(r.Time));
    h.line("Nr raportu: " + num(r.ReportNo));
    h.line("Data raportu: " + dt(r.Time));
    h.line("Data wydruku od: " + dt(r.FirstPrintout));
    h.line("Data wydruku do: " + dt(r.LastPrintout));
    h.line("Nr wydruku od: " + num(r.PrintoutFrom));
    h.line("Nr wydruku do: " + num(r.PrintoutTo));
    h.line("Data paragonu od: " + dt(r.FirstReceipt));
    h.line("Data paragonu do: " + dt(r.LastReceipt));
    h.line("Nr paragonu od: " + num(r.ReceiptFrom));
    h.line("Nr paragonu do: " + num(r.ReceiptTo));
    h.line("Data faktury od: " + dt(r.FirstInvoice));
    h.line("Data faktury do: " + dt(r.LastInvoice));
    h.line("Nr faktury od: " + num(r.InvoiceFrom));
    h.line("Nr faktury do: " + num(r.InvoiceTo));
    h.line("Nr zerowania od: " + num(r.ResetFrom));
    h.line("Nr zerowania do: " + num(r.ResetTo));
    h.line(cp("Rozmiar Nagłówka Pliku: ") + num(dataPos));
    h.line("Rozmiar etykiet danych: " + num(aLineBytes));
    h.line("Offset Danych Wydruku: " + num(dataPos));
    h.line("Rozmiar Danych Wydruku: " + num(dataSize));
    h.line(cp("Offset Spisu Treści: ") + num(tocPos));
    h.line(cp("Rozmiar Spisu Treści: ") + num(d.TocLines.size()));
    // Both signatures cover the 32 lines as written, prefixes included, but not each other; N also
    // puts the unique number in front.
    const QByteArray checked = h.FOut;
    h.line("Podpis N: " + md5Hex(o.UniqueNo + checked));
    h.line("Podpis NP: " + md5Hex(checked));
    // This holds only while each of the 32 lines fits the line width.
    Q_ASSERT(h.FOut.size() == dataPos);
    return h.FOut;
}

// What one data holder saw, for the ID files.
struct TCardInfo {
    int CardNo = 0;
    TSimTime Open, FirstReport, LastReport, FirstPrintout, LastPrintout, FirstReceipt, LastReceipt,
        FirstInvoice, LastInvoice, Close;
    int FirstReportNo = 0, LastReportNo = 0, FirstPrintoutNo = 0, LastPrintoutNo = 0, FirstReceiptNo = 0,
        LastReceiptNo = 0, FirstInvoiceNo = 0, LastInvoiceNo = 0;
    TSimAmounts Totals{}, Taxes{}, InvoiceTotals{}, InvoiceTaxes{};
    QByteArray FileHashes;
    bool Closed = false;

    // Folds one report into the holder's summary: the first report fixes the opening fields, each
    // report moves the closing ones, and sums and file hashes accumulate.
    void add(const TSimReport &r)
    {
        if (!FirstReportNo) {
            FirstReportNo = r.ReportNo;
            FirstReport = r.Time;
            FirstPrintoutNo = r.PrintoutFrom;
            FirstPrintout = r.FirstPrintout;
            // The holder counts as opened 15 minutes before its first printout, but not before
            // midnight.
            Open = {r.FirstPrintout.Date, qMax(0, r.FirstPrintout.Minute - 15)};
        }
        LastReportNo = r.ReportNo;
        LastReport = r.Time;
        LastPrintoutNo = r.PrintoutTo;
        LastPrintout = r.LastPrintout;
        // A report with no receipts (ReceiptFrom 0) leaves the receipt range alone, and invoices
        // work the same way.
        if (r.ReceiptFrom) {
            if (!FirstReceiptNo) {
                FirstReceiptNo = r.ReceiptFrom;
                FirstReceipt = r.FirstReceipt;
            }
            LastReceiptNo = r.ReceiptTo;
            LastReceipt = r.LastReceipt;
        }
        if (r.InvoiceFrom) {
            if (!FirstInvoiceNo) {
                FirstInvoiceNo = r.InvoiceFrom;
                FirstInvoice = r.FirstInvoice;
            }
            LastInvoiceNo = r.InvoiceTo;
            LastInvoice = r.LastInvoice;
        }
        for (size_t k = 0; k < 7; ++k) {
            Totals[k] += r.Gross[k];
            Taxes[k] += r.Tax[k];
            InvoiceTotals[k] += r.InvoiceGross[k];
            InvoiceTaxes[k] += r.InvoiceTax[k];
        }
        // The joined file hashes feed the Z line once the holder is closed.
        FileHashes += r.FileHash;
    }
};

// Entry block lines of an ID file (no signature lines).
QList<QByteArray> entryBlock(const TSimOptions &o, const TCardInfo &c, int aHeaderSize)
{
    QList<QByteArray> l;
    l << "Plik: id.txt" << cp("Zawartość pliku: Identyfikator nośnika kopii E")
      << "Wersja pliku: " + kFileVersion << cp("Typ urządzenia: ") + deviceType(o)
      << "Rozmiar linii: " + num(o.LineLen) << cp("Urządzenie: ") + kDevice << "Nr unikatowy: " + o.UniqueNo
      << "Wersja Kopii E: " + o.ECopyVersion << cp("Nośnik Kopii E: ") + kHolder
      << "Plik utworzono: " + dt(c.Open) << "Etykieta karty: " + num(c.CardNo)
      << "Data otwarcia: " + dt(c.Open) << "Data raportu od: " + dt(c.FirstReport)
      << "Data raportu do: " + dt(c.LastReport) << "Nr raportu od: " + num(c.FirstReportNo)
      << "Nr raportu do: " + num(c.LastReportNo) << "Data wydruku od: " + dt(c.FirstPrintout)
      << "Data wydruku do: " + dt(c.LastPrintout) << "Nr wydruku od: " + num(c.FirstPrintoutNo)
      << "Nr wydruku do: " + num(c.LastPrintoutNo) << "Data paragon od: " + dt(c.FirstReceipt)
      << "Data paragon do: " + dt(c.LastReceipt) << "Nr paragon od: " + num(c.FirstReceiptNo)
      << "Nr paragon do: " + num(c.LastReceiptNo) << "Data faktury od: " + dt(c.FirstInvoice)
      << "Data faktury do: " + dt(c.LastInvoice) << "Nr faktury od: " + num(c.FirstInvoiceNo)
      << "Nr faktury do: " + num(c.LastInvoiceNo);
    // One line per rate A to G gives the receipt gross and tax, then the same follows for
    // invoices.
    for (size_t k = 0; k < 7; ++k)
        l << cp("Sprzedaż PTU ") + char('A' + k) + ": " + amountText(c.Totals[k]) + ' ' +
                 amountText(c.Taxes[k]);
    for (size_t k = 0; k < 7; ++k)
        l << cp("Sprzedaż FV PTU ") + char('A' + k) + ": " + amountText(c.InvoiceTotals[k]) + ' ' +
                 amountText(c.InvoiceTaxes[k]);
    // An open holder gets an empty closing time and a bare "Z:" line.
    l << cp("Data zamknięcia nośnika: ") + dt(c.Closed ? c.Close : TSimTime());
    l << (c.Closed ? "Z: " + md5Hex(c.FileHashes) : QByteArray("Z:"));
    l << cp("Rozmiar nagłówka pliku: ") + num(aHeaderSize);
    return l;
}

QByteArray joinLines(const QList<QByteArray> &aLines)
{
    // Every line, the last included, ends in CR LF.
    QByteArray out;
    for (const QByteArray &l : aLines)
        out += l + "\r\n";
    return out;
}

// A checked block followed by its two signature lines.
QByteArray signedBlock(const QByteArray &aUnique, const QList<QByteArray> &aLines)
{
    // Unlike the data file header, the N signature here wraps the block in the unique number on
    // both sides.
    const QByteArray block = joinLines(aLines);
    return block + "Podpis N: " + md5Hex(aUnique + block + aUnique) + "\r\nPodpis NP: " + md5Hex(block) +
           "\r\n";
}

// Builds idhist.txt: one entry per holder, each a three-line label followed by the holder's signed
// entry block. The signed header in front gives the largest label, the largest entry and the total
// list size.
QByteArray historyFile(const TSimOptions &o, const QList<TCardInfo> &aCards, int aHeaderSize,
                       const TSimTime &aCreated)
{
    QList<QByteArray> entries;
    int labelSize = 0, itemSize = 0, listSize = 0;
    for (const TCardInfo &c : aCards) {
        // Card numbers are padded to four digits, so card 3 gives position 0003 and a label ending
        // in .0003.
        const QByteArray label = joinLines(
            {"Pozycja listy: " + num(c.CardNo).rightJustified(4, '0'),
             "Etykieta: " + o.UniqueNo + '.' + num(c.CardNo).rightJustified(4, '0'), QByteArray(40, '-')});
        const QByteArray entry = label + signedBlock(o.UniqueNo, entryBlock(o, c, aHeaderSize));
        labelSize = qMax(labelSize, int(label.size()));
        itemSize = qMax(itemSize, int(entry.size()));
        listSize += int(entry.size());
        entries << entry;
    }
    // The header states its own size: settle the numbers until they stop moving.
    QByteArray header;
    int headerSize = 0;
    // The header gives its own size twice, and the digits of that size change it. The first pass
    // uses 0; if that header is 900 bytes, the second writes 900 twice and grows to 904, and the
    // third keeps 904 and stops. After four passes the last header is kept.
    for (int pass = 0; pass < 4; ++pass) {
        const QList<QByteArray> lines = {
            "Plik: idhist.txt",
            cp("Zawartość pliku: Historia nośników kopii E"),
            "Wersja pliku: " + kFileVersion,
            cp("Typ urządzenia: ") + deviceType(o),
            "Rozmiar linii: " + num(o.LineLen),
            cp("Urządzenie: ") + kDevice,
            "Nr unikatowy: " + o.UniqueNo,
            "Wersja Kopii E: " + o.ECopyVersion,
            cp("Nośnik Kopii E: ") + kHolder,
            "Plik utworzono: " + dt(aCreated),
            cp("Rozmiar nagłówka pliku: ") + num(headerSize),
            cp("Offset listy nośników: ") + num(headerSize),
            cp("Ilość pozycji listy: ") + num(aCards.size()),
            "Rozmiar pozycji listy: " + num(itemSize),
            "Rozmiar etykiety pozycji listy: " + num(labelSize),
            "Rozmiar listy: " + num(listSize),
        };
        header = signedBlock(o.UniqueNo, lines);
        if (header.size() == headerSize)
            break;
        headerSize = int(header.size());
    }
    return header + entries.join();
}

QByteArray manifestAmount(qint64 v)
{
    return amountText(v, '.');
}

QByteArray timeText(const TSimTime &t)
{
    // Keeps what follows the first 11 characters of the date-time text. A null time gives an empty
    // field here and in dateOnly.
    return t.isNull() ? QByteArray() : dateTimeText(t).mid(11);
}

QByteArray dateOnly(const TSimTime &t)
{
    return t.isNull() ? QByteArray() : dateText(t.Date);
}

void appendAmounts(QList<QByteArray> &aRow, const TSimAmounts &aValues)
{
    for (qint64 v : aValues)
        aRow << manifestAmount(v);
}

} // namespace

// With CardLayout, the folder name gets a dot after the eighth character of the unique number.
QString deviceFolderName(const TSimOptions &aOptions)
{
    const QString key = QString::fromLatin1(aOptions.UniqueNo);
    return aOptions.CardLayout ? key.left(8) + u'.' + key.mid(8) : key;
}

// Names the manifest after the output file, in the same folder: out/dump.bin gives
// out/dump.manifest.txt.
QString manifestPathFor(const QString &aFile)
{
    const QFileInfo fi(aFile);
    return fi.dir().filePath(fi.completeBaseName() + QStringLiteral(".manifest.txt"));
}

QByteArray manifestHeader()
{
    // There are sixty columns: 19 fixed fields, 28 for total and tax per rate A to G for receipts
    // and invoices, and 13 report-level fields. Every row written by appendManifestRows and
    // writeArchive fills them in this order.
    QList<QByteArray> h = {"Kind",        "Report",    "ReportTo",   "Card",      "Date",
                           "Time",        "Printout",  "PrintoutTo", "Doc",       "DocTo",
                           "InvoiceFrom", "InvoiceTo", "Type",       "Cancelled", "Storno",
                           "Items",       "Currency",  "Total",      "Tax"};
    for (const char *p : {"Total", "Tax", "InvoiceTotal", "InvoiceTax"})
        for (char c = 'A'; c <= 'G'; ++c)
            h << QByteArray(p) + c;
    h << "Receipts"
      << "Invoices"
      << "CancelledCount"
      << "CancelledTotal"
      << "Resets"
      << "DBChanges"
      << "Charge"
      << "Pricings"
      << "CancelledPricings"
      << "Rates"
      << "Events"
      << "Hash"
      << "File";
    return h.join(';') + "\r\n";
}

namespace
{

// Appends ';'-separated fields straight into the manifest, without a list per row.
class TRow
{
public:
    explicit TRow(QByteArray &aOut)
        : FOut(aOut)
    {
    }
    // The row ends when the TRow is destroyed, which appends CR LF; copying is deleted so no row
    // is ended twice.
    ~TRow() { FOut.append("\r\n", 2); }
    TRow(const TRow &) = delete;
    TRow &operator=(const TRow &) = delete;

    TRow &text(QByteArrayView aText)
    {
        sep();
        FOut.append(aText);
        return *this;
    }
    // Writes the digits in reverse into tmp and then turns them around: -205 is collected as
    // "502-" and appended as "-205".
    TRow &number(qint64 aValue)
    {
        sep();
        char tmp[24];
        int k = 0;
        const bool neg = aValue < 0;
        quint64 u = neg ? quint64(-aValue) : quint64(aValue);
        do {
            tmp[k++] = char('0' + u % 10);
            u /= 10;
        } while (u);
        if (neg)
            tmp[k++] = '-';
        char rev[24];
        for (int j = 0; j < k; ++j)
            rev[j] = tmp[k - 1 - j];
        FOut.append(rev, k);
        return *this;
    }
    // Writes whole złoty, then two decimals. For -50 the whole part prints as "0" without a sign,
    // so the minus is inserted before that digit to give "-0.50"; -150 prints "-1" and then ".50".
    TRow &amount(qint64 aGrosze)
    {
        number(aGrosze / 100);
        if (aGrosze < 0 && aGrosze > -100)
            FOut.insert(FOut.size() - 1, '-');
        const int frac = int(aGrosze < 0 ? -aGrosze % 100 : aGrosze % 100);
        const char tail[3] = {'.', char('0' + frac / 10), char('0' + frac % 10)};
        FOut.append(tail, 3);
        return *this;
    }
    TRow &amounts(const TSimAmounts &aValues)
    {
        for (qint64 v : aValues)
            amount(v);
        return *this;
    }
    TRow &empty(int aCount = 1)
    {
        while (aCount-- > 0)
            sep();
        return *this;
    }

private:
    // Every field but the first is preceded by ';', so an empty field is just a separator.
    void sep()
    {
        if (FFirst)
            FFirst = false;
        else
            FOut.append(';');
    }
    QByteArray &FOut;
    bool FFirst = true;
};

} // namespace

// Writes one row per document of the day, then the report row. Document rows leave the range ends,
// the 11 report-level counters and the invoice amounts (written as zeros) without real values.
void appendManifestRows(QByteArray &aOut, const TSimDay &aDay)
{
    const TSimReport &r = aDay.Report;
    const TSimAmounts zero{};
    for (const TSimDocument &d : aDay.Documents) {
        TRow row(aOut);
        row.text(QByteArrayView(&d.Kind, 1))
            .number(d.ReportNo)
            .empty()
            .number(d.Card)
            .text(dateOnly(d.Time))
            .text(timeText(d.Time))
            .number(d.PrintoutNo)
            .empty();
        // Only rows of kind D carry the document number and type, so N and S printouts leave those
        // columns empty.
        if (d.Kind == 'D')
            row.number(d.DocNo);
        else
            row.empty();
        row.empty(3);
        if (d.Kind == 'D')
            row.number(d.DocType);
        else
            row.empty();
        row.number(d.Cancelled)
            .number(d.Storno)
            .number(d.Items)
            .text(d.Currency)
            .amount(d.Total)
            .amount(d.TaxTotal)
            .amounts(d.Gross)
            .amounts(d.Tax)
            .amounts(zero)
            .amounts(zero)
            .empty(11)
            .text(d.Hash)
            .text(r.FileName);
    }
    // Events are joined with ',' and rates with '/', so neither breaks the ';' columns.
    QList<QByteArray> events;
    if (r.Fiscalization)
        events << "fiscalization";
    if (r.CurrencyChange)
        events << "currency";
    if (r.RateChange)
        events << "rates";
    if (r.Resets)
        events << "reset";
    if (r.DBChanges)
        events << "db";
    QList<QByteArray> rates;
    for (const QByteArray &t : r.Rates)
        rates << t;
    TRow row(aOut);
    // The report row puts the receipt numbers in the Doc and DocTo columns and fixed zeros under
    // Cancelled and Storno.
    row.text("R")
        .number(r.ReportNo)
        .empty()
        .number(r.Card)
        .text(dateOnly(r.Time))
        .text(timeText(r.Time))
        .number(r.PrintoutFrom)
        .number(r.PrintoutTo)
        .number(r.ReceiptFrom)
        .number(r.ReceiptTo)
        .number(r.InvoiceFrom)
        .number(r.InvoiceTo)
        .empty()
        .text("0")
        .text("0")
        .empty()
        .text(r.Currency)
        .amount(r.TotalSale)
        .amount(r.TotalTax)
        .amounts(r.Gross)
        .amounts(r.Tax)
        .amounts(r.InvoiceGross)
        .amounts(r.InvoiceTax)
        .number(r.ReceiptCount)
        .number(r.InvoiceCount)
        .number(r.CancelledCount)
        .amount(r.CancelledTotal)
        .number(r.Resets)
        .number(r.DBChanges)
        .amount(r.Charge)
        .number(r.Pricings)
        .number(r.CancelledPricings)
        .text(rates.join('/'))
        .text(events.join(','))
        .text(r.Hash)
        .text(r.FileName);
}

// Writes the folder archive and returns the bytes of data files and holder files; the manifest is
// not counted.
qint64 writeArchive(const TSimOptions &aOptions, const QString &aOutDir)
{
    const QString device = QDir(aOutDir).filePath(deviceFolderName(aOptions));
    ensureDir(device);
    TSimGenerator gen(aOptions);
    const QString manifestPath = QDir(aOutDir).filePath(QStringLiteral("manifest.txt"));
    QFile manifestFile(manifestPath);
    if (!manifestFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Nie można zapisać pliku %1: %2").arg(manifestPath, manifestFile.errorString()));
    QByteArray manifest = manifestHeader();
    auto flushManifest = [&] {
        if (manifestFile.write(manifest) != manifest.size())
            fail(QStringLiteral("Nie można zapisać pliku %1: %2")
                     .arg(manifestPath, manifestFile.errorString()));
        manifest.resize(0);
    };
    QList<TCardInfo> cards;
    qint64 written = 0;
    int headerSize = 0;
    TSimDay day;
    QString lastDir;
    TSimDefects defects(aOptions);
    TSimReport previous;
    while (gen.nextDay(day)) {
        // OnDay runs before the header is built, so any change it makes to the day shows in the
        // sizes and offsets the header states.
        defects.OnDay(day);
        const QByteArray header = buildHeader(aOptions, day, gen.lineBytes(), gen.prefixed());
        headerSize = int(header.size());
        // The report's file name is relative to the device folder and may include subfolders.
        const QString path = QDir(device).filePath(QString::fromLatin1(day.Report.FileName));
        const QString dir = QFileInfo(path).path();
        // A folder is created only when a report's folder differs from the previous one.
        if (dir != lastDir) {
            ensureDir(dir);
            lastDir = dir;
        }
        // The parts are written in the order the header's offsets assume: header, data, control
        // line, contents.
        writeWhole(path, {&header, &day.Data, &day.ControlLine, &day.TocLines});
        written += header.size() + day.Data.size() + day.ControlLine.size() + day.TocLines.size();
        // A new card number closes the previous holder at its last report time plus five minutes,
        // capped at 23:59, and opens a new one.
        if (cards.isEmpty() || cards.last().CardNo != day.Report.Card) {
            if (!cards.isEmpty()) {
                cards.last().Closed = true;
                cards.last().Close = {cards.last().LastReport.Date,
                                      qMin(23 * 60 + 59, cards.last().LastReport.Minute + 5)};
            }
            TCardInfo c;
            c.CardNo = day.Report.Card;
            cards << c;
            // OverlapsCard lets the previous day's report count on the new holder as well, and
            // SkipsCard keeps a report off its holder.
            if (defects.OverlapsCard(day.Report))
                cards.last().add(previous);
        }
        if (!defects.SkipsCard(day.Report))
            cards.last().add(day.Report);
        // BeforeManifest runs after the file is written and the holder updated, so its changes
        // reach only the manifest.
        defects.BeforeManifest(day);
        previous = day.Report;
        appendManifestRows(manifest, day);
        // The manifest is written out whenever it passes 1 MiB, so memory stays bounded.
        if (manifest.size() > (1 << 20))
            flushManifest();
    }
    if (!cards.isEmpty()) {
        for (const TCardInfo &c : cards) {
            QList<QByteArray> row = {"C",
                                     num(c.FirstReportNo),
                                     num(c.LastReportNo),
                                     num(c.CardNo),
                                     dateOnly(c.Open),
                                     timeText(c.Open),
                                     num(c.FirstPrintoutNo),
                                     num(c.LastPrintoutNo),
                                     num(c.FirstReceiptNo),
                                     num(c.LastReceiptNo),
                                     num(c.FirstInvoiceNo),
                                     num(c.LastInvoiceNo)};
            // A holder row fills the first 12 columns, pads to 19, adds 28 amounts and 11 empty
            // columns, then the Z hash when closed and an empty File column, for 60 in all.
            while (row.size() < 19)
                row << QByteArray();
            appendAmounts(row, c.Totals);
            appendAmounts(row, c.Taxes);
            appendAmounts(row, c.InvoiceTotals);
            appendAmounts(row, c.InvoiceTaxes);
            for (int k = 0; k < 11; ++k)
                row << QByteArray();
            row << (c.Closed ? md5Hex(c.FileHashes) : QByteArray()) << QByteArray();
            manifest += row.join(';') + "\r\n";
        }
        // id.txt describes the last holder, and the history file is dated by that holder's last
        // printout; both use the last day's header size. When no day was produced, neither file is
        // written.
        const QByteArray current =
            signedBlock(aOptions.UniqueNo, entryBlock(aOptions, cards.last(), headerSize));
        const QByteArray history = historyFile(aOptions, cards, headerSize, cards.last().LastPrintout);
        writeWhole(QDir(device).filePath(QStringLiteral("id.txt")), {&current});
        writeWhole(QDir(device).filePath(QStringLiteral("idhist.txt")), {&history});
        written += current.size() + history.size();
    }
    // Finish receives only the manifest rows not yet flushed.
    defects.Finish(device, manifest);
    flushManifest();
    if (!manifestFile.flush())
        fail(QStringLiteral("Nie można zapisać pliku %1: %2").arg(manifestPath, manifestFile.errorString()));
    return written;
}

// Writes every day's printout data back to back into one file, with no header, control line or
// contents, and returns the data bytes written.
qint64 writeDump(const TSimOptions &aOptions, const QString &aFile)
{
    TSimGenerator gen(aOptions, true);
    QFile f(aFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Nie można zapisać pliku %1: %2").arg(aFile, f.errorString()));
    QByteArray manifest = manifestHeader();
    qint64 written = 0;
    TSimDay day;
    while (gen.nextDay(day)) {
        if (f.write(day.Data) != day.Data.size())
            fail(QStringLiteral("Nie można zapisać pliku %1: %2").arg(aFile, f.errorString()));
        written += day.Data.size();
        day.Report.FileName.clear(); // one file holds every day
        appendManifestRows(manifest, day);
    }
    f.close();
    writeWhole(manifestPathFor(aFile), {&manifest});
    return written;
}

// Writes a record file: three text records, then one record per printout line. Each record is a
// 4-byte little-endian counter starting at 0, the line cut or blank-padded to LineLen + 1 bytes,
// and eight closing bytes, so width 40 gives 53-byte records.
qint64 writeEcb(const TSimOptions &aOptions, const QString &aFile)
{
    TSimGenerator gen(aOptions, true);
    const int n = aOptions.LineLen;
    QByteArray out;
    quint32 record = 0;
    auto addRecord = [&](const char *aText, int aLen) {
        const quint32 r = record++;
        const char head[4] = {char(r & 0xFF), char((r >> 8) & 0xFF), char((r >> 16) & 0xFF),
                              char((r >> 24) & 0xFF)};
        out.append(head, 4);
        const int len = qMin(aLen, n + 1);
        out.append(aText, len);
        out.append(n + 1 - len, ' ');
        // Each record ends with the byte 0xA4 and seven reserved bytes.
        out.append(char(0xA4));
        out.append(7, '\0');
    };
    auto addText = [&](const QByteArray &t) { addRecord(t.constData(), int(t.size())); };
    addText("KOPIA ELEKTRONICZNA");
    addText("Nr unikatowy: " + aOptions.UniqueNo);
    addText("Rozmiar linii: " + num(n));
    QByteArray manifest = manifestHeader();
    TSimDay day;
    while (gen.nextDay(day)) {
        const char *p = day.Data.constData();
        const char *end = p + day.Data.size();
        // Lines are split at LF and a trailing CR is dropped; data ending in a newline yields no
        // empty last record.
        while (p < end) {
            const char *nl = static_cast<const char *>(memchr(p, '\n', size_t(end - p)));
            const char *stop = nl ? nl : end;
            int len = int(stop - p);
            if (len > 0 && p[len - 1] == '\r')
                --len;
            addRecord(p, len);
            p = nl ? nl + 1 : end;
        }
        day.Report.FileName.clear();
        appendManifestRows(manifest, day);
    }
    // The whole output is built in memory before it is written, and the return value is its size,
    // manifest excluded.
    writeWhole(aFile, {&out});
    writeWhole(manifestPathFor(aFile), {&manifest});
    return out.size();
}

} // namespace pelmar::sim
