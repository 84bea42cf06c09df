/*
 * Tests for the daily report extractor and the helpers it reads printouts with. The helper tests
 * cover several things: amounts are parsed and formatted, dates and times are read, marker bytes
 * are blanked, graphics lines are collapsed and decoded, copy marks are added, and printouts are
 * split into lines. The Extractor tests load the fixtures with and without the newer line prefix
 * and check the small extractions. The Parse tests run TDailyReportExtractor::Parse over the
 * fixtures and over reports built line by line. The built lines go in through SetLines under a
 * made-up name, and TRecorded collects every record the extractor passes to its callback, in
 * order.
 */
#include "TestUtil.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/analysis/ECopyTexts.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"
#include "core/formats/IDFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace pelmar;
using pelmar::test::cp1250;

namespace
{

// Path of a test file under the analysis data folder; the name is read as UTF-8.
QString fixture(const char *aName)
{
    return test::dataPath(QStringLiteral("analysis/") + QString::fromUtf8(aName));
}

// Converts each line with test::cp1250, so a test can write Polish letters and marker glyphs in
// this UTF-8 source and still feed the extractor the single-byte text a printout holds.
QByteArrayList lines(const QStringList &aUtf8)
{
    QByteArrayList r;
    for (const QString &l : aUtf8)
        r << cp1250(l);
    return r;
}

// String literals in this file are UTF-8, so they are decoded here before any cp1250 conversion.
QString u(const char *aUtf8)
{
    return QString::fromUtf8(aUtf8);
}

// ------------------------------------------------------------------------------------------
// Helpers

TEST(ECopyHelpers, AmountsParseAndFormat)
{
    // The cases show that TAmount counts ten-thousandths: "3,00A" gives 30000 and "PLN 0,0001"
    // gives 1. Text around the number is skipped, either comma or point may separate the fraction,
    // and "--3" still reads as -30000.
    struct {
        const char *Text;
        TAmount Signed;
    } signedCases[] = {
        {"3,00A", 30000},  {"x1,50 ", 15000}, {"abc -12.5 zl", -125000},
        {"PLN 0,0001", 1}, {"  7", 70000},    {"--3", -30000},
    };
    for (const auto &c : signedCases)
        EXPECT_EQ(ParseSignedAmount(cp1250(u(c.Text))), c.Signed) << c.Text;
    // An empty text, text with no digits, or a number with two separators throws EConvertError.
    for (const char *bad : {"", "brak", "1,2,3", "1.2,3"})
        EXPECT_THROW(ParseSignedAmount(QByteArray(bad)), EConvertError) << bad;

    // ParseCurrencyText rounds to four places: "1,23456" is 1.23456 × 10000 = 12345.6, which
    // becomes 12346.
    struct {
        const char *Text;
        TAmount Value;
    } currencyCases[] = {
        {" 12,34 ", 123400}, {"12.34", 123400}, {"-0,5", -5000}, {"100", 1000000}, {"1,23456", 12346}};
    for (const auto &c : currencyCases)
        EXPECT_EQ(ParseCurrencyText(QByteArray(c.Text)), c.Value) << c.Text;
    // Unlike the signed parser, a text with no digits ("PLN") fails, and so do mixed separators.
    for (const char *bad : {"", "1.234,5", "1,2,3", "PLN"})
        EXPECT_THROW(ParseCurrencyText(QByteArray(bad)), EConvertError) << bad;
    // The Def forms return the given default instead of throwing, on empty text or on a number
    // that does not read. A leading word is still skipped: "Suma 12,5" gives 125000.
    EXPECT_EQ(ParseCurrencyTextDef(QByteArray(""), 7), 7);
    EXPECT_EQ(ParseCurrencyTextDef(QByteArray("x"), 7), 7);
    EXPECT_EQ(ParseAmountDef(QByteArray("Suma 1.2,3"), 9), 9);
    EXPECT_EQ(ParseAmountDef(QByteArray("Suma 12,5"), 9), 125000);

    // FormatAmount gives two decimals after a point, rounding half away from zero: 50 (0.005)
    // gives "0.01", -50 gives "-0.01" and 5 gives "0.00". AmountToText keeps up to four places
    // after a comma and drops trailing zeros, so 12345000 gives "1234,5".
    struct {
        TAmount Value;
        const char *Formatted;
        const char *Text;
    } formatCases[] = {
        {12345000, "1234.50", "1234,5"}, {1000000, "100.00", "100"}, {0, "0.00", "0"},
        {-52500, "-5.25", "-5,25"},      {12345, "1.23", "1,2345"},  {5, "0.00", "0,0005"},
        {50, "0.01", "0,005"},           {-50, "-0.01", "-0,005"},
    };
    for (const auto &c : formatCases) {
        EXPECT_EQ(FormatAmount(c.Value), QByteArray(c.Formatted)) << c.Value;
        EXPECT_EQ(AmountToText(c.Value), QByteArray(c.Text)) << c.Value;
    }
}

// TryAmountAtEnd and AmountAtEnd must succeed and fail on exactly the texts ParseAmount succeeds
// and fails on, and must give its value when they succeed.
TEST(ECopyHelpers, CopyFreeAmountAgreesWithParseAmount)
{
    const char *texts[] = {"·SUMA PLN   39,90  ",
                           "A: 123,45",
                           "-5,00",
                           "1.234,56",
                           ",50",
                           "5,",
                           "Suma 7",
                           "x 0,00005",
                           "bez liczby",
                           "",
                           "12 345,60",
                           "99999999999999,9999",
                           "1,23456789"};
    for (const char *t : texts) {
        const QByteArray text = cp1250(u(t));
        TAmount expected = -1;
        bool fails = false;
        // Whether ParseAmount throws decides the branch checked below. A failing text must make
        // the try form return false and make AmountAtEnd throw.
        try {
            expected = ParseAmount(text);
        } catch (const EPelmarError &) {
            fails = true;
        }
        TAmount v = -1;
        EXPECT_EQ(TryAmountAtEnd(text, v, false), !fails) << t;
        if (!fails) {
            EXPECT_EQ(v, expected) << t;
            EXPECT_EQ(AmountAtEnd(text), expected) << t;
        } else {
            EXPECT_THROW(AmountAtEnd(text), EPelmarError) << t;
        }
        // Ignoring blanks reads the number of the text without blanks.
        QByteArray bare = text;
        bare.replace(' ', QByteArray());
        bool bareFails = false;
        try {
            expected = ParseAmount(bare);
        } catch (const EPelmarError &) {
            bareFails = true;
        }
        EXPECT_EQ(TryAmountAtEnd(text, v, true), !bareFails) << t;
        if (!bareFails) {
            EXPECT_EQ(v, expected) << t;
        }
    }
}

// ParseDate reads dd-mm-yyyy past leading blanks and ignores what follows, as the report number
// after the date shows. An impossible date such as 31 February throws.
TEST(ECopyHelpers, DatesAndTimes)
{
    EXPECT_EQ(ParseDate(QByteArray("  12-03-2014 W00101")), EncodeDate(2014, 3, 12));
    EXPECT_THROW(ParseDate(QByteArray("31-02-2014")), EConvertError);
    EXPECT_THROW(ParseDate(QByteArray("xx-03-2014")), EConvertError);
    EXPECT_DOUBLE_EQ(ParseTime(QByteArray(" 21:05 ")), EncodeTime(21, 5, 0, 0));
    // ParseTime takes only hh:mm with blanks around it: no colon, an hour past 23, a minute past
    // 59, letters, or trailing text ("12:05 F1") all throw. Each of these failures carries the
    // same Polish message, which is checked word for word.
    for (const char *bad : {"2105", "25:00", "12:60", "ab:cd", "12:05 F1"}) {
        try {
            ParseTime(QByteArray(bad));
            ADD_FAILURE() << bad;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.message(), u("Zły format czasu")) << bad;
        }
    }
}

TEST(ECopyHelpers, BlankMarkers)
{
    // Each case pairs a printout line with its expected output. Marker glyphs turn into blanks. A
    // ‡ at the start keeps the line, but a ‡ further on blanks the whole line. Marker letters are
    // matched in either case, while the Polish letters ĄĘ survive, and a no-break space becomes a
    // plain blank.
    struct {
        const char *In;
        const char *Out;
    } cases[] = {
        {"¤ PARAGON ¨3,00A", "  PARAGON  3,00A"},
        {"‡ keeps the line", "‡ keeps the line"}, // ‡ first: the line stays
        {"koniec ‡", "        "},                 // ‡ later: the whole line goes blank
        {"ŘÖŞ řöş ĄĘ", "        ĄĘ"},             // case ignored; Polish letters kept
        {"a\u00A0b", "a b"},
    };
    // Output length must equal input length, so columns keep their positions after blanking.
    for (const auto &c : cases) {
        const QByteArray in = cp1250(u(c.In));
        const QByteArray out = BlankMarkers(in);
        EXPECT_EQ(out, cp1250(u(c.Out))) << c.In;
        EXPECT_EQ(out.size(), in.size());
    }
}

TEST(ECopyHelpers, GraphicsCollapseAndDecode)
{
    // Lines starting with ” are graphics. Consecutive ones are joined into one line headed "#!#%$"
    // followed by their hex data. The final "”ABCD" has nothing after it to close it, so it does
    // not appear in the output.
    const QByteArrayList in = lines({u("przed"), u("”FF00"), u("”  0F0F  "), u("po"), u("”ABCD")});
    const QByteArrayList collapsed = CollapseGraphics(in);
    // The graphic still open at the end is dropped.
    ASSERT_EQ(collapsed, (QByteArrayList{"przed", "#!#%$004 FF000F0F", "po"}));

    // Each four-digit hex row becomes 16 pixels, with the most significant bit leftmost. FF00 sets
    // pixels 0–7 of row 0, and 0F0F sets pixels 4–7 and 12–15 of row 1, which is what (x / 4) % 2
    // == 1 selects.
    const TMonoBitmap bmp = DecodeGraphicsLine(collapsed[1]);
    ASSERT_EQ(bmp.Width, 16);
    ASSERT_EQ(bmp.Height, 2);
    for (int x = 0; x < 16; ++x) {
        EXPECT_EQ(bmp.Pixel(x, 0), x < 8) << x;
        EXPECT_EQ(bmp.Pixel(x, 1), (x / 4) % 2 == 1) << x;
    }
    // The stream is a binary PBM: the "P4\n16 2\n" header is 8 bytes, followed by 4 row bytes. The
    // length 12 is given explicitly because the data holds a zero byte.
    EXPECT_EQ(bmp.ToStream(), QByteArray("P4\n16 2\n\xFF\x00\x0F\x0F", 12));
    // A header whose count is not digits yields an empty bitmap, and a line without the header
    // yields an empty stream.
    EXPECT_TRUE(DecodeGraphicsLine(QByteArray("#!#%$xyz FF00")).IsEmpty());
    EXPECT_TRUE(DecodeGraphicsLine(QByteArray("no picture")).ToStream().isEmpty());
}

TEST(ECopyHelpers, CopyMarksCentredAfterTitles)
{
    // After each letter-spaced title line ("F A K T U R A" and the report title), a "K O P I A"
    // mark is inserted, centred by the first line's width. The 19-byte rule line and the 9-byte
    // mark give (19 − 9) / 2 = 5 leading blanks. The "x" line gets no mark.
    const QByteArrayList in{QByteArray(19, '-'), "   F A K T U R A", "x",
                            "R A P O R T   F I S K A L N Y   D O B O W Y"};
    const QByteArrayList out = AddCopyMarks(in);
    const QByteArray mark = "     K O P I A"; // (19 - 9) div 2 blanks
    EXPECT_EQ(out, (QByteArrayList{in[0], in[1], mark, in[2], in[3], mark}));
}

TEST(ECopyHelpers, LineSplitting)
{
    // Lines split at CR LF, at a lone LF and at a lone CR. "\r\n\r\n" yields one empty line, but a
    // final line end adds no empty line after it.
    const TPrintoutLines l = TPrintoutLines::FromData(QByteArray("a\r\nb\nc\rd\r\n\r\ne"));
    EXPECT_EQ(l.ToList(), (QByteArrayList{"a", "b", "c", "d", "", "e"}));
    EXPECT_EQ(TPrintoutLines::FromData(QByteArray("x\r\n")).Count(), 1);
    // Indexing past the last line throws EListError instead of returning an empty line.
    EXPECT_THROW(l.At(6), EListError);
    EXPECT_EQ(l.IndexOfLineContaining("d"), 3);
    EXPECT_EQ(l.IndexOfLineContaining("a\r"), -1); // never across a line end
}

// ------------------------------------------------------------------------------------------
// Loading and the small extractions

TEST(Extractor, PrefixRemovedOnlyFromNewerFiles)
{
    // On the older 1.00.300 file, even with the second argument true, the lines come out exactly
    // as a plain split gives them, markers included.
    const TPrintoutLines old = TDailyReportExtractor::FilterECopyFile(fixture("day-1.00.300.txt"), true);
    const TPrintoutLines raw = TPrintoutLines::FromData(test::readFile(fixture("day-1.00.300.txt")));
    EXPECT_EQ(old.ToList(), raw.ToList()); // unchanged, markers included

    const TPrintoutLines kept = TDailyReportExtractor::FilterECopyFile(fixture("day-1.00.400.txt"), false);
    ASSERT_EQ(kept.Count(), old.Count());
    for (qsizetype i = 1; i < kept.Count(); ++i) {
        if (i != 7) { // "Wersja Kopii E:"
            EXPECT_EQ(kept[i], old[i]) << i;
        }
    }
    EXPECT_EQ(kept[0], QByteArrayView("Plik: 0012.txt").toByteArray().leftJustified(48));

    // With true, each line is the kept line with BlankMarkers applied to it.
    const TPrintoutLines shown = TDailyReportExtractor::FilterECopyFile(fixture("day-1.00.400.txt"), true);
    for (qsizetype i = 0; i < shown.Count(); ++i)
        EXPECT_EQ(shown[i], BlankMarkers(kept[i])) << i;
}

TEST(Extractor, PrefixByVersionAndReadableHeader)
{
    const QByteArray data = test::readFile(fixture("day-1.00.400.txt"));
    struct {
        const char *From;
        const char *To;
        bool Cut;
    } cases[] = {
        {"Wersja Kopii E: 1.00.400", "Wersja Kopii E: 1.00.400", true},
        {"Wersja Kopii E: 1.00.400", "Wersja Kopii E: 2.01.500", true},
        {"Wersja Kopii E: 1.00.400", "Wersja Kopii E: 1.00.399", false},
        {"Wersja Kopii E: 1.00.400", "Wersja Kopii E: 1.01.300", true}, // versions order as tuples
        {"Wersja Kopii E: 1.00.400", "Wersja Kopii E: 2.00.000", true},
        {"Wersja Kopii E: 1.00.400", "Wersja Kopii E: nowa", false},
        {"Nr raportu: 12", "Nr raportu: XII", false}, // the header does not read
        {"Data raportu: 12-03-2014", "Data raportu: 00-00-0000", false},
    };
    for (const auto &c : cases) {
        QByteArray d = data;
        d.replace(c.From, c.To);
        const TPrintoutLines l = TDailyReportExtractor::FilterECopyData(d, false);
        EXPECT_EQ(l.Line(40).startsWith("0000"), !c.Cut) << c.To;
    }
}

TEST(Extractor, PrefixLineCutToFirstLineWidth)
{
    QTemporaryDir dir;
    QByteArray data = test::readFile(fixture("day-1.00.400.txt"));
    // Lengthening one line past the first line's width checks that prefixed lines are cut to that
    // width rather than kept whole.
    data.replace("W00101", "W00101 and a long tail that runs past the width of the first line");
    const QString f = dir.filePath(QStringLiteral("long.txt"));
    test::writeFile(f, data);
    const TPrintoutLines l = TDailyReportExtractor::FilterECopyFile(f, false);
    const qsizetype i = l.IndexOfLineContaining("W00101");
    ASSERT_GE(i, 0);
    EXPECT_EQ(l[i].size(), 56); // the first line's length, prefix included
}

// A prefixed file reads the same whether its lines end with CR LF, LF or a CR alone: the header
// (and with it the prefix decision) as much as the printout lines.
TEST(Extractor, PrefixedFileReadsWithAnyLineEnd)
{
    // The start of day-1.00.400.txt, every line ended by a CR alone.
    const QByteArray loneCr = test::readFile(test::dataPath(QStringLiteral("idfile/0012-cr.txt")));
    ASSERT_FALSE(loneCr.contains('\n'));
    // The CR LF form turns each CR into CR LF, and the LF form turns each CR into LF. Every
    // variant therefore holds the same lines.
    QByteArray crLf = loneCr;
    crLf.replace("\r", "\r\n");
    QByteArray lf = loneCr;
    lf.replace('\r', '\n');
    const TPrintoutLines expected = TDailyReportExtractor::FilterECopyData(crLf, false);
    ASSERT_GT(expected.Count(), 40);
    EXPECT_EQ(expected[34], QByteArray("\xA4      P A R A G O N   F I S K A L N Y"));
    for (const QByteArray &data : {crLf, lf, loneCr}) {
        SCOPED_TRACE(data.mid(16, 24).toStdString());
        TReportFileHeader h;
        // The header must read from every line-end variant, because it decides whether the prefix
        // is cut. It gives version 1.00.400, line length 40 and report number 12.
        ASSERT_NO_THROW(ParseReportFileHeader(data, h));
        EXPECT_EQ(h.ECopyVersion, QStringLiteral("1.00.400"));
        EXPECT_EQ(h.LineLen, 40);
        EXPECT_EQ(h.ReportNo, 12);
        EXPECT_EQ(h.SignNP, QStringLiteral("0"));
        EXPECT_TRUE(HasECopyLinePrefix(data));
        EXPECT_EQ(TDailyReportExtractor::FilterECopyData(data, false).ToList(), expected.ToList());
    }
}

TEST(Extractor, LineCacheReusesItsBufferSafely)
{
    TDailyReportExtractor e;
    // Lines returns a copy that the caller keeps; loading another file into the extractor must not
    // change that copy.
    const TPrintoutLines kept = e.Lines(fixture("day-1.00.400.txt")); // a copy the caller holds
    const QByteArrayList before = kept.ToList();
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.txt"));
    test::writeFile(small, "jeden\r\ndwa\r\n");
    EXPECT_EQ(e.Lines(small).ToList(), (QByteArrayList{"jeden", "dwa"}));
    EXPECT_EQ(kept.ToList(), before);
    // The same name is served from the cache; a new name is read again.
    test::writeFile(small, "trzy\r\n");
    // The cache is keyed by file name: small.txt was rewritten with one line, but asking for it
    // again still gives the two cached lines.
    EXPECT_EQ(e.Lines(small).Count(), 2);
    // Loading another name replaces the cached file, so the next request for small.txt reads the
    // new one-line content.
    EXPECT_EQ(e.Lines(fixture("day-1.00.300.txt")).Count(), before.size());
    EXPECT_EQ(e.Lines(small).ToList(), (QByteArrayList{"trzy"}));
    // A file that cannot be read throws EInOutError, and later requests still work.
    EXPECT_THROW(e.Lines(dir.filePath(QStringLiteral("brak.txt"))), EInOutError);
    EXPECT_EQ(e.Lines(small).ToList(), (QByteArrayList{"trzy"}));
}

TEST(Extractor, MissingFileIsAnError)
{
    EXPECT_THROW(TDailyReportExtractor::FilterECopyFile(QStringLiteral("/nonexistent/0001.txt"), false),
                 EInOutError);
}

TEST(Extractor, SerialHashWidthAndNip)
{
    // Both fixture versions give the same serial number and control code, and the same printout
    // width of 38. Neither holds a NIP.
    for (const char *f : {"day-1.00.300.txt", "day-1.00.400.txt"}) {
        TDailyReportExtractor e;
        EXPECT_EQ(e.ExtractSerialNumber(fixture(f)), QByteArray("ABC12345678")) << f;
        EXPECT_EQ(e.ExtractDailyHashNumber(fixture(f)), QByteArray("12345678")) << f;
        EXPECT_EQ(e.GetPrintoutLen(fixture(f)), 38) << f; // the earliest of the last 8 lines
        EXPECT_TRUE(e.ExtractNIP(fixture(f)).isEmpty());
    }
}

TEST(Extractor, ControlCodeDropsTheShortGroupInFront)
{
    struct {
        const char *Line;
        const char *Code;
    } cases[] = {
        {"AB 1234 5678 ¬", "12345678"},
        {"1234 5678 9ABC DEF0¬", "56789ABCDEF0"},
        {"  12345678 AB¬", "12345678AB"}, // the blank lies past the middle
        {"DEADBEEF¬ reszta", "DEADBEEF"},
        // Markers or text before ¬ are no control code.
        {"§¬‡¨¦”ˇ¶§¬", ""},
        {"Zażółć ¬", ""},
        {"¬", ""},
    };
    for (const auto &c : cases) {
        TDailyReportExtractor e;
        // SetLines puts lines in place under the name "x", so nothing is read from disk. The
        // second line has no ¬ in it.
        e.SetLines(QStringLiteral("x"), TPrintoutLines::FromList(lines({u(c.Line), u("bez kodu")})));
        EXPECT_EQ(e.ExtractDailyHashNumber(QStringLiteral("x")), QByteArray(c.Code)) << c.Line;
    }
    TDailyReportExtractor e;
    e.SetLines(QStringLiteral("y"), TPrintoutLines::FromList({"nothing"}));
    EXPECT_TRUE(e.ExtractDailyHashNumber(QStringLiteral("y")).isEmpty());
    EXPECT_TRUE(e.ExtractSerialNumber(QStringLiteral("y")).isEmpty());
    // GetPrintoutLen reads among the last 8 lines, so a one-line printout throws EListError.
    EXPECT_THROW(e.GetPrintoutLen(QStringLiteral("y")), EListError); // fewer than 8 lines
}

// ------------------------------------------------------------------------------------------
// Parse

struct TRecorded {
    // Every record the extractor passes to the callback, in call order.
    std::vector<RFMRecord> Records;
    TAddRecord Callback()
    {
        // The lambda holds this, so a TRecorded must outlive every Parse that uses its callback.
        return [this](const RFMRecord &r) { Records.push_back(r); };
    }
    std::vector<TFMRecordType> Kinds() const
    {
        std::vector<TFMRecordType> k;
        for (const auto &r : Records)
            k.push_back(r.RecordType);
        return k;
    }
};

TEST(Parse, DailyReportOfTheFixture)
{
    for (const char *f : {"day-1.00.300.txt", "day-1.00.400.txt"}) {
        TRecorded rec;
        TDailyReportExtractor e(rec.Callback());
        const RFMRecord R = e.Parse(fixture(f), false);
        // The RAM reset comes first as its own record, then the daily report record, which Parse
        // also returns.
        ASSERT_EQ(rec.Kinds(), (std::vector<TFMRecordType>{fmrtRAMReset, fmrtNewDailyReport})) << f;
        EXPECT_EQ(R.RecordType, fmrtNewDailyReport);
        EXPECT_EQ(R.ReportNumber, "0012");
        EXPECT_EQ(R.ReportPrintoutNo, "00110");
        EXPECT_DOUBLE_EQ(R.Date, EncodeDateTime(2014, 3, 12, 21, 5));
        EXPECT_EQ(R.PTU[0], "23,00");
        EXPECT_EQ(R.PTU[1], "8,00");
        EXPECT_EQ(R.PTU[6], "98.99"); // a rate line without "PTU"
        EXPECT_TRUE(R.PTU[2].isEmpty());
        // PTUStat is filled only when Parse is told the file is the first one.
        EXPECT_TRUE(R.Status.PTUStat[0].isEmpty()); // not the first file
        EXPECT_EQ(R.Sale[0], "100");
        EXPECT_EQ(R.Total[0], "118,7");
        EXPECT_EQ(R.Sale[1], "50");
        EXPECT_EQ(R.Total[1], "53,7");
        EXPECT_EQ(R.Sale[6], "10");
        EXPECT_EQ(R.Total[6], "10");
        EXPECT_EQ(R.InvoiceSale[0], "20");
        EXPECT_EQ(R.TotalInvoice[0], "23,74");
        EXPECT_EQ(R.TotalTax, "22.40");
        EXPECT_EQ(R.TotalSale, "160.00");
        EXPECT_EQ(R.ReceiptCount, "3");
        EXPECT_EQ(R.InvoiceCount, "1");
        EXPECT_EQ(R.TotalPTURate[0], "1870.00"); // the cumulative tax line comes last
        EXPECT_EQ(R.TotalInvoicePTU[0], "2000");
        EXPECT_EQ(R.TotalTaxFromBegin, "2240");
        EXPECT_EQ(R.TotalSaleFromBegin, "16000");
        EXPECT_EQ(R.CancelledReceiptTotal, "5,5");
        EXPECT_EQ(R.CancelledReceiptCount, "1");
        EXPECT_EQ(R.DBChangeCount, "2");
        // Once Parse has run, LineLen equals the printout width that GetPrintoutLen gave for the
        // same fixtures.
        EXPECT_EQ(e.LineLen(), 38);

        const RFMRecord &reset = rec.Records[0];
        EXPECT_DOUBLE_EQ(reset.Date, EncodeDateTime(2014, 3, 12, 9, 0));
        EXPECT_EQ(reset.ResetNumber, "3");
        EXPECT_EQ(reset.ResetReason, "Awaria zasilania");
        EXPECT_EQ(reset.ResetDBCount, "1");
    }
}

// A small daily report built line by line; the blocks vary per case.
QStringList report(const QStringList &aBeforeDate, const QString &aNumber, const QStringList &aBody,
                   const QStringList &aCumulative = {}, const QStringList &aTail = {})
{
    // Layout of the built report: the § title, a date line, three filler lines, and a rate block
    // between ~ rules. Then come aBeforeDate's blocks, the date line carrying the report number,
    // the body, a totals block (100,00, 4 receipts, 0 invoices), the NARASTAJĄCO section with
    // aCumulative before its tax sum, and finally aTail, the closing line with time 10:30, and
    // seven filler lines.
    QStringList l{u("  początek wydruku"),
                  u("§  R A P O R T   F I S K A L N Y"),
                  u(" 05-01-2015             W00007"),
                  u("x"),
                  u("x"),
                  u("x"),
                  u("~~~~~~~~~~~~~~"),
                  u(" PTU  A   23,00 %"),
                  u(" PTU  B    8,00 %"),
                  u("~~~~~~~~~~~~~~")};
    l << aBeforeDate << (u(" 05-01-2015   Nr raportu: ") + aNumber) << u("");
    l << aBody;
    l << u("~~~~~~~~~~~~~~") << u("     100,00") << u(" paragonów 4") << u(" faktur 0")
      << u("~~~~~~~~~~~~~~");
    l << u("     NARASTAJĄCO") << aCumulative << u(" Suma PTU   9,00") << u("~~~~~~~~~~~~~~");
    l << aTail << u(" #7   ˇ10:30") << u("x") << u("x") << u("x") << u("x") << u("x") << u("x") << u("x");
    return l;
}

RFMRecord parseLines(const QStringList &aLines, TRecorded &aRec, bool aFirst = false)
{
    TDailyReportExtractor e(aRec.Callback());
    // The name "r" stands in for a file name and shows up in error messages, as the damaged-line
    // test checks.
    e.SetLines(QStringLiteral("r"), TPrintoutLines::FromList(lines(aLines)));
    return e.Parse(QStringLiteral("r"), aFirst);
}

TEST(Parse, CurrencyRecordKindFollowsReportNumber)
{
    // The change is dated as printed; without a printed date, by the report's date, never by
    // the time of the import.
    struct {
        const char *Number;
        const char *CurrencyLine;
        TFMRecordType Kind;
        TDateTime Date;
    } cases[] = {
        {"0001", " 03-01-2015           Waluta: EUR", fmrtFirstCurrencySet, EncodeDate(2015, 1, 3)},
        {"0002", " 04-01-2015           Waluta: EUR", fmrtCurrencyChange, EncodeDate(2015, 1, 4)},
        {"0002", "  Waluta:  EUR  ", fmrtCurrencyChange, EncodeDate(2015, 1, 5)},
        {"", " 99-99-2015           Waluta: EUR", fmrtCurrencyChange, EncodeDate(2015, 1, 5)},
    };
    for (const auto &c : cases) {
        TRecorded rec;
        const RFMRecord R = parseLines(
            report({u("  Z M I A N A   W A L U T Y"), u(c.CurrencyLine), u("x")}, u(c.Number), {}), rec);
        ASSERT_EQ(rec.Records.size(), 2u) << c.Number;
        const RFMRecord &cur = rec.Records[0];
        EXPECT_EQ(cur.RecordType, c.Kind) << c.Number;
        EXPECT_EQ(cur.Currency.Name, "EUR");
        EXPECT_DOUBLE_EQ(cur.Date, c.Date) << c.CurrencyLine;
        EXPECT_DOUBLE_EQ(cur.Date, cur.Currency.RecordDate);
        EXPECT_EQ(R.ReportNumber, QByteArray(c.Number));
    }
}

TEST(Parse, FiscalizationAndEndOfFiscalModeBlocks)
{
    // Letter-spaced titles, one after the other behind a currency block.
    TRecorded rec;
    // A fiscalization block gives no record of its own: its date lands on the daily record. The
    // end of fiscal mode makes an fmrtEndOfData record dated by its own line. The report's date
    // joins the date line with the 10:30 from the closing line.
    const RFMRecord R = parseLines(
        report({u("Z M I A N A   W A L U T Y"), u("Waluta: PLN"), u("x"), u("  F I S K A L I Z A C J A"),
                u(" 02-01-2015 08:00"), u("x"), u("K O N I E C   T R Y B U   F I S K A L N E G O"),
                u(" 03-01-2015 20:00"), u("x")},
               u("0001"), {}),
        rec);
    ASSERT_EQ(rec.Kinds(),
              (std::vector<TFMRecordType>{fmrtFirstCurrencySet, fmrtEndOfData, fmrtNewDailyReport}));
    EXPECT_DOUBLE_EQ(rec.Records[1].Date, EncodeDateTime(2015, 1, 3, 20, 0));
    EXPECT_DOUBLE_EQ(R.FiscalizationDate, EncodeDateTime(2015, 1, 2, 8, 0));
    EXPECT_EQ(R.ReportNumber, "0001");
    EXPECT_DOUBLE_EQ(R.Date, EncodeDateTime(2015, 1, 5, 10, 30));

    TRecorded bad;
    // The title is also recognised without letter spacing, and its impossible date (day 32) throws
    // EConvertError.
    EXPECT_THROW(parseLines(report({u("FISKALIZACJA"), u(" 32-01-2015 08:00"), u("x")}, u("0001"), {}), bad),
                 EConvertError);
}

TEST(Parse, FirstFileRateRecordAndRateChange)
{
    {
        TRecorded rec;
        // In the first file, a rate record comes from the report's own rate block and is dated by
        // the report. Rate slots not printed get status "99,99" and tsEmpty, and the daily record
        // carries the same status.
        const RFMRecord R = parseLines(report({}, u("0003"), {}), rec, true);
        ASSERT_EQ(rec.Kinds(), (std::vector<TFMRecordType>{fmrtPTUChange, fmrtNewDailyReport}));
        const RFMRecord &rates = rec.Records[0];
        EXPECT_EQ(rates.PTU[0], "23,00");
        EXPECT_EQ(rates.Status.PTUStat[3], "99,99");
        EXPECT_EQ(rates.Status.PTUUsed[3], tsEmpty);
        EXPECT_DOUBLE_EQ(rates.Date, EncodeDate(2015, 1, 5));
        EXPECT_EQ(R.Status.PTUStat[0], "99,99");
    }
    {
        // A rate change printed during the day: its own record, before everything else.
        QStringList l = report({}, u("0003"), {});
        // The change block is inserted right after the first line, ahead of the report's § title.
        l.insert(1, u("  Z M I A N A   S T A W E K   P T U"));
        l.insert(2, u("x"));
        l.insert(3, u("x"));
        l.insert(4, u(" PTU  A   22,00 %"));
        l.insert(5, u(" E  zwolniona"));
        l.insert(6, u("~~~~"));
        TRecorded rec;
        parseLines(l, rec, false);
        ASSERT_EQ(rec.Kinds(), (std::vector<TFMRecordType>{fmrtPTUChange, fmrtNewDailyReport}));
        EXPECT_EQ(rec.Records[0].PTU[0], "22,00");
        // The exempt line E fills slot 4 with "98.99". Rate B stays empty because the change lists
        // only A.
        EXPECT_EQ(rec.Records[0].PTU[4], "98.99");
        EXPECT_TRUE(rec.Records[0].PTU[1].isEmpty());
        EXPECT_DOUBLE_EQ(rec.Records[0].Date, EncodeDate(2015, 1, 5));
        // In the first file the change is not reported separately.
        TRecorded first;
        parseLines(l, first, true);
        EXPECT_EQ(first.Kinds(), (std::vector<TFMRecordType>{fmrtPTUChange, fmrtNewDailyReport}));
        // In the first file the rate record still comes from the report's rates (23,00), not from
        // the change (22,00).
        EXPECT_EQ(first.Records[0].PTU[0], "23,00");
    }
}

TEST(Parse, BodyLinesInAndOutOfTheCumulativeSection)
{
    struct {
        bool Cumulative;
        const char *Field;
        const char *Value;
    } cases[] = {
        {false, "SaleA", "100"},      {false, "TotalA", "123"}, {false, "TotalPTUA", ""},
        {true, "TotalPTUA", "23.00"}, {true, "SaleA", ""},      {true, "TotalA", ""},
    };
    for (const auto &c : cases) {
        // Before NARASTAJĄCO, the sale line sets Sale and Total, with Total = 100,00 + 23,00 =
        // 123. Inside the cumulative section, the tax line fills TotalPTURate ("23.00") and the
        // sale fields stay empty.
        const QStringList lines2{u(" SP.OP.A  100,00"), u(" Kwota PTU A  23,00")};
        const QStringList l =
            c.Cumulative ? report({}, u("0004"), {}, lines2) : report({}, u("0004"), lines2);
        TRecorded rec;
        const RFMRecord R = parseLines(l, rec);
        const QByteArray field = c.Field;
        const QByteArray v = field == "SaleA"    ? R.Sale[0]
                             : field == "TotalA" ? R.Total[0]
                                                 : R.TotalPTURate[0];
        EXPECT_EQ(v, QByteArray(c.Value)) << c.Cumulative << ' ' << c.Field;
    }
}

TEST(Parse, TaxiFiguresOfTheBody)
{
    TRecorded rec;
    // The last "Ilość wycen" line wins (9). The charges line after the cancelled count resets that
    // count to 0, and TotalSale comes from the totals block's 100,00.
    const RFMRecord R = parseLines(report({}, u("0005"),
                                          {u(" Ilość wycen:        12"), u(" Ilość anul. wycen:   2"),
                                           u(" Opłaty razem:      55,40"), u(" Ilość wycen:         9")}),
                                   rec);
    EXPECT_EQ(R.Charge, "55.40");
    EXPECT_EQ(R.PricingCount, 9);
    EXPECT_EQ(R.CanceledPricingCount, 0); // reset by the charges line
    EXPECT_EQ(R.TotalSale, "100.00");
}

// A body line that does not read would change the day's totals: the file and the line are
// named, and no record is made.
TEST(Parse, ADamagedBodyLineIsAnErrorNamingFileAndLine)
{
    const char *damaged[] = {" SP.OP.H  1,00", " SP.OP.Z  1,00", " Kwota PTU Q  2,00",
                             " Opłaty razem:      abc"};
    for (const char *line : damaged) {
        const QStringList l =
            report({}, u("0005"), {u(" SP.OP.A  100,00"), u(line), u(" Kwota PTU A  23,00")});
        // Error messages number lines from 1, so the damaged line's index is shifted by one.
        const int at = int(l.indexOf(u(line))) + 1;
        TRecorded rec;
        try {
            parseLines(l, rec);
            ADD_FAILURE() << line;
        } catch (const EFileFormatError &e) {
            EXPECT_TRUE(e.message().startsWith(u("Błędny format pliku r, wiersz %1: ").arg(at)))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(u(line).trimmed())) << e.message().toStdString();
        }
        // Parse throws before any record reaches the callback, even though a valid sale line
        // precedes the damaged one.
        EXPECT_TRUE(rec.Records.empty()) << line;
    }
}

TEST(Parse, RejectsFilesWithoutADailyReport)
{
    // Nine lines with the marker, or twenty without it, are both rejected with the bare format
    // message and no records.
    struct {
        QStringList Lines;
    } cases[] = {
        {QStringList(9, u("§ za mało linii"))},
        {QStringList(20, u("bez znacznika raportu"))},
    };
    for (const auto &c : cases) {
        TRecorded rec;
        try {
            parseLines(c.Lines, rec);
            ADD_FAILURE();
        } catch (const EFileFormatError &e) {
            EXPECT_EQ(e.message(), u("Błędny format pliku"));
        }
        EXPECT_TRUE(rec.Records.empty());
    }
    // A body that never closes runs off the list.
    QStringList open = report({}, u("0006"), {});
    // Keeping 14 lines ends the list at the totals block's 100,00 line, before the block's closing
    // rule. Reading then runs past the end and throws EListError, not a format error.
    open = open.mid(0, 14);
    TRecorded rec;
    EXPECT_THROW(parseLines(open, rec), EListError);
}

} // namespace
