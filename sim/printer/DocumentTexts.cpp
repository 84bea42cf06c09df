// What the simulated printer confirms: the verification texts of its own receipts, invoices and
// daily reports, rebuilt from the plan and from the printouts on its card.
#include "printer/PrinterDevice.h"

#include "SimArchive.h"

#include <QDir>
#include <QFile>

namespace pelmar::sim
{

namespace
{

// The 18 Polish letters: Mazovia, then Windows-1250.
const unsigned char kMazovia[18] = {0x86, 0x8D, 0x91, 0x92, 0xA4, 0xA2, 0x9E, 0xA6, 0xA7,
                                    0x8F, 0x95, 0x90, 0x9C, 0xA5, 0xA3, 0x98, 0xA0, 0xA1};
// Index k of kCp1250 is the byte that fromPrinterCharset puts in place of kMazovia[k]; upper also
// maps each of the first nine entries here to the entry nine places later.
const unsigned char kCp1250[18] = {0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9C, 0x9F, 0xBF,
                                   0xA5, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0x8C, 0x8F, 0xAF};

// Upper case in Windows-1250 (ASCII and the Polish letters).
QByteArray upper(const QByteArray &aText)
{
    QByteArray out = aText;
    // Each byte is tested by its original value u, so a byte raised by the ASCII step is not
    // looked up again in the table. Only the first nine table entries are searched, each replaced
    // by the entry nine positions later.
    for (char &c : out) {
        const auto u = quint8(c);
        if (u >= 'a' && u <= 'z')
            c = char(u - 32);
        for (int k = 0; k < 9; ++k)
            if (u == kCp1250[k])
                c = char(kCp1250[k + 9]);
    }
    return out;
}

// Grosze to a decimal text with two fraction digits: 123456 gives "1234.56", 7 gives "0.07", -1205
// gives "-12.05".
QByteArray formatAmount(qint64 aGrosze)
{
    const bool neg = aGrosze < 0;
    const qint64 v = neg ? -aGrosze : aGrosze;
    return (neg ? "-" : "") + QByteArray::number(v / 100) + '.' +
           QByteArray::number(v % 100).rightJustified(2, '0');
}

// An unreadable file yields an empty array, so every header lookup in printoutLines finds nothing
// and it returns an empty result.
QByteArray readWhole(const QString &aPath)
{
    QFile f(aPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The text after the first occurrence of aLabel up to the next CR, trimmed. When the label is
// absent the result is empty and toLongLong on it gives 0.
QByteArray headerValue(const QByteArray &aHead, const QByteArray &aLabel)
{
    const qsizetype at = aHead.indexOf(aLabel);
    if (at < 0)
        return {};
    const qsizetype end = aHead.indexOf('\r', at);
    return aHead.mid(at + aLabel.size(), end - at - aLabel.size()).trimmed();
}

// Printout line markers: the bytes before mNbsp are an item's name, and a line holding mTotalItem
// completes that item.
constexpr char mNbsp = char(0xA0), mTotalItem = char(0xA8);

} // namespace

QByteArray TPrinterDevice::fromPrinterCharset(const QByteArray &aText)
{
    QByteArray out = aText;
    // The break stops the scan once a byte is converted, so the new value is not matched against
    // later kMazovia entries in the same pass.
    for (char &c : out)
        for (int k = 0; k < 18; ++k)
            if (quint8(c) == kMazovia[k]) {
                c = char(kCp1250[k]);
                break;
            }
    return out;
}

QByteArray TPrinterDevice::printoutLines(const TPlanReport &aReport, int aPrintoutNo) const
{
    const QByteArray file = readWhole(QDir(DeviceDir).filePath(QString::fromLatin1(aReport.FileName)));
    // Header labels are looked up only in the first 8192 bytes of the file.
    const QByteArray head = file.left(8192);
    const qint64 offset = headerValue(head, "Offset Danych Wydruku: ").toLongLong();
    const qint64 size = headerValue(head, "Rozmiar Danych Wydruku: ").toLongLong();
    // Offsets in the table of contents count from the start of this data block, not from the start
    // of the file.
    const QByteArray data = file.mid(offset, size);
    const bool prefixed = Prefixed;
    // The table of contents: "K NNNNNNN OOOOOOOOOO" per printout, after the control-code line.
    const qint64 tocPos =
        headerValue(head, QByteArray("Offset Spisu Tre") + char(0x9C) + "ci: ").toLongLong();
    // The label holds a non-ASCII byte, so it is assembled from pieces rather than written as one
    // literal.
    const qint64 tocSize =
        headerValue(head, QByteArray("Rozmiar Spisu Tre") + char(0x9C) + "ci: ").toLongLong();
    // Each contents line is split into three fields; the second is the printout number and the
    // third its offset. For entries "K 0000005 0000000100" and "K 0000006 0000000250", asking for
    // 5 sets from to 100, the next entry sets to to 250, and bytes 100 to 249 of the data are
    // taken.
    qint64 from = -1, to = data.size();
    for (QByteArray line : file.mid(tocPos, tocSize).split('\n')) {
        line = line.trimmed();
        // With Prefixed set, the first 8 bytes of every line are dropped, both in the contents
        // table and in the printout data.
        if (prefixed)
            line = line.mid(8);
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() != 3)
            continue;
        const qint64 at = f[2].toLongLong();
        // The printout ends at the first later entry whose offset is larger; without one it runs
        // to the end of the data.
        if (from >= 0 && at > from) {
            to = at;
            break;
        }
        if (f[1].toInt() == aPrintoutNo)
            from = at;
    }
    if (from < 0)
        return {};
    QByteArray out;
    // Trailing CRs are removed and empty lines skipped, so each kept line ends with a single LF.
    for (QByteArray line : data.mid(from, to - from).split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        out += (prefixed ? line.mid(8) : line) + '\n';
    }
    return out;
}

QByteArray TPrinterDevice::reportText(const TPlanReport &r) const
{
    // The running sale covers the reports in Reports order up to and including r; if r's number is
    // absent, every report is summed.
    qint64 cumulative = 0;
    for (const TPlanReport &p : Reports) {
        cumulative += p.TotalSale;
        if (p.ReportNo == r.ReportNo)
            break;
    }
    // Layout: 'W', PrintoutTo in six digits, the date, ReportNo in four digits. Report 12 ending
    // at printout 345 on 2 May 2013 starts "W00034502-05-20130012".
    QByteArray t = 'W' + QByteArray::number(r.PrintoutTo).rightJustified(6, '0') +
                   r.Time.date().toString(QStringLiteral("dd-MM-yyyy")).toLatin1() +
                   QByteArray::number(r.ReportNo).rightJustified(4, '0');
    // Only rates with a non-empty text contribute, each as net (gross minus tax). Invoice nets for
    // the same rates follow only when the printer keeps invoices.
    for (int k = 0; k < 7; ++k)
        if (!r.Rates.value(k).isEmpty())
            t += formatAmount(r.Gross[size_t(k)] - r.Tax[size_t(k)]);
    if (Invoices)
        for (int k = 0; k < 7; ++k)
            if (!r.Rates.value(k).isEmpty())
                t += formatAmount(r.InvoiceGross[size_t(k)] - r.InvoiceTax[size_t(k)]);
    // The invoice count appears only with Invoices set. The unique number is split after its third
    // character by a space, the same form confirmsText uses.
    t += formatAmount(r.TotalSale) + QByteArray::number(r.ReceiptCount) +
         (Invoices ? QByteArray::number(r.InvoiceCount) : QByteArray()) + formatAmount(cumulative) +
         r.Time.time().toString(QStringLiteral("hh:mm")).toLatin1() + UniqueNo.left(3) + ' ' +
         UniqueNo.mid(3);
    return t;
}

bool TPrinterDevice::confirmsText(int aKind, const QByteArray &aText, const QByteArray &aCode) const
{
    const QByteArray unique = UniqueNo.left(3) + ' ' + UniqueNo.mid(3);
    for (const TPlanDocument &d : Documents) {
        if (d.Hash != aCode || d.Cancelled)
            continue;
        const TPlanReport *report = nullptr;
        for (const TPlanReport &r : Reports)
            if (r.ReportNo == d.ReportNo)
                report = &r;
        if (!report)
            continue;
        // For a report, the text must equal reportText exactly; only documents of Kind 'R'
        // qualify.
        if (aKind == 3) {
            if (d.Kind == 'R' && aText == reportText(*report))
                return true;
            continue;
        }
        const bool invoice = d.DocType == 2;
        // Only Kind 'D' documents are checked here, and an invoice (DocType 2) matches kind 2
        // only, a receipt kind 1 only.
        if (d.Kind != 'D' || (aKind == 2) != invoice || !(aKind == 1 || aKind == 2))
            continue;
        // date, items, VAT, total, time, unique number.
        const QByteArray head = d.Time.date().toString(QStringLiteral("dd-MM-yyyy")).toLatin1();
        const QByteArray tail = formatAmount(d.Tax) + formatAmount(d.Total) +
                                d.Time.time().toString(QStringLiteral("hh:mm")).toLatin1() + unique;
        if (!aText.startsWith(head) || !aText.endsWith(tail))
            continue;
        const QByteArray items = aText.mid(head.size(), aText.size() - head.size() - tail.size());
        // The items as the printout shows them: names (upper case) and, on receipts, the rate
        // letter after each total. Storno entries may be listed or left out.
        QByteArray all, sold;
        QByteArray name;
        bool storno = false;
        // Once a STORNO marker line appears, every later item goes into all but not into sold.
        for (const QByteArray &line : printoutLines(*report, d.PrintoutNo).split('\n')) {
            if (line.contains("## STORNO ##")) {
                storno = true;
                continue;
            }
            const qsizetype nb = line.indexOf(mNbsp);
            if (nb >= 0)
                name = upper(line.left(nb).trimmed());
            const qsizetype tot = line.indexOf(mTotalItem);
            if (tot < 0 || name.isEmpty())
                continue;
            QByteArray entry = name;
            // On receipts the last byte of the trimmed total line is appended to the name.
            if (!invoice)
                entry += line.trimmed().right(1);
            all += entry;
            if (!storno)
                sold += entry;
            name.clear();
        }
        // For invoices the item names from the printout, including cancelled ones, must be found
        // in items one after another. Each search starts at the previous hit, so a name out of
        // order fails.
        if (invoice) {
            // The rate cells of an invoice are whatever the window holds: only the names are
            // checked, in order.
            qsizetype at = 0;
            // An empty items text never confirms an invoice.
            bool inOrder = !items.isEmpty();
            for (const QByteArray &line : printoutLines(*report, d.PrintoutNo).split('\n')) {
                const qsizetype nb = line.indexOf(mNbsp);
                if (nb < 0)
                    continue;
                at = items.indexOf(upper(line.left(nb).trimmed()), at);
                if (at < 0) {
                    inOrder = false;
                    break;
                }
            }
            if (inOrder)
                return true;
            continue;
        }
        // A receipt matches if its items list every printed entry or only those before the STORNO
        // marker.
        if (items == all || items == sold)
            return true;
    }
    return false;
}

} // namespace pelmar::sim
