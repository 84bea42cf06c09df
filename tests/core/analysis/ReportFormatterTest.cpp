/*
 * Exercises TDailyReportFormatter (aliased F) end to end: single-line primitives, periodical
 * reports built with PeriodicalReport, per-report files written by SaveAll, event blocks such as
 * resets, rate changes and card closures, and the standalone FastTaxReport text. Each test fills a
 * formatter with RFMRecord values through Add or the fixture's load helper, sets LineLen and the
 * optional flags first, then reads Lines(), HeldLines() or the files in the fixture's temporary
 * directory. Held lines stay out of Lines() until FlushHeldLines moves them over in order. Init
 * clears a formatter so the same object can be loaded and run again. Most expectations are built
 * from the shared pieces workedExample and workedBody, so a change in the body layout shows up in
 * many tests at once.
 */
#include "ReportFixtures.h"

#include "TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

using F = TDailyReportFormatter;

class ReportFormatterTest : public ::testing::Test
{
protected:
    // Format settings are global and assignable, so every test starts from the Polish preset,
    // whatever an earlier test left there; dates such as 15-03-2024 depend on it.
    void SetUp() override { FormatSettings() = TFormatSettings::Polish(); }

    // The trailing slash lets fileName append a bare name, and SaveAll receives this same string
    // as its target directory.
    QString dirName() const { return FDir.path() + u'/'; }
    QString fileName(const char *aName) const { return dirName() + QLatin1String(aName); }
    // Splits on CRLF pairs; the piece after the last pair is always appended, so "a\r\nb\r\n"
    // gives {"a", "b", ""}. Callers that compare whole files chop the final two bytes first to
    // avoid that empty tail.
    static QList<QByteArray> splitCrLf(const QByteArray &aData)
    {
        QList<QByteArray> lines;
        qsizetype from = 0;
        // Each pass copies the text between from and the next pair, then skips the two separator
        // bytes.
        for (qsizetype p; (p = aData.indexOf("\r\n", from)) >= 0; from = p + 2)
            lines.append(aData.mid(from, p - from));
        lines.append(aData.mid(from));
        return lines;
    }

    // GoogleTest builds a new fixture object per test, so each test writes its report files into a
    // fresh directory that QTemporaryDir removes on destruction.
    QTemporaryDir FDir;
};

// The report of the worked example: A at 23 %, 123.00 gross.
RFMRecord workedExample(int aNumber = 5, TDateTime aDate = day(15))
{
    // Rate 0 (letter A) at 23 with 123.00 gross and 23.00 tax; the formatter prints the net
    // SP.OP.A as 123.00 - 23.00 = 100.00, as workedBody expects.
    RFMRecord r = dailyReport(aNumber, aDate, {{0, "23"}}, {{0, "123.00"}}, "23.00", "123.00", "12");
    return r;
}

// The ten body lines shared by the periodical report and the per-report file; six of them are not
// separators, which is where the usual "Ilość pozycji: 6" comes from. The report number appears
// padded to four digits.
QList<QByteArray> workedBody(const QByteArray &aDate = "15-03-2024", const QByteArray &aNumber = "0005")
{
    return {pairLine(aDate, "Nr raportu:  " + aNumber),
            separator(),
            pairLine("SP.OP.A", "100.00"),
            pairLine("Kwota PTU A", "23.00"),
            pairLine("Suma PTU:", "23.00"),
            separator(),
            pairLine(w("Należność:"), "PLN 123.00"),
            separator(),
            pairLine(w("Ilość paragonów:"), "12"),
            separator()};
}

} // namespace

TEST_F(ReportFormatterTest, LinePrimitives)
{
    F f;
    f.LineLen = 10;
    // At LineLen 10 the amount scale shows up: 123400 prints as 12.34. The joined "Suma PTU:12.34"
    // is 14 characters, longer than the line, so label and value meet with no gap instead of being
    // cut.
    f.AddAmount("Suma PTU:", 123400);
    f.AddPair("AB", "CD");
    // A label that fills the line exactly gets no gap; a shorter one with an empty value is padded
    // with trailing spaces up to LineLen.
    f.AddPair("ABCDEFGHIJ", "");
    f.AddPair("ABC", "");
    // Text longer than the line passes through unchanged; "ABC" gets (10 - 3) / 2 = 3 leading
    // spaces and no trailing ones, and the empty text gets (10 - 0) / 2 = 5 spaces.
    f.AddCentred("LONGER THAN TEN");
    f.AddCentred("ABC");
    f.AddCentred("");
    f.AddSeparator();
    EXPECT_LINES(f.Lines(), (QList<QByteArray>{"Suma PTU:12.34", "AB      CD", "ABCDEFGHIJ", "ABC       ",
                                               "LONGER THAN TEN", "   ABC", "     ", "~~~~~~~~~~"}));

    // Held lines wait for the flush, in order.
    f.AddPair("X", "1", true);
    // The true flag sends the separator to the held list as well, after the held pair.
    f.AddSeparator(true);
    // Held lines are not counted in Lines() until the flush, so the size stays at the eight lines
    // above.
    EXPECT_EQ(f.Lines().size(), 8);
    EXPECT_LINES(f.HeldLines(), (QList<QByteArray>{"X        1", "~~~~~~~~~~"}));
    // The flush appends the held lines to Lines() in their order and leaves the held list empty.
    f.FlushHeldLines();
    EXPECT_TRUE(f.HeldLines().isEmpty());
    EXPECT_LINES(f.Lines().mid(8), (QList<QByteArray>{"X        1", "~~~~~~~~~~"}));

    // -5 is half of a hundredth of a cent and prints as 0.00 with no sign, while -50 is half a
    // cent and rounds away from zero to -0.01.
    f.AddAmount("Zwrot:", -5);
    f.AddAmount("Zwrot:", -50);
    EXPECT_LINES(f.Lines().mid(10), (QList<QByteArray>{"Zwrot:0.00", "Zwrot:-0.01"}));
}

TEST_F(ReportFormatterTest, WorkedExampleInPeriodicalRun)
{
    F f;
    f.LineLen = 40;
    f.NIP = "1234567890";
    f.FiscalNo = "ABC12345678";
    f.Add(workedExample());
    // The header range is "1" followed by the eleven-character right-justified "9", which gives
    // the expected value "1          9".
    f.AddHeader("1", QByteArray::number(9).rightJustified(11, ' '), true);
    // The header's second line carries the current date, so the expectation formats Now() the same
    // way and converts it to cp1250 bytes.
    const QByteArray today = unicodeToCp1250(FormatFiscalDate(Now()));
    // The last argument asks for the full data, so the daily body is printed between the header
    // and the summary.
    f.PeriodicalReport(true, {}, {}, true);

    QList<QByteArray> expected{pairLine("NIP: 1234567890", ""),
                               pairLine(today, ""),
                               separator(),
                               "            RAPORT FISKALNY",
                               "                OKRESOWY",
                               pairLine("Podany Zakres nr:", "1          9"),
                               pairLine("Obejmuje daty:", "15-03-2024 15-03-2024"),
                               pairLine("Obejmuje numery:", "         5          5")};
    expected += workedBody();
    // The trailer counts the body's six non-separator lines; no rate block was loaded, so nothing
    // else is added.
    expected += {pairLine(w("Ilość pozycji:"), "6"), separator()};
    ASSERT_GE(f.Lines().size(), expected.size());
    EXPECT_LINES(f.Lines().mid(0, expected.size()), expected);
    // Spot checks of exact padding: "Obejmuje daty:" has 14 characters, then 5 spaces and the
    // 21-character date range, which fills the 40 columns.
    EXPECT_EQ(f.Lines()[6], "Obejmuje daty:     15-03-2024 15-03-2024");
    EXPECT_EQ(f.Lines()[10], "SP.OP.A                           100.00");
    EXPECT_EQ(f.Lines()[14], w("Należność:                    PLN 123.00"));

    // The summary follows, then the footer with the unique number split after its letters.
    EXPECT_LINES(f.Lines().mid(expected.size(), 4),
                 (QList<QByteArray>{w("         ŁĄCZNY RAPORT OKRESOWY"), separator(),
                                    pairLine("Zakres dat: ", "15-03-2024 15-03-2024"),
                                    pairLine("Zakres nr: ", "         5          5")}));
    // The periodical footer is an empty line followed by the centred fiscal number.
    EXPECT_LINES(f.Lines().mid(f.Lines().size() - 2), (QList<QByteArray>{"", "              ABC 12345678"}));
}

TEST_F(ReportFormatterTest, CheckValueFollowsTheTrailerInPeriodicalRuns)
{
    F f;
    f.LineLen = 40;
    RFMRecord r = workedExample();
    r.ECopyCRC = "0123ABCD";
    f.Add(r);
    // The check value is looked up after the trailer because the body itself does not print it.
    f.PeriodicalReport(false, {}, {}, true);
    const qsizetype t = indexOfPrefix(f.Lines(), w("Ilość pozycji:"));
    ASSERT_GT(t, 0);
    // "0123ABCD" is centred on its own line, (40 - 8) / 2 = 16 spaces, between two separators
    // after the count.
    EXPECT_LINES(f.Lines().mid(t, 4), (QList<QByteArray>{pairLine(w("Ilość pozycji:"), "6"), separator(),
                                                         "                0123ABCD", separator()}));
}

TEST_F(ReportFormatterTest, WorkedExampleInItsOwnFile)
{
    F f;
    f.LineLen = 40;
    f.NIP = "1234567890";
    f.FiscalNo = "ABC12345678";
    // SaveAll writes the range file under this name in addition to the numbered per-report files.
    f.SetReportFileName(fileName("range.txt"));
    RFMRecord r = workedExample();
    r.ECopyCRC = "0123ABCD"; // not printed in the per-report files
    f.Add(r);
    // Each report goes to a file named after its number padded to four digits, here 0005.txt.
    f.SaveAll(dirName(), true);

    QList<QByteArray> expected{pairLine("NIP: 1234567890", ""),
                               pairLine("15-03-2024", ""),
                               separator(),
                               "         RAPORT FISKALNY DOBOWY",
                               separator(),
                               pairLine("PTU A", "23.00%"),
                               separator()};
    expected += workedBody();
    // The file ends with two lines of 20 spaces and the fiscal number written in one piece, not
    // split as in the periodical footer.
    expected += {pairLine(w("Ilość pozycji:"), "7"), separator(), QByteArray(20, ' '), QByteArray(20, ' '),
                 "              ABC12345678"};
    const QByteArray data = readFile(fileName("0005.txt"));
    QByteArray expectedData;
    for (const QByteArray &l : expected)
        expectedData += l + "\r\n";
    // The comparison is byte for byte, so every line, the last one included, must end in CRLF.
    EXPECT_EQ(data, expectedData);
    EXPECT_TRUE(QFile::exists(fileName("range.txt")));
}

TEST_F(ReportFormatterTest, ResetBetweenReportsLandsInTheNextReportsFile)
{
    F f;
    f.LineLen = 40;
    // The reset follows report 7 in the record list, so its block belongs to report 8 even though
    // its date falls on report 8's day.
    RFMRecord reset = resetRecord(day(15) + 0.5, "3", "2");
    reset.ResetDBCount = "1";
    load(f, {rateChange(day(1), {{0, "23"}}, true), workedExample(7, day(14)), reset,
             workedExample(8, day(15))});
    f.SaveAll(dirName(), true);

    const QList<QByteArray> seven = splitCrLf(readFile(fileName("0007.txt")));
    EXPECT_EQ(indexOfPrefix(seven, w("ZEROWANIE")), -1);
    EXPECT_TRUE(hasLine(seven, pairLine(w("Ilość pozycji:"), "7")));

    const QList<QByteArray> eight = splitCrLf(readFile(fileName("0008.txt")));
    const qsizetype body = indexOfPrefix(eight, w("Ilość paragonów:"));
    ASSERT_GT(body, 0);
    // The reset block sits after the receipt count and before the trailer; the count 12 is the
    // file's usual 7 plus the block's five non-separator lines.
    EXPECT_LINES(eight.mid(body + 1, 10),
                 (QList<QByteArray>{separator(), w("         ZEROWANIE PAMIĘCI RAM"), separator(),
                                    pairLine("Data: 15-03-2024", ""), pairLine("Numer: 3", ""),
                                    pairLine(w("Zewnętrzne"), ""), pairLine("Baza Tow. niezerowana", ""),
                                    separator(), pairLine(w("Ilość pozycji:"), "12"), separator()}));

    // In the periodical report the block sits in the same place, with the time when asked for.
    f.ResetFullDateFormat = true;
    // With ResetFullDateFormat the block's date line also shows the time, 12:00 from day(15) +
    // 0.5.
    f.PeriodicalReport(false, {}, {}, true);
    const qsizetype r = indexOfPrefix(f.Lines(), w("         ZEROWANIE"));
    ASSERT_GT(r, 0);
    // The report's date line comes first, so the block is printed after report 8's body and not
    // before it.
    EXPECT_LT(indexOfPrefix(f.Lines(), "15-03-2024"), r);
    EXPECT_EQ(f.Lines()[r + 2], pairLine("Data: 15-03-2024 12:00", ""));
    // The periodical count of 11 is the file's 12 without the rate line that only the per-report
    // file prints.
    EXPECT_EQ(f.Lines()[r + 7], pairLine(w("Ilość pozycji:"), "11"));
}

TEST_F(ReportFormatterTest, DatabaseChangeLines)
{
    // Each case pairs a DBChangeCount value with the body line it should produce: "TAK" prints the
    // label alone, while a number adds a colon and the count.
    struct Case {
        const char *Count;
        QByteArray Line;
    } cases[] = {
        {"TAK", pairLine("Wykonano zmiany w bazie tow.", "")},
        {"3", pairLine("Wykonano zmiany w bazie tow.:", "3")},
    };
    for (const Case &c : cases) {
        F f;
        f.LineLen = 40;
        RFMRecord r = workedExample();
        r.DBChangeCount = c.Count;
        f.Add(r);
        f.PeriodicalReport(false, {}, {}, true);
        const qsizetype i = indexOfPrefix(f.Lines(), "Wykonano");
        ASSERT_GT(i, 0) << c.Count;
        EXPECT_EQ(f.Lines()[i], c.Line);
        // The change line is preceded by a separator, and two lines later comes the trailer
        // counting 6 + 1 = 7.
        EXPECT_EQ(f.Lines()[i - 1], separator());
        EXPECT_EQ(f.Lines()[i + 2], pairLine(w("Ilość pozycji:"), "7"));
        // The summary counts reports with a change, "TAK" as one.
        EXPECT_TRUE(hasLine(f.Lines(), pairLine("Wykonano zmiany w bazie tow.:", "1"))) << c.Count;
    }
}

TEST_F(ReportFormatterTest, EventBlocks)
{
    F f;
    f.LineLen = 40;
    // IsFiscal is set so the fiscalization and end-of-fiscal-mode blocks are printed.
    f.IsFiscal = true;
    RFMRecord card;
    card.RecordType = fmrtCloseCard;
    card.Card.CardNo = 4;
    card.Card.CloseDate = day(2) + 0.75;
    RFMRecord card2013 = card;
    card2013.RecordType = fmrtCloseCard2013;
    card2013.Card.ID = "KARTA";
    card2013.ECopyCRC = "ABCDEF";
    RFMRecord end;
    end.RecordType = fmrtEndOfData;
    end.Date = day(3) + 0.5;
    RFMRecord first = workedExample(1, day(1));
    first.FiscalizationDate = day(1) + 0.25;
    // The first rate change carries the initial flag and prints as "POCZ. WAR. ST."; the later one
    // prints as "ZMIANA STAWEK PTU". A rate of 98.99 prints as SP.ZW.PTU.
    load(f, {rateChange(day(1), {{0, "23"}, {3, "98.99"}, {5, "5"}, {6, "98.99"}}, true), first,
             rateChange(day(2), {{0, "8"}, {3, "98.99"}}), card, card2013, end});
    f.PeriodicalReport(false, {}, {}, true);
    const auto &lines = f.Lines();
    // Event blocks are checked relative to the header's last line, since the header's length
    // depends on the options set.
    const qsizetype start = indexOfPrefix(lines, "Obejmuje numery:") + 1;
    EXPECT_LINES(lines.mid(start, 8),
                 (QList<QByteArray>{separator(), pairLine("01-03-2024", "POCZ. WAR. ST."), separator(),
                                    pairLine("PTU A", "23.00%"), pairLine("PTU D", "SP.ZW.PTU"),
                                    pairLine("PTU F", "5.00%"), pairLine("G", "SP.ZW.PTU"), separator()}));
    // The fiscalization block prints day(1) + 0.25 as 06:00 and comes right after the rate block,
    // ahead of the first report.
    EXPECT_LINES(lines.mid(start + 8, 3), (QList<QByteArray>{"              FISKALIZACJA",
                                                             pairLine("01-03-2024 06:00", ""), separator()}));
    // Rate lines before the report count towards it: 4 rates + 2 fiscalization + 6 of its own.
    EXPECT_TRUE(hasLine(lines, pairLine(w("Ilość pozycji:"), "12")));
    // Both closing-card blocks use 18:00 from day(2) + 0.75; the 2013 record adds a label built
    // from its ID and the card number padded to four digits, plus its centred check value.
    const qsizetype change = indexOfPrefix(lines, "02-03-2024");
    ASSERT_GT(change, 0);
    EXPECT_LINES(
        lines.mid(change, 16),
        (QList<QByteArray>{
            pairLine("02-03-2024", "ZMIANA STAWEK PTU"), separator(), pairLine("PTU A", "8.00%"),
            pairLine("PTU D", "SP.ZW.PTU"), separator(), w("           ZAMKNIĘCIE NOŚNIKA"),
            pairLine("02-03-2024 18:00", w("Nr nośnika: 4")), separator(), w("           ZAMKNIĘCIE NOŚNIKA"),
            pairLine("02-03-2024 18:00", " Etykieta: KARTA.0004"), "                 ABCDEF", separator(),
            "        KONIEC TRYBU FISKALNEGO", pairLine("03-03-2024 12:00", ""), separator(),
            w("         ŁĄCZNY RAPORT OKRESOWY")}));
}

TEST_F(ReportFormatterTest, CurrencyChangeShownInTheNextReportsFile)
{
    F f;
    f.LineLen = 40;
    // The first currency record gets its own record type, so it is not shown as a change block.
    RFMRecord firstSet = currencyChange(day(1), "PLN");
    firstSet.RecordType = fmrtFirstCurrencySet;
    // The change to EUR is dated after report 4, so its block opens report 5's file and not report
    // 4's.
    load(f, {firstSet, workedExample(4, day(14)), currencyChange(day(14) + 0.9, "EUR"),
             workedExample(5, day(15)), workedExample(6, day(16))});
    f.SaveAll(dirName(), true);
    const QList<QByteArray> five = splitCrLf(readFile(fileName("0005.txt")));
    EXPECT_LINES(five.mid(7, 4),
                 (QList<QByteArray>{"             ZMIANA WALUTY", pairLine("14-03-2024", "Waluta: EUR"),
                                    separator(), pairLine("15-03-2024", "Nr raportu:  0005")}));
    EXPECT_TRUE(hasLine(five, pairLine(w("Należność:"), "EUR 123.00")));
    // 9 is the file's usual 7 plus the two non-separator lines of the currency block.
    EXPECT_TRUE(hasLine(five, pairLine(w("Ilość pozycji:"), "9")));
    const QList<QByteArray> six = splitCrLf(readFile(fileName("0006.txt")));
    // The block is printed once; report 6 only carries the new currency on its amounts.
    EXPECT_EQ(indexOfPrefix(six, "             ZMIANA WALUTY"), -1);
    EXPECT_TRUE(hasLine(six, pairLine(w("Należność:"), "EUR 123.00")));
}

TEST_F(ReportFormatterTest, SummaryOnlyStartsWithItsTitle)
{
    // Each case gives a line length, the full-data flag and the lines the range file must start
    // with.
    struct Case {
        int LineLen;
        bool FullData;
        QList<QByteArray> Start;
    } cases[] = {
        {40, false, {w("         ŁĄCZNY RAPORT OKRESOWY"), separator()}},
        {20, false, {w("   ŁĄCZNY RAPORT"), "      OKRESOWY", separator(20)}},
        {40, true, {pairLine("NIP: 1234567890", "")}},
    };
    for (const Case &c : cases) {
        F f;
        f.LineLen = c.LineLen;
        f.NIP = "1234567890";
        f.SetReportFileName(fileName("range.txt"));
        f.Add(workedExample());
        f.PeriodicalReport(false, {}, {}, c.FullData);
        // The final CRLF is chopped so splitCrLf returns no empty last element and the file can be
        // compared with Lines() line for line.
        const QList<QByteArray> lines = splitCrLf(readFile(fileName("range.txt")).chopped(2));
        EXPECT_LINES(lines.mid(0, c.Start.size()), c.Start) << c.LineLen << c.FullData;
        EXPECT_LINES(lines, f.Lines());
    }
}

TEST_F(ReportFormatterTest, PeriodTaxLabelsFollowTheRateStates)
{
    struct Case {
        const char *Name;
        std::vector<RFMRecord> Records;
        QByteArray Expected; // empty: no tax line of A
    };
    // The reports pass 0.00 tax on purpose; the expected values show the tax computed from the
    // gross and the rate in force.
    const auto report = [](int n, const char *rate) {
        return dailyReport(n, day(n), {{0, rate}}, {{0, "123.00"}}, "0.00", "123.00");
    };
    Case cases[] = {
        {"constant",
         {rateChange(day(1), {{0, "23"}}, true), report(1, "23"), report(2, "23")},
         pairLine("Kwota PTU A", "46.00")},
        {"changed",
         {rateChange(day(1), {{0, "23"}}, true), report(1, "23"), rateChange(day(2), {{0, "8"}}),
          report(2, "8")},
         pairLine("Kwota PTU A+", "32.11")},
        {"free", {rateChange(day(1), {{0, "98.99"}}, true), report(1, "98.99"), report(2, "98.99")}, {}},
    };
    for (Case &c : cases) {
        F f;
        f.LineLen = 40;
        for (RFMRecord &r : c.Records) {
            // Rate changes reach the formatter twice, through AddTaxChange and then through Add
            // like any other record.
            if (r.RecordType == fmrtPTUChange)
                f.AddTaxChange(r);
            f.Add(r);
        }
        f.PeriodicalReport(false, {}, {}, false);
        const qsizetype i = indexOfPrefix(f.Lines(), "Kwota PTU A");
        if (c.Expected.isEmpty()) {
            EXPECT_EQ(i, -1) << c.Name;
            // A letter at 98.99 prints no tax line; its sales go to SP.ZW.A, 2 * 123.00 = 246.00.
            EXPECT_TRUE(hasLine(f.Lines(), pairLine("SP.ZW.A", "246.00"))) << c.Name;
        } else {
            ASSERT_GE(i, 0) << c.Name;
            EXPECT_EQ(f.Lines()[i], c.Expected) << c.Name;
        }
    }
}

TEST_F(ReportFormatterTest, ResetLimitWarning)
{
    // Ten resets are the last count without a warning; the eleventh adds it.
    for (const int resets : {10, 11}) {
        F f;
        f.LineLen = 40;
        f.FiscalNo = "ABC12345678";
        for (int i = 0; i < resets; ++i)
            f.Add(resetRecord(day(1), "1"));
        f.Add(workedExample(1, day(2)));
        // Outside the range too: the limit counts every reset added.
        f.Add(workedExample(2, day(3)));
        // Restricting the range to report 2 leaves the day-1 resets outside it, yet they are still
        // counted.
        f.PeriodicalReport(true, "2", "2", false);
        const QByteArray warning = w("       PRZEKROCZONO LIMIT ZEROWAŃ");
        EXPECT_EQ(hasLine(f.Lines(), warning), resets > 10) << resets;
        if (resets > 10) {
            // The warning sits just before the footer's separator, empty line and split fiscal
            // number.
            EXPECT_LINES(f.Lines().mid(f.Lines().size() - 4),
                         (QList<QByteArray>{warning, separator(), "", "              ABC 12345678"}));
        }
        // Resets before the range still count in its summary.
        EXPECT_TRUE(hasLine(f.Lines(), pairLine(w("Ilość zerowań RAM:"), QByteArray::number(resets))));
    }
}

TEST_F(ReportFormatterTest, ResetsAreCountedInTheSummary)
{
    F f;
    f.LineLen = 40;
    RFMRecord r = workedExample(1, day(2));
    r.ResetCount = "2";
    r.CancelledReceiptCount = "3";
    r.CancelledReceiptTotal = "7.5";
    load(f, {resetRecord(day(1)), r});
    f.PeriodicalReport(false, {}, {}, false);
    // 3 is the one reset record plus the report's own ResetCount of 2.
    EXPECT_TRUE(hasLine(f.Lines(), pairLine(w("Ilość zerowań RAM:"), "3")));
    // The cancelled total "7.5" is printed with two decimals.
    EXPECT_TRUE(hasLine(f.Lines(), pairLine(w("Wart. anul. paragonów:"), "7.50")));
    EXPECT_TRUE(hasLine(f.Lines(), pairLine(w("Ilość anul. paragonów:"), "3")));
}

TEST_F(ReportFormatterTest, FastTaxReportWithZeros)
{
    F f;
    f.LineLen = 40;
    // Apart from the range and dates, this call passes nonzero values only in the third to fifth
    // and seventh places, yet every tax and sale line prints 0.00.
    const QByteArray text = f.FastTaxReport(0, 0, 230000, 80000, 50000, 0, 989900, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                            1, day(1) + 0.5, 9, day(2));
    // The text uses CRLF line ends and ends with one, so splitting on '\n' leaves an empty last
    // element and a '\r' on every other line.
    QList<QByteArray> lines = text.split('\n');
    ASSERT_EQ(lines.takeLast(), "");
    for (QByteArray &l : lines) {
        ASSERT_TRUE(l.endsWith('\r'));
        l.chop(1);
    }
    const QString shortDate = FormatSettings().ShortDateFormat;
    QList<QByteArray> expected{
        w("Podsumowanie sprzedaży na podstawie paragonów"),
        pairLine(w("Obejmuje zakres numerów"), ""),
        pairLine("Od: ", "1"),
        pairLine("Do: ", "9"),
        pairLine("Obejmuje zakres dat", ""),
        pairLine("Od: ", unicodeToCp1250(QDate(2024, 3, 1).toString(shortDate)) + " 12:00:00"),
        pairLine("Do: ", unicodeToCp1250(QDate(2024, 3, 2).toString(shortDate))),
        separator()};
    // All seven letters A to G get a tax line and a sales line, zero or not.
    for (char l = 'A'; l <= 'G'; ++l)
        expected.append(pairLine(QByteArray("Kwota PTU ") + l, "0.00"));
    expected.append(separator());
    for (char l = 'A'; l <= 'G'; ++l)
        expected.append(pairLine(QByteArray("SP.OP.") + l, "0.00"));
    expected += {separator(), pairLine("Suma PTU:", "0.00"), pairLine(w("Należność:"), "0.00")};
    EXPECT_LINES(lines, expected);

    const QByteArray sales = f.FastTaxReport(24600, 999, 230000, 0, 0, 0, 0, 0, 0, 12300, 12300, 0, 0, 0, 0,
                                             0, 1, day(1), 1, day(1));
    EXPECT_TRUE(sales.contains(pairLine("Kwota PTU A", "0.23") + "\r\n"));
    EXPECT_TRUE(sales.contains(pairLine("SP.OP.B", "1.23") + "\r\n"));
    EXPECT_TRUE(sales.contains(pairLine("Suma PTU:", "0.23") + "\r\n"));
    // 24600 prints as 2.46, the same ten-thousandths scale as AddAmount.
    EXPECT_TRUE(sales.contains(pairLine(w("Należność:"), "2.46") + "\r\n"));
}

TEST_F(ReportFormatterTest, InvoiceLinesAndCumulativeSection)
{
    F f;
    f.LineLen = 40;
    // AddInvoice adds the invoice (FV) lines to the body, and AddTotals adds the cumulative
    // NARASTAJĄCO section.
    f.AddInvoice = true;
    f.AddTotals = true;
    RFMRecord r = workedExample();
    r.TotalInvoice[0] = "24.60";
    r.TotalInvoiceTax = "4.60";
    r.TotalInvoiceSale = "24.60";
    r.InvoiceCount = "1";
    r.TotalPTURate[0] = "100.00";
    r.TotalTaxFromBegin = "100";
    r.TotalSaleFromBegin = "540";
    load(f, {rateChange(day(1), {{0, "23"}}, true), r});
    f.PeriodicalReport(false, {}, {}, true);
    const qsizetype i = indexOfPrefix(f.Lines(), "SP.OP.A");
    ASSERT_GT(i, 0);
    // Invoice figures add to the receipts: SP.OP.AFV 24.60 - 4.60 = 20.00, Suma PTU 23.00 + 4.60 =
    // 27.60 and Należność 123.00 + 24.60 = 147.60. The count 14 is 6 body lines, 2 FV lines, the
    // invoice count, 4 cumulative lines and the rate line.
    EXPECT_LINES(
        f.Lines().mid(i, 17),
        (QList<QByteArray>{
            pairLine("SP.OP.A", "100.00"), pairLine("SP.OP.AFV", "20.00"), pairLine("Kwota PTU A", "23.00"),
            pairLine("Kwota PTU AFV", "4.60"), pairLine("Suma PTU:", "27.60"), separator(),
            pairLine(w("Należność:"), "PLN 147.60"), separator(), pairLine(w("Ilość paragonów:"), "12"),
            pairLine(w("Ilość faktur:"), "1"), separator(), w("              NARASTAJĄCO"),
            pairLine("Kwota PTU A", "100.00"), pairLine("Suma PTU:", "100.00"),
            pairLine(w("Należność:"), "PLN 540.00"), separator(), pairLine(w("Ilość pozycji:"), "14")}));
    EXPECT_TRUE(hasLine(f.Lines(), pairLine("Kwota PTU AFV", "4.60")));
    EXPECT_TRUE(hasLine(f.Lines(), pairLine(w("Ilość faktur:"), "1")));

    // Without invoice figures the invoice lines can be left out.
    f.SkipInvoiceIfEmpty = true;
    r.TotalInvoice[0] = "0.00";
    // Init clears the records and output of the first run; without it the second load would add to
    // them.
    f.Init();
    load(f, {rateChange(day(1), {{0, "23"}}, true), r});
    f.PeriodicalReport(false, {}, {}, true);
    EXPECT_EQ(indexOfPrefix(f.Lines(), "SP.OP.AFV"), -1);
}

// Taxi data: an ordinary letter, a flat-rate letter (type 3), a lump-sum letter (type 4) and a
// free one, in a daily body and in the summary.
TEST_F(ReportFormatterTest, TaxiFlatAndLumpSumLetters)
{
    F f;
    f.LineLen = 40;
    f.TaxiVersion = true;
    const std::initializer_list<std::pair<int, const char *>> rates{
        {0, "23"}, {1, "15"}, {2, "5"}, {3, "98.99"}};
    RFMRecord change = rateChange(day(1), rates, true);
    RFMRecord report = dailyReport(
        1, day(1), rates, {{0, "123.00"}, {1, "115.00"}, {2, "50.00"}, {3, "10.00"}}, "38.00", "298.00");
    // The same types go on the rate change and the report: type 3 turns B into BR and type 4
    // prints C as R.
    change.TaxType[1] = report.TaxType[1] = 3;
    change.TaxType[2] = report.TaxType[2] = 4;
    load(f, {change, report});
    f.PeriodicalReport(false, {}, {}, true);

    const auto &lines = f.Lines();
    const qsizetype body = indexOfPrefix(lines, "SP.OP.A");
    ASSERT_GT(body, 0);
    // Letter D at 98.99 is exempt and joins A in "Należność:  A,D", 123.00 + 10.00 = 133.00; BR
    // and R share one line, 115.00 + 50.00 = 165.00.
    EXPECT_LINES(lines.mid(body, 16),
                 (QList<QByteArray>{pairLine("SP.OP.A", "100.00"), pairLine(w("SP.OP.BR-ryczałt"), "100.00"),
                                    pairLine("SP.OP.R", "50.00"), pairLine("SP.ZW.D", "10.00"),
                                    pairLine("Kwota PTU A", "23.00"), pairLine("Kwota PTU BR", "15.00"),
                                    pairLine("Suma PTU A", "23.00"), pairLine("Suma PTU BR,CR", "15.00"),
                                    separator(), pairLine(w("Należność:  A,D"), "PLN 133.00"),
                                    pairLine(w("Należność:  BR,R"), "PLN 165.00"), separator(),
                                    pairLine(w("Ilość paragonów:"), "1"), separator(),
                                    // 12 of the body and the 4 rate lines of the block before it
                                    pairLine(w("Ilość pozycji:"), "16"), separator()}));

    // The search starts after the body's match to find the summary's copy of the same lines.
    const qsizetype summary = indexOfPrefix(lines, "SP.OP.A", body + 1);
    ASSERT_GT(summary, body);
    // The summary gives BR and R their own Należność lines and prints no "Suma PTU BR,CR" line.
    EXPECT_LINES(lines.mid(summary, 14),
                 (QList<QByteArray>{pairLine("SP.OP.A", "100.00"), pairLine(w("SP.OP.BR-ryczałt"), "100.00"),
                                    pairLine("SP.OP.R", "50.00"), pairLine("SP.ZW.D", "10.00"),
                                    pairLine("Kwota PTU A", "23.00"), pairLine("Kwota PTU BR", "15.00"),
                                    pairLine("Suma PTU A", "23.00"), separator(),
                                    pairLine(w("Należność:  A,D"), "PLN 133.00"),
                                    pairLine(w("Należność:  BR"), "PLN 115.00"),
                                    pairLine(w("Należność:  R"), "PLN 50.00"), separator(),
                                    pairLine(w("Ilość paragonów:"), "1"), separator()}));
}

// A second run over the same records gives the same text: positions left over from events
// after the last report of one run do not leak into the next.
TEST_F(ReportFormatterTest, RepeatedRunsAgree)
{
    F f;
    f.LineLen = 40;
    load(f,
         {rateChange(day(1), {{0, "23"}}, true), workedExample(1, day(1)), rateChange(day(2), {{0, "8"}})});
    f.PeriodicalReport(false, {}, {}, true);
    const QList<QByteArray> first = f.Lines();
    f.PeriodicalReport(false, {}, {}, true);
    EXPECT_LINES(f.Lines(), first);
    // 7 is the body's 6 plus the first rate block's line; the day-2 change after the only report
    // must not raise it on the second run.
    EXPECT_TRUE(hasLine(first, pairLine(w("Ilość pozycji:"), "7")));
}

// A reset after the last report waits for a report not yet made; it must not turn up in the
// first per-report file.
TEST_F(ReportFormatterTest, ResetAfterTheLastReportStaysOutOfTheFiles)
{
    F f;
    f.LineLen = 40;
    load(f, {workedExample(1, day(1)), workedExample(2, day(2)), resetRecord(day(3))});
    f.SaveAll(dirName(), true);
    for (const char *name : {"0001.txt", "0002.txt"}) {
        const QList<QByteArray> lines = splitCrLf(readFile(fileName(name)));
        EXPECT_EQ(indexOfPrefix(lines, w("         ZEROWANIE")), -1) << name;
        // Each file keeps its usual count of 7, so the trailing reset adds no lines to either.
        EXPECT_TRUE(hasLine(lines, pairLine(w("Ilość pozycji:"), "7"))) << name;
    }
}

TEST_F(ReportFormatterTest, ResetTitlesOfNewerDevices)
{
    struct Case {
        quint16 Type;
        bool SaleAfter;
        const char *Title;
    } cases[] = {
        {0x66FF, false, "ZEROWANIE PAMIĘCI RAM I PODRĘCZNEJ"},
        {0x0098, true, "ZEROWANIE BAZY TOW. *"},
        {0xFF11, true, "ZEROWANIE PAMIĘCI RAM * T"},
        {0x0001, false, "ZEROWANIE PAMIĘCI RAM"},
    };
    for (const Case &c : cases) {
        F f;
        f.LineLen = 40;
        RFMRecord r = resetRecord(day(2) + 0.5, "12", "Serwis");
        // The 2013 record type takes its title from ResetType and SaleAfterReset; the last case
        // falls back to the plain title.
        r.RecordType = fmrtRAMReset2013;
        r.ResetType = c.Type;
        r.SaleAfterReset = c.SaleAfter;
        // WriteResetBlock puts the block into the held lines only, which is why Lines() stays
        // empty.
        f.WriteResetBlock(r);
        const QByteArray title = w(c.Title);
        EXPECT_LINES(f.HeldLines(),
                     (QList<QByteArray>{QByteArray((40 - title.size()) / 2, ' ') + title, separator(),
                                        pairLine("Data: 02-03-2024 12:00", ""), pairLine("Numer: 12", ""),
                                        pairLine("Serwis", ""), separator()}));
        EXPECT_TRUE(f.Lines().isEmpty());
        // LinesCount already counts the block's four non-separator lines although none of them is
        // in Lines() yet.
        EXPECT_EQ(f.LinesCount(), 4);
    }
}

TEST_F(ReportFormatterTest, PharmacyChargesAndPricings)
{
    F f;
    f.LineLen = 40;
    f.PharmacyVersion = true;
    RFMRecord first = workedExample(1, day(1));
    first.Charge = "12.50";
    first.PricingCount = 3;
    first.CanceledPricingCount = 1;
    RFMRecord second = workedExample(2, day(2));
    // The second report uses the newer pharmacy record type and is still summed with the first.
    second.RecordType = fmrtNewPhmDailyReport2013;
    second.Charge = "0.75";
    second.PricingCount = 2;
    load(f, {first, second});
    f.PeriodicalReport(false, {}, {}, true);
    const auto &lines = f.Lines();
    const qsizetype body = indexOfPrefix(lines, w("Ilość paragonów:"));
    ASSERT_GT(body, 0);
    // Pharmacy lines follow the receipt count; the count 9 is 6 body lines plus the three pharmacy
    // lines.
    EXPECT_LINES(lines.mid(body, 7),
                 (QList<QByteArray>{pairLine(w("Ilość paragonów:"), "12"), separator(),
                                    pairLine(w("Opłaty razem:"), "12.50"), pairLine(w("Ilość wycen:"), "3"),
                                    pairLine(w("Ilość anul. wycen:"), "1"), separator(),
                                    pairLine(w("Ilość pozycji:"), "9")}));
    // The summary is located after its currency line so its totals are not confused with the
    // body's.
    const qsizetype summary = indexOfPrefix(lines, "Waluta:");
    ASSERT_GT(summary, 0);
    const qsizetype charges = indexOfPrefix(lines, w("Opłaty razem:"), summary);
    ASSERT_GT(charges, 0);
    // Totals are summed over both reports: 12.50 + 0.75 = 13.25, 3 + 2 = 5 pricings, 1 + 0
    // cancelled, 12 + 12 = 24 receipts.
    EXPECT_LINES(lines.mid(charges - 2, 6),
                 (QList<QByteArray>{pairLine(w("Ilość paragonów:"), "24"), separator(),
                                    pairLine(w("Opłaty razem:"), "13.25"), pairLine(w("Ilość wycen:"), "5"),
                                    pairLine(w("Ilość anul. wycen:"), "1"), separator()}));
}

TEST_F(ReportFormatterTest, FiscalizationAndEndDatesCanBeOverridden)
{
    F f;
    f.LineLen = 40;
    f.IsFiscal = true;
    // The overrides win over the records: the fiscalization block uses day(1, 1) + 0.5 and the end
    // block day(2, 1) + 0.75 instead of the end record's day(3).
    f.FiscalStartDate = day(1, 1) + 0.5;
    f.FiscalEndDate = day(2, 1) + 0.75;
    RFMRecord end;
    end.RecordType = fmrtEndOfData;
    end.Date = day(3);
    load(f, {workedExample(1, day(1)), end});
    f.PeriodicalReport(false, {}, {}, true);
    EXPECT_TRUE(hasLine(f.Lines(), pairLine("01-01-2024 12:00", "")));
    EXPECT_TRUE(hasLine(f.Lines(), pairLine("02-01-2024 18:00", "")));
    // 8 is the body's 6 plus the fiscalization block's two lines.
    EXPECT_TRUE(hasLine(f.Lines(), pairLine(w("Ilość pozycji:"), "8")));

    // The per-report pass closes the open report before the end-of-fiscal-mode block.
    f.FiscalNo = "ABC12345678";
    f.SaveAll(dirName(), true);
    const QList<QByteArray> one = splitCrLf(readFile(fileName("0001.txt")).chopped(2));
    EXPECT_EQ(indexOfPrefix(one, "        KONIEC"), -1);
    // The file still ends with the unsplit fiscal number, so the end block did not land after it.
    EXPECT_EQ(one.last(), QByteArray("              ABC12345678"));
}

// Every import saves all report files again; files whose bytes would not change stay as they
// are, while a changed report is rewritten.
TEST_F(ReportFormatterTest, UnchangedReportFilesAreNotRewritten)
{
    F f;
    f.LineLen = 40;
    f.SetReportFileName(fileName("range.txt"));
    load(f, {workedExample(1, day(1)), workedExample(2, day(2))});
    f.SaveAll(dirName(), true);

    const QDateTime old(QDate(2001, 1, 1), QTime(12, 0));
    for (const char *name : {"0001.txt", "0002.txt", "range.txt"}) {
        QFile file(fileName(name));
        // setFileTime needs an open file, so each file is opened for read and write.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    // The second import repeats report 1 unchanged and changes only report 2's receipt count.
    f.Init();
    RFMRecord changed = workedExample(2, day(2));
    changed.ReceiptCount = "13";
    load(f, {workedExample(1, day(1)), changed});
    f.SaveAll(dirName(), true);

    EXPECT_EQ(QFileInfo(fileName("0001.txt")).lastModified(), old);
    EXPECT_NE(QFileInfo(fileName("0002.txt")).lastModified(), old);
    // The range file changes as well, since its summary sums the receipt counts.
    EXPECT_NE(QFileInfo(fileName("range.txt")).lastModified(), old);
    const QList<QByteArray> two = splitCrLf(readFile(fileName("0002.txt")));
    EXPECT_TRUE(hasLine(two, pairLine(w("Ilość paragonów:"), "13")));
}
