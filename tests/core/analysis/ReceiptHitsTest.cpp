// The scan that reads only the printouts around a text's places, against the scan of every
// line: the same deliveries (rows and receipts) for every kind of search, over the committed
// samples and generated archives.

#include "TestUtil.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/analysis/ReceiptHits.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <sstream>

using namespace pelmar;

namespace
{

// One delivery, written out whole: the row and, when a summary came, the receipt.
std::string describe(const TRcpData &d, int aLine, const TReceipt *r)
{
    // Every field of the row and of the receipt, including the tax triple for each rate and each
    // item, goes into one string. Two scans therefore compare equal only when they deliver the
    // same thing in every detail.
    std::ostringstream s;
    s << d.FileName.toStdString() << ' ' << d.FirstLine << '-' << d.LastLine << " line " << aLine
      << " printout " << d.PrintoutNo << " no " << d.RcpNo << " type " << d.DocType << " date " << d.Date;
    if (r) {
        s << " | " << r->DocType << ' ' << r->No << ' ' << r->PrintoutNo << ' ' << r->Timestamp << ' '
          << r->SaleDate << ' ' << r->Total << ' ' << r->TotalTax << ' ' << r->Hash.toStdString() << ' '
          << r->UniqueNo.toStdString() << ' ' << r->HasStorno;
        for (size_t x = 0; x < RateCount; ++x)
            s << ' ' << r->Taxes[x] << '/' << r->SaleInPTU[x] << '/' << r->TaxRates[x];
        for (const TReceiptItem &i : r->Items())
            s << " [" << i.Name.toStdString() << ';' << i.PTU.toStdString() << ';' << i.Quantity << ';'
              << i.Total << ']';
    }
    return s.str();
}

// Holds what one scan handed over: each row paired with the receipt that completed it, the rows
// alone, the scan's return value, and the message of any EPelmarError it threw.
struct TOutcome {
    std::vector<std::string> Deliveries;
    std::vector<std::string> Rows; // the deliveries without their receipts
    bool Result = false;
    QString Error;
};

using TScanner =
    std::function<bool(const TReceiptCriteria &, TReceipt &, const TAddRcpData &, const TAddRcpSummary &)>;

// With aSummary false nobody asks for the receipts, and the scan may read less of a printout.
TOutcome run(const TReceiptCriteria &aCriteria, const TScanner &aScan, bool aSummary = true)
{
    TOutcome o;
    TReceipt receipt;
    // Rows wait here until a summary arrives. Each summary takes all waiting rows and pairs them
    // with that receipt, so a row is described with the receipt delivered after it.
    std::vector<std::pair<TRcpData, int>> pending;
    TAddRcpSummary summary;
    // Without aSummary the callback stays an empty std::function, and that empty function is what
    // the scan receives.
    if (aSummary) {
        summary = [&](TReceipt &r) {
            for (const auto &[d, line] : pending)
                o.Deliveries.push_back(describe(d, line, &r));
            pending.clear();
        };
    }
    try {
        o.Result = aScan(
            aCriteria, receipt,
            [&](const TRcpData &d, int aLine) {
                pending.emplace_back(d, aLine);
                o.Rows.push_back(describe(d, aLine, nullptr));
            },
            summary);
    } catch (const EPelmarError &e) {
        // A thrown EPelmarError ends the scan. Its message is kept so that both scans can be
        // checked to fail alike.
        o.Error = e.message();
    }
    // Rows that no summary claimed are still recorded, without a receipt. This happens when
    // summaries are off or when an exception stopped the scan.
    for (const auto &[d, line] : pending)
        o.Deliveries.push_back(describe(d, line, nullptr));
    return o;
}

// Files of every kind the search reads: folders' data files and dump files.
QStringList filesUnder(const QString &aDir)
{
    QStringList files;
    QDirIterator it(aDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString f = it.next();
        const QString name = f.section(u'/', -1);
        // Keeps three kinds of file: eight-character names that start with a digit and end in .txt
        // (such as 0001.txt), any .dmp file, and names starting with day-. Sorting the list gives
        // every run the same order.
        if ((name.size() == 8 && name.endsWith(QStringLiteral(".txt")) && name[0].isDigit()) ||
            name.endsWith(QStringLiteral(".dmp")) || name.startsWith(QStringLiteral("day-")))
            files << f;
    }
    files.sort();
    return files;
}

struct TQuery {
    std::string Name;
    std::function<void(TSearchRec &)> Set;
};

std::vector<TQuery> queries()
{
    std::vector<TQuery> q;
    // Each text query only sets the search text. The QString is built once and copied into the
    // setter.
    const auto text = [&](const char *aText) {
        q.push_back(
            {std::string("text ") + aText, [t = QString::fromUtf8(aText)](TSearchRec &r) { r.Text = t; }});
    };
    // Goods names, amounts as printed, words of every part of a printout, markers, absent texts.
    for (const char *t : {"CHLEB ŻYTNI",
                          "KAWA MIELONA",
                          "JAJA WIEJSKIE",
                          "GAZETA CODZIENNA",
                          "APAP",
                          "KAWA",
                          "3,49",
                          "18,99",
                          "0,89",
                          "1,00",
                          "12,",
                          "PTU",
                          "SUMA PTU",
                          "## STORNO ##",
                          "Kasjer",
                          "F A K T U R A",
                          "P A R A G O N",
                          "NIEFISKALNY",
                          "‡",
                          "¤",
                          "»",
                          "¨",
                          "†",
                          "A",
                          "1",
                          "0",
                          "04-03-2014",
                          " ",
                          "Data sprzedaży",
                          "Nr paragonu",
                          "ZZZQ",
                          "ŁÓDŹ",
                          "żytni"})
        text(t);
    const auto goods = [&](std::string aName, std::vector<std::pair<const char *, const char *>> aItems,
                           bool aAll) {
        // Goods queries add each name upper-cased with its rate, and aAll is copied into AllItems.
        q.push_back({std::move(aName), [aItems, aAll](TSearchRec &r) {
                         for (const auto &[n, ptu] : aItems)
                             r.Items.AddItem(QString::fromUtf8(n).toUpper(), QString::fromLatin1(ptu));
                         r.AllItems = aAll;
                     }});
    };
    goods("goods chleb", {{"chleb", ""}}, false);
    goods("goods chleb żytni C", {{"chleb żytni", "C"}}, false);
    goods("goods kawa or jaja", {{"kawa", ""}, {"jaja", ""}}, false);
    goods("goods all of kawa and jaja", {{"kawa", ""}, {"jaja wiejskie", ""}}, true);
    goods("goods all of a", {{"a", ""}}, true);
    goods("goods apap", {{"Apap", ""}}, false);
    goods("goods absent", {{"zzzq", ""}}, false);
    q.push_back({"storno", [](TSearchRec &r) { r.HasStorno = true; }});
    q.push_back({"storno with a text", [](TSearchRec &r) {
                     r.HasStorno = true;
                     r.Text = QStringLiteral("PTU");
                 }});
    // Combines a text with document number, date and rate limits, so narrowing by those fields is
    // compared too.
    q.push_back({"text with numbers, dates and a rate", [](TSearchRec &r) {
                     r.Text = QStringLiteral("SUMA");
                     r.DocNoFrom = 5;
                     r.DocNoTo = 60;
                     r.PrintoutDateFrom = EncodeDate(2014, 3, 4);
                     r.PTU = "C";
                 }});
    q.push_back({"goods with a printout range", [](TSearchRec &r) {
                     r.Items.AddItem(QStringLiteral("CHLEB"), QString());
                     r.PrintoutNoFrom = 10;
                     r.PrintoutNoTo = 200;
                 }});
    return q;
}

class ReceiptHits : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The simulator writes two archives once for the whole suite. A failure is only recorded
        // here, so the sample test still runs; the generated-archive test reports it with the
        // tool's error output.
        FDir = new QTemporaryDir;
        const QString d = FDir->path();
        // Many receipts a day over several days, with invoices; and the prefixed, wider, pharmacy form.
        const test::TRun a =
            test::sim({QStringLiteral("archive"), d + QStringLiteral("/a"), QStringLiteral("--reports"),
                       QStringLiteral("6"), QStringLiteral("--receipts-per-day"), QStringLiteral("60"),
                       QStringLiteral("--invoices"), QStringLiteral("--seed"), QStringLiteral("11")});
        const test::TRun b =
            test::sim({QStringLiteral("archive"), d + QStringLiteral("/b"), QStringLiteral("--reports"),
                       QStringLiteral("3"), QStringLiteral("--receipts-per-day"), QStringLiteral("40"),
                       QStringLiteral("--ecopy-version"), QStringLiteral("1.00.400"),
                       QStringLiteral("--line-len"), QStringLiteral("48"), QStringLiteral("--pharmacy"),
                       QStringLiteral("--seed"), QStringLiteral("12")});
        FOk = a.ExitCode == 0 && b.ExitCode == 0;
        FWhy = QString::fromUtf8(a.Err + b.Err);
    }
    static void TearDownTestSuite()
    {
        delete FDir;
        FDir = nullptr;
    }

    // Every query under every document type gives the same outcome both ways, file by file.
    static void compareOver(const QStringList &aFiles)
    {
        // An ASSERT in this static helper leaves only compareOver. The calling test then ends with
        // the failure recorded.
        ASSERT_FALSE(aFiles.isEmpty());
        const std::vector<TQuery> qs = queries();
        int delivered = 0;
        for (const QString &file : aFiles) {
            const QByteArray data = test::readFile(file);
            for (const TQuery &q : qs) {
                // Every query runs under each of the five document types. Each combination is
                // scanned four ways: the whole file and around the hits, each with and without
                // summaries.
                for (const int type :
                     {dtReceipt, dtInvoice, dtPharmacyReceipt, dtAnyReceipt, dtAnyDocument}) {
                    TSearchRec rec;
                    rec.DocType = type;
                    q.Set(rec);
                    const TReceiptCriteria c(rec);
                    TDailyReportExtractor e;
                    const TOutcome whole = run(c, [&](const TReceiptCriteria &aC, TReceipt &r,
                                                      const TAddRcpData &aD, const TAddRcpSummary &aS) {
                        return e.ExtractReceipt(aC, file, nullptr, r, aD, aS);
                    });
                    const TOutcome around = run(c, [&](const TReceiptCriteria &aC, TReceipt &r,
                                                       const TAddRcpData &aD, const TAddRcpSummary &aS) {
                        // The scan around the hits works on bytes read once per file plus a
                        // signature built from the criteria. The whole scan instead opens the file
                        // by name.
                        return ExtractReceiptFromData(aC, ReceiptSignature(aC), data, file, r, aD, aS);
                    });
                    // Rows only, as a search that totals nothing asks for them.
                    const auto aroundRows = [&](const TReceiptCriteria &aC, TReceipt &r,
                                                const TAddRcpData &aD, const TAddRcpSummary &aS) {
                        return ExtractReceiptFromData(aC, ReceiptSignature(aC), data, file, r, aD, aS);
                    };
                    const TOutcome rows = run(c, aroundRows, false);
                    const TOutcome wholeRows = run(
                        c,
                        [&](const TReceiptCriteria &aC, TReceipt &r, const TAddRcpData &aD,
                            const TAddRcpSummary &aS) {
                            return e.ExtractReceipt(aC, file, nullptr, r, aD, aS);
                        },
                        false);
                    const std::string where =
                        file.toStdString() + ", " + q.Name + ", type " + std::to_string(type);
                    ASSERT_EQ(whole.Error, QString()) << where;
                    ASSERT_EQ(around.Error, QString()) << where;
                    // Neither scan may fail, and deliveries with receipts must match exactly. The
                    // rows-only scans must then match the whole scan's rows, in the same order.
                    ASSERT_EQ(around.Deliveries, whole.Deliveries) << where;
                    EXPECT_EQ(around.Result, whole.Result) << where;
                    ASSERT_EQ(rows.Error, QString()) << where;
                    ASSERT_EQ(rows.Rows, whole.Rows) << where;
                    EXPECT_EQ(rows.Result, whole.Result) << where;
                    ASSERT_EQ(wholeRows.Rows, whole.Rows) << where;
                    EXPECT_EQ(wholeRows.Result, whole.Result) << where;
                    delivered += static_cast<int>(whole.Deliveries.size());
                }
            }
        }
        // Counts the whole scan's deliveries over all files, queries and types.
        EXPECT_GT(delivered, 100); // the queries find things
    }

    static inline QTemporaryDir *FDir = nullptr;
    static inline bool FOk = false;
    static inline QString FWhy;
};

TEST_F(ReceiptHits, SameDeliveriesAsTheWholeScanOnTheCommittedSamples)
{
    QStringList files;
    // Files from four committed sample folders are gathered into one list and compared together.
    for (const char *d : {"sample", "sample-400", "sample-files", "analysis"})
        files += filesUnder(test::dataPath(QString::fromLatin1(d)));
    compareOver(files);
}

TEST_F(ReceiptHits, SameDeliveriesAsTheWholeScanOnGeneratedArchives)
{
    // Stops with the simulator's error text when the archives could not be written.
    ASSERT_TRUE(FOk) << "pelmar-sim could not write the archives: " << FWhy.toStdString();
    compareOver(filesUnder(FDir->path()));
}

// Lines cut where a hit's printout begins or ends oddly: an end mark that also starts a printout,
// a printout without a body line before its end mark, CR-only and LF-only line ends, a hit on the
// first and the last line.
TEST_F(ReceiptHits, SameDeliveriesAroundOddlyShapedPrintouts)
{
    // Each printout is a title line, a date and number line, one item and a footer. %1 is replaced
    // by the receipt number, so body(101) is numbered 101.
    const QByteArray receipt = test::cp1250(QStringLiteral("¤      P A R A G O N   F I S K A L N Y\r\n"
                                                           " 12-03-2014                     W00%1\r\n"
                                                           " CHLEB\u00A0   2 x1,50 ¨3,00A\r\n"
                                                           " F00%1¦                      ˇ08:15\r\n"));
    const auto body = [&](int aNo) { return QByteArray(receipt).replace("%1", QByteArray::number(aNo)); };
    const QByteArray mark = test::cp1250(QStringLiteral(" » ABC 12345678\r\n"));
    const QByteArray end = test::cp1250(QStringLiteral("‡                                      \r\n"));
    const QByteArray endAndStart = test::cp1250(QStringLiteral("‡ ¤    P A R A G O N   F I S K A L N Y\r\n"));
    // Printout 101 is well formed. After 102, an end mark comes with no body line before it and is
    // followed by another mark and end.
    QByteArray data = body(101) + mark + end + body(102) + end /* no body line yet */ + mark + end;
    // Printout 104 starts on the end-mark line of 103. Its item line ends with CR alone and its
    // mark line with LF alone.
    data += body(103) + mark + endAndStart + " 12-03-2014                     W00104\r\n";
    data += test::cp1250(QStringLiteral(" CHLEB\u00A0   1 x1,50 ¨1,50A\r")) + mark.trimmed() + "\n" + end;
    // An item whose figures follow on the next line, with a line too short to read between; and
    // one whose next line holds no figures, so that the figures after it belong to no item.
    const QByteArray figures = test::cp1250(QStringLiteral("2 x1,50 ¨3,00A"));
    // body(106) and body(107) move the item's figures onto later lines, leaving spaces where the
    // figures stood on the item line.
    data +=
        body(106).replace(figures, test::cp1250(QStringLiteral("        \r\n 12\r\n    2 x1,50 ¨3,00A"))) +
        mark + end;
    data += body(107).replace(figures,
                              test::cp1250(QStringLiteral("        \r\n    2 x1,50\r\n            ¨3,00A"))) +
            mark + end;
    // Item names in small letters, a name waiting for figures before a searched one, and a
    // searched name waiting for the figures of the next, other, name.
    const QByteArray item = test::cp1250(QStringLiteral(" CHLEB\u00A0   2 x1,50 ¨3,00A"));
    // Printout 108 places a name without figures before the lower-case searched name. Printout 109
    // places the searched name before another name's figures.
    data += body(108).replace(item,
                              test::cp1250(QStringLiteral(" MLEKO\u00A0\r\n chleb\u00A0   2 x1,50 ¨3,00A"))) +
            mark + end;
    data += body(109).replace(item,
                              test::cp1250(QStringLiteral(" CHLEB\u00A0\r\n Mleko\u00A0   1 x2,00 ¨2,00A\r\n"
                                                          " MLEKO\u00A0\r\n          ¨2,00A"))) +
            mark + end;
    data += body(105) + mark + end.trimmed(); // the last end mark is too short to count

    QTemporaryDir dir;
    const QString file = dir.path() + QStringLiteral("/odd.txt");
    QFile f(file);
    // The whole scan reads the file by name, so the bytes are written to disk. The scan around the
    // hits gets the same bytes directly.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    f.close();
    int delivered = 0;
    struct TCase {
        const char *Text;
        const char *Item;
        const char *Rate;
    };
    // Texts, texts that begin with a line end, goods with and without a rate, a rate.
    for (const TCase &q :
         {TCase{"CHLEB", "", ""}, TCase{"‡", "", ""}, TCase{"¤", "", ""}, TCase{"»", "", ""},
          TCase{"W00", "", ""}, TCase{"105", "", ""}, TCase{"12-03", "", ""}, TCase{"\r\n 12-03", "", ""},
          TCase{"\n‡", "", ""}, TCase{"", "CHLEB", ""}, TCase{"", "chleb", "A"}, TCase{"", "CHLEB", "B"},
          TCase{"", "mleko", ""}, TCase{"", "", "A"}}) {
        // Labels failure messages with the first non-empty of text, item or rate.
        const char *t = *q.Text ? q.Text : *q.Item ? q.Item : q.Rate;
        TSearchRec rec;
        rec.Text = QString::fromUtf8(q.Text);
        // A rate given with an item goes with that item. Without an item, the rate becomes the
        // search's PTU.
        if (*q.Item)
            rec.Items.AddItem(QString::fromUtf8(q.Item).toUpper(), QString::fromLatin1(q.Rate));
        else
            rec.PTU = q.Rate;
        const TReceiptCriteria c(rec);
        TDailyReportExtractor e;
        const TOutcome whole =
            run(c, [&](const TReceiptCriteria &aC, TReceipt &r, const TAddRcpData &aD,
                       const TAddRcpSummary &aS) { return e.ExtractReceipt(aC, file, nullptr, r, aD, aS); });
        const TOutcome around = run(
            c, [&](const TReceiptCriteria &aC, TReceipt &r, const TAddRcpData &aD, const TAddRcpSummary &aS) {
                return ExtractReceiptFromData(aC, ReceiptSignature(aC), data, file, r, aD, aS);
            });
        const TOutcome rows = run(
            c,
            [&](const TReceiptCriteria &aC, TReceipt &r, const TAddRcpData &aD, const TAddRcpSummary &aS) {
                return ExtractReceiptFromData(aC, ReceiptSignature(aC), data, file, r, aD, aS);
            },
            false);
        // Here errors need not be absent, only identical from both scans. The rows-only run is
        // checked against the whole scan's rows.
        EXPECT_EQ(around.Error, whole.Error) << t;
        EXPECT_EQ(around.Deliveries, whole.Deliveries) << t;
        EXPECT_EQ(rows.Error, whole.Error) << t;
        EXPECT_EQ(rows.Rows, whole.Rows) << t;
        delivered += static_cast<int>(whole.Deliveries.size());
    }
    EXPECT_GT(delivered, 10);
}

// The marker scan reads 32 bytes at a time and takes an 'K', '#' or ':' only with the bytes
// around it that its text has: the same deliveries wherever those texts fall in the blocks, the
// file's first bytes and its last ones. A sample day with invoices, storno and a pharmacy-free
// mix, moved on by a line of 0 to 40 characters before it, and cut short after its last marks.
TEST_F(ReceiptHits, SameDeliveriesWhereverTheMarksFallInTheBytes)
{
    // The committed day must hold an invoice, a storno and the invoice date text; otherwise the
    // shifts below would not exercise them.
    const QByteArray day = test::readFile(test::dataPath(QStringLiteral("sample/ABC12345678/0001/0001.txt")));
    ASSERT_TRUE(day.contains("F A K T U R A") && day.contains("## STORNO ##") &&
                day.contains("Data wystawienia:"));
    QTemporaryDir dir;
    // The five searches are a text, the invoice title, storno alone, a text limited to invoices,
    // and a goods name.
    std::vector<TSearchRec> recs(5);
    recs[0].Text = QStringLiteral("Kasjer");
    recs[1].Text = QStringLiteral("F A K T U R A");
    recs[2].HasStorno = true;
    recs[3].Text = QStringLiteral("Data");
    recs[3].DocType = dtInvoice;
    recs[4].Items.AddItem(QStringLiteral("CHLEB"), QString());
    int delivered = 0;
    // Shifts of 0 to 40 place every text at each offset of a 32-byte block, and cuts of 0, 3 and
    // 40 bytes drop the file's tail.
    for (int shift = 0; shift <= 40; ++shift) {
        for (const qsizetype cut : {qsizetype(0), qsizetype(3), qsizetype(40)}) {
            // A line of shift 'x' characters and CR LF sits before the day's first line. Each
            // shift and cut pair gets its own file, named shift-cut.
            const QByteArray data = QByteArray(shift, 'x') + "\r\n" + day.first(day.size() - cut);
            const QString file = dir.path() + QStringLiteral("/%1-%2.txt").arg(shift).arg(cut);
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(data) == data.size());
            f.close();
            for (const TSearchRec &rec : recs) {
                const TReceiptCriteria c(rec);
                TDailyReportExtractor e;
                const TScanner whole = [&](const TReceiptCriteria &aC, TReceipt &r, const TAddRcpData &aD,
                                           const TAddRcpSummary &aS) {
                    return e.ExtractReceipt(aC, file, nullptr, r, aD, aS);
                };
                const TScanner around = [&](const TReceiptCriteria &aC, TReceipt &r, const TAddRcpData &aD,
                                            const TAddRcpSummary &aS) {
                    return ExtractReceiptFromData(aC, ReceiptSignature(aC), data, file, r, aD, aS);
                };
                // Rows-only runs are compared first and must agree before the runs with summaries
                // compare their deliveries.
                const TOutcome w = run(c, whole, false);
                const TOutcome a = run(c, around, false);
                const std::string where = "shift " + std::to_string(shift) + ", cut " + std::to_string(cut) +
                                          ", " + rec.Text.toStdString();
                ASSERT_EQ(a.Error, w.Error) << where;
                ASSERT_EQ(a.Rows, w.Rows) << where;
                EXPECT_EQ(a.Result, w.Result) << where;
                EXPECT_EQ(run(c, around).Deliveries, run(c, whole).Deliveries) << where;
                delivered += static_cast<int>(w.Rows.size());
            }
        }
    }
    // 41 shifts times 3 cuts times 5 searches is 615 runs, so this asks for more than one row per
    // run on average.
    EXPECT_GT(delivered, 41 * 3 * 5);
}

} // namespace
