/*
 * Checks the printer's frame building and answer parsing without any line. Frames come in four
 * modes, and the checksum is the XOR of the body bytes, starting from 0xFF, written as two
 * upper-case hex digits. Further tests cover the checksum test on received frames, the parsers for
 * unique number, version, fixed-position dates and the fiscal-memory info answer, and the shared
 * text helpers.
 */
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/StrUtils.h"
#include "devices/printer/FiscalPrinter.h"

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

// Keeps test frames readable: each '~' becomes ESC.
QByteArray esc(const char *aText)
{
    return QByteArray(aText).replace('~', '\x1b');
}

// An answer as the printer sends it, in full framing mode 3.
QByteArray answer(const QByteArray &aBody)
{
    return TFPrinter::Frame(aBody, 3);
}

} // namespace

TEST(PrinterFrames, ErrorModeOneIsByteExact)
{
    // Mode 3 gives ESC P, the body "1#e", its checksum "88" (0xFF ^ 0x31 ^ 0x23 ^ 0x65 = 0x88),
    // then ESC backslash.
    const QByteArray expected("\x1b"
                              "P\x31\x23\x65"
                              "88\x1b\\");
    EXPECT_EQ(TFPrinter::Frame("1#e", 3), expected);
    EXPECT_EQ(TFPrinter::Checksum("1#e"), QByteArray("88"));
}

TEST(PrinterFrames, ModesChooseChecksumAndFrame)
{
    // Mode 2 frames without a checksum, mode 1 appends the checksum without framing, and mode 0
    // sends the body as it is.
    EXPECT_EQ(TFPrinter::Frame("#u", 2), esc("~P#u~\\"));
    EXPECT_EQ(TFPrinter::Frame("1#e", 1), QByteArray("1#e88"));
    EXPECT_EQ(TFPrinter::Frame("\x05", 0), QByteArray("\x05"));
    // 0xFF ^ '1' gives 0xCE, then ^ '$' (0x24) gives 0xEA, then ^ 'i' (0x69) gives 0x83.
    EXPECT_EQ(TFPrinter::Checksum("1$i"), QByteArray("83"));
    // Digits are upper case: 0xFF ^ '#' ^ 'u' = 0xA9.
    EXPECT_EQ(TFPrinter::Checksum("#u"), QByteArray("A9"));
}

TEST(PrinterFrames, CheckPacketCRC)
{
    EXPECT_TRUE(TFPrinter::CheckPacketCRC(answer("1$I2048")));
    // 0xEA ^ 'I' (0x49) = 0xA3; lower-case digits of the same value are refused.
    QByteArray lower = answer("1$I");
    ASSERT_EQ(lower.mid(lower.size() - 4, 2), QByteArray("A3"));
    lower.replace(lower.size() - 4, 2, "a3");
    EXPECT_FALSE(TFPrinter::CheckPacketCRC(lower));
    QByteArray wrong = answer("#RVER");
    // Index 3 is the first body byte after ESC, P and '#', so the body no longer matches its
    // checksum.
    wrong[3] = 'X';
    EXPECT_FALSE(TFPrinter::CheckPacketCRC(wrong));
    EXPECT_FALSE(TFPrinter::CheckPacketCRC(esc("~PFF~\\"))); // six bytes: too short
    EXPECT_TRUE(TFPrinter::CheckPacketCRC(esc("~Pa9E~\\"))); // 0xFF ^ 0x61 = 0x9E
}

TEST(PrinterIdentityParse, UniqueNumberAfterLastSlash)
{
    struct TCase {
        QByteArray Body;
        QByteArray Expected;
    } cases[] = {
        {"1#U/ABC12345678", "ABC12345678"},
        {"1#U/XYZ/ABC12345678", "ABC12345678"},
        {"1#U/ABC123", "ABC123"},
        {"1#U/ABC12345678901", "ABC12345678"},
        {"1#UABC12345678", ""},
        {"", ""},
    };
    // The result is the text after the last slash, capped at 11 characters; with no slash, or an
    // empty body, it is empty.
    for (const TCase &c : cases)
        EXPECT_EQ(TFPrinter::ParseUniqueNo(c.Body), c.Expected) << c.Body.constData();
}

TEST(PrinterIdentityParse, Version)
{
    // With the flag set, a #R answer gives its text after the prefix while a #V answer gives
    // nothing; without it, #V gives its text and the first two slash-separated fields fill fisc
    // and appl.
    EXPECT_EQ(TFPrinter::ParseVersion("1#RPOSNET Thermal 1.01", true), QByteArray("POSNET Thermal 1.01"));
    EXPECT_EQ(TFPrinter::ParseVersion("1#VTHERMAL 1.0", true), QByteArray());
    QByteArray fisc, appl;
    EXPECT_EQ(TFPrinter::ParseVersion("1#V2.01/3.02/x", false, &fisc, &appl), QByteArray("2.01/3.02/x"));
    EXPECT_EQ(fisc, QByteArray("2.01"));
    EXPECT_EQ(appl, QByteArray("3.02"));
}

TEST(PrinterIdentityParse, FixedPositionDates)
{
    // Fields are read at fixed offsets.
    EXPECT_DOUBLE_EQ(TFPrinter::ParseFixedDateTime("2013-07-01 10:15:00"),
                     EncodeDateTime(2013, 7, 1, 10, 15, 0));
    // Separators are not looked at.
    EXPECT_DOUBLE_EQ(TFPrinter::ParseFixedDateTime("2013/07/01T10.15.30"),
                     EncodeDateTime(2013, 7, 1, 10, 15, 30));
    // All-zero, empty and out-of-range dates give 0 instead of throwing.
    EXPECT_EQ(TFPrinter::ParseFixedDateTime("0000-00-00 00:00:00"), 0);
    EXPECT_EQ(TFPrinter::ParseFixedDateTime(""), 0);
    EXPECT_EQ(TFPrinter::ParseFixedDateTime("2013-13-01 10:15:00"), 0);
}

namespace
{
// A "1$I" answer with CR-separated fields in the order the parser reads them, aClose being the
// fiscal close date; aCurrencyCr adds a further field, so the currency has to end at a CR as well
// as at the end of the body.
QByteArray fmBody(const QByteArray &aClose, bool aCurrencyCr = false)
{
    QList<QByteArray> f = {
        "2048", "16", "2",  "ABC12345678", "5260001122",          "1800", "120", "1830", "100", "200", "3",
        "30",   "2",  "10", "1",           "2012-03-04 05:06:07", aClose, "PLN"};
    return "1$I" + f.join('\r') + (aCurrencyCr ? "\rrest" : "");
}
} // namespace

TEST(PrinterIdentityParse, FiscalMemoryInfoFields)
{
    const TFiscalMemoryInfo i = TFPrinter::ParseFiscalMemoryInfo(fmBody("2013-07-01 10:15:00"));
    EXPECT_EQ(i.MemorySize, 2048);
    EXPECT_EQ(i.RecordSize, 16);
    // Field "2" maps to fsFiscalClose.
    EXPECT_EQ(i.FiscalState, fsFiscalClose);
    EXPECT_EQ(i.UniqueNO, QByteArray("ABC12345678"));
    EXPECT_EQ(i.NIP, QByteArray("5260001122"));
    EXPECT_EQ(i.MaxRecordsCount, 1800);
    EXPECT_EQ(i.RecordsCount, 120);
    EXPECT_EQ(i.MaxReportCount, 1830);
    EXPECT_EQ(i.DailyReportCount, 100);
    EXPECT_EQ(i.MaxRamResetCount, 200);
    EXPECT_EQ(i.RamResetCount, 3);
    EXPECT_EQ(i.MaxPTUChangeCount, 30);
    EXPECT_EQ(i.PTUChangeCount, 2);
    EXPECT_EQ(i.MaxCurrencyChangeCount, 10);
    EXPECT_EQ(i.CurrencyChangeCount, 1);
    EXPECT_DOUBLE_EQ(i.FiscalizationDate, EncodeDateTime(2012, 3, 4, 5, 6, 7));
    EXPECT_DOUBLE_EQ(i.FiscalCloseDate, EncodeDateTime(2013, 7, 1, 10, 15, 0));
    EXPECT_EQ(i.CurrencyName, QByteArray("PLN"));
    EXPECT_EQ(TFPrinter::ParseFiscalMemoryInfo(fmBody("0000-00-00 00:00:00", true)).FiscalCloseDate, 0);
    EXPECT_EQ(TFPrinter::ParseFiscalMemoryInfo(fmBody("", true)).CurrencyName, QByteArray("PLN"));
}

TEST(PrinterIdentityParse, FiscalMemoryInfoRefusesBadNumbers)
{
    // An empty answer or a non-numeric field throws instead of giving zeros.
    EXPECT_THROW(TFPrinter::ParseFiscalMemoryInfo(""), EConvertError);
    EXPECT_THROW(TFPrinter::ParseFiscalMemoryInfo("1$Iabc\r16"), EConvertError);
    QByteArray body = fmBody("");
    body.replace("\r2\r", "\r7\r"); // no such fiscal state
    EXPECT_THROW(TFPrinter::ParseFiscalMemoryInfo(body), EConvertError);
}

TEST(PrinterText, Utilities)
{
    // NextToken keeps its position: the first call takes the text and delimiter, later calls with
    // only the delimiter go on through the same text, giving an empty token between adjacent
    // delimiters and after the end; a delimiter may span several characters.
    EXPECT_EQ(NextToken("a;bb;;c", ";"), QByteArray("a"));
    EXPECT_EQ(NextToken(";"), QByteArray("bb"));
    EXPECT_EQ(NextToken(";"), QByteArray(""));
    EXPECT_EQ(NextToken(";"), QByteArray("c"));
    EXPECT_EQ(NextToken(";"), QByteArray(""));
    EXPECT_EQ(NextToken("x<>y", "<>"), QByteArray("x"));
    EXPECT_EQ(NextToken("<>"), QByteArray("y"));
    // Hex digits of either case are read; a non-hex digit or empty text throws.
    EXPECT_EQ(HexToInt("1aF"), 0x1AF);
    EXPECT_THROW(HexToInt("1G"), EConvertError);
    EXPECT_THROW(HexToInt(""), EConvertError);
    // Output digits are upper case; the explicit length keeps the zero byte.
    EXPECT_EQ(HexEncode(QByteArray("\x00\xab\x1b", 3)), QByteArray("00AB1B"));
    // Adjacent occurrences count separately.
    EXPECT_EQ(CountChar('/', "a/b//c"), 3);
}

TEST(PrinterText, StrPQ470ConvertsPolishLettersOnly)
{
    TFPrinter p;
    const QByteArray w1250("\xb9\xea abc", 6);                   // "ąę abc"
    // The default character set converts the two Windows-1250 letters and leaves ASCII alone; with
    // csWINDOWS the text passes unchanged.
    EXPECT_EQ(p.StrPQ470(w1250), QByteArray("\x86\x91 abc", 6)); // Mazovia
    p.CharacterSet = csWINDOWS;
    EXPECT_EQ(p.StrPQ470(w1250), w1250);
}
