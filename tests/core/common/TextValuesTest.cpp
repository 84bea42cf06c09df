/*
 * Tests text conversions. Amounts are parsed into the fixed-point TAmount, and helpers pick digits
 * and words out of report lines. Version strings are converted and compared, date-times are held
 * as day counts, and integers are parsed strictly. Each failure throws EConvertError, some with a
 * fixed message.
 */
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/TextValues.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <limits>

using namespace pelmar;

TEST(ParseAmount, ValuesOfTheFormat)
{
    // TAmount keeps four decimal places: "12,5" is 12.5 × 10000 = 125000. "0,00005" gives 1 and
    // "0,00004" gives 0, so a fifth decimal of 5 rounds up. "-5,00" gives a positive 50000, and
    // text before the number, such as "A: " or "Suma ", is skipped.
    struct Case {
        const char *Text;
        TAmount Expected;
    } cases[] = {
        {"12,5", 125000}, {"A: 123,45", 1234500}, {"-5,00", 50000},
        {"7", 70000},     {"0.0001", 1},          {"0,00005", 1},
        {"0,00004", 0},   {"  3.10  ", 31000},    {"Suma 1234,56", 12345600},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseAmount(c.Text), c.Expected) << c.Text;
}

TEST(ParseAmount, Failures)
{
    try {
        // A number with both a dot and a comma is refused with this message.
        ParseAmount("1.234,56");
        FAIL();
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Currency format exception"));
    }
    // A comma needs digits on both sides, and twenty digits overflow.
    EXPECT_THROW(ParseAmount(",50"), EConvertError);
    EXPECT_THROW(ParseAmount("50,"), EConvertError);
    EXPECT_THROW(ParseAmount("abc"), EConvertError);
    EXPECT_THROW(ParseAmount("99999999999999999999"), EConvertError);
}

TEST(TextHelpers, TrailingDigitsAndTextBetween)
{
    // Only the digits at the end are returned, and only when something stands before them. "1234"
    // alone and text ending in a blank give nothing.
    EXPECT_EQ(TrailingDigits("Nr raportu od: 0012"), QByteArray("0012"));
    EXPECT_EQ(TrailingDigits("1234"), QByteArray());
    EXPECT_EQ(TrailingDigits("abc "), QByteArray());
    // The word after "A: " ends at the next blank, so the second amount is left out.
    EXPECT_EQ(TextBetween("A: 123,45 23,09"), QByteArray("123,45"));
    // With no blank at all, the colon stays in the result.
    EXPECT_EQ(TextBetween("A:123"), QByteArray(":123"));
    EXPECT_EQ(TextBetween("no colon here"), QByteArray());
    EXPECT_EQ(TextBetween("x y: z"), QByteArray()); // nothing between the colon and the blank after it
    EXPECT_EQ(TextBetween("x y:z"), QByteArray());  // the last blank stands before the colon
}

TEST(Versions, ConvertAndCompare)
{
    // Each part is read as a decimal number, so leading zeros drop: "020" is 20.
    const TVersion v = StrToVersion("1.00.020");
    EXPECT_EQ(v.Major, 1);
    EXPECT_EQ(v.Minor, 0);
    EXPECT_EQ(v.Release, 20);
    // Blanks separate the parts just as dots do.
    EXPECT_EQ(StrToVersion("2 01 3").Minor, 1);
    const TVersion z = StrToVersion("1.00.020");
    // VersionAtLeast(a, b) is true when a is b or later.
    EXPECT_FALSE(VersionAtLeast(StrToVersion("1.00.019"), z));
    EXPECT_TRUE(VersionAtLeast(StrToVersion("1.00.020"), z));
    EXPECT_TRUE(VersionAtLeast(StrToVersion("2.00.021"), z));
    // Versions are ordered as tuples: a later major or minor wins whatever follows it.
    const struct {
        const char *A, *B;
        bool AtLeast;
    } order[] = {
        {"1.01.000", "1.00.020", true}, {"2.00.000", "1.00.400", true},  {"1.01.000", "1.00.400", true},
        {"2.00.000", "1.05.999", true}, {"1.00.399", "1.00.400", false}, {"0.99.999", "1.00.000", false},
        {"1.00.400", "1.00.400", true}, {"1.00.400", "2.00.000", false}, {"1.00.401", "1.01.000", false},
    };
    for (const auto &c : order)
        EXPECT_EQ(VersionAtLeast(StrToVersion(c.A), StrToVersion(c.B)), c.AtLeast) << c.A << " >= " << c.B;
    // Too few parts, letters, empty text and an empty part all fail with the same message.
    for (const char *bad : {"1.00", "a.b.c", "", "1..2"}) {
        try {
            StrToVersion(bad);
            ADD_FAILURE() << bad;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("TVersion convertion error"));
        }
    }
}

TEST(DateTimes, LenientAndStrict)
{
    // TDateTime is a day count held as a double. 42.0 is an arbitrary default, so a fallback can
    // be told apart from a parsed value.
    const TDateTime def = 42.0;
    // The all-zero date gives 0.0, not the default. An impossible day such as 31 February,
    // unreadable text or empty text gives the default.
    EXPECT_EQ(ParseDateTimeLenient("00-00-0000 00:00", def), 0.0);
    EXPECT_EQ(ParseDateTimeLenient("31-02-2014 10:00", def), def);
    EXPECT_EQ(ParseDateTimeLenient("garbage", def), def);
    EXPECT_EQ(ParseDateTimeLenient("", def), def);
    const TDateTime d = ParseDateTimeLenient("05-03-2014 07:30", def);
    EXPECT_EQ(FormatDateTime(QStringLiteral("dd-mm-yyyy hh:nn:ss"), d),
              QStringLiteral("05-03-2014 07:30:00"));
    // 07:30 is 7.5 hours, which is 0.3125 of a day added to the day number of 5 March 2014.
    EXPECT_DOUBLE_EQ(d, EncodeDate(2014, 3, 5) + 7.5 / 24);
    // The strict form throws for the all-zero date as well as for the impossible one.
    EXPECT_THROW(ParseDateTimeStrict("00-00-0000 00:00"), EConvertError);
    EXPECT_THROW(ParseDateTimeStrict("31-02-2014 10:00"), EConvertError);
    EXPECT_DOUBLE_EQ(ParseDateTimeStrict("05-03-2014 07:30"), d);
}

TEST(DateTimes, EpochAndBounds)
{
    // Day 0 is 30 December 1899, 31 December 9999 is day 2958465, and MinDateTime is 1 January
    // 100.
    EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
    EXPECT_EQ(EncodeDate(100, 1, 1), MinDateTime);
    EXPECT_EQ(EncodeDate(9999, 12, 31), 2958465.0);
    EXPECT_EQ(FormatFiscalDateTime(MaxDateTime), QStringLiteral("31-12-9999 23:59"));
    // Conversion to and from QDateTime agrees to the second in both directions.
    EXPECT_EQ(ToQDateTime(EncodeDateTime(2014, 3, 5, 14, 22, 7)),
              QDateTime(QDate(2014, 3, 5), QTime(14, 22, 7)));
    EXPECT_EQ(FromQDateTime(QDateTime(QDate(2014, 3, 5), QTime(14, 22, 7))),
              EncodeDateTime(2014, 3, 5, 14, 22, 7));
}

TEST(Integers, StrictConversion)
{
    // A leading blank is accepted but a trailing one is not, and eleven nines are too many for
    // StrToInt.
    EXPECT_EQ(StrToInt(" 12"), 12);
    EXPECT_EQ(StrToInt("-7"), -7);
    EXPECT_THROW(StrToInt("12 "), EConvertError);
    EXPECT_THROW(StrToInt(""), EConvertError);
    EXPECT_THROW(StrToInt("99999999999"), EConvertError);
    // StrToIntDef returns the default instead of throwing.
    EXPECT_EQ(StrToIntDef("x", 5), 5);
    // Short numbers and those at the edge of 64 bits, where an overflow must be caught.
    struct TCase {
        const char *Text;
        bool Ok;
        qint64 Value;
    };
    for (const TCase &c :
         {TCase{"0", true, 0}, TCase{"+5", true, 5}, TCase{"-", false, 0}, TCase{"12a", false, 0},
          TCase{"999999999999999999", true, 999999999999999999},
          TCase{"-999999999999999999", true, -999999999999999999},
          TCase{"9223372036854775807", true, std::numeric_limits<qint64>::max()},
          TCase{"-9223372036854775808", true, std::numeric_limits<qint64>::min()},
          TCase{"9223372036854775808", false, 0}, TCase{"-9223372036854775809", false, 0},
          TCase{"0000000000000000000000012", true, 12}, TCase{"99999999999999999990", false, 0}}) {
        // v starts at -1, so a success that writes nothing would show. On failure v is not
        // checked.
        qint64 v = -1;
        EXPECT_EQ(TryStrToInt64(c.Text, v), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text;
        }
    }
}
