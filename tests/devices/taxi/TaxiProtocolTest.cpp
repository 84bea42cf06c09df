/*
 * Tests TOrbaTaxiComm's protocol helpers as pure functions. They cover building and checking
 * frames, building fiscal-memory read requests, converting amounts, rates and tax types, and
 * decoding the status, identity and fiscal-memory answers. Device answers are made through
 * answer(), so every decoder gets a whole frame with STX, checksum and ETX rather than a bare
 * body.
 */
#include "devices/taxi/OrbaTaxiCommunication.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

// Wraps a body in a full frame the way the device would, so the decoders below see real packets.
QByteArray answer(const QByteArray &aData)
{
    return TOrbaTaxiComm::BuildPacket(aData);
}

} // namespace

TEST(TaxiProtocol, FramesAndChecksums)
{
    // Every expected checksum in this test matches the XOR of all bytes from STX on, written as
    // two upper-case hex digits: 0x02^0x61^0x62^0x63 = 0x62, and 0x02^0x4F = 0x4D for "O".
    EXPECT_EQ(TOrbaTaxiComm::CRC("\x02"
                                 "abc"),
              "62");
    EXPECT_EQ(TOrbaTaxiComm::VersionFrame(), QByteArray("\x02"
                                                        "80\r07\x03"));
    const QByteArray unique = TOrbaTaxiComm::BuildPacket(TOrbaTaxiComm::CreateReadUniqueIDPacket());
    // The head ends with the field separator, and the checksum is computed over the head including
    // STX.
    const QByteArray head = QByteArray("\x02") + "100\r131\r0\r0\r0\r0\r";
    EXPECT_EQ(unique, head + TOrbaTaxiComm::CRC(head) + QByteArray("\x03"));
    EXPECT_TRUE(TOrbaTaxiComm::CheckPacket(unique));
    // A damaged byte, lower-case digits, a missing ETX: not an answer.
    QByteArray bad = unique;
    // Index 5 is the first digit of the command code 131, so the frame keeps its shape and only
    // the checksum no longer fits.
    bad[5] = '7';
    EXPECT_FALSE(TOrbaTaxiComm::CheckPacket(bad));
    EXPECT_EQ(answer("O"), QByteArray("\x02"
                                      "O4D\x03"));
    EXPECT_FALSE(TOrbaTaxiComm::CheckPacket(QByteArray("\x02"
                                                       "O4d\x03")));
    EXPECT_FALSE(TOrbaTaxiComm::CheckPacket(unique.chopped(1)));
}

TEST(TaxiProtocol, FiscalMemoryRequestStartsAtTheFirstNumberOrMidnight)
{
    // Read by number: flag false puts 12 in the number field and 0 in the date field.
    EXPECT_EQ(TOrbaTaxiComm::CreateReadFMPacket(false, 12, 0), QByteArray("100\r129\r0\r12\r0\r0\r"));
    // Read by date: the time 17:45 is dropped, so the request starts at 00:00:00 of that day.
    EXPECT_EQ(TOrbaTaxiComm::CreateReadFMPacket(true, 0, EncodeDateTime(2024, 3, 5, 17, 45)),
              QByteArray("100\r129\r1\r2024-03-05 00:00:00\r0\r0\r"));
}

TEST(TaxiProtocol, ValueConversions)
{
    // Amounts arrive in hundredths. "12345" becomes 123.45, and "1234,5" is read with a comma
    // decimal as 1234.5 hundredths, rounded to 12.35. Spaces around the digits are ignored.
    const struct {
        const char *In, *Value;
    } values[] = {{"12345", "123.45"}, {" 0 ", "0.00"},   {"5", "0.05"},
                  {"1234,5", "12.35"}, {"100.0", "1.00"}, {"-250", "-2.50"}};
    for (const auto &v : values)
        EXPECT_EQ(TOrbaTaxiComm::ConvertValue(v.In), QByteArray(v.Value)) << v.In;
    EXPECT_EQ(TOrbaTaxiComm::ConvertTaxFormat("2300"), "23.00");
    EXPECT_EQ(TOrbaTaxiComm::ConvertTaxFormat(""), "");
    EXPECT_THROW(TOrbaTaxiComm::ConvertValue("12a"), EConvertError);
    EXPECT_EQ(TOrbaTaxiComm::ConvertToTaxType("3"), TAX_TYPE_FLAT_RATE);
    EXPECT_THROW(TOrbaTaxiComm::ConvertToTaxType("9"), EConvertError);
}

TEST(TaxiProtocol, StatusBitSixMeansFiscal)
{
    // Only bit 6 (0x40) decides. 0xC1 has it set, while 0x3F has all the lower bits set but not
    // bit 6.
    EXPECT_TRUE(TOrbaTaxiComm::IsFiscalStatus(answer("01\r40\r")));
    EXPECT_TRUE(TOrbaTaxiComm::IsFiscalStatus(answer("01\rC1\r")));
    EXPECT_FALSE(TOrbaTaxiComm::IsFiscalStatus(answer("01\r00\r")));
    EXPECT_FALSE(TOrbaTaxiComm::IsFiscalStatus(answer("01\r3F\r")));
    // A status that is not hex throws rather than counting as non-fiscal.
    EXPECT_THROW(TOrbaTaxiComm::IsFiscalStatus(answer("01\rZZ\r")), EConvertError);
}

TEST(TaxiProtocol, IdentityAnswers)
{
    EXPECT_EQ(TOrbaTaxiComm::DecodeReadUniquePacket(answer("131\r ABC12345678 \r")), "ABC12345678");
    EXPECT_EQ(TOrbaTaxiComm::DecodeNIPPacket(answer("113\r1234567890\r")), "1234567890");
    // An answer with another command code gives an empty ID instead of throwing.
    EXPECT_EQ(TOrbaTaxiComm::DecodeReadUniquePacket(answer("113\r1234567890\r")), "");
}

TEST(TaxiProtocol, EveryRecordKindDecodes)
{
    // Daily report: report 1 closes fiscal mode and fiscalises.
    RFMRecord d = TOrbaTaxiComm::DecodeFMPacket(
        answer("129\r10\r05-03-2014 21:07\r12\r1\r" + QByteArray::number(0x8000 | 0x2000) +
               "\r150\r10000\r2000\r0\r0\r0\r0\r0\r1\r13\r40\r2056\r12000\r"));
    // The flag word is 0x8000|0x2000 = 40960 in decimal. Amounts such as 150, 2056 and 12000
    // become 1.50, 20.56 and 120.00.
    EXPECT_EQ(d.RecordType, fmrtNewDailyReport);
    EXPECT_EQ(d.Date, EncodeDateTime(2014, 3, 5, 21, 7));
    EXPECT_EQ(d.ReceiptCount, "12");
    EXPECT_EQ(d.CancelledReceiptCount, "1");
    EXPECT_EQ(d.CancelledReceiptTotal, "1.50");
    EXPECT_EQ(d.Total[0], "100.00");
    EXPECT_EQ(d.Total[1], "20.00");
    EXPECT_EQ(d.Total[6], "0.00");
    EXPECT_EQ(d.ReportNumber, "1");
    EXPECT_EQ(d.PrintoutCount, "13");
    EXPECT_EQ(d.LastPrintoutNo, "40");
    EXPECT_EQ(d.TotalTax, "20.56");
    EXPECT_EQ(d.TotalSale, "120.00");
    EXPECT_EQ(d.DBChangeCount, "TAK");
    EXPECT_EQ(d.FiscalizationDate, d.Date);
    EXPECT_EQ(d.CloseFiscalDate, d.Date);

    const RFMRecord ptu = TOrbaTaxiComm::DecodeFMPacket(
        answer("129\r11\r01-01-2024 08:00\r9\r9\r9\r9\r2300\r800\r500\r0\r\r\r\r0\r0\r0\r2\r1\r1\r3\r"));
    EXPECT_EQ(ptu.RecordType, fmrtPTUChange);
    EXPECT_EQ(ptu.PTU[0], "23.00");
    EXPECT_EQ(ptu.PTU[3], "0.00");
    EXPECT_EQ(ptu.PTU[4], "");
    EXPECT_EQ(ptu.TaxType[3], TAX_TYPE_FREE);
    EXPECT_EQ(ptu.TaxType[6], TAX_TYPE_FLAT_RATE);

    // The date here has no time. With a time and other last two fields, the same code 12 decodes
    // as the 2013 kind below, with a different ResetType and no DB count.
    const RFMRecord reset = TOrbaTaxiComm::DecodeFMPacket(answer("129\r12\r01-02-2014\r3\r4\r2\r1\r"));
    EXPECT_EQ(reset.RecordType, fmrtRAMReset);
    EXPECT_EQ(reset.Date, EncodeDate(2014, 2, 1));
    EXPECT_EQ(reset.ResetReason, "3");
    EXPECT_EQ(reset.ResetNumber, "4");
    EXPECT_EQ(reset.ResetDBCount, "1");
    EXPECT_EQ(reset.ResetType, 0x0087);
    EXPECT_TRUE(reset.SaleAfterReset);
    const RFMRecord reset2013 =
        TOrbaTaxiComm::DecodeFMPacket(answer("129\r12\r01-02-2014 10:30\r3\r4\r1\r0\r"));
    EXPECT_EQ(reset2013.RecordType, fmrtRAMReset2013);
    EXPECT_EQ(reset2013.Date, EncodeDateTime(2014, 2, 1, 10, 30));
    EXPECT_EQ(reset2013.ResetType, 0xFF11);
    EXPECT_EQ(reset2013.ResetDBCount, "");
    EXPECT_FALSE(reset2013.SaleAfterReset);

    EXPECT_EQ(TOrbaTaxiComm::DecodeFMPacket(answer("129\r14\r1\r2\r3\r4\r5\r6\r7\r")).RecordType,
              fmrtCurrencyDeclaration);
    // All-zero date fields give the first-currency kind with RecordDate 0. Non-zero fields
    // 24,1,1,0,5 give a change dated 2024-01-01 00:05.
    const RFMRecord first = TOrbaTaxiComm::DecodeFMPacket(answer("129\r15\r0\rPLN\r0\r0\r0\r0\r0\r"));
    EXPECT_EQ(first.RecordType, fmrtFirstCurrencySet);
    EXPECT_EQ(first.Currency.Name, "PLN");
    EXPECT_EQ(first.Currency.RecordDate, 0);
    const RFMRecord change = TOrbaTaxiComm::DecodeFMPacket(answer("129\r15\r0\rEUR\r24\r1\r1\r0\r5\r"));
    EXPECT_EQ(change.RecordType, fmrtCurrencyChange);
    EXPECT_EQ(change.Currency.RecordDate, EncodeDateTime(2024, 1, 1, 0, 5));
    EXPECT_EQ(change.Date, change.Currency.RecordDate);
    EXPECT_EQ(first.Date, 0);
    // Code 130 ends the data whatever follows. An unknown kind under 129 gives fmrtUnknown, while
    // another command code throws.
    EXPECT_EQ(TOrbaTaxiComm::DecodeFMPacket(answer("130\r25\r")).RecordType, fmrtEndOfData);
    EXPECT_EQ(TOrbaTaxiComm::DecodeFMPacket(answer("129\r77\r1\r")).RecordType, fmrtUnknown);
    EXPECT_THROW(TOrbaTaxiComm::DecodeFMPacket(answer("131\r10\r")), EPelmarError);
    // An impossible date throws a conversion error rather than giving a zero date.
    EXPECT_THROW(TOrbaTaxiComm::DecodeFMPacket(answer("129\r10\r99-99-2014 21:07\r")), EConvertError);
}
