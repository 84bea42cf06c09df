// The archive audit of a fiscal memory: its daily reports in order, and each against the
// electronic copy's report of the same number, both ways.
#include "core/archive/ArchiveAuditParts.h"
#include "core/common/Errors.h"

#include <QDir>
#include <QFile>

namespace pelmar::audit
{

namespace
{

// Only these record types become days. PTU changes and RAM resets are counted separately, and
// every other type is passed over.
bool isDaily(TFMRecordType aType)
{
    switch (aType) {
    case fmrtStdDailyReport:
    case fmrtNewDailyReport:
    case fmrtMacedonianDailyReport:
    case fmrtNewMacedonianDailyReport:
    case fmrtPhmDailyReport:
    case fmrtNewDailyReportWithTotals:
    case fmrtNewPhmDailyReportWithTotals:
    case fmrtNewDailyReport2013:
    case fmrtNewPhmDailyReport2013:
        return true;
    default:
        return false;
    }
}

QString yesNo(bool aValue)
{
    return aValue ? QStringLiteral("tak") : QStringLiteral("nie");
}

QString fmSubject(const QString &aWhat)
{
    return QStringLiteral("Pamięć fiskalna a kopia: %1").arg(aWhat);
}

// One day of the fiscal memory (expected) against the electronic copy's (found).
void compareDay(const TFMDay &aFM, const TDayFile &aFile, bool aFirst, TSink &aSink)
{
    // The memory's record is the expected side and the copy's extracted report is the found side.
    // Every row carries the memory's report number and the copy's file.
    const RFMRecord &m = aFM.Record;
    const RFMRecord &e = aFile.Report;
    const auto add = [&](const QString &aWhat, const QString &aExpected, const QString &aFound) {
        aSink.Add(TAuditKind::Mismatch, 0, aFM.No, aFile.Rel, 0, fmSubject(aWhat), aExpected, aFound);
    };
    // The comparison is skipped when the memory's text is not an amount (blank or "-"). With
    // aNeedECopy set, it is also skipped when the copy's text is not an amount. Otherwise a
    // missing copy amount counts as 0.
    const auto amount = [&](const QString &aWhat, const QByteArray &aFMText, TAmount aFound, bool aNeedECopy,
                            const QByteArray &aECopyText) {
        TAmount expected = 0;
        if (!AmountOf(aFMText, expected))
            return;
        TAmount dummy = 0;
        if (aNeedECopy && !AmountOf(aECopyText, dummy))
            return;
        if (expected != aFound)
            add(aWhat, AmountText(expected), AmountText(aFound));
    };
    // A count that fails to parse in the copy reads as 0. This is compared only when aNeedECopy is
    // false, as for cancelled receipts.
    const auto count = [&](const QString &aWhat, const QByteArray &aFMText, const QByteArray &aECopyText,
                           bool aNeedECopy) {
        int expected = 0, found = 0;
        if (!IntOf(aFMText, expected))
            return;
        if (!IntOf(aECopyText, found) && aNeedECopy)
            return;
        if (expected != found)
            add(aWhat, QString::number(expected), QString::number(found));
    };

    // Where the memory keeps invoices apart, rate by rate; otherwise its totals hold them.
    bool invoicesApart = false;
    // When any rate has a non-blank invoice total, invoices are compared separately. Otherwise the
    // copy's invoice sales are added to its totals. Example: the memory has A = 200,00 and no
    // invoice fields; the copy has A = 150,00 plus an invoice A = 50,00, which gives 200,00 and no
    // finding.
    for (const QByteArray &t : m.TotalInvoice)
        invoicesApart = invoicesApart || !t.trimmed().isEmpty();
    for (int k = 0; k < RateCount; ++k) {
        const size_t i = size_t(k);
        const QChar letter(u'A' + k);
        const TAmount found = AmountOr0(e.Total[i]) + (invoicesApart ? 0 : AmountOr0(e.TotalInvoice[i]));
        amount(QStringLiteral("sprzedaż w stawce %1").arg(letter), m.Total[i], found, false, {});
        if (invoicesApart)
            amount(QStringLiteral("sprzedaż FV w stawce %1").arg(letter), m.TotalInvoice[i],
                   AmountOr0(e.TotalInvoice[i]), false, {});
    }
    amount(QStringLiteral("należność"), m.TotalSale, AmountOr0(e.TotalSale), true, e.TotalSale);
    amount(QStringLiteral("suma PTU"), m.TotalTax, AmountOr0(e.TotalTax), true, e.TotalTax);
    count(QStringLiteral("ilość paragonów"), m.ReceiptCount, e.ReceiptCount, true);
    count(QStringLiteral("ilość faktur"), m.InvoiceCount, e.InvoiceCount, true);
    count(QStringLiteral("ilość anulowanych paragonów"), m.CancelledReceiptCount, e.CancelledReceiptCount,
          false);
    amount(QStringLiteral("wartość anulowanych paragonów"), m.CancelledReceiptTotal,
           AmountOr0(e.CancelledReceiptTotal), false, {});
    // Skipped on the memory's first report, which never carries a change because a change before
    // the first daily report is not counted. The copy's file may still show one.
    if (!aFirst && aFM.RateChange != aFile.RateChange)
        add(QStringLiteral("zmiana stawek PTU w dniu raportu"), yesNo(aFM.RateChange),
            yesNo(aFile.RateChange));
    if (aFM.Resets != aFile.Resets)
        add(QStringLiteral("zerowania pamięci RAM w dniu raportu"), QString::number(aFM.Resets),
            QString::number(aFile.Resets));
}

} // namespace

void AuditFiscalMemory(const QString &aFolder, const QString &aRelPrefix, const TECopyFacts &aECopy,
                       TSink &aSink, int &aFiles, qint64 &aBytes)
{
    // Files are taken in name order. Changes and resets are attached to the next daily report
    // found, so this order decides which day they belong to.
    const QStringList names =
        QDir(aFolder).entryList({QStringLiteral("????.fmr")}, QDir::Files | QDir::Hidden, QDir::Name);
    QList<TFMDay> days;
    bool rateChange = false;
    int resets = 0;
    for (const QString &name : names) {
        const QString rel = aRelPrefix + name;
        QFile file(aFolder + name);
        RFMRecord r;
        try {
            if (!file.open(QIODevice::ReadOnly))
                throw EInOutError(file.errorString());
            const QByteArray data = file.readAll();
            // Files and bytes are counted only once a file has been opened and read; a parse
            // failure after that still counts them.
            ++aFiles;
            aBytes += data.size();
            LoadFMRecordFromBytes(data, rel, r);
        } catch (const EPelmarError &e) {
            aSink.Add(TAuditKind::Unreadable, 0, 0, rel, 0, QStringLiteral("Rekord pamięci fiskalnej"),
                      QString(), e.message());
            continue;
        }
        if (r.RecordType == fmrtPTUChange) {
            rateChange = true;
        } else if (r.RecordType == fmrtRAMReset || r.RecordType == fmrtRAMReset2013) {
            ++resets;
        } else if (isDaily(r.RecordType)) {
            TFMDay d;
            // With an unreadable number, the pending change and resets are kept and pass to the
            // next daily report that loads.
            if (!IntOf(r.ReportNumber, d.No)) {
                aSink.Add(TAuditKind::Unreadable, 0, 0, rel, 0,
                          QStringLiteral("Nr raportu w pamięci fiskalnej"), QString(),
                          QString::fromLatin1(r.ReportNumber));
                continue;
            }
            d.Rel = rel;
            // A change counts only after an earlier daily report, so the first day never shows
            // one.
            d.RateChange = rateChange && !days.isEmpty();
            d.Resets = resets;
            d.Record = std::move(r);
            rateChange = false;
            resets = 0;
            days.append(std::move(d));
        }
    }

    // The memory by itself: every number once, in order, the dates never going back.
    QMap<int, const TFMDay *> byNo;
    const TFMDay *prev = nullptr;
    for (const TFMDay &d : days) {
        // The first file of a number wins. A later duplicate is reported against it and takes no
        // further part, not even as the predecessor.
        if (const TFMDay *seen = byNo.value(d.No)) {
            aSink.Add(TAuditKind::Duplicate, 0, d.No, d.Rel, 0,
                      QStringLiteral("Raport dobowy w pamięci fiskalnej"), seen->Rel, d.Rel);
            continue;
        }
        // byNo points into days, which no longer changes after the reading loop.
        byNo.insert(d.No, &d);
        // The order checked is the file-name order. A number lower than the one before it gives an
        // Overlap.
        if (prev && d.No != prev->No + 1)
            aSink.Add(d.No > prev->No + 1 ? TAuditKind::Gap : TAuditKind::Overlap, 0, d.No, d.Rel, 0,
                      QStringLiteral("Nr raportu w pamięci fiskalnej"), QString::number(prev->No + 1),
                      QString::number(d.No));
        if (prev && d.Record.Date != 0 && prev->Record.Date != 0 && d.Record.Date < prev->Record.Date)
            aSink.Add(TAuditKind::Mismatch, 0, d.No, d.Rel, 0,
                      QStringLiteral("Data raportu w pamięci fiskalnej"),
                      QStringLiteral(">= %1").arg(DateText(prev->Record.Date)), DateText(d.Record.Date));
        prev = &d;
    }

    // Against the electronic copy, both ways.
    if (!aECopy.Present || byNo.isEmpty())
        return;
    const int firstFM = byNo.firstKey();
    for (auto it = byNo.cbegin(); it != byNo.cend(); ++it) {
        const int n = it.key();
        // A copy day is compared. A number missing from the copy is reported only if the copy's
        // own audit has not already explained it.
        if (const TDayFile *f = aECopy.Days.value(n))
            compareDay(*it.value(), *f, n == firstFM, aSink);
        else if (!aECopy.Explained.contains(n))
            aSink.Add(TAuditKind::Missing, 0, n, ReportFilePath(n), 0,
                      QStringLiteral("Raport dobowy w kopii elektronicznej"),
                      QStringLiteral("jak w %1").arg(it.value()->Rel), QStringLiteral("brak"));
    }
    // Copy days absent from the memory point at the memory folder itself, since no memory file
    // exists for them.
    for (auto it = aECopy.Days.cbegin(); it != aECopy.Days.cend(); ++it)
        if (!byNo.contains(it.key()))
            aSink.Add(TAuditKind::Missing, 0, it.key(), aRelPrefix, 0,
                      QStringLiteral("Raport dobowy w pamięci fiskalnej"),
                      QStringLiteral("jak w %1").arg(it.value()->Rel), QStringLiteral("brak"));
}

} // namespace pelmar::audit
