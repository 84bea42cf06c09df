// The program's own readers load what the generator writes, and find in it what the manifest
// says was generated.
#include "SimArchive.h"
#include "SimTestUtil.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/analysis/ECopyTexts.h"
#include "core/common/DateTimeUtils.h"
#include "core/formats/IDFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using namespace pelmar;
using namespace pelmar::sim;
using namespace pelmar::sim::test;

namespace
{

// Divides a reader amount by 100 to put it on the manifest's cent scale.
qint64 cents(TAmount a)
{
    return a / 100;
}

qint64 textCents(const QByteArray &aText)
{
    // An empty amount text, as readers give for absent figures, counts as 0 cents instead of being
    // parsed.
    return aText.isEmpty() ? 0 : cents(ParseCurrencyText(aText));
}

// Joins a dd-MM-yyyy date and an HH:MM time into the readers' date-time; seconds are not read, so
// they are always zero.
TDateTime when(const QByteArray &aDate, const QByteArray &aTime)
{
    const QDate d = QDate::fromString(QString::fromLatin1(aDate), QStringLiteral("dd-MM-yyyy"));
    const QList<QByteArray> t = aTime.split(':');
    return EncodeDateTime(d.year(), d.month(), d.day(), t.value(0).toInt(), t.value(1).toInt());
}

struct TCase {
    const char *Name;
    TSimOptions Options;
};

// Four option sets that differ from plain in one area each: prefixed adds the 1.00.400 copy
// version, width 48, invoices, pharmacy and card layout; older uses width 44 and version 1.00.050;
// no sales has zero receipts per day.
QList<TCase> cases()
{
    TSimOptions plain;
    plain.Seed = 11;
    plain.Reports = 7;
    plain.ReceiptsPerDay = 25;
    plain.Cards = 3;
    TSimOptions full = plain;
    full.Seed = 12;
    full.FirstReport = 97;
    full.ECopyVersion = "1.00.400";
    full.LineLen = 48;
    full.Invoices = true;
    full.Pharmacy = true;
    full.CardLayout = true;
    TSimOptions wide = plain;
    wide.Seed = 13;
    wide.LineLen = 44;
    wide.Invoices = true;
    wide.ECopyVersion = "1.00.050"; // the older tax calculation
    TSimOptions quiet = plain;
    quiet.Seed = 14;
    quiet.Reports = 3;
    quiet.ReceiptsPerDay = 0; // days without a sale still close with a daily report
    return {{"plain", plain}, {"prefixed", full}, {"older", wide}, {"no sales", quiet}};
}

} // namespace

TEST(SimWithReaders, IdFilesVerifyAndHeadersRead)
{
    for (const TCase &c : cases()) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        writeArchive(c.Options, dir.path());
        const QString device = QDir(dir.path()).filePath(deviceFolderName(c.Options));
        const TManifest m = readManifest(dir.filePath(QStringLiteral("manifest.txt")));

        TIDFileReader hist;
        ASSERT_TRUE(hist.LoadFromFile(device + QStringLiteral("/idhist.txt"), false))
            << hist.LastError().toStdString();
        // The history holds one record per closed card plus the open range after the last card,
        // hence Cards + 1.
        ASSERT_EQ(hist.Count(), c.Options.Cards + 1);
        EXPECT_EQ(hist.UniqueNo, QString::fromLatin1(c.Options.UniqueNo));
        EXPECT_EQ(hist.LineLen, c.Options.LineLen);
        // Card rows are matched to history records in manifest order, with card as the running
        // index.
        int card = 0;
        for (const auto &row : m.Rows) {
            if (m.field(row, "Kind") != "C")
                continue;
            const TIDFileRecord *e = hist.GetItem(card++);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->CardNo, m.field(row, "Card").toInt());
            EXPECT_EQ(e->FirstReportNo, m.field(row, "Report").toInt());
            EXPECT_EQ(e->LastReportNo, m.field(row, "ReportTo").toInt());
            EXPECT_EQ(e->FirstPrintoutNo, m.field(row, "Printout").toInt());
            EXPECT_EQ(e->LastPrintoutNo, m.field(row, "PrintoutTo").toInt());
            EXPECT_EQ(e->FirstReceiptNo, m.field(row, "Doc").toInt());
            EXPECT_EQ(e->LastReceiptNo, m.field(row, "DocTo").toInt());
            // Seven totals A to G, compared with manifest columns TotalA to TotalG.
            for (int r = 0; r < 7; ++r) {
                const QByteArray t = QByteArray("Total") + char('A' + r);
                EXPECT_EQ(cents(e->Totals[size_t(r)]), m.cents(row, t.constData()));
            }
        }
        EXPECT_EQ(card, c.Options.Cards);
        // The open range starts after the last card's last report.
        EXPECT_EQ(hist.GetItem(c.Options.Cards)->FirstReportNo, c.Options.FirstReport + c.Options.Reports);

        TIDFileReader current;
        ASSERT_TRUE(current.LoadFromFile(device + QStringLiteral("/id.txt"), true))
            << current.LastError().toStdString();
        // The current-state file holds two records, and the first carries the last card's number.
        ASSERT_EQ(current.Count(), 2);
        EXPECT_EQ(current.GetItem(0)->CardNo, c.Options.Cards);

        for (const auto &row : m.Rows) {
            if (m.field(row, "Kind") != "R")
                continue;
            const QString path = device + u'/' + QString::fromLatin1(m.field(row, "File"));
            TReportFileHeader h;
            ASSERT_TRUE(ReadReportFileHeader(path, h, true)) << path.toStdString();
            EXPECT_EQ(h.ReportNo, m.field(row, "Report").toInt());
            EXPECT_EQ(h.FirstPrintout, m.field(row, "Printout").toInt());
            EXPECT_EQ(h.LastPrintout, m.field(row, "PrintoutTo").toInt());
            EXPECT_EQ(h.FirstReceipt, m.field(row, "Doc").toInt());
            EXPECT_EQ(h.LastReceipt, m.field(row, "DocTo").toInt());
            EXPECT_EQ(h.FirstInvoiceNo, m.field(row, "InvoiceFrom").toInt());
            EXPECT_EQ(h.LastInvoiceNo, m.field(row, "InvoiceTo").toInt());
            EXPECT_EQ(h.LineLen, c.Options.LineLen);
            EXPECT_DOUBLE_EQ(h.ReportDate, when(m.field(row, "Date"), m.field(row, "Time")));
            // The table of contents follows the printout data after a gap of LineLen + 2 bytes,
            // plus 8 more for copy version 1.00.400. With width 48 and that version the gap is 58;
            // with width 44 on another version it is 46.
            EXPECT_EQ(h.PrintoutDataPos + h.DataSize + 8 * (c.Options.ECopyVersion == "1.00.400") +
                          c.Options.LineLen + 2,
                      h.TableOfContentsPos);
        }
    }
}

// Every daily report parses into the figures the manifest holds.
TEST(SimWithReaders, DailyReportsParseToManifestFigures)
{
    for (const TCase &c : cases()) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        writeArchive(c.Options, dir.path());
        const QString device = QDir(dir.path()).filePath(deviceFolderName(c.Options));
        const TManifest m = readManifest(dir.filePath(QStringLiteral("manifest.txt")));
        // Only the first report is parsed with the flag set; the rate-change count below depends
        // on it.
        bool first = true;
        for (const auto &row : m.Rows) {
            if (m.field(row, "Kind") != "R")
                continue;
            const int report = m.field(row, "Report").toInt();
            SCOPED_TRACE(report);
            const QString path = device + u'/' + QString::fromLatin1(m.field(row, "File"));
            QList<RFMRecord> records;
            // The callback collects every record the parser meets in the file, which the event
            // counts below are taken from; the return value is the daily report record itself.
            TDailyReportExtractor x([&](const RFMRecord &r) { records << r; });
            const RFMRecord r = x.Parse(path, first);
            const bool wasFirst = first;
            first = false;
            EXPECT_EQ(r.RecordType, fmrtNewDailyReport);
            EXPECT_EQ(r.ReportNumber.toInt(), report);
            EXPECT_EQ(r.ReportPrintoutNo.toInt(), m.field(row, "PrintoutTo").toInt());
            EXPECT_NEAR(r.Date, when(m.field(row, "Date"), m.field(row, "Time")), 1e-6);
            EXPECT_EQ(textCents(r.TotalSale), m.cents(row, "Total"));
            EXPECT_EQ(textCents(r.TotalTax), m.cents(row, "Tax"));
            EXPECT_EQ(r.ReceiptCount, m.field(row, "Receipts"));
            if (c.Options.Invoices) {
                EXPECT_EQ(r.InvoiceCount, m.field(row, "Invoices"));
            }
            // The Rates field holds seven '/'-separated rates; an empty entry marks an unused
            // rate, whose totals are not checked.
            const QList<QByteArray> rates = m.field(row, "Rates").split('/');
            for (int k = 0; k < 7; ++k) {
                const size_t i = size_t(k);
                const QByteArray t = QByteArray("Total") + char('A' + k);
                const QByteArray x2 = QByteArray("Tax") + char('A' + k);
                const QByteArray it = QByteArray("InvoiceTotal") + char('A' + k);
                EXPECT_EQ(r.PTU[i], rates.value(k)) << k;
                if (rates.value(k).isEmpty())
                    continue;
                EXPECT_EQ(textCents(r.Total[i]), m.cents(row, t.constData())) << k;
                // Tax per rate is checked as the gross total minus the sale figure.
                EXPECT_EQ(textCents(r.Total[i]) - textCents(r.Sale[i]), m.cents(row, x2.constData())) << k;
                if (c.Options.Invoices) {
                    EXPECT_EQ(textCents(r.TotalInvoice[i]), m.cents(row, it.constData())) << k;
                }
            }
            const int cancelled = m.field(row, "CancelledCount").toInt();
            // A zero count in the manifest means the reader gives empty text, not "0"; the same
            // holds for database changes below.
            EXPECT_EQ(r.CancelledReceiptCount, cancelled ? m.field(row, "CancelledCount") : QByteArray());
            if (cancelled) {
                EXPECT_EQ(textCents(r.CancelledReceiptTotal), m.cents(row, "CancelledTotal"));
            }
            const int db = m.field(row, "DBChanges").toInt();
            EXPECT_EQ(r.DBChangeCount, db ? m.field(row, "DBChanges") : QByteArray());
            if (c.Options.Pharmacy) {
                EXPECT_EQ(textCents(r.Charge), m.cents(row, "Charge"));
                EXPECT_EQ(r.PricingCount, m.field(row, "Pricings").toInt());
                EXPECT_EQ(r.CanceledPricingCount, m.field(row, "CancelledPricings").toInt());
            }
            const QByteArray events = m.field(row, "Events");
            EXPECT_EQ(r.FiscalizationDate != 0, events.contains("fiscalization"));
            int resets = 0, rateChanges = 0, currency = 0, firstCurrency = 0;
            for (const RFMRecord &e : records) {
                resets += e.RecordType == fmrtRAMReset;
                rateChanges += e.RecordType == fmrtPTUChange;
                currency += e.RecordType == fmrtCurrencyChange;
                firstCurrency += e.RecordType == fmrtFirstCurrencySet;
                if (e.RecordType == fmrtCurrencyChange || e.RecordType == fmrtFirstCurrencySet) {
                    EXPECT_EQ(e.Currency.Name, m.field(row, "Currency"));
                }
            }
            EXPECT_EQ(resets, m.field(row, "Resets").toInt());
            // The first report parsed always yields one rate-change record. A later one yields one
            // only when its manifest events name "rates".
            EXPECT_EQ(rateChanges, int(wasFirst) + int(!wasFirst && events.contains("rates")));
            // The first-currency record belongs only to report 1. A currency change counts only on
            // later reports whose events name "currency".
            EXPECT_EQ(firstCurrency, int(report == 1));
            EXPECT_EQ(currency, int(events.contains("currency") && report != 1));
            // The daily report record closes each file's record stream, after any event records.
            EXPECT_EQ(records.last().RecordType, fmrtNewDailyReport);

            EXPECT_EQ(x.ExtractSerialNumber(path), c.Options.UniqueNo);
            EXPECT_EQ(x.ExtractDailyHashNumber(path), m.field(row, "Hash"));
            EXPECT_EQ(x.GetPrintoutLen(path), c.Options.LineLen);
        }
    }
}

// The receipt scan finds every document with the number, type, totals and items generated.
TEST(SimWithReaders, ReceiptScanFindsEveryDocument)
{
    for (const TCase &c : cases()) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        writeArchive(c.Options, dir.path());
        const QString device = QDir(dir.path()).filePath(deviceFolderName(c.Options));
        const TManifest m = readManifest(dir.filePath(QStringLiteral("manifest.txt")));
        // Keyed by printout number, which is how each hit from the scan is matched back to its
        // manifest row.
        QMap<int, QList<QByteArray>> expected; // by printout number
        // A set, because several documents share one file and each file must be scanned only once.
        QSet<QByteArray> files;
        for (const auto &row : m.Rows)
            if (m.field(row, "Kind") == "D") {
                expected.insert(m.field(row, "Printout").toInt(), row);
                files.insert(m.field(row, "File"));
            }
        if (c.Options.ReceiptsPerDay > 0) {
            // With sales configured, an empty expectation would let the count check below pass on
            // nothing.
            ASSERT_FALSE(expected.isEmpty());
        }
        int found = 0;
        for (const QByteArray &file : files) {
            const QString path = device + u'/' + QString::fromLatin1(file);
            TDailyReportExtractor x;
            TSearchRec all;
            TReceipt receipt;
            QList<TRcpData> hits;
            // The first callback runs per document found and records its data. The second runs
            // with the assembled receipt, so hits.last() is the document that receipt belongs to.
            x.ExtractReceipt(
                all, path, nullptr, receipt, [&](const TRcpData &d, int) { hits << d; },
                [&](TReceipt &rc) {
                    // An ASSERT inside the lambda returns only from the lambda, so the scan itself
                    // carries on to the next document.
                    ASSERT_FALSE(hits.isEmpty());
                    const TRcpData &d = hits.last();
                    ASSERT_TRUE(expected.contains(d.PrintoutNo)) << d.PrintoutNo;
                    const auto &row = expected[d.PrintoutNo];
                    ++found;
                    EXPECT_EQ(d.DocType, m.field(row, "Type").toInt());
                    EXPECT_EQ(d.RcpNo, m.field(row, "Doc").toInt());
                    EXPECT_NEAR(d.Date, when(m.field(row, "Date"), m.field(row, "Time")), 1e-6);
                    EXPECT_EQ(rc.Count(), m.field(row, "Items").toInt()) << d.PrintoutNo;
                    EXPECT_EQ(rc.Hash, m.field(row, "Hash"));
                    // The receipt shows the unique number with a space after its first three
                    // characters: XYZ00000042 becomes "XYZ 00000042".
                    EXPECT_EQ(rc.UniqueNo, c.Options.UniqueNo.left(3) + ' ' + c.Options.UniqueNo.mid(3));
                    if (m.field(row, "Storno") == "1") {
                        EXPECT_TRUE(rc.HasStorno);
                    }
                    qint64 items = 0;
                    for (const TReceiptItem &it : rc.Items())
                        items += cents(it.Total);
                    // For a cancelled document only the sum of its item totals is compared; the
                    // return skips the receipt-level totals and per-rate figures.
                    if (m.field(row, "Cancelled") == "1") {
                        EXPECT_EQ(items, m.cents(row, "Total"));
                        return;
                    }
                    EXPECT_EQ(cents(rc.Total), m.cents(row, "Total"));
                    EXPECT_EQ(cents(rc.TotalTax), m.cents(row, "Tax"));
                    EXPECT_EQ(items, m.cents(row, "Total"));
                    for (int k = 0; k < 7; ++k) {
                        const QByteArray t = QByteArray("Total") + char('A' + k);
                        const QByteArray x2 = QByteArray("Tax") + char('A' + k);
                        EXPECT_EQ(cents(rc.SaleInPTU[size_t(k)]), m.cents(row, t.constData()));
                        EXPECT_EQ(cents(rc.Taxes[size_t(k)]), m.cents(row, x2.constData()));
                    }
                });
        }
        EXPECT_EQ(found, expected.size());

        // Searched as invoices, an invoice's items carry the rate printed before the total
        // marker, and neither quantity nor total.
        if (!c.Options.Invoices)
            continue;
        int invoices = 0;
        for (const QByteArray &file : files) {
            TDailyReportExtractor x;
            TSearchRec rec;
            // The same files scanned again with the search limited to invoices.
            rec.DocType = dtInvoice;
            TReceipt receipt;
            QList<TRcpData> hits;
            x.ExtractReceipt(
                rec, device + u'/' + QString::fromLatin1(file), nullptr, receipt,
                [&](const TRcpData &d, int) { hits << d; },
                [&](TReceipt &rc) {
                    const auto &row = expected[hits.last().PrintoutNo];
                    ++invoices;
                    EXPECT_EQ(m.field(row, "Type"), "2");
                    EXPECT_EQ(rc.Count(), m.field(row, "Items").toInt());
                    for (const TReceiptItem &it : rc.Items()) {
                        // Each item's rate is either "ZW. " or a single letter from A to D.
                        EXPECT_TRUE(it.PTU == "ZW. " ||
                                    (it.PTU.size() == 1 && it.PTU[0] >= 'A' && it.PTU[0] <= 'D'))
                            << it.PTU.constData();
                        EXPECT_EQ(it.Quantity, 0);
                        EXPECT_EQ(it.Total, 0);
                    }
                });
        }
        int expectedInvoices = 0;
        // std::as_const keeps the range-for over the QMap from detaching it.
        for (const auto &row : std::as_const(expected))
            expectedInvoices += m.field(row, "Type") == "2";
        // Ensures the invoice options really produced invoices, so the equality below is not met
        // by zero on both sides.
        EXPECT_GT(expectedInvoices, 0);
        EXPECT_EQ(invoices, expectedInvoices);
    }
}
