/*
 * Tests how TDailyReportFormatter classifies tax rates, splits gross amounts into tax and net, and
 * tracks the state of each rate letter across rate changes. They then check the periodic summaries
 * built from records passed through Add, by report number or by date, and cut into one summary per
 * currency period. The pattern is the same throughout: records go in through AddTaxChange and Add
 * in archive order, then PeriodicalReport builds Summaries() and Lines(). The last test reads a
 * generated archive through TDailyReportExtractor and checks the summary figures against sums
 * worked out independently from the generator's manifest.
 */
#include "ReportFixtures.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/analysis/ECopyTexts.h"

#include "core/common/Errors.h"

#include "TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

using F = TDailyReportFormatter;

class SummaryTest : public ::testing::Test
{
protected:
    // Each test starts from the Polish format settings, so the dates written as "05-03-2024" and
    // the amounts such as "369.00" do not depend on what an earlier test left in the shared
    // settings.
    void SetUp() override { FormatSettings() = TFormatSettings::Polish(); }
};

// Reports 1..10 on consecutive days, each with A at 23 % and 123.00 gross.
std::vector<RFMRecord> tenReports()
{
    std::vector<RFMRecord> v;
    for (int n = 1; n <= 10; ++n)
        v.push_back(dailyReport(n, day(n), {{0, "23"}}, {{0, "123.00"}}, "23.00", "123.00", "2"));
    return v;
}

// Counts every line that starts with the prefix, so a test can demand that a day heading appears
// exactly once or not at all, which a single-match search could not tell apart.
int countPrefix(const QList<QByteArray> &aLines, const QByteArray &aPrefix)
{
    int n = 0;
    for (const QByteArray &l : aLines)
        n += l.startsWith(aPrefix) ? 1 : 0;
    return n;
}

} // namespace

TEST_F(SummaryTest, RateClasses)
{
    // Each tax text is expected in at most one of the three classes. Both comma and dot decimals
    // are accepted. Blank text and the values 99.99 and 101,00 count as empty. 98,99 and 100.00
    // count as free, any zero spelling counts as zero, and text that is not a plain number falls
    // in no class.
    struct Case {
        const char *Tax;
        bool Empty, Free, Zero;
    } cases[] = {
        {"", true, false, false},        {"   ", true, false, false},   {"99.99", true, false, false},
        {"101,00", true, false, false},  {"98,99", false, true, false}, {"100.00", false, true, false},
        {"0,00", false, false, true},    {"0", false, false, true},     {"23", false, false, false},
        {" 8.00 ", false, false, false}, {"mix", false, false, false},  {"1.2.3", false, false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(F::IsTaxEmpty(c.Tax), c.Empty) << c.Tax;
        EXPECT_EQ(F::IsFreeRate(c.Tax), c.Free) << c.Tax;
        EXPECT_EQ(F::IsZeroRate(c.Tax), c.Zero) << c.Tax;
        // The combined test must agree with the two single tests on every row, including the rows
        // where both are false.
        EXPECT_EQ(F::IsFreeOrZeroRate(c.Tax), c.Free || c.Zero) << c.Tax;
    }
}

TEST_F(SummaryTest, SplitTaxRoundsToCentsHalvesAwayFromZero)
{
    // Amounts use four decimal places: Rate 230000 is 23 %, Gross 1230000 is 123.00. The first row
    // splits as 123.00 / 1.23 = 100.00 net and 23.00 tax.
    struct Case {
        bool NewTaxCalc, Taxi;
        int Type;
        TAmount Rate, Gross, Tax, Net;
    } cases[] = {
        {false, false, 0, 230000, 1230000, 230000, 1000000},
        {true, false, 0, 230000, 1230000, 230000, 1000000},
        {false, false, 0, 230000, 1000, 200, 800},
        {true, false, 0, 230000, 1000, 200, 800},
        // 0.04 at 60 %: the tax is exactly 1.5 cents, so the two methods part.
        {true, false, 0, 600000, 400, 200, 200},
        {false, false, 0, 600000, 400, 100, 300},
        {true, false, 0, 600000, -400, -200, -200},
        {false, false, 0, 600000, -400, -100, -300},
        {false, false, 0, 989900, 1230000, 0, 1230000},
        {true, false, 0, 1000000, 1230000, 0, 1230000},
        {false, true, 4, 230000, 1230000, 0, 1230000},
        {true, true, 4, 80000, 555, 0, 555},
        // Outside taxi data the type means nothing.
        {false, false, 4, 230000, 1230000, 230000, 1000000},
        {false, true, 3, 230000, 1230000, 230000, 1000000},
        // Large sums stay exact.
        {true, false, 0, 230000, 123000000000000, 23000000000000, 100000000000000},
    };
    for (const Case &c : cases) {
        // A fresh formatter per case keeps NewTaxCalc and TaxiVersion from one row out of the
        // next.
        F f;
        f.NewTaxCalc = c.NewTaxCalc;
        f.TaxiVersion = c.Taxi;
        // Both outputs start at -1, so a path that leaves either one unset shows up as a mismatch
        // rather than passing by chance.
        TAmount tax = -1, net = -1;
        f.SplitTax(c.Type, c.Rate, c.Gross, tax, net);
        EXPECT_EQ(tax, c.Tax) << c.Rate << " " << c.Gross << " new " << c.NewTaxCalc;
        EXPECT_EQ(net, c.Net) << c.Rate << " " << c.Gross << " new " << c.NewTaxCalc;
    }
}

TEST_F(SummaryTest, SetTaxStatStateTable)
{
    // The table's rules: from tsEmpty, the new text alone picks the state. A taxed letter ignores
    // free and empty texts, but becomes tsMix on a zero or on any different text; text is compared
    // as written, so "23,00" differs from "23". tsFree gives way to tsZero or tsTax. tsZero keeps
    // free and empty texts but turns tsMix on a taxed rate. tsMix never leaves.
    struct Case {
        TTaxState Prev;
        const char *Tax, *PrevText;
        TTaxState Expected;
    } cases[] = {
        {tsEmpty, "", "", tsEmpty},     {tsEmpty, "99.99", "", tsEmpty}, {tsEmpty, "0", "", tsZero},
        {tsEmpty, "98.99", "", tsFree}, {tsEmpty, "23", "", tsTax},      {tsTax, "98,99", "23", tsTax},
        {tsTax, "0", "23", tsMix},      {tsTax, "", "23", tsTax},        {tsTax, "23", "23", tsTax},
        {tsTax, "8", "23", tsMix},      {tsTax, "23,00", "23", tsMix},   {tsFree, "100.00", "", tsFree},
        {tsFree, "", "", tsFree},       {tsFree, "0", "", tsZero},       {tsFree, "5", "", tsTax},
        {tsMix, "23", "23", tsMix},     {tsMix, "", "", tsMix},          {tsZero, "98.99", "", tsZero},
        {tsZero, "0", "", tsZero},      {tsZero, "", "", tsZero},        {tsZero, "8", "0", tsMix},
    };
    // The previous text is passed as well as the previous state, because tsTax alone cannot tell
    // whether "8" continues the same rate or a different one.
    for (const Case &c : cases)
        EXPECT_EQ(F::SetTaxStat(c.Tax, c.PrevText, c.Prev), c.Expected)
            << int(c.Prev) << " '" << c.Tax << "' '" << c.PrevText << "'";
}

TEST_F(SummaryTest, SetTaxStatTextTable)
{
    // The two-argument overload works on the state text. An empty-class or zero previous text is
    // replaced by the new rate, equal texts stay, and a different taxed rate, a zero after a taxed
    // rate, an empty text after one, or anything after "mix" gives "mix".
    struct Case {
        const char *Tax, *Prev, *Expected;
    } cases[] = {
        {"23", "99,99", "23"}, {"8", "23", "mix"},     {"5", "0", "5"},   {"23", "23", "23"},
        {"8", "", "8"},        {"8", "mix", "mix"},    {"0", "8", "mix"}, {"0", "98.99", "0"},
        {"", "23", "mix"},     {"98.99", "", "98.99"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(F::SetTaxStat(QByteArray(c.Tax), QByteArray(c.Prev)), QByteArray(c.Expected))
            << c.Tax << " after " << c.Prev;
}

TEST_F(SummaryTest, AddTaxChangeTracksStatesAcrossChanges)
{
    F f;
    RFMRecord first = rateChange(day(1), {{0, "23"}, {1, "8"}, {3, "98.99"}, {4, "0"}}, true);
    // AddTaxChange writes its results into the record it is given, filling Status.PTUStat and
    // Status.PTUUsed per letter from the record's PTU texts.
    f.AddTaxChange(first);
    EXPECT_EQ(first.Status.PTUStat[0], "23");
    EXPECT_EQ(first.Status.PTUUsed[0], tsTax);
    EXPECT_EQ(first.Status.PTUUsed[1], tsTax);
    EXPECT_EQ(first.Status.PTUUsed[3], tsFree);
    EXPECT_EQ(first.Status.PTUUsed[4], tsZero);
    // Letter 6 is absent from the change, so its state stays tsEmpty.
    EXPECT_EQ(first.Status.PTUUsed[6], tsEmpty);

    // A record that carries the states on: A changes, B stays.
    RFMRecord next = first;
    // Copying first carries its Status on, so the next change is judged against A = "23": the new
    // "8" makes A mixed, while B's unchanged "8" stays a single tax rate.
    next.PTU[0] = "8";
    f.AddTaxChange(next);
    EXPECT_EQ(next.Status.PTUStat[0], "mix");
    EXPECT_EQ(next.Status.PTUUsed[0], tsMix);
    EXPECT_EQ(next.Status.PTUStat[1], "8");
    EXPECT_EQ(next.Status.PTUUsed[1], tsTax);
}

// A flat-rate letter's state follows its own state text (FlatPTUStat), which the first step
// has just updated, not the ordinary text the letter does not use.
TEST_F(SummaryTest, AddTaxChangeFlatLetterFollowsItsFlatStateText)
{
    F f;
    f.TaxiVersion = true;
    RFMRecord r = rateChange(day(1), {{0, "23"}, {1, "15"}});
    // Type 3 in taxi data makes letter B a flat-rate letter, which keeps its state in FlatPTUStat
    // and FlatPTUUsed instead of the ordinary pair.
    r.TaxType[1] = 3;
    r.Status.FlatPTUStat[1] = "15";
    r.Status.FlatPTUUsed[1] = tsTax;
    r.Status.PTUStat[1] = "8"; // stale ordinary text of the letter
    f.AddTaxChange(r);
    EXPECT_EQ(r.Status.FlatPTUStat[1], "15");
    EXPECT_EQ(r.Status.FlatPTUUsed[1], tsTax);
    EXPECT_EQ(r.Status.PTUStat[1], "8");
    // The ordinary state of a flat letter is left at tsEmpty and its stale text is not read, while
    // the ordinary letter A is still classified as usual.
    EXPECT_EQ(r.Status.PTUUsed[1], tsEmpty);
    EXPECT_EQ(r.Status.PTUUsed[0], tsTax);

    // A second change that moves B from 15 to 10 is judged against the flat text "15", so the flat
    // state turns mixed.
    r.PTU[1] = "10";
    f.AddTaxChange(r);
    EXPECT_EQ(r.Status.FlatPTUStat[1], "mix");
    EXPECT_EQ(r.Status.FlatPTUUsed[1], tsMix);
}

TEST_F(SummaryTest, NumberRangeSkipsBelowAndStopsAbove)
{
    F f;
    // LineLen fixes the width that pairLine in the fixtures must match when it lays out label and
    // value.
    f.LineLen = 40;
    const auto reports = tenReports();
    // The opening rate change gives A its 23 % state, which every later report relies on.
    f.Add(rateChange(day(1), {{0, "23"}}, true));
    for (const RFMRecord &r : reports) {
        f.Add(r);
        // A reset numbered 7 falls between reports 4 and 5, before the range. A reset and a rate
        // change after report 8 fall after it.
        if (r.ReportNumber == "4")
            f.Add(resetRecord(day(4), "7"));
        if (r.ReportNumber == "8") {
            f.Add(resetRecord(day(8), "8"));
            f.Add(rateChange(day(8), {{0, "8"}}));
        }
    }
    // The first argument picks a report-number range. The upper bound is space-padded to eleven
    // characters, so the bounds must be trimmed before they are parsed as numbers.
    f.PeriodicalReport(true, "5", QByteArray::number(7).rightJustified(11, ' '), true);

    ASSERT_EQ(f.Summaries().size(), 1u);
    const TSummary &s = f.Summaries()[0];
    EXPECT_EQ(s.ReportsCount, 3);
    EXPECT_EQ(s.FMRecord.Status.BeginNo, 5);
    EXPECT_EQ(s.FMRecord.Status.EndNo, 7);
    EXPECT_EQ(s.FMRecord.Status.BeginDate, day(5));
    EXPECT_EQ(s.FMRecord.Status.EndDate, day(7));
    // Three reports of 123.00 gross and 23.00 tax each: net 3 × 100 = 300, tax 69, gross 369, and
    // 3 × 2 receipts = 6.
    EXPECT_EQ(s.FMRecord.Total[0], "300");
    EXPECT_EQ(s.FMRecord.Sale[0], "69");
    EXPECT_EQ(s.FMRecord.TotalSale, "369");
    EXPECT_EQ(s.FMRecord.ReceiptCount, "6");
    // The reset before the range counts; the one after report 8 is never reached.
    EXPECT_EQ(s.FMRecord.ResetCount, "1");
    // The change to 8 % after report 8 is beyond the stop, so the summary keeps the 23 % rate.
    EXPECT_EQ(s.FMRecord.PTU[0], "23");

    const auto &lines = f.Lines();
    // Report 5's day heading appears once. Days 4 and 8 are outside the range and are not written
    // at all.
    EXPECT_EQ(countPrefix(lines, "05-03-2024"), 1);
    EXPECT_EQ(countPrefix(lines, "08-03-2024"), 0);
    EXPECT_EQ(indexOfPrefix(lines, "04-03-2024"), -1);
    EXPECT_FALSE(hasLine(lines, pairLine("08-03-2024", "ZMIANA STAWEK PTU")));
    // The reset before the range is written after the body of the range's first report.
    const qsizetype reset = lines.indexOf(pairLine("Numer: 7", ""));
    EXPECT_GT(reset, indexOfPrefix(lines, "05-03-2024"));
    EXPECT_LT(reset, indexOfPrefix(lines, w("Ilość pozycji:")));
    // 6 of its own, 4 of the reset and the one rate line of the block before the range
    EXPECT_TRUE(hasLine(lines, pairLine(w("Ilość pozycji:"), "11")));
    EXPECT_FALSE(hasLine(lines, pairLine("Numer: 8", "")));
    // The covered numbers are printed as two right-justified columns of eleven characters.
    EXPECT_TRUE(hasLine(lines, pairLine("Obejmuje numery:", "         5          7")));
}

TEST_F(SummaryTest, CurrencyChangesBeforeAndAfterTheRange)
{
    F f;
    f.LineLen = 40;
    f.Add(rateChange(day(1), {{0, "23"}}, true));
    for (const RFMRecord &r : tenReports()) {
        f.Add(r);
        if (r.ReportNumber == "2")
            f.Add(currencyChange(day(2), "EUR"));
        if (r.ReportNumber == "7")
            f.Add(currencyChange(day(7), "USD"));
    }
    // Here the upper bound is unpadded, which the range must read the same way as the padded form
    // above.
    f.PeriodicalReport(true, "5", "7", true);

    // The empty summary before the range is dropped, and so is the one the change after the
    // last report opened.
    ASSERT_EQ(f.Summaries().size(), 1u);
    EXPECT_EQ(f.Summaries()[0].FMRecord.Currency.Name, "EUR");
    EXPECT_EQ(f.Summaries()[0].ReportsCount, 3);
    EXPECT_TRUE(hasLine(f.Lines(), pairLine("Waluta:", "EUR")));
    EXPECT_FALSE(hasLine(f.Lines(), pairLine("Waluta:", "USD")));
    // The amount due is prefixed with the summary's currency name: three reports of 123.00 give
    // "EUR 369.00".
    EXPECT_TRUE(hasLine(f.Lines(), pairLine(w("Należność:"), "EUR 369.00")));
    // Both changes lie before the stop and are written.
    EXPECT_TRUE(hasLine(f.Lines(), pairLine("07-03-2024", "Waluta: USD")));
    EXPECT_TRUE(hasLine(f.Lines(), pairLine("02-03-2024", "Waluta: EUR")));
}

TEST_F(SummaryTest, CurrencyChangeInsideTheRangeSplitsTheSummary)
{
    F f;
    f.LineLen = 40;
    RFMRecord rates = rateChange(day(1), {{0, "23"}, {3, "98.99"}}, true);
    // The rate change is passed through AddTaxChange first, so its Status states are filled before
    // Add stores the record.
    f.AddTaxChange(rates);
    f.Add(rates);
    f.Add(
        dailyReport(1, day(1), {{0, "23"}, {3, "98.99"}}, {{0, "123.00"}, {3, "10.00"}}, "23.00", "133.00"));
    // A currency change between reports 1 and 2 closes the PLN summary and opens a EUR one, which
    // must inherit the rate states.
    f.Add(currencyChange(day(1), "EUR"));
    f.Add(dailyReport(2, day(2), {{0, "23"}, {3, "98.99"}}, {{0, "24.60"}}, "4.60", "24.60"));
    // With a date range and empty bounds, both reports go into the summaries.
    f.PeriodicalReport(false, {}, {}, false);

    ASSERT_EQ(f.Summaries().size(), 2u);
    const TSummary &pln = f.Summaries()[0];
    const TSummary &eur = f.Summaries()[1];
    EXPECT_EQ(pln.FMRecord.Currency.Name, "PLN");
    EXPECT_EQ(eur.FMRecord.Currency.Name, "EUR");
    EXPECT_EQ(eur.FMRecord.PTU[0], "23");
    EXPECT_EQ(eur.FMRecord.Status.PTUUsed[0], tsTax);
    EXPECT_EQ(eur.FMRecord.Status.PTUUsed[3], tsFree);
    EXPECT_EQ(eur.FMRecord.Status.BeginNo, 2);
    // Report 1's 10.00 on the free letter D goes into the PLN summary's free total, which also
    // names D among the free letters.
    EXPECT_EQ(pln.FMRecord.TotalFree, "10");
    EXPECT_EQ(pln.FMRecord.FreeRatesNames, "D,");
    // The EUR summary still lists D as free from the inherited state but has no free sales of its
    // own, so it prints SP.ZW.D as 0.00.
    EXPECT_EQ(eur.FMRecord.TotalFree, "0");

    const auto &lines = f.Lines();
    // The search for the second "Waluta:" line starts just after the first one, and so finds the
    // EUR section.
    const qsizetype second = indexOfPrefix(lines, "Waluta:", indexOfPrefix(lines, "Waluta:") + 1);
    ASSERT_GT(second, 0);
    // EUR's A line is 24.60 gross − 4.60 tax = 20.00 net, and the date and number ranges cover
    // only report 2.
    EXPECT_LINES(
        lines.mid(second, 9),
        (QList<QByteArray>{pairLine("Waluta:", "EUR"), pairLine("Zakres dat:", "02-03-2024 02-03-2024"),
                           pairLine("Zakres nr:", "         2          2"), separator(),
                           pairLine("SP.OP.A", "20.00"), pairLine("SP.ZW.D", "0.00"),
                           pairLine("Kwota PTU A", "4.60"), pairLine("Suma PTU:", "4.60"), separator()}));
}

TEST_F(SummaryTest, DateRangeWithoutReportsGivesOnlyNoData)
{
    // The process id in the name keeps runs in parallel from writing to the same report file.
    const QString file = QDir::temp().filePath(
        QStringLiteral("pelmar-reports-nodata-%1.txt").arg(QCoreApplication::applicationPid()));
    F f;
    f.LineLen = 40;
    f.SetReportFileName(file);
    // Loaded records include a rate change on day 10, a reset on day 12 and a rate change on day
    // 14, all inside the range, but no daily report inside it. Only reports 1 and 20 fall outside
    // it on either side.
    load(f, {rateChange(day(10), {{0, "23"}}, true), dailyReport(1, day(1), {{0, "23"}}, {}, "0.00", "0.00"),
             resetRecord(day(12)), rateChange(day(14), {{0, "8"}}),
             dailyReport(2, day(20), {{0, "23"}}, {}, "0.00", "0.00")});
    // Bounds are written in the current short date format and encoded in Cp1250, the form the
    // report takes its text bounds in.
    const QString fmt = FormatSettings().ShortDateFormat;
    f.PeriodicalReport(false, unicodeToCp1250(QDate(2024, 3, 10).toString(fmt)),
                       unicodeToCp1250(QDate(2024, 3, 15).toString(fmt)), true);
    EXPECT_EQ(f.Lines(), QList<QByteArray>{"Brak danych w zakresie"});
    EXPECT_TRUE(f.Summaries().empty());
    // The report file gets the same single line, ended with CR LF.
    EXPECT_EQ(readFile(file), "Brak danych w zakresie\r\n");
    QFile::remove(file);
}

TEST_F(SummaryTest, BadBoundsAndReportNumbersRaise)
{
    F f;
    f.LineLen = 40;
    f.Add(dailyReport(1, day(1), {{0, "23"}}, {}, "0.00", "0.00"));
    // A non-numeric number bound fails to convert.
    EXPECT_THROW(f.PeriodicalReport(true, "x", "5", true), EConvertError);
    // 31 February is not a real date, so the date bound fails to convert.
    EXPECT_THROW(f.PeriodicalReport(false, "31-02-2024", "01-03-2024", true), EConvertError);
    RFMRecord bad = dailyReport(2, day(2), {}, {}, "0.00", "0.00");
    bad.ReportNumber = "2a";
    f.Add(bad);
    // A report number that is not a plain integer makes the numbered report throw once the record
    // is in the data.
    EXPECT_THROW(f.PeriodicalReport(true, "1", "9", true), EConvertError);
}

// Taxi data: a currency change must leave the flat-rate tax lines in the closing summary and
// give them to the new one as well.
TEST_F(SummaryTest, TaxiCurrencyChangeKeepsFlatTaxLinesInBothSummaries)
{
    F f;
    f.LineLen = 40;
    f.TaxiVersion = true;
    RFMRecord rates = rateChange(day(1), {{0, "23"}, {1, "15"}}, true);
    // Type 3 on B in taxi data makes B a flat-rate letter in both the rate change and the reports.
    rates.TaxType[1] = 3;
    f.AddTaxChange(rates);
    f.Add(rates);
    RFMRecord r1 =
        dailyReport(1, day(1), {{0, "23"}, {1, "15"}}, {{0, "123.00"}, {1, "115.00"}}, "38.00", "238.00");
    r1.TaxType[1] = 3;
    f.Add(r1);
    f.Add(currencyChange(day(1), "EUR"));
    // Report 2 is a copy of report 1 with a new number and date, so both currency periods get
    // identical flat figures.
    RFMRecord r2 = r1;
    r2.ReportNumber = "2";
    r2.Date = day(2);
    f.Add(r2);
    f.PeriodicalReport(false, {}, {}, false);

    ASSERT_EQ(f.Summaries().size(), 2u);
    for (const TSummary &s : f.Summaries()) {
        EXPECT_EQ(s.FlatTax[1], "15");
        EXPECT_EQ(s.FMRecord.Status.FlatPTUUsed[1], tsTax) << s.FMRecord.Currency.Name.constData();
        EXPECT_EQ(s.FlatSales[1], 150000);
        EXPECT_EQ(s.FlatTotals[1], 1000000);
    }
    int flatTaxLines = 0;
    for (const QByteArray &l : f.Lines())
        flatTaxLines += l == pairLine("Kwota PTU BR", "15.00") ? 1 : 0;
    // Each of the two summaries must print B's flat tax line once.
    EXPECT_EQ(flatTaxLines, 2);
    EXPECT_TRUE(hasLine(f.Lines(), pairLine(w("SP.OP.BR-ryczałt"), "100.00")));
}

namespace
{

// The daily-report rows of a generator manifest, keyed by column name.
QList<QHash<QByteArray, QByteArray>> manifestReports(const QString &aFileName)
{
    QList<QByteArray> lines = readFile(aFileName).split('\n');
    QList<QByteArray> header;
    QList<QHash<QByteArray, QByteArray>> rows;
    // The line is taken by value so that a trailing CR from CR LF endings can be chopped off
    // without changing the list.
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split(';');
        // The first non-empty line is the header, whose fields become the keys of every row.
        if (header.isEmpty()) {
            header = fields;
            continue;
        }
        // Only rows whose first field is "R" are daily reports; any other row kind is skipped.
        if (fields[0] != "R")
            continue;
        QHash<QByteArray, QByteArray> row;
        // Fields beyond the header are dropped, and columns missing from a short row are left out
        // of the hash, so reading them through const operator[] gives an empty value.
        for (qsizetype i = 0; i < header.size() && i < fields.size(); ++i)
            row.insert(header[i], fields[i]);
        rows.append(row);
    }
    return rows;
}

TAmount amount(const QByteArray &aText)
{
    // Parses amount text from the manifest into a TAmount, passing 0 as the fallback value.
    return ParseCurrencyTextDef(aText, 0);
}

} // namespace

// Over the generator's synthetic archive the summaries add up to the manifest's figures, per
// currency period: sales, tax and gross per rate, invoices, receipts and cancelled receipts.
TEST_F(SummaryTest, SyntheticArchiveSumsMatchTheManifest)
{
    const QString folder = dataPath(QStringLiteral("sample/ABC12345678/0001"));
    const auto reports = manifestReports(dataPath(QStringLiteral("sample/manifest.txt")));
    // The manifest describes four daily reports, matching the four files 0001.txt to 0004.txt
    // parsed below.
    ASSERT_EQ(reports.size(), 4);

    F f;
    f.LineLen = 40;
    f.AddInvoice = true;
    f.FiscalNo = "ABC12345678";
    // The extractor hands records over as const, so each is copied to let AddTaxChange fill its
    // states before Add stores it, in the same order the other tests use.
    TDailyReportExtractor extractor([&f](const RFMRecord &aRecord) {
        RFMRecord r = aRecord;
        if (r.RecordType == fmrtPTUChange)
            f.AddTaxChange(r);
        f.Add(r);
    });
    for (int n = 1; n <= 4; ++n)
        extractor.Parse(folder + QStringLiteral("/%1.txt").arg(n, 4, 10, QChar(u'0')), n == 1);
    f.PeriodicalReport(false, {}, {}, false);

    // Periods in the order the manifest meets their currencies.
    QList<QByteArray> currencies;
    // Currencies are taken in first-seen order, so the p-th summary is expected to belong to the
    // p-th distinct currency.
    for (const auto &row : reports)
        if (!currencies.contains(row["Currency"]))
            currencies.append(row["Currency"]);
    ASSERT_EQ(f.Summaries().size(), size_t(currencies.size()));

    const QList<QByteArray> &lines = f.Lines();
    for (qsizetype p = 0; p < currencies.size(); ++p) {
        const TSummary &s = f.Summaries()[size_t(p)];
        const RFMRecord &m = s.FMRecord;
        SCOPED_TRACE(currencies[p].constData());
        EXPECT_EQ(m.Currency.Name, currencies[p]);

        TAmount total = 0, tax = 0, cancelledTotal = 0, free = 0, freeInvoices = 0;
        qint64 receipts = 0, invoices = 0, cancelled = 0, resets = 0;
        TAmount net[RateCount] = {}, rateTax[RateCount] = {}, invoiceNet[RateCount] = {},
                invoiceTax[RateCount] = {};
        QSet<QByteArray> rateTexts[RateCount];
        QList<QByteArray> rates;
        for (const auto &row : reports) {
            if (row["Currency"] != currencies[p])
                continue;
            // Rates are reassigned on every row of the period, so the skipping checks below use
            // the rates of the period's last report.
            rates = row["Rates"].split('/');
            for (int l = 0; l < RateCount; ++l) {
                const QByteArray letter(1, RateLetter(l));
                rateTexts[l].insert(rates[l]);
                const TAmount gross = amount(row["Total" + letter]);
                const TAmount invoiceGross = amount(row["InvoiceTotal" + letter]);
                // Free letters add their gross to the free totals; empty letters add nothing.
                // Every other letter adds net as gross minus tax, for receipts and invoices alike.
                if (F::IsFreeRate(rates[l])) {
                    free += gross;
                    freeInvoices += invoiceGross;
                } else if (!F::IsTaxEmpty(rates[l])) {
                    net[l] += gross - amount(row["Tax" + letter]);
                    rateTax[l] += amount(row["Tax" + letter]);
                    invoiceNet[l] += invoiceGross - amount(row["InvoiceTax" + letter]);
                    invoiceTax[l] += amount(row["InvoiceTax" + letter]);
                }
            }
            total += amount(row["Total"]);
            tax += amount(row["Tax"]);
            receipts += row["Receipts"].toLongLong();
            invoices += row["Invoices"].toLongLong();
            cancelled += row["CancelledCount"].toLongLong();
            cancelledTotal += amount(row["CancelledTotal"]);
            resets += row["Resets"].toLongLong();
        }

        const qsizetype section = lines.indexOf(pairLine("Waluta:", currencies[p]));
        ASSERT_GE(section, 0);
        // The section runs from the currency's "Waluta:" line through its receipt-count line, so
        // each period's rate lines are searched only within their own summary.
        const qsizetype sectionEnd = indexOfPrefix(lines, w("Ilość paragonów:"), section);
        const QList<QByteArray> sectionLines = lines.mid(section, sectionEnd - section + 1);
        for (int l = 0; l < RateCount; ++l) {
            const QByteArray letter(1, RateLetter(l));
            SCOPED_TRACE(letter.constData());
            // Free and empty letters have no SP.OP or per-rate tax lines to check.
            if (F::IsFreeRate(rates[l]) || F::IsTaxEmpty(rates[l]))
                continue;
            EXPECT_EQ(amount(m.Total[l]), net[l]);
            EXPECT_EQ(amount(m.Sale[l]), rateTax[l]);
            EXPECT_EQ(amount(m.TotalInvoice[l]), invoiceNet[l]);
            EXPECT_EQ(amount(m.InvoiceSale[l]), invoiceTax[l]);
            EXPECT_TRUE(hasLine(sectionLines, pairLine("SP.OP." + letter, FormatAmount(net[l]))));
            EXPECT_TRUE(
                hasLine(sectionLines, pairLine("SP.OP." + letter + "FV", FormatAmount(invoiceNet[l]))));
            // Zero-rate letters have net lines but no tax-amount line.
            if (F::IsZeroRate(rates[l]))
                continue;
            // A letter that had more than one rate text during the period is labelled with a
            // trailing "+".
            const QByteArray label = "Kwota PTU " + letter + (rateTexts[l].size() > 1 ? "+" : "");
            EXPECT_TRUE(hasLine(sectionLines, pairLine(label, FormatAmount(rateTax[l]))));
        }
        EXPECT_EQ(amount(m.TotalFree), free);
        EXPECT_EQ(amount(m.TotalInvoiceFree), freeInvoices);
        EXPECT_EQ(amount(m.TotalTax), tax);
        EXPECT_EQ(amount(m.TotalSale), total);
        EXPECT_EQ(m.ReceiptCount.toLongLong(), receipts);
        EXPECT_EQ(m.InvoiceCount.toLongLong(), invoices);
        EXPECT_EQ(m.CancelledReceiptCount.toLongLong(), cancelled);
        EXPECT_EQ(amount(m.CancelledReceiptTotal), cancelledTotal);
        EXPECT_EQ(m.ResetCount.toLongLong(), resets);
        EXPECT_TRUE(hasLine(sectionLines, pairLine("Suma PTU:", FormatAmount(tax))));
        EXPECT_TRUE(
            hasLine(sectionLines, pairLine(w("Należność:"), currencies[p] + ' ' + FormatAmount(total))));
        EXPECT_TRUE(hasLine(sectionLines, pairLine(w("Ilość paragonów:"), QByteArray::number(receipts))));
        // The cancelled total is searched in all lines, not only in the section that ends at the
        // receipt count.
        EXPECT_TRUE(hasLine(lines, pairLine(w("Wart. anul. paragonów:"), FormatAmount(cancelledTotal))));
    }
}
