/*
 * Checks the binary record file that FMRecordToBytes and SaveFMRecord write and that
 * LoadFMRecordFromBytes and LoadFMRecord read. Each value carries a tag that sets its kind and
 * width: integers take one, two or four bytes, and a text takes a length byte plus at most 255
 * bytes. The file is a core followed by five trailing groups, and it may end after any group;
 * absent groups keep the record's old values. A file cut anywhere else raises EFileFormatError and
 * leaves the record untouched. fullRecord, storedPart, withGroups and GroupSizes build the
 * expected records and the byte counts the cut tests walk.
 */
#include "core/common/Errors.h"
#include "core/common/TextCodecs.h"
#include "core/formats/FMRecord.h"

#include "TestUtil.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

using namespace pelmar;

namespace
{

// Adds the rate letter for aIndex when one is given, so each of the seven rate slots gets its own
// text.
QByteArray text(const char *aPrefix, int aIndex = -1)
{
    QByteArray s(aPrefix);
    if (aIndex >= 0)
        s += RateLetter(aIndex);
    return s;
}

// Every field set to a value of its own, the trailing groups with the known sizes the cut
// tests rely on.
RFMRecord fullRecord()
{
    RFMRecord r;
    r.RecordType = fmrtNewDailyReport2013;
    r.Status.BeginDate = 44927.25;
    r.Status.EndDate = 45291.75;
    r.Status.BeginNo = 1;
    r.Status.EndNo = 100000;
    r.Currency.Name = "PLN";
    r.Currency.ChangeDate = 36526;
    r.Currency.RecordDate = 36526.5;
    r.Year = "24";
    r.Month = "03";
    r.Day = "05";
    r.Hour = "14";
    r.Minute = "30";
    r.Second = "59";
    r.ReceiptCount = "120";
    r.InvoiceCount = "3";
    r.CancelledReceiptCount = "2";
    r.ValuationCount = "7";
    r.CancelledReceiptTotal = "15,20";
    r.TotalPayment = "1234,56";
    // The flat-rate states run 1, 2, 3, 4, 1 and so on, which stays within the range the reader
    // accepts.
    for (int i = 0; i < RateCount; ++i) {
        r.Status.PTUStat[i] = text("st", i);
        r.Status.PTUUsed[i] = tsTax;
        r.Status.FlatPTUUsed[i] = static_cast<TTaxState>(1 + i % 4);
        r.Status.FlatPTUStat[i] = text("", i);
        r.Total[i] = text("T", i);
        r.TotalInvoice[i] = text("TI", i);
        r.InvoiceSale[i] = text("IS", i);
        r.Sale[i] = text("S", i);
        r.PTU[i] = text("23.00 ", i);
        r.TotalPTURate[i] = text("TP", i);
        r.TotalInvoicePTU[i] = text("TIP", i);
        r.TaxType[i] = i + 1;
    }
    r.TotalPTU = "99,99";
    r.TotalInvoiceTax = "11,11";
    r.TotalInvoiceSale = "22,22";
    r.SumTotalInvoiceSale = "33,33";
    r.ResetReason = "Awaria";
    r.ResetNumber = "1";
    r.ResetCount = "2";
    r.ResetDBCount = "3";
    r.ResetDBCtrlCount = "4";
    r.DBMemChangeCount = "5";
    r.DBChangeCount = "TAK";
    r.ReportNumber = "1234";
    r.ReportPrintoutNo = "56789";
    r.ReceiptTotal = "100,00";
    r.ReturnReceiptTotal = "1,00";
    r.MacedonianReturnReceiptTotal = "2,00";
    r.PrintoutCount = "130";
    r.LastReceipt = "119";
    r.LastPrintoutNo = "56788";
    r.ReturnReceiptCount = "1";
    r.MacedonianReturnReceiptCount = "8";
    r.TotalTax = "230,00";
    r.TotalSale = "1230,00";
    r.TotalSaleFromBegin = "987654,32";
    r.TotalTaxFromBegin = "12345,67";
    r.TotalInvoiceSaleFromBegin = "5555,55";
    r.TotalInvoiceTaxFromBegin = "444,44";
    r.Date = 45356.604861;
    r.TotalFree = "1,50";
    r.TotalInvoiceFree = "0,50";
    r.SaleFree = "2,50";
    r.FreeRatesNames = "H I";
    r.Card.CardNo = -40000;
    r.Card.CloseDate = 45000.125;
    r.Card.ID = "ABC12345678_0001";
    r.PricingCount = 5;
    r.CanceledPricingCount = 6;
    r.Charge = "12,50";
    r.FiscalizationDate = 40000;
    r.ECopyCRC = "ABCD";
    r.ResetType = 300;
    r.SaleAfterReset = true;
    r.CloseFiscalDate = 46000;
    return r;
}

// The record as a file gives it back: the fields the format does not keep are cleared.
RFMRecord storedPart(RFMRecord r)
{
    r.SumTotalInvoiceSale.clear();
    r.Status.PTUUsed.fill(tsEmpty);
    r.Card.ID.clear();
    r.CloseFiscalDate = 0;
    return r;
}

// The record with the trailing groups after aGroups back at their defaults.
RFMRecord withGroups(RFMRecord r, int aGroups)
{
    // Group 1 is TaxType; group 2 the pricing counts and Charge; group 3 FiscalizationDate; group
    // 4 ECopyCRC, ResetType and SaleAfterReset; group 5 the flat-rate states and texts. Groups
    // above aGroups return to their defaults.
    const RFMRecord fresh;
    if (aGroups < 1)
        r.TaxType = fresh.TaxType;
    if (aGroups < 2) {
        r.PricingCount = 0;
        r.CanceledPricingCount = 0;
        r.Charge.clear();
    }
    if (aGroups < 3)
        r.FiscalizationDate = 0;
    if (aGroups < 4) {
        r.ECopyCRC.clear();
        r.ResetType = 0;
        r.SaleAfterReset = false;
    }
    if (aGroups < 5) {
        r.Status.FlatPTUUsed = fresh.Status.FlatPTUUsed;
        r.Status.FlatPTUStat = fresh.Status.FlatPTUStat;
    }
    return r;
}

// Sizes of the trailing groups of fullRecord(): 7 one-byte integers; two integers and "12,50";
// one date; "ABCD", 300 in two bytes, a Boolean; 7 one-byte states and 7 one-letter texts.
constexpr int GroupSizes[5] = {14, 10, 9, 9, 28};

// Gives one "Name;Value" line per field, so a failed comparison names the field that differs.
QStringList fieldLines(const RFMRecord &r)
{
    QStringList lines;
    for (const auto &f : FMRecordFields(r))
        lines << QString::fromLatin1(f.Name) + u';' + f.Value;
    return lines;
}

QByteArray hex(const char *aHex)
{
    return QByteArray::fromHex(aHex);
}

} // namespace

TEST(FMRecordFile, EveryStoredFieldSurvivesTheRoundTrip)
{
    const RFMRecord full = fullRecord();
    // The fixture must leave no stored field at its default, or the round trip proves nothing.
    for (const auto &f : FMRecordFields(full)) {
        if (!f.Stored)
            continue;
        EXPECT_FALSE(f.Value.isEmpty() || f.Value == u"0" || f.Value == u"false" || f.Value == u"tsEmpty" ||
                     f.Value == u"fmrtUnknown")
            << f.Name.constData();
    }

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("FMData/ABC12345678/0001.fmr"));
    SaveFMRecord(file, full);
    RFMRecord back;
    LoadFMRecord(file, back);
    // The field lines show which field broke, and the equality check then repeats the comparison
    // on the whole record.
    EXPECT_EQ(fieldLines(back), fieldLines(storedPart(full)));
    EXPECT_TRUE(back == storedPart(full));
}

TEST(FMRecordFile, EightBitTextsComeBackByteForByte)
{
    RFMRecord r;
    r.Currency.Name = unicodeToCp1250(QStringLiteral("złoty"));
    r.ResetReason = unicodeToCp1250(QStringLiteral("Zażółć gęślą jaźń"));
    QByteArray all;
    // Bytes 1 to 255, each once, which is the longest text the format keeps.
    for (int i = 0; i < 255; ++i)
        all.append(static_cast<char>(i + 1));
    r.FreeRatesNames = all;

    RFMRecord back;
    LoadFMRecordFromBytes(FMRecordToBytes(r), QStringLiteral("x.fmr"), back);
    EXPECT_EQ(back.Currency.Name, r.Currency.Name);
    EXPECT_EQ(back.ResetReason, r.ResetReason);
    EXPECT_EQ(back.FreeRatesNames, all);
}

TEST(FMRecordFile, LongTextIsStoredCutTo255Bytes)
{
    RFMRecord r;
    r.ReportNumber = QByteArray(300, '7');
    r.ReportNumber[254] = 'x';
    r.ReportNumber[255] = 'y';
    const QByteArray bytes = FMRecordToBytes(r);
    // The empty record already writes a length byte for ReportNumber, so the only growth is the
    // 255 text bytes. The 'x' at index 254 is the last byte kept, and the 'y' at 255 is the first
    // one dropped.
    EXPECT_EQ(bytes.size(), FMRecordToBytes(RFMRecord()).size() + 255);
    RFMRecord back;
    LoadFMRecordFromBytes(bytes, QStringLiteral("x.fmr"), back);
    EXPECT_EQ(back.ReportNumber, r.ReportNumber.left(255));
    EXPECT_EQ(back.ReportNumber.back(), 'x');
    EXPECT_TRUE(back.ReportPrintoutNo.isEmpty()); // the next text starts right after the cut
}

TEST(FMRecordFile, ByteImageOfARecord)
{
    RFMRecord r;
    r.RecordType = fmrtRAMReset2013;
    r.ResetType = 300;
    r.Status.BeginDate = 45000.5;
    r.ReportNumber = "12";

    // zeroDate is nine bytes and int0 is two; these are the widths the later offset tests count
    // with.
    const QByteArray zeroDate = hex("110000000000000000");
    const QByteArray int0 = hex("0200");
    QByteArray e;
    e += hex("0214");                                                // RecordType 20: tag 2, one byte
    e += hex("1100000000") + hex("10f9e540");                        // BeginDate 45000.5 as a double
    e += zeroDate + int0 + int0 + QByteArray(7, '\0');               // EndDate, BeginNo, EndNo, rate states
    e += QByteArray(1, '\0') + zeroDate + zeroDate;                  // Currency
    e += QByteArray(64, '\0');                                       // the texts of the day
    e += QByteArray(7, '\0') + hex("023132") + QByteArray(15, '\0'); // ..., ReportNumber "12", ...
    e += zeroDate + QByteArray(4, '\0');                             // Date, free-rate texts
    e += int0 + zeroDate;                                            // Card
    for (int i = 0; i < RateCount; ++i)
        e += int0;                                        // TaxType A..G
    e += int0 + int0 + QByteArray(1, '\0');               // pricings, Charge
    e += zeroDate;                                        // FiscalizationDate
    e += QByteArray(1, '\0') + hex("032c01") + hex("08"); // ECopyCRC, ResetType 300: tag 3, two bytes; false
    for (int i = 0; i < RateCount; ++i)
        e += int0;            // flat-rate states
    e += QByteArray(7, '\0'); // flat-rate texts
    // Comparing the two as spaced hex makes a mismatch show the exact byte where the images part.
    EXPECT_EQ(FMRecordToBytes(r).toHex(' '), e.toHex(' '));
}

TEST(FMRecordFile, IntegersTakeTheSmallestWidth)
{
    // Status.BeginNo follows RecordType (2 bytes) and two dates (9 bytes each).
    const struct {
        qint32 Value;
        const char *Bytes;
    } cases[] = {
        {0, "0200"},
        {127, "027f"},
        {-128, "0280"},
        {128, "038000"},
        {-129, "037fff"},
        {32767, "03ff7f"},
        {-32768, "030080"},
        {32768, "0400800000"},
        {-32769, "04ff7fffff"},
        {2147483647, "04ffffff7f"},
        {-2147483647 - 1, "0400000080"},
    };
    for (const auto &c : cases) {
        RFMRecord r;
        r.Status.BeginNo = c.Value;
        const QByteArray expected = hex(c.Bytes);
        const QByteArray bytes = FMRecordToBytes(r);
        // Offset 20 is 2 bytes for RecordType plus 9 for each date. Tag 2 carries one byte, tag 3
        // two and tag 4 four, little-endian, and the writer picks the first width that holds the
        // value.
        EXPECT_EQ(bytes.mid(20, expected.size()).toHex(), expected.toHex()) << c.Value;
        RFMRecord back;
        LoadFMRecordFromBytes(bytes, QStringLiteral("x.fmr"), back);
        EXPECT_EQ(back.Status.BeginNo, c.Value);
    }
    RFMRecord r;
    // 65535 is above 32767, so it is written with four bytes, and the reader still accepts it as a
    // ResetType.
    r.ResetType = 65535;
    RFMRecord back;
    LoadFMRecordFromBytes(FMRecordToBytes(r), QStringLiteral("x.fmr"), back);
    EXPECT_EQ(back.ResetType, 65535);
}

TEST(FMRecordFile, FilesOfOlderWritersEndAfterAnyGroup)
{
    const RFMRecord full = storedPart(fullRecord());
    const QByteArray bytes = FMRecordToBytes(full);
    // Subtracting all five group sizes leaves the core size. Group 1 is 14 = 7 × 2 for TaxType;
    // group 2 is 10 = 2 + 2 + 6 for the two pricing counts and "12,50" with its length byte; group
    // 5 is 28 = 7 × 2 + 7 × 2 for the flat-rate states and one-letter texts.
    int end = bytes.size();
    for (int g = 4; g >= 0; --g)
        end -= GroupSizes[g];
    const int coreSize = end;

    // Each pass reads the file cut after the first groups groups, from the core alone up to the
    // whole file, and then moves end past the next group.
    for (int groups = 0; groups <= 5; ++groups) {
        RFMRecord back;
        LoadFMRecordFromBytes(bytes.left(end), QStringLiteral("x.fmr"), back);
        EXPECT_EQ(fieldLines(back), fieldLines(withGroups(full, groups))) << "groups " << groups;
        EXPECT_TRUE(back == withGroups(full, groups)) << "groups " << groups;
        if (groups < 5)
            end += GroupSizes[groups];
    }

    // Absent groups keep what the record had on entry.
    RFMRecord entry;
    entry.Charge = "keep";
    entry.TaxType[3] = 9;
    LoadFMRecordFromBytes(bytes.left(coreSize), QStringLiteral("x.fmr"), entry);
    EXPECT_EQ(entry.Charge, QByteArray("keep"));
    EXPECT_EQ(entry.TaxType[3], 9);
    // ReportNumber lies in the core, so it is still read from the file.
    EXPECT_EQ(entry.ReportNumber, full.ReportNumber);
}

TEST(FMRecordFile, FileEndingInsideTheCoreOrAGroupIsRefused)
{
    const QByteArray bytes = FMRecordToBytes(fullRecord());
    QList<int> boundaries;
    int end = bytes.size();
    boundaries << end;
    // boundaries holds the full size and the end of the core and of each group. Every other
    // length, including zero, cuts some value short.
    for (int g = 4; g >= 0; --g)
        boundaries << (end -= GroupSizes[g]);

    const RFMRecord entry = withGroups(RFMRecord(), 0);
    for (int n = 0; n < bytes.size(); ++n) {
        if (boundaries.contains(n))
            continue;
        RFMRecord r = entry;
        r.Charge = "before";
        EXPECT_THROW(LoadFMRecordFromBytes(bytes.left(n), QStringLiteral("x.fmr"), r), EFileFormatError) << n;
        EXPECT_EQ(r.Charge, QByteArray("before")) << n; // nothing half read
        EXPECT_TRUE(r.ReportNumber.isEmpty()) << n;
    }
}

TEST(FMRecordFile, WrongTagsAndValues)
{
    RFMRecord rec;
    rec.SaleAfterReset = true;
    const QByteArray good = FMRecordToBytes(rec);
    // The record ends with seven two-byte flat-rate states and seven one-byte empty texts, 21
    // bytes in all, and SaleAfterReset is the byte just before them. True is written as tag 9 and
    // false as 8.
    const int saleAfterReset = good.size() - 21 - 1;
    ASSERT_EQ(static_cast<quint8>(good[saleAfterReset]), 9);

    const auto load = [](const QByteArray &aBytes) {
        RFMRecord r;
        LoadFMRecordFromBytes(aBytes, QStringLiteral("FMData/X/0003.fmr"), r);
        return r;
    };
    // patched overwrites bytes of good in place without changing its length, so every other offset
    // still holds.
    const auto patched = [&good](int aAt, const QByteArray &aBytes) {
        QByteArray b = good;
        b.replace(aAt, aBytes.size(), aBytes);
        return b;
    };

    // An integer where a Boolean or a date-time stands, or a date where an integer stands.
    try {
        load(patched(saleAfterReset, hex("02")));
        FAIL();
    } catch (const EFileFormatError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Błędny format pliku"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("SaleAfterReset"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("0003.fmr"))) << e.what();
    }
    // Offset 0 is the RecordType tag and offset 2 is the BeginDate tag.
    EXPECT_THROW(load(patched(0, hex("11"))), EFileFormatError);   // RecordType
    EXPECT_THROW(load(patched(0, hex("05"))), EFileFormatError);   // unknown tag
    EXPECT_THROW(load(patched(2, hex("09"))), EFileFormatError);   // BeginDate
    EXPECT_THROW(load(patched(0, hex("0215"))), EFileFormatError); // record kind 21 does not exist
    EXPECT_THROW(load(patched(0, hex("02ff"))), EFileFormatError); // nor -1

    // A date-time may be given in integer form; a non-number is refused.
    QByteArray intDate = good;
    // This replaces the nine-byte BeginDate with a two-byte integer 10, which reads as the date
    // 10.0, and the shorter rest of the file still reads.
    intDate.replace(2, 9, hex("030a00"));
    EXPECT_EQ(load(intDate).Status.BeginDate, 10.0);
    // Offset 3 is the first of the eight bytes that follow the BeginDate tag.
    EXPECT_THROW(load(patched(3, hex("000000000000f87f"))), EFileFormatError); // NaN

    // ResetType beyond 16 bits, a flat-rate state beyond tsZero.
    const int resetType = saleAfterReset - 2;
    QByteArray wide = good;
    wide.replace(resetType, 2, hex("0400000100"));
    EXPECT_THROW(load(wide), EFileFormatError);
    // good.size() - 21 is the first flat-rate state. The value 5 is refused, and 4 reads as
    // tsZero.
    EXPECT_THROW(load(patched(good.size() - 21, hex("0205"))), EFileFormatError);
    EXPECT_EQ(load(patched(good.size() - 21, hex("0204"))).Status.FlatPTUUsed[0], tsZero);
}

TEST(FMRecordFile, MissingFileAndFailedWrite)
{
    QTemporaryDir dir;
    RFMRecord r;
    // A missing file raises EInOutError, not the format error.
    EXPECT_THROW(LoadFMRecord(dir.filePath(QStringLiteral("none.fmr")), r), EInOutError);

    const QString blocker = dir.filePath(QStringLiteral("file"));
    test::writeFile(blocker, "x");
    // blocker is a regular file, so no folder can be made at its path and the write fails.
    EXPECT_THROW(SaveFMRecord(blocker + QStringLiteral("/0001.fmr"), r), EInOutError);

    // Replacing an existing file leaves no temporary behind.
    const QString file = dir.filePath(QStringLiteral("0001.fmr"));
    SaveFMRecord(file, fullRecord());
    SaveFMRecord(file, r);
    EXPECT_EQ(test::readFile(file), FMRecordToBytes(r));
    // Only blocker and 0001.fmr remain in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST(FMRecordFile, CommittedFileReadsAndSavesToTheSameBytes)
{
    // Made by an encoder written apart from ours, so both sides of the format are pinned.
    const QString file = test::dataPath(QStringLiteral("fmr/0001.fmr"));
    RFMRecord r;
    LoadFMRecord(file, r);
    EXPECT_EQ(r.RecordType, fmrtNewDailyReport2013);
    EXPECT_EQ(r.ResetType, 300);
    EXPECT_EQ(r.CanceledPricingCount, -40000);
    EXPECT_EQ(cp1250ToUnicode(r.FreeRatesNames), QStringLiteral("Opłata środowiskowa"));
    // Writing the loaded record must give back the file byte for byte, which holds the reader and
    // the writer to the outside encoder.
    EXPECT_EQ(FMRecordToBytes(r).toHex(' '), test::readFile(file).toHex(' '));
}

TEST(FMRecordFile, DamagedBytesLoadOrRaiseTheFormatError)
{
    // Each byte of a real file replaced by tags, lengths and extremes: the reader must either
    // read a record or refuse the file with its own error, never read past the end.
    const QByteArray good = test::readFile(test::dataPath(QStringLiteral("fmr/0001.fmr")));
    // Each of these values is written at each position in turn. Any exception other than the
    // format error escapes and fails the test.
    const quint8 values[] = {0, 1, 2, 3, 4, 8, 9, 17, 0x7f, 0x80, 0xff};
    int refused = 0;
    for (int at = 0; at < good.size(); ++at) {
        for (const quint8 v : values) {
            QByteArray bad = good;
            bad[at] = static_cast<char>(v);
            RFMRecord r;
            try {
                LoadFMRecordFromBytes(bad, QStringLiteral("x.fmr"), r);
            } catch (const EFileFormatError &) {
                ++refused;
            }
        }
    }
    // At least one change must be refused, or the loop would pass even against a reader that
    // accepts anything.
    EXPECT_GT(refused, 0);
}
