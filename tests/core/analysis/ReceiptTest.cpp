/*
 * Tests the daily-report extractor against a fixed day file and small hand-built printouts. Each
 * scan runs ExtractReceipt with two callbacks: one collects every hit line with its printout data,
 * the other collects each delivered receipt summary. Both streams are kept in a TScan, so tests
 * can compare printout numbers, line indexes and parsed figures. An extractor either reads the day
 * file itself or is given line lists under a name through SetLines, and later scans pass that name
 * in place of a path. Further tests cover the line-parsing helpers, TIntList, TItemsList,
 * TReceipt::Clear, and scans on several threads.
 */
#include "TestUtil.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/analysis/IntList.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"

#include <gtest/gtest.h>

#include <thread>

using namespace pelmar;
using pelmar::test::cp1250;

namespace
{

// Decodes UTF-8 source text, so expected names and messages with non-ASCII letters compare as
// QString.
QString u(const char *aUtf8)
{
    return QString::fromUtf8(aUtf8);
}

// Path of the shared day file; it is also scan()'s default file and the FileName that hit data
// reports.
QString dayFile()
{
    return test::dataPath(QStringLiteral("analysis/day-1.00.300.txt"));
}

// One hit-callback call: the printout it belongs to and the line index the extractor passed.
struct THit {
    int PrintoutNo;
    int Line;
};

// Everything one ExtractReceipt call produced: hits and their data in callback order, summaries in
// delivery order, and the return value.
struct TScan {
    std::vector<THit> Hits;
    std::vector<TRcpData> Data;
    std::vector<TReceipt> Summaries;
    bool Result = false;

    // Printout numbers of the summaries in delivery order, the form most tests compare against.
    std::vector<int> Printouts() const
    {
        std::vector<int> r;
        for (const auto &s : Summaries)
            r.push_back(s.PrintoutNo);
        return r;
    }
};

// aFile is either a real path or a name registered on aExtractor with SetLines; aLines, when
// given, receives the accepted printout's lines.
TScan scan(const TSearchRec &aRec, TDailyReportExtractor &aExtractor, const QString &aFile = dayFile(),
           QByteArrayList *aLines = nullptr)
{
    TScan s;
    TReceipt receipt;
    s.Result = aExtractor.ExtractReceipt(
        aRec, aFile, aLines, receipt,
        [&](const TRcpData &d, int aLine) {
            s.Hits.push_back({d.PrintoutNo, aLine});
            s.Data.push_back(d);
        },
        [&](TReceipt &r) { s.Summaries.push_back(r); });
    return s;
}

// Scan with a fresh extractor reading the day file.
TScan scan(const TSearchRec &aRec)
{
    TDailyReportExtractor e;
    return scan(aRec, e);
}

// A search record with only the document type set; every other criterion keeps its default.
TSearchRec ofType(int aType)
{
    TSearchRec r;
    r.DocType = aType;
    return r;
}

// The day file yields receipts 101 and 105, invoice 103 and pharmacy receipt 104, delivered in
// file order.
TEST(ExtractReceipt, EveryDocumentOfTheDayWithItsFigures)
{
    const TScan s = scan(ofType(dtAnyDocument));
    EXPECT_TRUE(s.Result);
    ASSERT_EQ(s.Printouts(), (std::vector<int>{101, 103, 104, 105}));

    const TReceipt &r1 = s.Summaries[0];
    EXPECT_EQ(r1.DocType, dtReceipt);
    EXPECT_EQ(r1.No, 23);
    EXPECT_DOUBLE_EQ(r1.Timestamp, EncodeDateTime(2014, 3, 12, 8, 15));
    // Amounts are fixed point with four decimals: 9,99 is 99900, a quantity of 2 is 20000 and a
    // 23% rate is 230000.
    EXPECT_EQ(r1.Total, 99900);
    EXPECT_EQ(r1.TotalTax, 10800);
    // The tax and sale arrays are indexed by rate letter: item A's 30000 sits at index 0 and item
    // B's 69900 at index 1.
    EXPECT_EQ(r1.Taxes[0], 5600);
    EXPECT_EQ(r1.Taxes[1], 5200);
    EXPECT_EQ(r1.SaleInPTU[0], 30000);
    EXPECT_EQ(r1.SaleInPTU[1], 69900);
    EXPECT_EQ(r1.TaxRates[0], 230000);
    EXPECT_EQ(r1.TaxRates[1], 80000);
    EXPECT_EQ(r1.Hash, "AB 1234 5678 9ABC DEF0");
    EXPECT_EQ(r1.UniqueNo, "ABC 12345678");
    EXPECT_FALSE(r1.HasStorno);
    ASSERT_EQ(r1.Count(), 2);
    // A name line with its figures, and a name continued by a total on the next line.
    EXPECT_EQ(r1.GetItem(0)->Name, "CHLEB");
    EXPECT_EQ(r1.GetItem(0)->PTU, "A");
    EXPECT_EQ(r1.GetItem(0)->Quantity, 20000);
    EXPECT_EQ(r1.GetItem(0)->Total, 30000);
    EXPECT_EQ(r1.GetItem(1)->Name, "MASLO EXTRA DUZE");
    EXPECT_EQ(r1.GetItem(1)->PTU, "B");
    EXPECT_EQ(r1.GetItem(1)->Quantity, 10000);
    EXPECT_EQ(r1.GetItem(1)->Total, 69900);
    EXPECT_EQ(r1.GetItem(2), nullptr);
    EXPECT_EQ(r1.GetItem(-1), nullptr);

    const TReceipt &inv = s.Summaries[1];
    EXPECT_EQ(inv.DocType, dtInvoice);
    EXPECT_EQ(inv.No, 1);
    EXPECT_DOUBLE_EQ(inv.Timestamp, EncodeDateTime(2014, 3, 12, 12, 0));
    // Only the invoice carries a separate sale date, here the day before its timestamp.
    EXPECT_DOUBLE_EQ(inv.SaleDate, EncodeDate(2014, 3, 11));
    EXPECT_EQ(inv.Total, 200000);
    ASSERT_EQ(inv.Count(), 1);
    EXPECT_EQ(inv.GetItem(0)->Name, "KAWA ZIARNISTA");
    EXPECT_EQ(inv.GetItem(0)->Quantity, 20000);
    EXPECT_EQ(inv.GetItem(0)->Total, 200000);

    const TReceipt &ph = s.Summaries[2];
    EXPECT_EQ(ph.DocType, dtPharmacyReceipt);
    EXPECT_EQ(ph.No, 24);
    // The pharmacy receipt contains a storno line, which sets HasStorno for that summary.
    EXPECT_TRUE(ph.HasStorno);
    EXPECT_EQ(ph.Total, 90000);

    const TReceipt &r2 = s.Summaries[3];
    EXPECT_EQ(r2.No, 25);
    EXPECT_DOUBLE_EQ(r2.Timestamp, EncodeDateTime(2014, 3, 12, 23, 59));

    // Without criteria each printout comes once, at its first line, with its extent.
    ASSERT_EQ(s.Data.size(), 4u);
    // FileName in the hit data is the path given to ExtractReceipt.
    EXPECT_EQ(s.Hits[0].Line, s.Data[0].FirstLine);
    EXPECT_GT(s.Data[0].LastLine, s.Data[0].FirstLine);
    EXPECT_EQ(s.Data[0].RcpNo, 23);
    EXPECT_EQ(s.Data[1].DocType, dtInvoice);
    EXPECT_EQ(s.Data[0].FileName, dayFile());
}

// dtAnyReceipt covers both receipt kinds but not the invoice. The code 3 matches none of the day's
// printouts and yields an empty list.
TEST(ExtractReceipt, DocumentTypes)
{
    struct {
        int Type;
        std::vector<int> Printouts;
    } cases[] = {
        {dtReceipt, {101, 105}},
        {dtInvoice, {103}},
        {dtPharmacyReceipt, {104}},
        {dtAnyReceipt, {101, 104, 105}},
        {dtAnyDocument, {101, 103, 104, 105}},
        {3, {}},
    };
    // The type value is streamed with any failure, to identify the case.
    for (const auto &c : cases)
        EXPECT_EQ(scan(ofType(c.Type)).Printouts(), c.Printouts) << c.Type;
}

TEST(ExtractReceipt, NonFiscalInvoiceTitleStartsNothing)
{
    TDailyReportExtractor e;
    // The day's filtered lines are copied, so one line can be replaced and the edited list
    // registered under a name of its own.
    QByteArrayList l = TDailyReportExtractor::FilterECopyFile(dayFile(), false).ToList();
    // The marker must match with its exact padding, because indexOf compares whole lines.
    const qsizetype nf = l.indexOf(cp1250(u("     ## NIEFISKALNY ##                 ")));
    ASSERT_GE(nf, 0);
    // The invoice title two lines below the marker is no invoice ...
    e.SetLines(QStringLiteral("a"), TPrintoutLines::FromList(l));
    EXPECT_EQ(scan(ofType(dtInvoice), e, QStringLiteral("a")).Printouts(), (std::vector<int>{103}));
    // ... but without the marker it starts one (and its number line is not a number).
    l[nf] = "     zwykly wydruk                     ";
    e.SetLines(QStringLiteral("b"), TPrintoutLines::FromList(l));
    // A second name keeps the edited list apart from the first registration; the EConvertError
    // from reading the number leaves ExtractReceipt uncaught.
    EXPECT_THROW(scan(ofType(dtInvoice), e, QStringLiteral("b")), EConvertError);
}

// When only invoices are searched, the item is read differently from the same item under
// dtAnyDocument in the first test. The rate comes out as "23%" and quantity and total stay 0.
TEST(ExtractReceipt, InvoiceItemsWhenSearchingInvoicesOnly)
{
    const TScan s = scan(ofType(dtInvoice));
    ASSERT_EQ(s.Summaries.size(), 1u);
    ASSERT_EQ(s.Summaries[0].Count(), 1);
    const TReceiptItem *i = s.Summaries[0].GetItem(0);
    EXPECT_EQ(i->Name, "KAWA ZIARNISTA");
    EXPECT_EQ(i->PTU, "23%");
    EXPECT_EQ(i->Quantity, 0);
    EXPECT_EQ(i->Total, 0);
}

TEST(ExtractReceipt, ItemLineHelpers)
{
    // Item line: name, non-breaking space, the quantity field "2 x1,50", then the 0xA8 byte, the
    // total and a rate letter.
    const QByteArray line = cp1250(u(" CHLEB\u00A0   2 x1,50 ¨3,00A"));
    // Quantity 2 and total 3,00 both scale by 10000, giving 20000 and 30000.
    EXPECT_EQ(ParseQuantity(line), 20000);
    EXPECT_EQ(ParseItemTotal(line), 30000);
    struct {
        const char *Line;
        const char *Rate;
    } rates[] = {{"  2 x1,50 ZW  ¨3,00", "ZW. "}, {"   23%  ¨20,00A", "23%"}, {"A  ¨1,00", ""}, {"¨1", ""}};
    for (const auto &r : rates) {
        const QByteArray l = cp1250(u(r.Line));
        EXPECT_EQ(ItemRate(l, l.indexOf('\xA8')), QByteArray(r.Rate)) << r.Line;
    }
    // A quantity behind "K": the number after the next blank.
    EXPECT_EQ(ParseQuantity(QByteArray("X K12 3 x1,00")), 30000);
    // A zero quantity is reported as a missing one, through EConvertError with a fixed message.
    try {
        ParseQuantity(QByteArray("CHLEB 0 x1,00"));
        ADD_FAILURE();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), u("Brak ilości"));
    }
    // A line without the 0xA8 byte makes ParseItemTotal throw rather than return 0.
    try {
        ParseItemTotal(QByteArray("CHLEB 1 x1,00"));
        ADD_FAILURE();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), u("Błąd: pole total nie znalezione"));
    }
    // The second argument is the marker's index, and the amount is read between the preceding
    // blank and the marker. In "  1,08…" the marker is at 6, so 1,08 gives 10800.
    EXPECT_EQ(AmountBeforeMarker(cp1250(u("  1,08…RAZEM 9,99")), 6), 10800);
    EXPECT_EQ(AmountBeforeMarker(cp1250(u("1,08…")), 4), 0);   // no blank before it
    EXPECT_EQ(AmountBeforeMarker(cp1250(u(" …RAZEM")), 1), 0); // nothing before it
}

// Items as receipts and invoices print them, read under each document type that reads them:
// the quantity is the number before the "x" of the quantity field, never a figure of the name
// or the price; the rate of an item on one line is read as that of a total line.
TEST(ExtractReceipt, ItemQuantityAndRateFromTheirFields)
{
    // One single-item printout: body lines, the document type to search with, and the expected
    // item fields.
    struct TCase {
        const char *Name;
        int Type;
        QList<const char *> Body; // the item lines between the title and the tax lines
        const char *Item;
        const char *Rate;
        TAmount Quantity;
        TAmount Total;
    };
    // For example, in "SER 45% 0,250 x30,00" the quantity 0,250 is 2500 and the total 7,50 is
    // 75000; the 45 of the name is never read.
    const TCase cases[] = {
        {"digits in the name",
         dtReceipt,
         {" MLEKO 3,2%\u00A0   1 x2,99 ¨2,99B"},
         "MLEKO 3,2%",
         "B",
         10000,
         29900},
        {"digits in a continued name",
         dtReceipt,
         {" MLEKO 3,2% UHT\u00A0", "    2 x2,99 ¨5,98B"},
         "MLEKO 3,2% UHT",
         "B",
         20000,
         59800},
        {"weighed, digits in the name",
         dtAnyDocument,
         {" SER 45%\u00A0 0,250 x30,00 ¨7,50A"},
         "SER 45%",
         "A",
         2500,
         75000},
        {"storno", dtAnyReceipt, {" WODA 1,5L\u00A0  -2 x1,99 ¨-3,98A"}, "WODA 1,5L", "A", -20000, -39800},
        {"rate ZW before the total, one line",
         dtReceipt,
         {" CHLEB\u00A0   2 x1,50 ZW  ¨3,00"},
         "CHLEB",
         "ZW. ",
         20000,
         30000},
        {"rate letter after the total",
         dtReceipt,
         {" CHLEB\u00A0   2 x1,50 ¨3,00A"},
         "CHLEB",
         "A",
         20000,
         30000},
        {"invoice item, quantity with the price under the name",
         dtAnyDocument,
         {" USŁUGA SERWISOWA\u00A0", "   2 x100,00  23%  ¨200,00"},
         "USŁUGA SERWISOWA",
         "23%",
         20000,
         2000000},
        {"invoice item, quantity beside the name",
         dtAnyDocument,
         {" KAWA ZIARNISTA\u00A0  2 x10,00", "           23%  ¨20,00A"},
         "KAWA ZIARNISTA",
         "A",
         20000,
         200000},
    };
    for (const TCase &c : cases) {
        // Names starting with "invoice" get an invoice title; every other case gets a receipt
        // title.
        const bool invoice = QByteArray(c.Name).startsWith("invoice");
        QByteArrayList lines{cp1250(u(invoice ? "          F A K T U R A   VAT          "
                                              : "¤      P A R A G O N   F I S K A L N Y")),
                             cp1250(u(" 12-03-2014                     W00101"))};
        for (const char *l : c.Body)
            lines << cp1250(u(l));
        // After the body come the hash, document number 23 with its time, the unique number and a
        // closing line, as in receipt 101 of the day file.
        lines << cp1250(u(" AB 1234 5678 9ABC DEF0¬")) << cp1250(u(" F00023¦                      ˇ08:15"))
              << cp1250(u(" » ABC 12345678")) << cp1250(u("‡                                      "));
        TDailyReportExtractor e;
        // Registered under a name, so the scan reads these lines instead of a file.
        e.SetLines(QStringLiteral("item"), TPrintoutLines::FromList(lines));
        const TScan s = scan(ofType(c.Type), e, QStringLiteral("item"));
        ASSERT_EQ(s.Summaries.size(), 1u) << c.Name;
        ASSERT_EQ(s.Summaries[0].Count(), 1) << c.Name;
        const TReceiptItem *i = s.Summaries[0].GetItem(0);
        EXPECT_EQ(i->Name, cp1250(u(c.Item))) << c.Name;
        EXPECT_EQ(i->PTU, QByteArray(c.Rate)) << c.Name;
        EXPECT_EQ(i->Quantity, c.Quantity) << c.Name;
        EXPECT_EQ(i->Total, c.Total) << c.Name;
    }
}

TEST(ExtractReceipt, CriteriaAndHitLines)
{
    TDailyReportExtractor e;
    // Expected hit lines are looked up in the extractor's own copy of the day file, so the cases
    // follow the file's layout rather than fixed numbers.
    const TPrintoutLines &L = e.Lines(dayFile());
    // Searching from aFrom picks a later occurrence, e.g. the invoice's first rate line after its
    // title.
    auto lineOf = [&](const char *aText, qsizetype aFrom = 0) {
        return static_cast<int>(L.IndexOfLineContaining(cp1250(u(aText)), aFrom));
    };

    struct TCase {
        const char *Name;
        std::function<void(TSearchRec &)> Set;
        std::vector<THit> Hits;
    };
    const int chleb1 = lineOf(" CHLEB\u00A0");
    const int chleb2 = lineOf(" CHLEB RAZOWY");
    const int mleko = lineOf(" MLEKO");
    // A storno line is a hit of its printout whatever the criteria.
    const int storno = lineOf("## STORNO ##");
    const TCase cases[] = {
        {"text found twice: two deliveries",
         [](TSearchRec &r) { r.Text = u("‘PTU"); },
         {{101, lineOf("‘PTU  A")},
          {101, lineOf("‘PTU  B")},
          {103, lineOf("‘PTU  A", lineOf("F A K T U R A   VAT"))},
          {104, storno},
          {104, lineOf("‘PTU  G")},
          {105, lineOf("‘PTU  A", chleb2)},
          {105, lineOf("‘PTU  B", chleb2)}}},
        {"text in one printout", [](TSearchRec &r) { r.Text = u("MLEKO"); }, {{105, mleko}}},
        {"item, any rate",
         [](TSearchRec &r) { r.Items.AddItem(u("chleb"), {}); },
         {{101, chleb1}, {105, chleb2}}},
        {"item with a rate it lacks", [](TSearchRec &r) { r.Items.AddItem(u("chleb"), u("B")); }, {}},
        {"all items",
         [](TSearchRec &r) {
             // With AllItems every listed item must be present. Only receipt 105 has CHLEB
             // together with MLEKO at rate B, and its single hit is its title line.
             r.Items.AddItem(u("chleb"), {});
             r.Items.AddItem(u("mleko"), u("B"));
             r.AllItems = true;
         },
         {{105, lineOf("¤", chleb1)}}},
        {"rate", [](TSearchRec &r) { r.PTU = "B"; }, {{101, lineOf("¨6,99B")}, {105, mleko}}},
        {"storno", [](TSearchRec &r) { r.HasStorno = true; }, {{104, lineOf("## STORNO ##")}}},
        {"document numbers",
         [](TSearchRec &r) { r.DocNoFrom = 24; },
         {{104, storno}, {104, lineOf("F00024")}, {105, lineOf("F00025")}}},
        {"printout numbers",
         [](TSearchRec &r) {
             // Bounds are inclusive. Here 104's storno hit follows its number line, while in the
             // document-number case it precedes the F00024 line, because hits come in line order.
             r.PrintoutNoFrom = 103;
             r.PrintoutNoTo = 104;
         },
         {{103, lineOf("W00103")}, {104, lineOf("W00104")}, {104, storno}}},
        {"whole days include 23:59",
         [](TSearchRec &r) {
             // A date-only upper bound covers the whole day, so receipt 105 at 23:59 on 12 March
             // is kept; the type limits hits to plain receipts.
             r.PrintoutDateFrom = EncodeDate(2014, 3, 11);
             r.PrintoutDateTo = EncodeDate(2014, 3, 12);
             r.DocType = dtReceipt;
         },
         {{101, lineOf("F00023")}, {105, lineOf("F00025")}}},
        {"a time of day narrows",
         [](TSearchRec &r) {
             // Bounds with a time apply to the exact moment, so 101 at 08:15 and 105 at 23:59 fall
             // outside.
             r.PrintoutDateFrom = EncodeDateTime(2014, 3, 12, 9, 0);
             r.PrintoutDateTo = EncodeDateTime(2014, 3, 12, 23, 0);
         },
         {{103, lineOf("F00001")}, {104, storno}, {104, lineOf("F00024")}}},
        {"open end",
         [](TSearchRec &r) { r.PrintoutDateFrom = EncodeDateTime(2014, 3, 12, 15, 0); },
         {{104, storno}, {104, lineOf("F00024")}, {105, lineOf("F00025")}}},
        {"two criteria",
         [](TSearchRec &r) {
             // Both printouts here match both criteria, and their hits are the lines matching
             // either one, in file order.
             r.Text = u("CHLEB");
             r.PTU = "B";
         },
         {{101, chleb1}, {101, lineOf("¨6,99B")}, {105, chleb2}, {105, mleko}}},
    };
    for (const TCase &c : cases) {
        TSearchRec rec;
        c.Set(rec);
        const TScan s = scan(rec, e);
        std::vector<std::pair<int, int>> got, want;
        for (const THit &h : s.Hits)
            got.emplace_back(h.PrintoutNo, h.Line);
        for (const THit &h : c.Hits)
            want.emplace_back(h.PrintoutNo, h.Line);
        EXPECT_EQ(got, want) << c.Name;
        // Result is true exactly when at least one hit was reported.
        EXPECT_EQ(s.Result, !c.Hits.empty()) << c.Name;
    }
}

TEST(ExtractReceipt, EveryDeliveryCarriesOnlyItsOwnPrintout)
{
    // The printouts before receipt 105 do not match; none of their data may reach its summary.
    TSearchRec rec;
    rec.Text = u("MLEKO");
    const TScan s = scan(rec);
    ASSERT_EQ(s.Summaries.size(), 1u);
    const TReceipt &r = s.Summaries[0];
    ASSERT_EQ(r.Count(), 2);
    EXPECT_EQ(r.GetItem(0)->Name, "CHLEB RAZOWY");
    EXPECT_EQ(r.GetItem(1)->Name, "MLEKO");
    EXPECT_FALSE(r.HasStorno);    // the pharmacy receipt before it had one
    EXPECT_EQ(r.SaleDate, 0);     // the invoice before it had one
    EXPECT_EQ(r.SaleInPTU[6], 0); // the pharmacy receipt's rate G
    EXPECT_EQ(r.TaxRates[6], 0);
    // The hash and the figures are those of receipt 105 alone.
    EXPECT_EQ(r.Hash, "7777 8888");
    EXPECT_EQ(r.Total, 100000);
    EXPECT_EQ(r.Taxes[0], 7500);
    EXPECT_EQ(r.Taxes[1], 4400);
}

TEST(ExtractReceipt, AcceptedPrintoutLines)
{
    TDailyReportExtractor e;
    QByteArrayList lines{"stale"};
    TSearchRec rec = ofType(dtInvoice);
    TReceipt receipt;
    // The receipt is passed only to receive results; a false return means nothing was delivered.
    EXPECT_FALSE(e.ExtractReceipt(rec, dayFile(), &lines, receipt, {}, {})); // no callback, no delivery
    // The list is replaced by the invoice's lines from its title on, and its earlier content is
    // dropped.
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(lines.first().contains("F A K T U R A   VAT"));
    EXPECT_TRUE(lines.last().contains("\xBB ABC")); // the end line is not part of it
    EXPECT_FALSE(lines.contains("stale"));
}

TEST(ExtractReceipt, OneDocumentModeStopsAtTheFirstPrintoutFound)
{
    TDailyReportExtractor e;
    TSearchRec rec;
    rec.OneDocMode = true;
    // The found document lands in the receipt argument itself, since no summary callback is given.
    rec.PrintoutNoFrom = rec.PrintoutNoTo = 104;
    TReceipt receipt;
    QByteArrayList lines;
    EXPECT_TRUE(e.ExtractReceipt(rec, dayFile(), &lines, receipt, {}, {}));
    EXPECT_EQ(receipt.PrintoutNo, 104);
    EXPECT_EQ(receipt.No, 24);
    ASSERT_EQ(receipt.Count(), 1);
    EXPECT_EQ(receipt.GetItem(0)->Name, "APAP");
    // The accepted lines start at printout 104's first line, which contains the 0x86 byte.
    EXPECT_TRUE(lines.first().contains('\x86'));
    EXPECT_FALSE(lines.join().contains("W00105")); // the scan stopped there

    // A number no printout has leaves the result false.
    rec.PrintoutNoFrom = rec.PrintoutNoTo = 999;
    EXPECT_FALSE(e.ExtractReceipt(rec, dayFile(), nullptr, receipt, {}, {}));
    // Without a number range the mode does not stop the scan.
    TSearchRec all = ofType(dtAnyDocument);
    all.OneDocMode = true;
    TScan s = scan(all, e);
    EXPECT_EQ(s.Summaries.size(), 4u);
}

// Get throws EListError for -1 and for any index equal to Count, both at 100 entries and after
// growing to 1000.
TEST(IntList, ChecksIndexes)
{
    TIntList l;
    for (int i = 0; i < 99; ++i)
        l.Add(i * 3);
    l.Add(297); // the 100th value
    EXPECT_EQ(l.Count(), 100);
    EXPECT_EQ(l.Get(99), 297);
    EXPECT_EQ(l.Get(50), 150);
    for (const int bad : {100, -1}) {
        try {
            l.Get(bad);
            ADD_FAILURE() << bad;
        } catch (const EListError &e) {
            EXPECT_EQ(e.message(), u("TIntList: Index out of range"));
        }
    }
    l.Clear();
    EXPECT_EQ(l.Count(), 0);
    EXPECT_THROW(l.Get(0), EListError);
    for (int i = 0; i < 1000; ++i)
        l.Add(i);
    EXPECT_EQ(l.Get(999), 999);
    EXPECT_THROW(l.Get(1000), EListError);
}

TEST(ItemsList, GetItemOutsideIsNone)
{
    TItemsList l;
    l.AddItem(u("Chleb"), u("A"));
    ASSERT_NE(l.GetItem(0), nullptr);
    EXPECT_EQ(l.GetItem(0)->PTU, u("A"));
    EXPECT_EQ(l.GetItem(1), nullptr);
    EXPECT_EQ(l.GetItem(-1), nullptr);
}

// Clear empties the items, amounts, hash, unique number and timestamp. It keeps the tax rates,
// sale date, type, storno flag and both numbers.
TEST(Receipt, ClearKeepsTheDocumentFields)
{
    TReceipt r;
    r.AddItem("A", "A", 1, 1);
    r.Total = r.TotalTax = 5;
    r.Hash = "x";
    r.UniqueNo = "y";
    r.Timestamp = 3;
    r.Taxes[2] = r.SaleInPTU[2] = r.TaxRates[2] = 7;
    r.SaleDate = 4;
    r.DocType = 2;
    r.HasStorno = true;
    r.No = 8;
    r.PrintoutNo = 9;
    r.Clear();
    EXPECT_EQ(r.Count(), 0);
    EXPECT_EQ(r.Total + r.TotalTax + r.Taxes[2] + r.SaleInPTU[2], 0);
    EXPECT_TRUE(r.Hash.isEmpty() && r.UniqueNo.isEmpty());
    EXPECT_EQ(r.Timestamp, 0);
    EXPECT_EQ(r.TaxRates[2], 7);
    EXPECT_EQ(r.SaleDate, 4);
    EXPECT_EQ(r.DocType, 2);
    EXPECT_TRUE(r.HasStorno);
    // 8 + 9: both numbers survive Clear.
    EXPECT_EQ(r.No + r.PrintoutNo, 17);
}

} // namespace

namespace
{

TEST(ExtractReceipt, WorkerThreadsEachWithTheirOwnExtractor)
{
    // Scans share no state: the same searches on several threads give the single-thread result.
    TSearchRec rec;
    rec.Text = QStringLiteral("CHLEB");
    const TScan expected = scan(rec);
    ASSERT_FALSE(expected.Hits.empty());
    // Each thread stores its first round's hits and counts later rounds that differ; the slots are
    // per thread, so the threads share nothing they write.
    std::vector<std::vector<std::pair<int, int>>> results(4);
    std::vector<int> differing(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < results.size(); ++t) {
        // t is captured by value; rec, results and differing by reference, with each thread
        // touching only index t.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                // A fresh extractor per round, so no extractor object is shared between threads or
                // rounds.
                TDailyReportExtractor e;
                const TScan s = scan(rec, e);
                std::vector<std::pair<int, int>> hits;
                for (const THit &h : s.Hits)
                    hits.emplace_back(h.PrintoutNo, h.Line);
                if (round == 0)
                    results[t] = hits;
                else if (hits != results[t])
                    ++differing[t];
            }
        });
    }
    for (auto &th : threads)
        th.join();
    std::vector<std::pair<int, int>> want;
    for (const THit &h : expected.Hits)
        want.emplace_back(h.PrintoutNo, h.Line);
    for (size_t t = 0; t < results.size(); ++t) {
        EXPECT_EQ(results[t], want);
        EXPECT_EQ(differing[t], 0);
    }
}

} // namespace
