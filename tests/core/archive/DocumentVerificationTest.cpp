// The verification texts of receipts, invoices and daily reports byte for byte, the .rcp and
// .drp files, and that a figure that will not do stops everything before the printer is asked.
#include "TestUtil.h"

#include "core/analysis/Receipt.h"
#include "core/archive/DocumentVerification.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Xml.h"
#include "core/formats/FMRecord.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

// One fixed moment serves as both date and time in every fixture, so it shows up as "05-03-2014"
// and "14:07" in the expected texts.
TDateTime printedAt()
{
    return EncodeDateTime(2014, 3, 5, 14, 7);
}

// Two items with comma decimals and a lower-case name, unique number and control number, so the
// tests can see the capitals and the dot conversion. DocType is left at its default, which the
// printer test expects to be sent as "1".
TReceiptDocument breadAndMilk()
{
    TReceiptDocument d;
    d.PrintoutDate = printedAt();
    d.PrintoutTime = printedAt();
    d.Names[0] = QStringLiteral("Chleb");
    d.Rates[0] = QStringLiteral("A");
    d.Names[1] = QStringLiteral("mleko");
    d.Rates[1] = QStringLiteral("B");
    d.VAT = QStringLiteral("1,23");
    d.Total = QStringLiteral("12,50");
    d.UniqueNo = QStringLiteral("abc 12345678");
    d.ControlNo = QStringLiteral("0123456789abcdef0123456789abcdef");
    return d;
}

// The fields are keyed by edit-box name. Only rate A is filled, for both receipts and invoices;
// every other rate field stays absent and so takes no part in the text.
TDailyReportDocument report57()
{
    TDailyReportDocument d;
    d.Fields[QStringLiteral("PrintoutNoEdit")] = QStringLiteral("57");
    d.Fields[QStringLiteral("ReportNoEdit")] = QStringLiteral("12");
    d.Fields[QStringLiteral("SaleAEdit")] = QStringLiteral("100,00");
    d.Fields[QStringLiteral("SaleFAEdit")] = QStringLiteral("20,00");
    d.Fields[QStringLiteral("TotalEdit")] = QStringLiteral("120,00");
    d.Fields[QStringLiteral("RCPCountEdit")] = QStringLiteral("3");
    d.Fields[QStringLiteral("InvoiceCountEd")] = QStringLiteral("1");
    d.Fields[QStringLiteral("TotalFromBeginEd")] = QStringLiteral("5000,00");
    d.Fields[QStringLiteral("IDNoEdit")] = QStringLiteral("ABC 12345678");
    d.Fields[QStringLiteral("ControlNoEdit")] = QStringLiteral("abcdef");
    d.PrintoutDate = printedAt();
    d.PrintoutTime = printedAt();
    return d;
}

// Records what the printer would have been asked.
class TRecordingLink : public IPrinterLink
{
public:
    // These four stubs return empty values, since the tests here only look at CheckReceipt.
    QByteArray ReadPrinterUniqueNo() override { return {}; }
    QByteArray ReadVersion(qint64 &) override { return {}; }
    quint8 ReadStatusByte() override { return 0; }
    TFiscalMemoryInfo ReadFiscalMemoryInfo() override { return {}; }
    // Each call stores its four arguments, with the ID as decimal text, and always answers
    // Confirmed so a verification always succeeds.
    TVerifyResult CheckReceipt(const QByteArray &aData, const QByteArray &aHashCode, int aID,
                               const QByteArray &aUniqueID) override
    {
        Calls << QList<QByteArray>{aData, aHashCode, QByteArray::number(aID), aUniqueID};
        return TVerifyResult::Confirmed;
    }
    // Holds one entry per call, in call order. An empty list proves the printer was never asked.
    QList<QList<QByteArray>> Calls;
};

// The action must throw EVerifyInputError carrying exactly aText. If it returns normally, the test
// fails. Any other exception type passes through and fails the test.
void expectWarning(const std::function<void()> &aAction, const QString &aText)
{
    try {
        aAction();
        ADD_FAILURE() << "no warning, expected " << aText.toStdString();
    } catch (const EVerifyInputError &e) {
        EXPECT_EQ(e.message(), aText);
    }
}

} // namespace

// A receipt's text joins its parts with no separators: the date as DD-MM-YYYY, each item's name in
// capitals followed by its rate letter, VAT and total with the comma turned into a dot, the time
// as HH:MM, and the unique number in capitals with its space kept.
TEST(ReceiptVerificationText, ReceiptAndInvoice)
{
    TReceiptDocument d = breadAndMilk();
    EXPECT_EQ(ReceiptVerificationText(d), "05-03-2014CHLEBAMLEKOB1.2312.5014:07ABC 12345678");

    // An invoice keeps the whole rate cell, unchanged.
    d.DocType = 2;
    d.Rates[0] = QStringLiteral("23%");
    d.Rates[1] = QStringLiteral("8%");
    EXPECT_EQ(ReceiptVerificationText(d), "05-03-2014CHLEB23%MLEKO8%1.2312.5014:07ABC 12345678");

    // A receipt takes the rate's first character only, in capitals; Polish letters in capitals
    // of Windows-1250.
    d.DocType = 1;
    d.Names[0] = QStringLiteral("żółw");
    // With "a23" the receipt keeps only "A". The second row's "8%" likewise becomes "8", which is
    // why the expected text reads "MLEKO8".
    d.Rates[0] = QStringLiteral("a23");
    EXPECT_EQ(ReceiptVerificationText(d),
              test::cp1250(QStringLiteral("05-03-2014ŻÓŁWAMLEKO81.2312.5014:07ABC 12345678")));
}

// Items are read row by row until the first row that lacks a name or a rate. Anything after that
// row is ignored, even if it is filled.
TEST(ReceiptVerificationText, FirstRowWithoutNameOrRateEndsTheItems)
{
    TReceiptDocument d = breadAndMilk();
    // With row 1's rate cleared, the items stop after row 0, and MASLO in row 2 never appears.
    d.Rates[1].clear();
    d.Names[2] = QStringLiteral("MASLO");
    d.Rates[2] = QStringLiteral("A");
    EXPECT_EQ(ReceiptVerificationText(d), "05-03-2014CHLEBA1.2312.5014:07ABC 12345678");
    d = breadAndMilk();
    // An empty first name leaves no items at all: the date runs straight into the VAT.
    d.Names[0].clear();
    EXPECT_EQ(ReceiptVerificationText(d), "05-03-20141.2312.5014:07ABC 12345678");
}

// A unique number with seven or nine digits is refused, while the fixture's eight pass. A letter
// in the VAT and an empty total are refused too.
TEST(ReceiptVerificationText, FiguresThatWillNotDoWarnAndNothingIsSent)
{
    const struct {
        std::function<void(TReceiptDocument &)> Change;
        QString Warning;
    } cases[] = {
        {[](TReceiptDocument &d) { d.UniqueNo = QStringLiteral("ABC 1234567"); },
         QStringLiteral("Błędna wartość \"Nr unikatowy\"")},
        {[](TReceiptDocument &d) { d.UniqueNo = QStringLiteral("ABC 123456789"); },
         QStringLiteral("Błędna wartość \"Nr unikatowy\"")},
        {[](TReceiptDocument &d) { d.VAT = QStringLiteral("1,2x"); },
         QStringLiteral("Błędna wartość \"Razem VAT\"")},
        {[](TReceiptDocument &d) { d.Total.clear(); }, QStringLiteral("Błędna wartość \"Razem brutto\"")},
    };
    for (const auto &c : cases) {
        TReceiptDocument d = breadAndMilk();
        c.Change(d);
        TRecordingLink link;
        expectWarning([&] { VerifyReceiptDocument(link, d); }, c.Warning);
        // Validation has to come before the printer call; the recorded calls prove nothing was
        // sent.
        EXPECT_TRUE(link.Calls.isEmpty());
    }
}

TEST(ReceiptVerificationText, ThePrinterIsAskedWithCapitalsAndTheDocumentKind)
{
    TRecordingLink link;
    TReceiptDocument d = breadAndMilk();
    EXPECT_EQ(VerifyReceiptDocument(link, d), TVerifyResult::Confirmed);
    d.DocType = 2;
    VerifyReceiptDocument(link, d);
    ASSERT_EQ(link.Calls.size(), 2);
    // The hash goes out in capitals, the document kind as the text "1" or "2", and the unique ID
    // with its space removed. The data text itself keeps that space.
    EXPECT_EQ(link.Calls[0], (QList<QByteArray>{"05-03-2014CHLEBAMLEKOB1.2312.5014:07ABC 12345678",
                                                "0123456789ABCDEF0123456789ABCDEF", "1", "ABC12345678"}));
    EXPECT_EQ(link.Calls[1][2], "2");
}

// TReceipt holds amounts in ten-thousandths: 125000 becomes "12.50" and 12300 becomes "1.23". Only
// DocType 2 counts as an invoice among 1, 2, 4 and 5.
TEST(ReceiptDocument, FilledFromAFoundReceipt)
{
    TReceipt r;
    r.AddItem("Chleb", "A", 10000, 50000);
    r.AddItem(test::cp1250(QStringLiteral("Masło")), "B", 10000, 75000);
    r.Total = 125000;
    r.TotalTax = 12300;
    r.Hash = "ABCDEF";
    r.UniqueNo = "ABC 12345678";
    r.Timestamp = printedAt();
    for (const auto &[type, invoice] : {std::pair{1, false}, {2, true}, {4, false}, {5, false}}) {
        r.DocType = type;
        const TReceiptDocument d = ReceiptDocumentFrom(r);
        EXPECT_EQ(d.IsInvoice(), invoice) << type;
        // The name is given as Windows-1250 bytes and comes back as a QString with the Polish
        // letter.
        EXPECT_EQ(d.Names[1], QStringLiteral("Masło"));
        EXPECT_EQ(d.Rates[1], QStringLiteral("B"));
        // Only two items were added, so the third row is empty and ends the item list.
        EXPECT_TRUE(d.Names[2].isEmpty());
        EXPECT_EQ(d.Total, QStringLiteral("12.50"));
        EXPECT_EQ(d.VAT, QStringLiteral("1.23"));
        EXPECT_EQ(d.ControlNo, QStringLiteral("ABCDEF"));
        EXPECT_EQ(d.PrintoutDate, printedAt());
    }
    r.DocType = 1;
    EXPECT_EQ(ReceiptVerificationText(ReceiptDocumentFrom(r)),
              test::cp1250(QStringLiteral("05-03-2014CHLEBAMASŁOB1.2312.5014:07ABC 12345678")));
}

TEST(ReceiptDocument, RcpFileKeepsOnlyCellsWithTextAndLoadingClearsTheRest)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("paragon.rcp"));
    TReceiptDocument d = breadAndMilk();
    d.Names[4] = QStringLiteral("   ");
    d.Names[254] = QStringLiteral("Ostatni");
    d.Rates[254] = QStringLiteral("G");
    ASSERT_TRUE(SaveReceiptDocument(file, d));
    TXML xml;
    ASSERT_TRUE(xml.LoadFromFile(file));
    EXPECT_EQ(xml.RootName(), QStringLiteral("Receipt"));
    EXPECT_EQ(xml.Get(QStringLiteral("cell.1.2")).toString(), QStringLiteral("mleko"));
    EXPECT_EQ(xml.Get(QStringLiteral("cell.2.255")).toString(), QStringLiteral("G"));
    // Names[4] holds only spaces, so it is treated as having no text and is not written.
    EXPECT_FALSE(xml.Has(QStringLiteral("cell.1.5")));
    EXPECT_FALSE(xml.Has(QStringLiteral("cell.1.3")));
    // The unique number is stored as typed, in lower case; capitals are applied only when the text
    // is built.
    EXPECT_EQ(xml.Get(QStringLiteral("IDNoEdit")).toString(), QStringLiteral("abc 12345678"));

    // Stale cells are filled in first to prove that loading clears every cell the file does not
    // hold.
    TReceiptDocument loaded;
    loaded.Names[2] = QStringLiteral("stare");
    loaded.Rates[100] = QStringLiteral("Z");
    ASSERT_TRUE(LoadReceiptDocument(file, loaded));
    EXPECT_TRUE(loaded.Names[2].isEmpty());
    EXPECT_TRUE(loaded.Rates[100].isEmpty());
    EXPECT_TRUE(loaded.Names[4].isEmpty());
    EXPECT_EQ(loaded.Names[254], QStringLiteral("Ostatni"));
    EXPECT_EQ(ReceiptVerificationText(loaded), ReceiptVerificationText(breadAndMilk()));
    EXPECT_EQ(loaded.ControlNo, d.ControlNo);

    // A daily-report file or no file at all is not a receipt; the window keeps what it had.
    const QString drp = dir.filePath(QStringLiteral("raport.drp"));
    ASSERT_TRUE(SaveReportDocument(drp, report57()));
    // Both failed loads leave the earlier contents, such as row 254, in place.
    EXPECT_FALSE(LoadReceiptDocument(drp, loaded));
    EXPECT_FALSE(LoadReceiptDocument(dir.filePath(QStringLiteral("brak.rcp")), loaded));
    EXPECT_EQ(loaded.Names[254], QStringLiteral("Ostatni"));
}

// Trace of the text: "W", then the printout number padded to six digits ("000057"), the date, the
// report number padded to four digits ("0012"), sales 100.00, invoice sales 20.00, total 120.00,
// receipt count 3, invoice count 1, total since the start 5000.00, the time, and the ID.
TEST(ReportVerificationText, DailyReport)
{
    EXPECT_EQ(ReportVerificationText(report57()), "W00005705-03-20140012100.0020.00120.0031"
                                                  "5000.0014:07ABC 12345678");
    // Rates left empty take no part; all of A to G, receipts before invoices.
    TDailyReportDocument d = report57();
    // "1.5" on rate G is padded to "1.50" and lands after A's 100.00. "2" on invoice rate C
    // becomes "2.00" and lands after invoice A. SaleTotAEdit is not part of the text.
    d.Fields[QStringLiteral("SaleGEdit")] = QStringLiteral("1.5");
    d.Fields[QStringLiteral("SaleFCEdit")] = QStringLiteral("2");
    d.Fields[QStringLiteral("SaleTotAEdit")] = QStringLiteral("999");
    EXPECT_EQ(ReportVerificationText(d), "W00005705-03-20140012100.001.5020.002.00120.0031"
                                         "5000.0014:07ABC 12345678");
}

// Any number field that does not convert gives the same general warning; only a bad ID has its
// own.
TEST(ReportVerificationText, FiguresThatDoNotConvertWarnAndNothingIsSent)
{
    const QString bad = QStringLiteral("Błędne dane");
    const struct {
        QString Field;
        QString Value;
        QString Warning;
    } cases[] = {
        {QStringLiteral("PrintoutNoEdit"), QStringLiteral("5x"), bad},
        {QStringLiteral("ReportNoEdit"), QString(), bad},
        {QStringLiteral("SaleBEdit"), QStringLiteral("abc"), bad},
        {QStringLiteral("TotalEdit"), QString(), bad},
        {QStringLiteral("TotalFromBeginEd"), QStringLiteral("1,2,3"), bad},
        {QStringLiteral("IDNoEdit"), QStringLiteral("ABC1234567"),
         QStringLiteral("Błędna wartość \"Nr unikatowy\"")},
    };
    for (const auto &c : cases) {
        TDailyReportDocument d = report57();
        d.Fields[c.Field] = c.Value;
        TRecordingLink link;
        expectWarning([&] { VerifyReportDocument(link, d); }, c.Warning);
        EXPECT_TRUE(link.Calls.isEmpty()) << c.Field.toStdString();
    }
    TRecordingLink link;
    VerifyReportDocument(link, report57());
    ASSERT_EQ(link.Calls.size(), 1);
    // The hash is sent in capitals, the daily report's kind is "3", and the unique ID has its
    // space removed.
    EXPECT_EQ(link.Calls[0][1], "ABCDEF");
    EXPECT_EQ(link.Calls[0][2], "3");
    EXPECT_EQ(link.Calls[0][3], "ABC12345678");
}

// "0012" comes back as "12", with leading zeros gone, and "120,00" as "120.00", so the text
// matches the one built by hand.
TEST(ReportDocument, FilledFromTheDailyRecord)
{
    RFMRecord r;
    r.Date = printedAt();
    r.ReportNumber = "0012";
    r.ReportPrintoutNo = "57";
    r.Sale[0] = "100,00";
    r.InvoiceSale[0] = "20,00";
    r.TotalSale = "120,00";
    r.ReceiptCount = "3";
    r.InvoiceCount = "1";
    r.TotalSaleFromBegin = "5000,00";
    TDailyReportDocument d = ReportDocumentFrom(r, "ABC 12345678", "abcdef");
    EXPECT_EQ(d.Field(QStringLiteral("ReportNoEdit")), QStringLiteral("12"));
    EXPECT_EQ(d.Field(QStringLiteral("TotalEdit")), QStringLiteral("120.00"));
    EXPECT_EQ(ReportVerificationText(d), ReportVerificationText(report57()));
    // A report number that is no number becomes 0.
    r.ReportNumber = "x";
    // A report number that is not a number becomes 0.
    EXPECT_EQ(ReportDocumentFrom(r, "", "").Field(QStringLiteral("ReportNoEdit")), QStringLiteral("0"));
}

TEST(ReportDocument, DrpFileRoundTripAndItsFaults)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("raport.drp"));
    TDailyReportDocument d = report57();
    // This field takes no part in the text, yet it must still survive saving and loading.
    d.Fields[QStringLiteral("SaleTotFGEdit")] = QStringLiteral("ukryte");
    ASSERT_TRUE(SaveReportDocument(file, d));
    TXML xml;
    ASSERT_TRUE(xml.LoadFromFile(file));
    EXPECT_EQ(xml.RootName(), QStringLiteral("Data"));
    for (const QString &name : TDailyReportDocument::FieldNames())
        EXPECT_TRUE(xml.Has(name)) << name.toStdString();
    // Every listed field name is written even when empty. The list's size is fixed here at 36.
    EXPECT_EQ(TDailyReportDocument::FieldNames().size(), 7 + 4 * 7 + 1);

    TDailyReportDocument loaded;
    ASSERT_TRUE(LoadReportDocument(file, loaded));
    EXPECT_EQ(ReportVerificationText(loaded), ReportVerificationText(d));
    EXPECT_EQ(loaded.Field(QStringLiteral("SaleTotFGEdit")), QStringLiteral("ukryte"));
    // The date is a TDateTime, compared as a floating-point day count.
    EXPECT_DOUBLE_EQ(loaded.PrintoutDate, printedAt());

    // A picker that is no number: the file is refused and the window keeps what it had.
    xml.Put(QStringLiteral("PrintoutDatePicker"), QStringLiteral("wczoraj"));
    ASSERT_TRUE(xml.SaveToFile(file));
    EXPECT_FALSE(LoadReportDocument(file, loaded));
    EXPECT_EQ(loaded.Field(QStringLiteral("SaleTotFGEdit")), QStringLiteral("ukryte"));

    // Missing pickers become now; missing boxes stay empty.
    TXML bare(QStringLiteral("Data"));
    bare.Put(QStringLiteral("ReportNoEdit"), QStringLiteral("7"));
    ASSERT_TRUE(bare.SaveToFile(file));
    const TDateTime before = Now();
    ASSERT_TRUE(LoadReportDocument(file, loaded));
    // Allows one second, written as 1/86400 of a day, for rounding between reading the clock and
    // loading the file.
    EXPECT_GE(loaded.PrintoutDate, before - 1.0 / 86400);
    EXPECT_EQ(loaded.Field(QStringLiteral("ReportNoEdit")), QStringLiteral("7"));
    EXPECT_TRUE(loaded.Field(QStringLiteral("SaleAEdit")).isEmpty());
}
