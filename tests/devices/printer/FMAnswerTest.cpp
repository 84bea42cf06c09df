// Fiscal-memory answers of the printer: every record code into RFMRecord, the checksum rules and
// the command bodies.
#include "core/common/DateTimeUtils.h"
#include "devices/printer/FMAnswer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pelmar;

namespace
{

// The frame as the printer sends it: ESC "P" body checksum ESC "\"; the checksum is computed
// here independently of the product's code.
QByteArray Frame(const QByteArray &aBody)
{
    // Starts at 0xFF and XORs in every body byte. The result is written as two upper-case hex
    // digits, zero-padded, so 0x0A becomes "0A".
    quint8 sum = 0xFF;
    for (char c : aBody)
        sum ^= quint8(c);
    return "\x1BP" + aBody + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\x1B\\";
}

// The date part shared by most cases: year, month, day, hour, minute and second, each ended by
// ';'. SetDate expects the same six texts back, unpadded.
const QByteArray Date = "24;3;15;21;5;9;";

void SetDate(RFMRecord &r)
{
    r.Year = "24";
    r.Month = "3";
    r.Day = "15";
    r.Hour = "21";
    r.Minute = "5";
    r.Second = "9";
}

// The fields after the date of the report kinds with totals; aPharmacy adds the pricing fields.
QByteArray TotalsFields(bool aPharmacy, bool a2013)
{
    // Fields run in the order the decoder reads them: the counts and report number, sale, tax and
    // printout count, reset and last numbers, the cancelled total, seven totals and rates, the
    // totals from the beginning, invoice totals, rates and totals from the beginning, the invoice
    // count, an unstored field, two invoice sums, seven unstored fields and a reserved line.
    // Pharmacy adds the pricing count, the charge after the cancelled total and the cancelled
    // pricing count after the reserved line; a2013 adds the CRC line.
    QByteArray b = "120;2;1;57;1234.50/210.10/300;0;4567;8901;";
    if (aPharmacy)
        b += "14;";
    b += "12.30/";
    if (aPharmacy)
        b += "5.00/";
    b += "100.00/200.00/300.00/0.00/0.00/0.00/0.00/";
    b += "18.70/9.52/-/-/-/-/-/";
    b += "9000.00/80000.00/";
    b += "50.00/0.00/0.00/0.00/0.00/0.00/0.00/";
    b += "9.35/-/-/-/-/-/-/";
    b += "700.00/6000.00/";
    b += "3;0;50.00/9.35/";
    b += "0/0/0/0/0/0/0/";
    b += "reserved\r";
    if (aPharmacy)
        b += "2;";
    if (a2013)
        b += "A1B2C3D4\r";
    return b;
}

void SetTotals(RFMRecord &r, bool aPharmacy, bool a2013)
{
    SetDate(r);
    r.ReceiptCount = "120";
    r.CancelledReceiptCount = "2";
    // The database flag "1" in the body is stored as "TAK"; in NewDailyNoDB a "0" leaves it empty.
    r.DBChangeCount = "TAK";
    r.ReportNumber = "57";
    r.TotalSale = "1234.50";
    r.TotalTax = "210.10";
    r.PrintoutCount = "300";
    r.ResetNumber = "0";
    r.LastReceipt = "4567";
    r.LastPrintoutNo = "8901";
    r.CancelledReceiptTotal = "12.30";
    r.Total = {"100.00", "200.00", "300.00", "0.00", "0.00", "0.00", "0.00"};
    // "-" marks an unused rate and is stored empty.
    r.TotalPTURate = {"18.70", "9.52", "", "", "", "", ""};
    r.TotalTaxFromBegin = "9000.00";
    r.TotalSaleFromBegin = "80000.00";
    r.TotalInvoice = {"50.00", "0.00", "0.00", "0.00", "0.00", "0.00", "0.00"};
    r.TotalInvoicePTU = {"9.35", "", "", "", "", "", ""};
    r.TotalInvoiceTaxFromBegin = "700.00";
    r.TotalInvoiceSaleFromBegin = "6000.00";
    // From "3;0;50.00/9.35/" come the count and the two invoice sums; the 0 between them is not
    // stored.
    r.InvoiceCount = "3";
    r.TotalInvoiceSale = "50.00";
    r.TotalInvoiceTax = "9.35";
    if (aPharmacy) {
        // These three fields take numbers, unlike the text fields around them.
        r.PricingCount = 14;
        r.Charge = "5.00";
        r.CanceledPricingCount = 2;
    }
    if (a2013)
        r.ECopyCRC = "A1B2C3D4";
}

// One table row: the unframed body and a function that fills an empty RFMRecord with exactly the
// fields that body must give. Whole records are compared, so a field set by mistake fails as
// surely as one left out.
struct TCase {
    const char *Name;
    QByteArray Body; // without the checksum
    std::function<void(RFMRecord &)> Expect;
};

// Lets gtest print a case by its name rather than as raw bytes.
std::ostream &operator<<(std::ostream &os, const TCase &c)
{
    return os << c.Name;
}

// Each Name becomes part of a test name, so it must stay unique and made only of letters and
// digits.
const TCase Cases[] = {
    {"EndOfData", "25#X13;12;31;23;59;59;",
     [](RFMRecord &r) {
         r.RecordType = fmrtEndOfData;
         r.Year = "13";
         r.Month = "12";
         r.Day = "31";
         r.Hour = "23";
         r.Minute = "59";
         r.Second = "59";
     }},
    // Nine ';' in the body: the standard variant.
    {"StdDaily", "10#X" + Date + "55;1;2;3.40/10.00/20.00/30.00/0.00/0.00/0.00/0.00/",
     [](RFMRecord &r) {
         r.RecordType = fmrtStdDailyReport;
         SetDate(r);
         r.ReceiptCount = "55";
         r.CancelledReceiptCount = "1";
         // Here the third count stays the text "2"; the flag is turned into "TAK" or empty only
         // for code 20 and the totals kinds.
         r.DBChangeCount = "2";
         r.CancelledReceiptTotal = "3.40";
         r.Total = {"10.00", "20.00", "30.00", "0.00", "0.00", "0.00", "0.00"};
     }},
    // Ten ';': the pharmacy variant with the pricing count and the payment.
    {"PhmDaily", "10#X" + Date + "55;1;2;7;3.40/99.00/10.00/20.00/30.00/0.00/0.00/0.00/0.00/",
     [](RFMRecord &r) {
         r.RecordType = fmrtPhmDailyReport;
         SetDate(r);
         r.ReceiptCount = "55";
         r.CancelledReceiptCount = "1";
         r.DBChangeCount = "2";
         // The tenth ';' makes room for this count, and the payment follows the cancelled total.
         r.ValuationCount = "7";
         r.CancelledReceiptTotal = "3.40";
         r.TotalPayment = "99.00";
         r.Total = {"10.00", "20.00", "30.00", "0.00", "0.00", "0.00", "0.00"};
     }},
    {"PTUChange", "11#X" + Date + "0;0;0;0/23.00/8.00/5.00/0.00/101.00/101.00/100.00/",
     [](RFMRecord &r) {
         r.RecordType = fmrtPTUChange;
         SetDate(r);
         // The leading 0 before the first '/' is no rate: the seven values after it are.
         r.PTU = {"23.00", "8.00", "5.00", "0.00", "101.00", "101.00", "100.00"};
     }},
    {"RAMReset", "12#X" + Date + "3;12;0;0/0/0/0/0/0/0/0/",
     [](RFMRecord &r) {
         r.RecordType = fmrtRAMReset;
         SetDate(r);
         r.ResetReason = "3";
         // Reason and number come from the first two fields; the zeros after them are not stored.
         r.ResetNumber = "12";
     }},
    {"SaleInit", "13#X" + Date + "0;0;0;1/2/3/4/5/6/7/8/",
     [](RFMRecord &r) {
         r.RecordType = fmrtSaleInit;
         // Only the kind and the date are kept of this record.
         SetDate(r);
     }},
    {"NewMacedonianDaily",
     "14#X" + Date + "31/1.00/2.00/3.00/4.00/5.00/6.00/0.50/21.00/3.15/0.70/0.20/40/41/2/900/1/3/",
     [](RFMRecord &r) {
         r.RecordType = fmrtNewMacedonianDailyReport;
         SetDate(r);
         r.ReportNumber = "31";
         // The body has six totals only, so the seventh slot stays empty, and the values after the
         // sixth fill the named fields in body order.
         r.Total = {"1.00", "2.00", "3.00", "4.00", "5.00", "6.00", ""};
         r.CancelledReceiptTotal = "0.50";
         r.ReceiptTotal = "21.00";
         r.TotalTax = "3.15";
         r.ReturnReceiptTotal = "0.70";
         r.MacedonianReturnReceiptTotal = "0.20";
         r.ReceiptCount = "40";
         r.PrintoutCount = "41";
         r.CancelledReceiptCount = "2";
         r.LastReceipt = "900";
         r.ReturnReceiptCount = "1";
         r.MacedonianReturnReceiptCount = "3";
     }},
    {"NewDaily", "20#X" + Date + "120;2;1;57;1234.50/210.10/300;0;4567;8901;12.30/1/2/3/4/5/6/7/",
     [](RFMRecord &r) {
         r.RecordType = fmrtNewDailyReport;
         SetDate(r);
         r.ReceiptCount = "120";
         r.CancelledReceiptCount = "2";
         r.DBChangeCount = "TAK";
         r.ReportNumber = "57";
         r.TotalSale = "1234.50";
         r.TotalTax = "210.10";
         r.PrintoutCount = "300";
         r.ResetNumber = "0";
         r.LastReceipt = "4567";
         r.LastPrintoutNo = "8901";
         r.CancelledReceiptTotal = "12.30";
         // The seven totals are taken as written, without requiring two decimals.
         r.Total = {"1", "2", "3", "4", "5", "6", "7"};
     }},
    // A database flag other than "1" leaves the field empty.
    {"NewDailyNoDB", "20#X" + Date + "1;0;0;2;1.00/0.10/3;0;4;5;0.00/1/0/0/0/0/0/0/",
     [](RFMRecord &r) {
         r.RecordType = fmrtNewDailyReport;
         SetDate(r);
         r.ReceiptCount = "1";
         r.CancelledReceiptCount = "0";
         r.ReportNumber = "2";
         r.TotalSale = "1.00";
         r.TotalTax = "0.10";
         r.PrintoutCount = "3";
         r.ResetNumber = "0";
         r.LastReceipt = "4";
         r.LastPrintoutNo = "5";
         r.CancelledReceiptTotal = "0.00";
         r.Total = {"1", "0", "0", "0", "0", "0", "0"};
     }},
    {"CurrencyDeclaration", "30#X" + Date + "0;0;0;EUR\r1/2/3/4/5/6/7/",
     [](RFMRecord &r) {
         r.RecordType = fmrtCurrencyDeclaration;
         // A declaration keeps neither the currency name nor its date, unlike code 31.
         SetDate(r);
     }},
    {"CurrencyChange", "31#X" + Date + "0;0;0;EUR\r24/3/16/0/1/0/0/",
     [](RFMRecord &r) {
         r.RecordType = fmrtCurrencyChange;
         SetDate(r);
         r.Currency.Name = "EUR";
         // The first six of the seven fields, "24/3/16/0/1/0", are year, month, day, hour, minute
         // and second, with year 24 read as 2024.
         r.Currency.RecordDate = EncodeDateTime(2024, 3, 16, 0, 1, 0);
     }},
    // A zero change date is the first currency of the device: no date is stored.
    {"FirstCurrencySet", "31#X" + Date + "0;0;0;PLN\r0/0/0/0/0/0/0/",
     [](RFMRecord &r) {
         // Same code 31 as CurrencyChange; the all-zero change date alone selects this kind.
         r.RecordType = fmrtFirstCurrencySet;
         SetDate(r);
         r.Currency.Name = "PLN";
     }},
    {"NewDailyWithTotals", "32#X" + Date + TotalsFields(false, false),
     [](RFMRecord &r) {
         r.RecordType = fmrtNewDailyReportWithTotals;
         SetTotals(r, false, false);
     }},
    {"NewPhmDailyWithTotals", "32#X" + Date + TotalsFields(true, false),
     [](RFMRecord &r) {
         r.RecordType = fmrtNewPhmDailyReportWithTotals;
         SetTotals(r, true, false);
     }},
    {"CloseCard", "33#X" + Date + "0;0;0;4/24/3/15/20/59/",
     [](RFMRecord &r) {
         r.RecordType = fmrtCloseCard;
         SetDate(r);
         r.Card.CardNo = 4;
         // Card 4 closed at "24/3/15/20/59". The date has no seconds field, so the seconds are 0.
         r.Card.CloseDate = EncodeDateTime(2024, 3, 15, 20, 59, 0);
     }},
    {"NewDaily2013", "34;0#X" + Date + TotalsFields(false, true),
     [](RFMRecord &r) {
         // The flag after "34;" selects the variant: 0 or no flag gives the plain 2013 report, 1
         // the pharmacy one.
         r.RecordType = fmrtNewDailyReport2013;
         SetTotals(r, false, true);
     }},
    {"NewDaily2013NoFlag", "34#X" + Date + TotalsFields(false, true),
     [](RFMRecord &r) {
         r.RecordType = fmrtNewDailyReport2013;
         SetTotals(r, false, true);
     }},
    {"NewPhmDaily2013", "34;1#X" + Date + TotalsFields(true, true),
     [](RFMRecord &r) {
         r.RecordType = fmrtNewPhmDailyReport2013;
         SetTotals(r, true, true);
     }},
    {"CloseCard2013", "35#X" + Date + "0;0;0;2/24/3/15/20/59/KARTA-0002\r0F0E0D0C\r",
     [](RFMRecord &r) {
         r.RecordType = fmrtCloseCard2013;
         SetDate(r);
         r.Card.CardNo = 2;
         r.Card.CloseDate = EncodeDateTime(2024, 3, 15, 20, 59, 0);
         // The card ID and the CRC are the two CR-ended lines after the close date.
         r.Card.ID = "KARTA-0002";
         r.ECopyCRC = "0F0E0D0C";
     }},
    // The reset type is hexadecimal; "-1" means sales after the reset.
    {"RAMReset2013", "36#X" + Date + "2;7;1A;-1;",
     [](RFMRecord &r) {
         r.RecordType = fmrtRAMReset2013;
         SetDate(r);
         r.ResetReason = "2";
         r.ResetNumber = "7";
         // "1A" read as hexadecimal is 26.
         r.ResetType = 26;
         r.SaleAfterReset = true;
     }},
    {"RAMReset2013NoSale", "36#X" + Date + "2;7;0;0;",
     [](RFMRecord &r) {
         r.RecordType = fmrtRAMReset2013;
         SetDate(r);
         // Type 0 and sale flag 0 match the record's defaults, so only reason and number are set.
         r.ResetReason = "2";
         r.ResetNumber = "7";
     }},
    {"Unknown", "99#X" + Date + "1;2;3;", [](RFMRecord &r) { r.RecordType = fmrtUnknown; }},
    // A missing separator makes the field the rest and every later field empty.
    {"ShortPTUChange", "11#X" + Date + "0;0;0;0/23.00/8.00",
     [](RFMRecord &r) {
         r.RecordType = fmrtPTUChange;
         SetDate(r);
         // The third field takes "8.00" as the rest of the body, and the four after it stay empty.
         r.PTU = {"23.00", "8.00", "", "", "", "", ""};
     }},
};

class FMAnswerTable : public testing::TestWithParam<TCase>
{
};

TEST_P(FMAnswerTable, DecodesIntoExactlyTheFieldsOfItsKind)
{
    const TCase &c = GetParam();
    RFMRecord got, expected;
    // The body is framed here, so every row also passes through the checksum check.
    DecodeFMRecord(Frame(c.Body), got);
    c.Expect(expected);
    EXPECT_EQ(got, expected) << c.Name;
    // The type names are compared as well, which shows the kinds by name when a row fails.
    EXPECT_EQ(FMRecordTypeName(got.RecordType), FMRecordTypeName(expected.RecordType));
}

// Instances are named by case, so a failure reads as
// AllCodes/FMAnswerTable.DecodesIntoExactlyTheFieldsOfItsKind/StdDaily.
INSTANTIATE_TEST_SUITE_P(AllCodes, FMAnswerTable, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<TCase> &i) { return std::string(i.param.Name); });

TEST(FMAnswer, CountsSemicolonsToTellDailyVariants)
{
    const QByteArray nine = "10#X1;2;3;4;5;6;7;8;9;";
    EXPECT_EQ(nine.count(';'), 9);
    // Only the count of ';' in the whole body matters, not the fields: nine gives the standard
    // daily report, ten the pharmacy one.
    EXPECT_EQ(FMRecordKind(10, nine, {}), fmrtStdDailyReport);
    EXPECT_EQ(FMRecordKind(10, nine + ";", {}), fmrtPhmDailyReport);
    const QByteArray sixteen(16, ';');
    // For code 32 the line is between sixteen and seventeen; code 34 ignores the count and goes by
    // its flag alone.
    EXPECT_EQ(FMRecordKind(32, sixteen, {}), fmrtNewDailyReportWithTotals);
    EXPECT_EQ(FMRecordKind(32, sixteen + ";", {}), fmrtNewPhmDailyReportWithTotals);
    EXPECT_EQ(FMRecordKind(34, {}, "1"), fmrtNewPhmDailyReport2013);
    EXPECT_EQ(FMRecordKind(34, {}, "0"), fmrtNewDailyReport2013);
}

TEST(FMAnswer, PinsTheEndOfDataFrameByteForByte)
{
    // 0xFF XOR every byte of "25#X13;12;31;23;59;59;" is 0x81.
    const QByteArray frame = "\x1BP25#X13;12;31;23;59;59;81\x1B\\";
    // Pins the helper to a literal, so a mistake shared by the helper and the decoder cannot pass
    // unnoticed.
    EXPECT_EQ(frame, Frame("25#X13;12;31;23;59;59;"));
    RFMRecord r;
    DecodeFMRecord(frame, r);
    EXPECT_EQ(r.RecordType, fmrtEndOfData);
    // FMChecksum is given the unframed body.
    EXPECT_EQ(FMChecksum("25#X13;12;31;23;59;59;"), 0x81);
}

TEST(FMAnswer, ReadsPastLeadingNoiseAndKeepsUnrelatedFields)
{
    RFMRecord r;
    r.Charge = "kept";
    // Bytes before ESC "P" are skipped, and the record passed in is not cleared first.
    DecodeFMRecord("\x06garbage" + Frame("12#X" + Date + "1;2;0;0/0/0/0/0/0/0/0/"), r);
    EXPECT_EQ(r.RecordType, fmrtRAMReset);
    // The second field is the reset number; the first, "1", is the reason.
    EXPECT_EQ(r.ResetNumber, "2");
    // A caller reusing one record would see this: the decoder fills only what the kind carries.
    EXPECT_EQ(r.Charge, "kept");
}

struct TBadCase {
    const char *Name;
    QByteArray Answer;
    bool Checksum; // EFMChecksumError rather than EConvertError
    // A checksum message must start with this text, while a conversion message need only contain
    // it.
    const char *Message;
};

TEST(FMAnswer, RefusesDamagedAnswers)
{
    const QByteArray good = Frame("36#X" + Date + "2;7;1A;-1;");
    QByteArray flipped = good;
    flipped[10] = '9'; // a date digit changed on the line
    // Damaged frames fail the checksum. Intact frames fail conversion when a field cannot be read:
    // a missing or non-numeric code, a card number of "x", a reset type "1G" that is not
    // hexadecimal, or month 13, day 40 as a currency date.
    const TBadCase cases[] = {
        {"wrong digits", flipped, true, "Błędna suma kontrolna (jest "},
        // Nothing follows the fields: the last two field characters are no checksum.
        {"no checksum", "\x1BP25#X13;12;31;23;59;59;\x1B\\", true,
         "Błędna suma kontrolna (jest 9; a powinno"},
        {"non-hex digits", "\x1BP25#X13;12;31;23;59;59;ZZ\x1B\\", true, "Błędna suma kontrolna (jest ZZ"},
        {"empty answer", "", false, "Niepełna odpowiedź"},
        {"cut frame", good.left(good.size() - 6), false, "Niepełna odpowiedź"},
        {"no code", Frame("#X" + Date), false, "nie jest poprawną liczbą"},
        {"text code", Frame("AB#X" + Date), false, "nie jest poprawną liczbą"},
        {"card number", Frame("33#X" + Date + "0;0;0;x/24/3/15/20/59/"), false, "nie jest poprawną liczbą"},
        {"reset type", Frame("36#X" + Date + "2;7;1G;0;"), false, "szesnastkową"},
        {"currency date", Frame("31#X" + Date + "0;0;0;EUR\r24/13/40/0/1/0/0/"), false, ""},
    };
    // Every case must throw; one that returns is reported as accepted. The currency-date row gives
    // an empty text, which any message contains, so for it only the exception type is checked.
    for (const TBadCase &c : cases) {
        RFMRecord r;
        try {
            DecodeFMRecord(c.Answer, r);
            ADD_FAILURE() << c.Name << ": accepted";
        } catch (const EFMChecksumError &e) {
            EXPECT_TRUE(c.Checksum) << c.Name;
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.Message)))
                << c.Name << ": " << e.message().toStdString();
            // Nothing of a damaged record is decoded.
            EXPECT_EQ(r, RFMRecord()) << c.Name;
        } catch (const EConvertError &e) {
            EXPECT_FALSE(c.Checksum) << c.Name;
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.Message)))
                << c.Name << ": " << e.message().toStdString();
        }
    }
}

TEST(FMAnswer, ChecksumMessageNamesBothValues)
{
    const QByteArray body = "25#X13;12;31;23;59;59;";
    try {
        // The record is a heap temporary, so a fresh object can be passed inline by reference; it
        // is freed when the exception unwinds.
        DecodeFMRecord("\x1BP" + body + "00\x1B\\", *std::make_unique<RFMRecord>());
        FAIL();
    } catch (const EFMChecksumError &e) {
        // Both digit pairs appear: first what the frame carries, then the 81 computed from the
        // body.
        EXPECT_EQ(e.message(), QStringLiteral("Błędna suma kontrolna (jest 00 a powinno być 81)."));
    }
}

TEST(FMAnswer, CommandBodiesOfEveryVariant)
{
    // VersionEx selects the codes; from 3 up, with 3 and 7 shown, they stay 54 and 64.
    const struct {
        int VersionEx;
        const char *ByDate;
        const char *ByNumber;
    } rows[] = {{0, "25", "26"}, {1, "52", "62"}, {2, "53", "63"}, {3, "54", "64"}, {7, "54", "64"}};
    for (const auto &row : rows) {
        // Date parts go in as given, joined by ';' after the code and ended by "#s"; the number
        // form ends with the number and '/'.
        EXPECT_EQ(FMPositionByDateBody("24", "3", "15", "0", "0", "0", row.VersionEx),
                  QByteArray(row.ByDate) + ";24;3;15;0;0;0#s")
            << row.VersionEx;
        EXPECT_EQ(FMPositionByNumberBody("120", row.VersionEx), QByteArray(row.ByNumber) + "#s120/")
            << row.VersionEx;
    }
    // The flag selects 28 over 27 for the next-record command.
    EXPECT_EQ(FMNextRecordBody(false), "27#s");
    EXPECT_EQ(FMNextRecordBody(true), "28#s");
}

} // namespace
