// The generator's archives, read back: every document and every daily report of the manifest.

#include "TestUtil.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QMap>

using namespace pelmar;

namespace
{

// Holds the parsed manifest: the header's column names, one list of cells per row and the only
// device subdirectory next to the manifest.
struct TManifest {
    QStringList Columns;
    QList<QStringList> Rows;
    QString DeviceDir;

    // A missing column is reported as a failure, but value(-1) returns an empty string so the test
    // can go on and report more.
    QString at(const QStringList &aRow, const char *aColumn) const
    {
        const qsizetype i = Columns.indexOf(QString::fromLatin1(aColumn));
        EXPECT_GE(i, 0) << aColumn;
        return aRow.value(i);
    }
    TAmount amount(const QStringList &aRow, const char *aColumn) const
    {
        // A leading '-' in the cell turns the parsed amount negative.
        const QString v = at(aRow, aColumn);
        const TAmount a = ParseAmount(v.toLatin1());
        return v.startsWith(u'-') ? -a : a;
    }
    // QString::toInt gives 0 for an empty or non-numeric cell.
    int number(const QStringList &aRow, const char *aColumn) const { return at(aRow, aColumn).toInt(); }
    TDateTime when(const QStringList &aRow) const
    {
        const QByteArray d = at(aRow, "Date").toLatin1();
        // The date and the time of day are added into one TDateTime so the result can be compared
        // with the parsed timestamps.
        return ParseDate(d) + ParseTime(at(aRow, "Time").toLatin1());
    }
};

TManifest loadManifest(const QString &aSample)
{
    TManifest m;
    const QString dir = test::dataPath(aSample);
    // SkipEmptyParts drops blank lines, including the one after a final newline.
    const QStringList lines = QString::fromUtf8(test::readFile(dir + QStringLiteral("/manifest.txt")))
                                  .split(u'\n', Qt::SkipEmptyParts);
    // Each line is trimmed before splitting so a '\r' from CRLF files does not stick to the last
    // cell.
    m.Columns = lines.value(0).trimmed().split(u';');
    for (const QString &l : lines.mid(1))
        m.Rows.append(l.trimmed().split(u';'));
    const QStringList devices = QDir(dir).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // The sample directory must hold exactly one subdirectory, which is taken as the device
    // directory.
    EXPECT_EQ(devices.size(), 1);
    m.DeviceDir = dir + u'/' + devices.value(0);
    return m;
}

// Runs each archive test once per sample name given in the instantiation at the end.
class SampleArchive : public ::testing::TestWithParam<const char *>
{
};

TEST_P(SampleArchive, EveryDocumentIsFoundWithItsFigures)
{
    const TManifest m = loadManifest(QString::fromLatin1(GetParam()));
    QMap<QString, QList<QStringList>> byFile;
    for (const QStringList &row : m.Rows)
        if (m.at(row, "Kind") == QStringLiteral("D"))
            byFile[m.at(row, "File")].append(row);
    ASSERT_FALSE(byFile.isEmpty());

    TDailyReportExtractor e;
    int checked = 0;
    for (auto it = byFile.cbegin(); it != byFile.cend(); ++it) {
        const QString file = m.DeviceDir + u'/' + it.key();
        QMap<int, TReceipt> found;
        QMap<int, TRcpData> data;
        TReceipt receipt;
        TSearchRec rec;
        // One pass over the file reports each document twice, as a TRcpData and as a TReceipt,
        // both keyed by printout number so they can be matched with each other and with the
        // manifest.
        const bool any = e.ExtractReceipt(
            rec, file, nullptr, receipt, [&](const TRcpData &d, int) { data.insert(d.PrintoutNo, d); },
            [&](TReceipt &r) { found.insert(r.PrintoutNo, r); });
        EXPECT_TRUE(any) << it.key().toStdString();
        // Comparing counts catches documents found that the manifest does not list.
        EXPECT_EQ(found.size(), it.value().size()) << it.key().toStdString();
        for (const QStringList &row : it.value()) {
            const int printout = m.number(row, "Printout");
            const std::string where = it.key().toStdString() + " printout " + std::to_string(printout);
            ASSERT_TRUE(found.contains(printout)) << where;
            const TReceipt &r = found[printout];
            const TRcpData &d = data[printout];
            EXPECT_EQ(r.DocType, m.number(row, "Type")) << where;
            EXPECT_EQ(d.DocType, r.DocType) << where;
            EXPECT_EQ(r.No, m.number(row, "Doc")) << where;
            EXPECT_EQ(d.RcpNo, r.No) << where;
            EXPECT_DOUBLE_EQ(r.Timestamp, m.when(row)) << where;
            EXPECT_DOUBLE_EQ(d.Date, m.when(row)) << where;
            EXPECT_EQ(r.Hash, m.at(row, "Hash").toLatin1()) << where;
            EXPECT_EQ(r.HasStorno, m.number(row, "Storno") == 1) << where;
            EXPECT_EQ(r.Count(), m.number(row, "Items")) << where;
            // Item totals per rate add up to the document's gross per rate.
            std::array<TAmount, RateCount> itemSums{};
            for (const TReceiptItem &i : r.Items()) {
                ASSERT_EQ(i.PTU.size(), 1) << where << " rate '" << i.PTU.toStdString() << "'";
                // Each item carries one rate letter, and 'A' maps to index 0, 'C' to 2.
                const int x = i.PTU[0] - 'A';
                ASSERT_TRUE(x >= 0 && x < RateCount) << where;
                EXPECT_NE(i.Quantity, 0) << where;
                itemSums[static_cast<size_t>(x)] += i.Total;
            }
            static const char *const kTotal[] = {"TotalA", "TotalB", "TotalC", "TotalD",
                                                 "TotalE", "TotalF", "TotalG"};
            static const char *const kTax[] = {"TaxA", "TaxB", "TaxC", "TaxD", "TaxE", "TaxF", "TaxG"};
            for (int x = 0; x < RateCount; ++x) {
                const auto ux = static_cast<size_t>(x);
                EXPECT_EQ(itemSums[ux], m.amount(row, kTotal[x])) << where << " rate " << x;
                if (m.number(row, "Cancelled") == 1)
                    continue; // a cancelled receipt prints no tax lines and no total
                EXPECT_EQ(r.Taxes[ux], m.amount(row, kTax[x])) << where << " rate " << x;
                // Per-rate sales are checked only where the document printed a tax or a sale for
                // that rate.
                if (r.Taxes[ux] != 0 || r.SaleInPTU[ux] != 0) {
                    EXPECT_EQ(r.SaleInPTU[ux], m.amount(row, kTotal[x])) << where << " rate " << x;
                }
            }
            if (m.number(row, "Cancelled") != 1) {
                EXPECT_EQ(r.Total, m.amount(row, "Total")) << where;
                EXPECT_EQ(r.TotalTax, m.amount(row, "Tax")) << where;
            }
            ++checked;
        }
    }
    // Requires more than ten checked documents, so an archive that is read with almost nothing in
    // it fails.
    EXPECT_GT(checked, 10);
}

TEST_P(SampleArchive, EveryDailyReportParsesToTheManifest)
{
    const TManifest m = loadManifest(QString::fromLatin1(GetParam()));
    // Only the first report file parsed gets true, and it is cleared even when parsing fails.
    bool first = true;
    int checked = 0;
    for (const QStringList &row : m.Rows) {
        if (m.at(row, "Kind") != QStringLiteral("R"))
            continue;
        const QString file = m.DeviceDir + u'/' + m.at(row, "File");
        const std::string where = m.at(row, "File").toStdString();
        std::vector<RFMRecord> records;
        // A new extractor per file collects every record the parse emits, so the event records of
        // each file are counted on their own.
        TDailyReportExtractor e([&](const RFMRecord &r) { records.push_back(r); });
        RFMRecord R;
        try {
            R = e.Parse(file, first);
        } catch (const EPelmarError &err) {
            ADD_FAILURE() << where << ": " << err.message().toStdString();
            first = false;
            continue;
        }
        ASSERT_FALSE(records.empty());
        // The last record emitted must be the daily report itself, with the events before it.
        EXPECT_EQ(records.back().RecordType, fmrtNewDailyReport) << where;
        EXPECT_EQ(StrToIntDef(R.ReportNumber, -1), m.number(row, "Report")) << where;
        EXPECT_EQ(StrToIntDef(R.ReportPrintoutNo, -1), m.number(row, "PrintoutTo")) << where;
        EXPECT_DOUBLE_EQ(R.Date, m.when(row)) << where;
        EXPECT_EQ(R.TotalSale, FormatAmount(m.amount(row, "Total"))) << where;
        EXPECT_EQ(R.TotalTax, FormatAmount(m.amount(row, "Tax"))) << where;
        EXPECT_EQ(R.ReceiptCount.toInt(), m.number(row, "Receipts")) << where;
        EXPECT_EQ(R.InvoiceCount.toInt(), m.number(row, "Invoices")) << where;
        static const char *const kTotal[] = {"TotalA", "TotalB", "TotalC", "TotalD",
                                             "TotalE", "TotalF", "TotalG"};
        static const char *const kTax[] = {"TaxA", "TaxB", "TaxC", "TaxD", "TaxE", "TaxF", "TaxG"};
        static const char *const kInvTotal[] = {"InvoiceTotalA", "InvoiceTotalB", "InvoiceTotalC",
                                                "InvoiceTotalD", "InvoiceTotalE", "InvoiceTotalF",
                                                "InvoiceTotalG"};
        static const char *const kInvTax[] = {"InvoiceTaxA", "InvoiceTaxB", "InvoiceTaxC", "InvoiceTaxD",
                                              "InvoiceTaxE", "InvoiceTaxF", "InvoiceTaxG"};
        // An empty amount field counts as zero, so rates with no sales compare equal to the
        // manifest's zeros.
        auto amountOf = [](const QByteArray &aText) { return aText.isEmpty() ? 0 : ParseAmount(aText); };
        const QStringList rates = m.at(row, "Rates").split(u'/');
        for (int x = 0; x < RateCount; ++x) {
            const auto ux = static_cast<size_t>(x);
            EXPECT_EQ(amountOf(R.Total[ux]), m.amount(row, kTotal[x])) << where << " rate " << x;
            // The tax per rate is not stored in the record; it is the gross total minus the net
            // sale.
            EXPECT_EQ(amountOf(R.Total[ux]) - amountOf(R.Sale[ux]), m.amount(row, kTax[x]))
                << where << " rate " << x;
            EXPECT_EQ(amountOf(R.TotalInvoice[ux]), m.amount(row, kInvTotal[x])) << where << " rate " << x;
            EXPECT_EQ(amountOf(R.TotalInvoice[ux]) - amountOf(R.InvoiceSale[ux]), m.amount(row, kInvTax[x]))
                << where << " rate " << x;
            EXPECT_EQ(cp1250ToUnicode(R.PTU[ux]), rates.value(x)) << where << " rate " << x;
        }
        if (m.number(row, "CancelledCount") > 0) {
            EXPECT_EQ(R.CancelledReceiptCount.toInt(), m.number(row, "CancelledCount")) << where;
            EXPECT_EQ(ParseAmount(R.CancelledReceiptTotal), m.amount(row, "CancelledTotal")) << where;
        } else {
            // With no cancellations the count field must stay empty and not hold a zero.
            EXPECT_TRUE(R.CancelledReceiptCount.isEmpty()) << where;
        }
        EXPECT_EQ(R.DBChangeCount.toInt(), m.number(row, "DBChanges")) << where;
        // Pharmacy fields are checked only for rows whose charge is nonzero.
        if (!m.at(row, "Charge").isEmpty() && m.amount(row, "Charge") != 0) {
            EXPECT_EQ(R.Charge, FormatAmount(m.amount(row, "Charge"))) << where;
            EXPECT_EQ(R.PricingCount, m.number(row, "Pricings")) << where;
            EXPECT_EQ(R.CanceledPricingCount, m.number(row, "CancelledPricings")) << where;
        }

        const QStringList events = m.at(row, "Events").split(u',', Qt::SkipEmptyParts);
        int resets = 0, currencies = 0, rateChanges = 0, endOfData = 0;
        for (const RFMRecord &r : records) {
            resets += r.RecordType == fmrtRAMReset;
            currencies += r.RecordType == fmrtCurrencyChange || r.RecordType == fmrtFirstCurrencySet;
            rateChanges += r.RecordType == fmrtPTUChange;
            endOfData += r.RecordType == fmrtEndOfData;
            if (r.RecordType == fmrtFirstCurrencySet || r.RecordType == fmrtCurrencyChange) {
                // The first currency record type is expected only in report 1; any later currency
                // record must be a change.
                EXPECT_EQ(r.RecordType == fmrtFirstCurrencySet, m.number(row, "Report") == 1) << where;
                EXPECT_EQ(cp1250ToUnicode(r.Currency.Name), m.at(row, "Currency")) << where;
            }
        }
        EXPECT_EQ(resets, m.number(row, "Resets")) << where;
        EXPECT_EQ(currencies, events.contains(QStringLiteral("currency")) ? 1 : 0) << where;
        // The first file reports its own rate table; a later file a rate change printed that day.
        EXPECT_EQ(rateChanges, (first || events.contains(QStringLiteral("rates"))) ? 1 : 0) << where;
        EXPECT_EQ(R.FiscalizationDate != 0, events.contains(QStringLiteral("fiscalization"))) << where;
        EXPECT_EQ(endOfData, 0) << where;
        // The hash is read by a separate call on the same file and must agree with the manifest.
        EXPECT_EQ(e.ExtractDailyHashNumber(file), m.at(row, "Hash").toLatin1()) << where;
        first = false;
        ++checked;
    }
    // At least four report files must be checked for either sample to pass.
    EXPECT_GE(checked, 4);
}

// Both sample directories are expected to share the same manifest and device-directory layout.
INSTANTIATE_TEST_SUITE_P(Generated, SampleArchive, ::testing::Values("sample", "sample-400"));

} // namespace
