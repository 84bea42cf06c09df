// The archive audit of an electronic copy: the ID files, every card against the files of its
// range, the numbering and dates from file to file, and each day's documents against its report.
#include "core/archive/ArchiveAuditParts.h"
#include "core/common/Amounts.h"
#include "core/common/Errors.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"

#include <QFileInfo>

#include <cmath>

namespace pelmar::audit
{

namespace
{

// Lines of the report-file header, 1-based, by field.
enum THeaderLine {
    hlUniqueNo = 7,
    hlReportNo = 11,
    hlReportDate = 12,
    hlFirstPrintoutDate = 13,
    hlFirstPrintout = 15,
    hlLastPrintout = 16,
    hlFirstReceipt = 19,
    hlLastReceipt = 20,
    hlFirstInvoice = 23,
    hlLastInvoice = 24,
};

// Also the File of every card-amount finding, whose Line stays 0 because the amounts have no
// single line there.
const QString kIdHist = QStringLiteral("idhist.txt");
const QString kId = QStringLiteral("id.txt");

// TDateTime counts days, so 0.5 / 1440 is half a minute. Example: 10:00:00 against 10:00:29
// differs by 29 s and counts as the same minute; against 10:00:31 it does not.
bool sameMinute(TDateTime a, TDateTime b)
{
    return std::fabs(a - b) < 0.5 / 1440.0;
}

// The rate index becomes its letter: 0 gives "A", 3 gives "D".
QString rateSubject(const char *aLabel, int aRate)
{
    return QStringLiteral("%1 %2").arg(QString::fromUtf8(aLabel)).arg(QChar(u'A' + aRate));
}

// The 1-based line of an entry's "Nr raportu od:" in the history file: 18 header and signature
// lines, then per entry three label lines, its block (with "Z:" from version 1.00.020) and two
// signature lines.
int historyLineOfFirstReport(const TIDFileReader &aReader, int aIndex)
{
    // Each earlier entry adds 3 + 44 + 2 = 49 lines, or 50 when its version is at least 1.00.020.
    // The current entry adds 3 label lines and 15 lines into its block. Example: index 0 gives 18
    // + 18 = 36; index 1 after an entry of version 1.00.020 gives 18 + 50 + 18 = 86. A version
    // that fails to parse is counted as older, without the "Z:" line. The caller uses the next
    // line for "Nr raportu do:".
    static const TVersion zSince = StrToVersion("1.00.020");
    int line = 18;
    for (int i = 0; i < aIndex; ++i) {
        const TIDFileRecord *e = aReader.GetItem(i);
        bool z = false;
        try {
            z = VersionAtLeast(StrToVersion(unicodeToCp1250(e->Version)), zSince);
        } catch (const EPelmarError &) {
        }
        line += 3 + 44 + (z ? 1 : 0) + 2;
    }
    return line + 3 + 15;
}

void checkIdFile(const QString &aFolder, const QString &aName, bool aHistory, TSink &aSink,
                 TIDFileReader &aReader, bool &aLoaded)
{
    // Cleared first, so a caller never sees a value left over from an earlier call when the file
    // is missing or fails to load.
    aLoaded = false;
    const QString path = aFolder + aName;
    if (!QFileInfo::exists(path)) {
        aSink.Add(TAuditKind::Missing, 0, 0, aName, 0, QStringLiteral("Plik identyfikacyjny"), aName,
                  QStringLiteral("brak"));
        return;
    }
    // The second argument is true for id.txt and false for idhist.txt; only a successful load lets
    // the caller go on to the cards.
    if (aReader.LoadFromFile(path, !aHistory)) {
        aLoaded = true;
        return;
    }
    // A last error of exactly "Error" is reported as a signature-digest Mismatch. Any other text
    // is reported as Unreadable, with the reader's message as Found.
    if (aReader.LastError() == u"Error")
        aSink.Add(TAuditKind::Mismatch, 0, 0, aName, 0, QStringLiteral("Podpis NP:"),
                  QStringLiteral("skrót MD5 podpisanego bloku"), QStringLiteral("inny"));
    else
        aSink.Add(TAuditKind::Unreadable, 0, 0, aName, 0, QStringLiteral("Plik identyfikacyjny"), QString(),
                  aReader.LastError());
}

// Numbering from one file to the next: aNext's first number follows aLast.
void checkFollows(TSink &aSink, const TDayFile &aFile, int aLine, const QString &aSubject, int aLast,
                  int aNext)
{
    // A number of zero or less on either side means the field holds no number, so nothing is
    // compared. Example: last 120 and next 125 gives a Gap (expected 121, found 125); next 118
    // gives an Overlap; next 121 is in order.
    if (aLast <= 0 || aNext <= 0 || aNext == aLast + 1)
        return;
    aSink.Add(aNext > aLast + 1 ? TAuditKind::Gap : TAuditKind::Overlap, 0, aFile.NameNo, aFile.Rel, aLine,
              aSubject, QString::number(aLast + 1), QString::number(aNext));
}

// One file by itself: its header against its name and its report, its documents against it.
void checkFile(const TDayFile &f, const QString &aKey, TSink &aSink)
{
    const TReportFileHeader &h = f.Header;
    if (h.ReportNo != f.NameNo)
        aSink.Add(TAuditKind::Mismatch, 0, f.NameNo, f.Rel, hlReportNo, QStringLiteral("Nr raportu:"),
                  QString::number(f.NameNo), QString::number(h.ReportNo));
    QString unique = h.UniqueNo;
    unique.remove(u' ');
    // With a device key that starts with '-', the dash is dropped from the key and the first
    // character is dropped from the space-free unique number before they are compared. Example:
    // key "-X1" matches the unique number "?X1". The finding still shows the key with its dash. An
    // empty unique number or key skips the check.
    const QString key = aKey.startsWith(u'-') ? aKey.mid(1) : aKey;
    if (!unique.isEmpty() && !key.isEmpty() &&
        !(aKey.startsWith(u'-') ? unique.mid(1) == key : unique == key))
        aSink.Add(TAuditKind::Mismatch, 0, f.NameNo, f.Rel, hlUniqueNo, QStringLiteral("Nr unikatowy:"), aKey,
                  unique);
    int printed = 0;
    // The report's own number is compared only when it parses as an integer.
    if (IntOf(f.Report.ReportNumber, printed) && printed != h.ReportNo)
        aSink.Add(TAuditKind::Mismatch, 0, f.NameNo, f.Rel, 0,
                  QStringLiteral("Nr raportu w raporcie dobowym"), QString::number(h.ReportNo),
                  QString::number(printed));
    int reportPrintout = 0;
    // The daily report's printout number must equal the header's last printout number. This is
    // checked only when both are known.
    if (IntOf(f.Report.ReportPrintoutNo, reportPrintout) && h.LastPrintout > 0 &&
        reportPrintout != h.LastPrintout)
        aSink.Add(TAuditKind::Mismatch, 0, f.NameNo, f.Rel, hlLastPrintout,
                  QStringLiteral("Nr wydruku raportu dobowego"), QString::number(h.LastPrintout),
                  QString::number(reportPrintout));
    // A reversed printout range is reported as an Overlap, with its expected value given as a
    // lower bound.
    if (h.FirstPrintout > 0 && h.LastPrintout > 0 && h.LastPrintout < h.FirstPrintout)
        aSink.Add(TAuditKind::Overlap, 0, f.NameNo, f.Rel, hlLastPrintout, QStringLiteral("Nr wydruku do:"),
                  QStringLiteral(">= %1").arg(h.FirstPrintout), QString::number(h.LastPrintout));
    // The numbers a file spans against the documents its report counts.
    const auto countCheck = [&](const char *aSubject, int aFirst, int aLast, const QByteArray &aCount,
                                int aLine) {
        // The span of numbers, last - first + 1, is set against the count the report prints.
        // Example: receipts 100..149 give a span of 50; a count of 48 is a Gap (numbers with no
        // documents), and a count of 52 is a Mismatch. An unparsable count or a bound of zero or
        // less skips the check.
        int count = 0;
        if (!IntOf(aCount, count) || aFirst <= 0 || aLast <= 0)
            return;
        const int span = aLast - aFirst + 1;
        if (span != count)
            aSink.Add(span > count ? TAuditKind::Gap : TAuditKind::Mismatch, 0, f.NameNo, f.Rel, aLine,
                      QString::fromUtf8(aSubject), QString::number(count), QString::number(span));
    };
    countCheck("Liczba numerów paragonów (Nr paragonu od/do)", h.FirstReceipt, h.LastReceipt,
               f.Report.ReceiptCount, hlLastReceipt);
    countCheck("Liczba numerów faktur (Nr faktury od/do)", h.FirstInvoiceNo, h.LastInvoiceNo,
               f.Report.InvoiceCount, hlLastInvoice);
    if (h.FirstPrintoutDate != 0 && h.LastPrintoutDate != 0 && h.LastPrintoutDate < h.FirstPrintoutDate)
        aSink.Add(TAuditKind::Mismatch, 0, f.NameNo, f.Rel, hlFirstPrintoutDate + 1,
                  QStringLiteral("Data wydruku do:"),
                  QStringLiteral(">= %1").arg(DateText(h.FirstPrintoutDate)), DateText(h.LastPrintoutDate));
    // The documents' summary lines against the report's sales per rate (invoices included).
    for (int k = 0; k < RateCount; ++k) {
        // The report's cash and invoice sales for a rate are added together, because DocGross sums
        // the summary lines of every document in the file, invoices included.
        const TAmount report =
            AmountOr0(f.Report.Total[size_t(k)]) + AmountOr0(f.Report.TotalInvoice[size_t(k)]);
        if (report != f.DocGross[size_t(k)])
            aSink.Add(TAuditKind::Mismatch, 0, f.NameNo, f.Rel, 0,
                      rateSubject("Sprzedaż brutto dokumentów w stawce", k), AmountText(report),
                      AmountText(f.DocGross[size_t(k)]));
    }
}

// Per-rate sums of a card's days. Tax is taken as gross minus net: a Total of 123,00 with a Sale
// of 100,00 adds 23,00 to Taxes. AmountOr0 counts empty or unparsable fields as zero.
struct TCardSums {
    TRateAmounts Totals{}, Taxes{}, InvoiceTotals{}, InvoiceTaxes{};
    void add(const RFMRecord &r)
    {
        for (size_t k = 0; k < size_t(RateCount); ++k) {
            const TAmount total = AmountOr0(r.Total[k]);
            const TAmount invoice = AmountOr0(r.TotalInvoice[k]);
            Totals[k] += total;
            Taxes[k] += total - AmountOr0(r.Sale[k]);
            InvoiceTotals[k] += invoice;
            InvoiceTaxes[k] += invoice - AmountOr0(r.InvoiceSale[k]);
        }
    }
};

void checkCard(const TIDFileRecord &c, const QMap<int, QList<const TDayFile *>> &aByNo, TSink &aSink,
               QSet<int> &aExplained)
{
    const int card = c.CardNo;
    bool complete = true;
    QList<const TDayFile *> days;
    // The range is capped at LastReportNumber, so a wrong last number in a card cannot make the
    // loop run past it.
    for (int n = c.FirstReportNo; n <= c.LastReportNo && n <= LastReportNumber; ++n) {
        const QList<const TDayFile *> files = aByNo.value(n);
        if (files.isEmpty()) {
            // Each missing number is added to Explained. The fiscal-memory check then skips it
            // instead of reporting it missing a second time.
            aSink.Add(TAuditKind::Missing, card, n, ReportFilePath(n), 0, QStringLiteral("Raport dobowy"),
                      QStringLiteral("plik raportu %1").arg(n), QStringLiteral("brak"));
            aExplained.insert(n);
            complete = false;
            continue;
        }
        if (files.size() > 1) {
            QStringList names;
            for (const TDayFile *f : files)
                names << f->Rel;
            // The Duplicate row lists every file of the number and points at the last one. The
            // audit itself goes on with the first, which is the canonical one.
            aSink.Add(TAuditKind::Duplicate, card, n, files.last()->Rel, 0, QStringLiteral("Raport dobowy"),
                      QStringLiteral("1 plik"), names.join(QStringLiteral(", ")));
            aExplained.insert(n);
        }
        const TDayFile *f = files.first();
        // No finding is added here, because AuditECopy already reported each unreadable file. The
        // card is only marked incomplete.
        if (!f->Readable) {
            complete = false;
            continue;
        }
        days << f;
    }
    // Comparisons run only when every number of the range has a readable file, because sums and
    // bounds taken over part of a range would differ for that reason alone. An empty range, where
    // the last number is below the first, also stops here.
    if (!complete || days.isEmpty())
        return;
    // The card's own figures against the files of its range.
    const TDayFile &first = *days.first();
    const TDayFile &last = *days.last();
    const auto numbers = [&](const char *aSubject, int aExpected, int aFound, const TDayFile &aFile,
                             int aFileLine) {
        // A finding needs the values to differ and at least one of them to be positive. So a card
        // field of 0 against a file field of -1 is not reported.
        if (aExpected != aFound && (aExpected > 0 || aFound > 0))
            aSink.Add(TAuditKind::Mismatch, card, aFile.NameNo, aFile.Rel, aFileLine,
                      QString::fromUtf8(aSubject), QString::number(aExpected), QString::number(aFound));
    };
    numbers("Nr wydruku od: (karta)", c.FirstPrintoutNo, first.Header.FirstPrintout, first, hlFirstPrintout);
    numbers("Nr wydruku do: (karta)", c.LastPrintoutNo, last.Header.LastPrintout, last, hlLastPrintout);
    const TDayFile *firstReceipt = nullptr, *lastReceipt = nullptr, *firstInvoice = nullptr,
                   *lastInvoice = nullptr;
    // Days without receipts or invoices are skipped. Example: in a range of 10..12 with receipts
    // only on 11 and 12, the card's first receipt is compared with file 11 and its last with file
    // 12. When no day has any, the comparison uses 0 and points at the range's first or last file.
    for (const TDayFile *f : days) {
        if (f->Header.FirstReceipt > 0 && !firstReceipt)
            firstReceipt = f;
        if (f->Header.LastReceipt > 0)
            lastReceipt = f;
        if (f->Header.FirstInvoiceNo > 0 && !firstInvoice)
            firstInvoice = f;
        if (f->Header.LastInvoiceNo > 0)
            lastInvoice = f;
    }
    numbers("Nr paragon od: (karta)", c.FirstReceiptNo, firstReceipt ? firstReceipt->Header.FirstReceipt : 0,
            firstReceipt ? *firstReceipt : first, hlFirstReceipt);
    numbers("Nr paragon do: (karta)", c.LastReceiptNo, lastReceipt ? lastReceipt->Header.LastReceipt : 0,
            lastReceipt ? *lastReceipt : last, hlLastReceipt);
    numbers("Nr faktury od: (karta)", c.FirstInvoiceNo,
            firstInvoice ? firstInvoice->Header.FirstInvoiceNo : 0, firstInvoice ? *firstInvoice : first,
            hlFirstInvoice);
    numbers("Nr faktury do: (karta)", c.LastInvoiceNo, lastInvoice ? lastInvoice->Header.LastInvoiceNo : 0,
            lastInvoice ? *lastInvoice : last, hlLastInvoice);
    // Card and file dates are compared only when both are set. A difference under half a minute is
    // not reported.
    if (c.FirstReportDate != 0 && first.Header.ReportDate != 0 &&
        !sameMinute(c.FirstReportDate, first.Header.ReportDate))
        aSink.Add(TAuditKind::Mismatch, card, first.NameNo, first.Rel, hlReportDate,
                  QStringLiteral("Data raportu od: (karta)"), DateText(c.FirstReportDate),
                  DateText(first.Header.ReportDate));
    if (c.LastReportDate != 0 && last.Header.ReportDate != 0 &&
        !sameMinute(c.LastReportDate, last.Header.ReportDate))
        aSink.Add(TAuditKind::Mismatch, card, last.NameNo, last.Rel, hlReportDate,
                  QStringLiteral("Data raportu do: (karta)"), DateText(c.LastReportDate),
                  DateText(last.Header.ReportDate));

    TCardSums sums;
    for (const TDayFile *f : days)
        sums.add(f->Report);
    // Amount rows carry no report number. They point at idhist.txt, since the card's figure is
    // compared with a sum over many files.
    const auto amounts = [&](const char *aSubject, const TRateAmounts &aCard, const TRateAmounts &aFiles) {
        for (int k = 0; k < RateCount; ++k)
            if (aCard[size_t(k)] != aFiles[size_t(k)])
                aSink.Add(TAuditKind::Mismatch, card, 0, kIdHist, 0, rateSubject(aSubject, k),
                          AmountText(aCard[size_t(k)]), AmountText(aFiles[size_t(k)]));
    };
    amounts("Sprzedaż karty w stawce", c.Totals, sums.Totals);
    amounts("PTU karty w stawce", c.PTUs, sums.Taxes);
    amounts("Sprzedaż FV karty w stawce", c.InvoicesTotals, sums.InvoiceTotals);
    amounts("PTU FV karty w stawce", c.InvoicesPTUs, sums.InvoiceTaxes);
}

} // namespace

QString ReportFilePath(int aNumber)
{
    // Files below 100 lie in folder 0001; the others lie in their hundreds folder. Example: 57
    // gives "0001/0057.txt", 1234 gives "1200/1234.txt", and 100 gives "0100/0100.txt".
    return QStringLiteral("%1/%2.txt")
        .arg(aNumber < 100 ? 1 : aNumber / 100 * 100, 4, 10, QChar(u'0'))
        .arg(aNumber, 4, 10, QChar(u'0'));
}

void AuditECopy(const QString &aFolder, std::vector<TDayFile> &aFiles, const QString &aKey, TSink &aSink,
                TECopyFacts &aFacts)
{
    // Present, Explained, First, Last and Days are what AuditFiscalMemory later reads from aFacts.
    aFacts.Present = true;
    // Files by number; the one in its own hundreds folder first.
    QMap<int, QList<const TDayFile *>> byNo;
    // byNo holds pointers into aFiles, so the vector must stay unchanged while byNo and
    // aFacts.Days are in use. The QMap keeps the numbers in ascending order.
    for (const TDayFile &f : aFiles) {
        QList<const TDayFile *> &l = byNo[f.NameNo];
        if (f.Canonical)
            l.prepend(&f);
        else
            l.append(&f);
    }
    for (const TDayFile &f : aFiles) {
        if (!f.Readable) {
            aSink.Add(TAuditKind::Unreadable, 0, f.NameNo, f.Rel, f.ErrorLine, QStringLiteral("Plik danych"),
                      QString(), f.Error);
            // An unreadable number is explained by this finding. The fiscal-memory side neither
            // compares it nor reports it missing.
            aFacts.Explained.insert(f.NameNo);
            continue;
        }
        checkFile(f, aKey, aSink);
    }
    if (!byNo.isEmpty()) {
        aFacts.First = byNo.firstKey();
        aFacts.Last = byNo.lastKey();
    }

    // Numbering and dates from one file to the next, while no number is missing between them.
    const TDayFile *prev = nullptr;
    int lastReceipt = 0, lastInvoice = 0;
    for (auto it = byNo.cbegin(); it != byNo.cend(); ++it) {
        const TDayFile *f = it.value().first();
        // An unreadable file or a missing number breaks the chain. An unreadable file leaves no
        // predecessor, so the next file is not compared either. After a gap, the file becomes the
        // new start. Example: with files 10, 11 and 13, file 13 is not checked against 11, but 14
        // is checked against 13.
        if (!f->Readable || (prev && it.key() != prev->NameNo + 1)) {
            prev = f->Readable ? f : nullptr;
            lastReceipt = f->Readable ? f->Header.LastReceipt : 0;
            lastInvoice = f->Readable ? f->Header.LastInvoiceNo : 0;
            continue;
        }
        const TReportFileHeader &h = f->Header;
        if (prev) {
            checkFollows(aSink, *f, hlFirstPrintout, QStringLiteral("Nr wydruku od:"),
                         prev->Header.LastPrintout, h.FirstPrintout);
            checkFollows(aSink, *f, hlFirstReceipt, QStringLiteral("Nr paragonu od:"), lastReceipt,
                         h.FirstReceipt);
            checkFollows(aSink, *f, hlFirstInvoice, QStringLiteral("Nr faktury od:"), lastInvoice,
                         h.FirstInvoiceNo);
            // The printout-date order is checked only when the report dates themselves are in
            // order, so one reversed day yields one row.
            if (h.ReportDate != 0 && prev->Header.ReportDate != 0 && h.ReportDate < prev->Header.ReportDate)
                aSink.Add(
                    TAuditKind::Mismatch, 0, f->NameNo, f->Rel, hlReportDate, QStringLiteral("Data raportu:"),
                    QStringLiteral(">= %1").arg(DateText(prev->Header.ReportDate)), DateText(h.ReportDate));
            else if (h.FirstPrintoutDate != 0 && prev->Header.LastPrintoutDate != 0 &&
                     h.FirstPrintoutDate < prev->Header.LastPrintoutDate)
                aSink.Add(TAuditKind::Mismatch, 0, f->NameNo, f->Rel, hlFirstPrintoutDate,
                          QStringLiteral("Data wydruku od:"),
                          QStringLiteral(">= %1").arg(DateText(prev->Header.LastPrintoutDate)),
                          DateText(h.FirstPrintoutDate));
        }
        // The last receipt and invoice numbers carry over days that have none. Example: day 10
        // ends at receipt 500, day 11 has no receipts, and day 12 starts at 501, so no Gap is
        // reported. The printout number, by contrast, is always taken from the file just before.
        if (h.LastReceipt > 0)
            lastReceipt = h.LastReceipt;
        if (h.LastInvoiceNo > 0)
            lastInvoice = h.LastInvoiceNo;
        prev = f;
    }

    // The ID files, then each card against its files and against the card before it.
    TIDFileReader current;
    bool currentLoaded = false;
    checkIdFile(aFolder, kId, false, aSink, current, currentLoaded);
    TIDFileReader history;
    bool historyLoaded = false;
    checkIdFile(aFolder, kIdHist, true, aSink, history, historyLoaded);
    if (historyLoaded) {
        // The last entry is the open range and is not checked as a card. An empty history gives
        // -1, and then no card is checked.
        const int cards = history.Count() - 1; // the last entry is the open range
        const TIDFileRecord *before = nullptr;
        for (int i = 0; i < cards; ++i) {
            const TIDFileRecord &c = *history.GetItem(i);
            const int line = historyLineOfFirstReport(history, i);
            // Each card must start right after the one before it. A later start is a Gap and an
            // earlier start is an Overlap.
            if (before && c.FirstReportNo != before->LastReportNo + 1)
                aSink.Add(c.FirstReportNo > before->LastReportNo + 1 ? TAuditKind::Gap : TAuditKind::Overlap,
                          c.CardNo, c.FirstReportNo, kIdHist, line, QStringLiteral("Nr raportu od:"),
                          QString::number(before->LastReportNo + 1), QString::number(c.FirstReportNo));
            // Reported one line below "Nr raportu od:", on the card's "Nr raportu do:" line.
            if (c.LastReportNo < c.FirstReportNo)
                aSink.Add(TAuditKind::Overlap, c.CardNo, c.LastReportNo, kIdHist, line + 1,
                          QStringLiteral("Nr raportu do:"), QStringLiteral(">= %1").arg(c.FirstReportNo),
                          QString::number(c.LastReportNo));
            // Also fills Explained with the card's missing and duplicated numbers, which the final
            // loop relies on.
            checkCard(c, byNo, aSink, aFacts.Explained);
            before = &c;
        }
        // The card in use is the history's last.
        if (currentLoaded && cards > 0 && current.Count() > 1) {
            const TIDFileRecord &now = *current.GetItem(0);
            const TIDFileRecord &last = *history.GetItem(cards - 1);
            if (now.CardNo != last.CardNo || now.FirstReportNo != last.FirstReportNo)
                aSink.Add(TAuditKind::Mismatch, now.CardNo, now.FirstReportNo, kId, 0,
                          QStringLiteral("Karta w użyciu (id.txt) a ostatnia karta historii"),
                          QStringLiteral("karta %1 od raportu %2").arg(last.CardNo).arg(last.FirstReportNo),
                          QStringLiteral("karta %1 od raportu %2").arg(now.CardNo).arg(now.FirstReportNo));
        }
    }

    // Runs last, after the file checks and checkCard have filled Explained. Days gets only
    // readable canonical files whose number nothing has explained, and the fiscal memory is
    // compared with these.
    for (auto it = byNo.cbegin(); it != byNo.cend(); ++it) {
        const TDayFile *f = it.value().first();
        if (f->Readable && !aFacts.Explained.contains(it.key()))
            aFacts.Days.insert(it.key(), f);
    }
}

} // namespace pelmar::audit
