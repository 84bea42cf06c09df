/*
 * Checks how raw Q5 report fields become display values. It covers the standalone converters for
 * amounts, tax rates, numbers, text and dates, and Q5ResultField and Q5FieldDate reading named
 * fields out of whole frames built with BuildFrame. The fixture installs the Polish format
 * settings for every test and restores the previous ones afterwards, so decimal commas and the
 * short date format are fixed. The packet type selects the layout, so the same bytes read
 * differently under kptNoTermRep and kptNoTermRepEx.
 */
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FormatSettings.h"
#include "core/common/TextCodecs.h"
#include "devices/cashregister/Q5Fields.h"
#include "devices/cashregister/Q5Protocol.h"

#include <gtest/gtest.h>

namespace pelmar
{
namespace
{

class Q5Fields : public ::testing::Test
{
protected:
    // FormatSettings() returns a global that the conversions read; saving it first lets TearDown
    // put back whatever was set before.
    void SetUp() override
    {
        FSaved = FormatSettings();
        FormatSettings() = TFormatSettings::Polish();
    }
    void TearDown() override { FormatSettings() = FSaved; }
    TFormatSettings FSaved;
};

// A record body addressed by frame positions (STX is 1).
QByteArray record(int aLength, const QList<QPair<int, QByteArray>> &aFields)
{
    // Positions count the STX byte as 1, so the body holds aLength - 1 bytes and a field at frame
    // position p lands at body index p - 2. For example, the record type at position 4 is written
    // to body index 2. Spaces fill every position that no field names, and replace() with an equal
    // size keeps the length fixed.
    QByteArray body(aLength - 1, ' ');
    for (const auto &f : aFields)
        body.replace(f.first - 2, f.second.size(), f.second);
    return BuildFrame(body);
}

// Each row names its converter by Kind. Amounts are divided by 10^2 or 10^3 and lose trailing
// zeros, so "0000002300" gives "23"; an empty amount reads "0" and a run of dashes passes through
// unchanged. Rates read "FFFF" in either case as 100. A short number loses its leading zeros,
// while a ten-digit one is kept as it stands.
TEST_F(Q5Fields, ConversionTable)
{
    const struct {
        const char *In;
        int Kind; // 0 amount/100, 1 amount/1000, 2 rate, 3 number
        const char *Out;
    } table[] = {
        {"0000012345", 0, "123,45"},
        {"0000002300", 0, "23"},
        {"0000000050", 0, "0,5"},
        {"", 0, "0"},
        {"  -0000150", 0, "-1,5"},
        {"----------", 0, "----------"},
        {"0000012345", 1, "12,345"},
        {"0000001000", 1, "1"},
        {"FFFF", 2, "100"},
        {"ffff", 2, "100"},
        {"0800", 2, "8"},
        {"2300", 2, "23"},
        {"9999", 2, "99,99"},
        {"0000", 2, "0"},
        {"00012", 3, "12"},
        {"0000000012", 3, "0000000012"},
        {"  7 ", 3, "7"},
    };
    for (const auto &t : table) {
        QByteArray got;
        switch (t.Kind) {
        case 0:
            got = Q5Amount(t.In, 2);
            break;
        case 1:
            got = Q5Amount(t.In, 3);
            break;
        case 2:
            got = Q5TaxRate(t.In);
            break;
        default:
            got = Q5Number(t.In);
        }
        // Streaming In and Kind names the failing row; otherwise every row would report the same
        // source line.
        EXPECT_EQ(got, QByteArray(t.Out)) << t.In << " kind " << t.Kind;
    }
    // Digits mixed with letters are an error rather than a partial number.
    EXPECT_THROW(Q5Amount("12a4", 2), EConvertError);
    EXPECT_THROW(Q5Number("1x"), EConvertError);
}

TEST_F(Q5Fields, TextCutAtFFAndCp852)
{
    // ą ć ę ł ń ó ś ź ż in CP852, then 0xFF and rubbish.
    const QByteArray cp852("\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE\xFFxyz");
    // Q5Text stops at 0xFF, dropping "xyz". Its output decodes as CP1250, so the letters arrive
    // recoded from CP852.
    EXPECT_EQ(cp1250ToUnicode(Q5Text(cp852)), QStringLiteral("ąćęłńóśźż"));
    EXPECT_EQ(Q5Text("abc"), "abc");
}

TEST_F(Q5Fields, DatesStraightToValues)
{
    // Six-digit dates are YYMMDD, with 14 read as 2014 and 99 as 1999; the eight-digit form is
    // read as YYYYMMDD. All zeros or all blanks mean no date at all.
    EXPECT_EQ(*Q5ReportDate("140303"), EncodeDate(2014, 3, 3));
    EXPECT_EQ(*Q5ReportDate("990101"), EncodeDate(1999, 1, 1));
    EXPECT_EQ(*Q5ReportDate("20140303"), EncodeDate(2014, 3, 3));
    EXPECT_FALSE(Q5ReportDate("000000").has_value());
    EXPECT_FALSE(Q5ReportDate("      ").has_value());
    // Not a date: an error, never 1950-01-01.
    EXPECT_THROW(Q5ReportDate("14a303"), EConvertError);
    // Month 13 is rejected, as is 30 February below, instead of being rolled over.
    EXPECT_THROW(Q5ReportDate("141303"), EConvertError);
    // Twelve digits read as YYYYMMDDhhmm.
    EXPECT_EQ(*Q5DateTime("201403031745"), EncodeDateTime(2014, 3, 3, 17, 45));
    EXPECT_THROW(Q5DateTime("201402301745"), EConvertError);
    EXPECT_FALSE(Q5DateTime("000000000000").has_value());
}

TEST_F(Q5Fields, ReportRecordLayouts)
{
    // A daily report record, type "1" at position 4, with its fields at the offsets that the
    // kptNoTermRepEx layout reads.
    QByteArray daily = record(162, {{3, "z"},
                                    {4, "1"},
                                    {5, "140303"},
                                    {11, QByteArray(1, char(0x82))},
                                    {12, "0000000005"},
                                    {22, "0000012345"},
                                    {32, "0000010000"},
                                    {42, "0000002345"},
                                    {102, "0000001234"},
                                    {112, "00040"},
                                    {143, "0000000002"},
                                    {153, "0000000150"}});
    EXPECT_EQ(Q5ResultField(daily, kptNoTermRepEx, kbfType, 0), "1");
    EXPECT_EQ(Q5ResultField(daily, kptNoTermRepEx, kbfNo, 0), "0000000005");
    // The date field comes back formatted with the fixture's short date format and encoded in
    // CP1250, while Q5FieldDate below returns the value itself.
    EXPECT_EQ(Q5ResultField(daily, kptNoTermRepEx, kbfDate, 0),
              unicodeToCp1250(FormatDateTime(FormatSettings().ShortDateFormat, EncodeDate(2014, 3, 3))));
    EXPECT_EQ(*Q5FieldDate(daily, kptNoTermRepEx, kbfDate), EncodeDate(2014, 3, 3));
    EXPECT_EQ(Q5ResultField(daily, kptNoTermRepEx, kbfTotalSale, 0), "123,45");
    // Index 1 of kbfSale reads the second amount slot, at position 42, so "0000002345" becomes
    // "23,45".
    EXPECT_EQ(Q5ResultField(daily, kptNoTermRepEx, kbfSale, 1), "23,45");
    EXPECT_EQ(Q5ResultField(daily, kptNoTermRepEx, kbfTotalVAT, 0), "12,34");
    // The receipt count is returned raw, with its leading zeros.
    EXPECT_EQ(Q5ResultField(daily, kptNoTermRepEx, kbfBillCount, 0), "00040");
    EXPECT_EQ(Q5ResultField(daily, kptNoTermRepEx, kbfPLUChgFlg, 0), QByteArray(1, char(0x82)));
    EXPECT_EQ(Q5ResultField(daily, kptNoTermRepEx, kbfRcpCancels, 0), "0000000002");
    EXPECT_EQ(Q5ResultField(daily, kptNoTermRepEx, kbfCancRcpV, 0), "1,5");
    // The cancelled receipts are only in the "Ex" answers; an empty amount reads 0.
    EXPECT_EQ(Q5ResultField(daily, kptNoTermRep, kbfCancRcpV, 0), "0");

    // The rate record holds four four-character rates from position 12: "2300", "0800", "FFFF" and
    // "0000".
    QByteArray rates = record(60, {{3, "z"}, {4, "4"}, {5, "140303"}, {12, "23000800FFFF0000"}});
    EXPECT_EQ(Q5ResultField(rates, kptNoTermRepEx, kbfTAXRate, 0), "23");
    EXPECT_EQ(Q5ResultField(rates, kptNoTermRepEx, kbfTAXRate, 2), "100");
    EXPECT_EQ(Q5ResultField(rates, kptNoTermRepEx, kbfTAXRate, 3), "0");

    QByteArray reset =
        record(60, {{3, "z"}, {4, "2"}, {5, "140303"}, {12, "1745"}, {16, "1"}, {17, "003"}, {20, "1"}});
    // "1745" is shown as a time with a colon, and the three-digit number "003" loses its zeros.
    EXPECT_EQ(Q5ResultField(reset, kptNoTermRepEx, kbfTime, 0), "17:45");
    EXPECT_EQ(Q5ResultField(reset, kptNoTermRepEx, kbfNo, 0), "3");
    EXPECT_EQ(Q5ResultField(reset, kptNoTermRepEx, kbfReset, 0), "1");
}

TEST_F(Q5Fields, ExtendedRecordGetsMarkOnce)
{
    // A 385-byte daily record read through the extended layout, with dashes at position 163.
    QByteArray daily =
        record(385, {{3, "z"}, {4, "1"}, {5, "140303"}, {12, "0000000007"}, {163, QByteArray(20, '-')}});
    EXPECT_EQ(Q5ResultField(daily, kptNoTermRepEx00, kbfNo, 0), "0000000007");
    // The first read rewrites the record in place, so bytes 3 to 5 (frame positions 4 to 6) hold
    // "#00". The second read finds the mark and leaves the bytes untouched, which the comparison
    // with stored checks.
    EXPECT_EQ(daily.mid(3, 3), "#00");
    const QByteArray stored = daily;
    EXPECT_EQ(Q5ResultField(daily, kptNoTermRepEx00, kbfNo, 0), "0000000007");
    EXPECT_EQ(daily, stored);
    EXPECT_EQ(Q5ResultField(daily, kptNoTermRepEx00, kbfSaleFromBegin, 0), QByteArray(20, '-'));
}

TEST_F(Q5Fields, ECopyPacketCountBoundedByFrame)
{
    // The packet body is "D@", a six-digit index, an end sign, the file name padded to 40, a
    // space, a six-digit byte count and then the data.
    auto packet = [](const QByteArray &aCount, const QByteArray &aData) {
        return BuildFrame("D@000001"
                          "1" +
                          QByteArray("0005.txt").leftJustified(40, ' ') + ' ' + aCount + aData);
    };
    QByteArray ok = packet("000005", "ab\r\ncX");
    // The count of 5 limits the data, so the trailing "X" is not returned.
    EXPECT_EQ(Q5ResultField(ok, kptECopyByNo, kbfData, 0), "ab\r\nc");
    EXPECT_EQ(Q5ResultField(ok, kptECopyByNo, kbfName, 0), "0005.txt");
    EXPECT_EQ(Q5ResultField(ok, kptECopyByNo, kbfIndex, 0), "000001");
    EXPECT_EQ(Q5ResultField(ok, kptECopyByNo, kbfEndSign, 0), "1");
    QByteArray empty = packet("000000", "");
    EXPECT_EQ(Q5ResultField(empty, kptECopyByNo, kbfData, 0), "");
    // More bytes than the frame holds: the trailer must never become data.
    QByteArray oversize = packet("000009", "abcd");
    EXPECT_THROW(Q5ResultField(oversize, kptECopyByNo, kbfData, 0), EFileFormatError);
}

TEST_F(Q5Fields, IdentityLayouts)
{
    // ID answer: index 1 of kbfFiscalID is the eleven characters after "D1".
    QByteArray id = BuildFrame("D1ABC12345678");
    EXPECT_EQ(Q5ResultField(id, kptFiscalIDEx, kbfFiscalID, 1), "ABC12345678");
    // Status answer: a fiscal flag, 30 filler bytes, the name padded to ten and the four-character
    // version. kbfName trims the padding and kbfNoTrimName keeps it.
    QByteArray status =
        BuildFrame("Dp1" + QByteArray(30, '0') + QByteArray("DYNA").leftJustified(10) + "0215");
    EXPECT_EQ(Q5ResultField(status, kptSVersionInfo, kbfFiscalFlag, 0), "1");
    EXPECT_EQ(Q5ResultField(status, kptSVersionInfo, kbfName, 0), "DYNA");
    EXPECT_EQ(Q5ResultField(status, kptSVersionInfo, kbfNoTrimName, 0), "DYNA      ");
    EXPECT_EQ(Q5ResultField(status, kptSVersionInfo, kbfApplVersion, 0), "0215");
    // NIP answer: a 13-character NIP and an 11-character unique number, then start and end
    // timestamps in YYYYMMDDhhmm. The all-zero end reads as no date.
    QByteArray nip = BuildFrame("DN526-000-12-46ABC123456781201402010800000000000000");
    EXPECT_EQ(Q5ResultField(nip, kptNIPEx, kbfNo, 0), "526-000-12-46");
    EXPECT_EQ(Q5ResultField(nip, kptNIPEx, kbfUniqueNumber, 0), "ABC12345678");
    EXPECT_EQ(*Q5FieldDate(nip, kptNIPEx, kbfStartDateTime), EncodeDateTime(2014, 2, 1, 8, 0));
    EXPECT_FALSE(Q5FieldDate(nip, kptNIPEx, kbfEndDateTime).has_value());
}

} // namespace
} // namespace pelmar
