// The simulated printer's fiscal memory: every record kind, both positioning commands with every
// prefix, the end of data, and the memory's faults.
#include "SimLineClient.h"
#include "SimServer.h"
#include "SimTestUtil.h"
#include "TestUtil.h"
#include "printer/PrinterFrame.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar::sim;
using pelmar::sim::test::TTcpClient;
using pelmar::test::TSimServer;

namespace
{

// One fiscal memory record read from the line. Raw is always filled, and Body only when the frame
// markers and the checksum were valid.
struct TRecord {
    QByteArray Body; // without checksum; empty when the checksum failed
    QByteArray Raw;
    // The code is the leading run of digits: "34;0#X..." gives 34. A body without leading digits,
    // including an empty one, gives -1.
    int code() const
    {
        qsizetype e = 0;
        while (e < Body.size() && Body[e] >= '0' && Body[e] <= '9')
            ++e;
        return e ? Body.left(e).toInt() : -1;
    }
    // The header "CODE#X" or "CODE;FLAG#X" and the fields after it.
    QByteArray fields() const { return Body.mid(Body.indexOf("#X") + 2); }
};

TRecord nextRecord(TTcpClient &aLine)
{
    TRecord r;
    // Each "27#s" request fetches the next record from the current position.
    r.Raw = aLine.ask(buildFrame("27#s", false));
    if (r.Raw.startsWith("\x1bP") && r.Raw.endsWith("\x1b\\")) {
        const QByteArray b = r.Raw.mid(2, r.Raw.size() - 4);
        if (hasValidChecksum(b))
            r.Body = b.chopped(2);
    }
    return r;
}

QByteArray signedBody(const QByteArray &aBody)
{
    // The positioning commands carry their own checksum, appended to the body before framing.
    return aBody + checksumText(aBody);
}

// Everything from the position to the first end-of-data record (bounded).
QList<TRecord> readAll(TTcpClient &aLine, int aMax = 200)
{
    QList<TRecord> out;
    for (int i = 0; i < aMax; ++i) {
        out << nextRecord(aLine);
        if (out.last().Body.isEmpty() || out.last().code() == 25)
            break;
    }
    return out;
}

int reportNumberOf(const TRecord &r)
{
    // Codes 20, 32 and 34 carry the number as the fourth ";" field after the date.
    const QList<QByteArray> f = r.fields().split(';');
    // Index 9 of the ';'-split fields. A record with fewer fields gives an empty value and so 0.
    return f.value(9).toInt();
}

qint64 grosze(const QByteArray &aText)
{
    // Turns "12.34" into 1234 and "5" into 500. A part after the point is added as it stands, so
    // it expects two digits.
    const QList<QByteArray> p = aText.split('.');
    return p.value(0).toLongLong() * 100 + p.value(1).toLongLong();
}

} // namespace

TEST(PrinterFiscalMemory, WholeMemoryFollowsThePlan)
{
    QTemporaryDir dir;
    // The archive holds 5 reports over 2 cards, which is what the record plan checked below comes
    // from.
    ASSERT_EQ(pelmar::test::sim({QStringLiteral("archive"), dir.path(), QStringLiteral("--reports"),
                                 QStringLiteral("5"), QStringLiteral("--card-layout"),
                                 QStringLiteral("--cards"), QStringLiteral("2")})
                  .ExitCode,
              0);
    auto sim = TSimServer::printerTcp({QStringLiteral("--device"), dir.path()});
    ASSERT_TRUE(sim->ok());
    TTcpClient line(sim->tcpPort());
    // Positioning with number 0 starts reading from the first record.
    line.write(buildFrame(signedBody("26#s0/"), false));
    const QList<TRecord> records = readAll(line);
    ASSERT_FALSE(records.isEmpty());
    QList<int> codes;
    QList<int> reports;
    QByteArray raw;
    for (const TRecord &r : records) {
        ASSERT_FALSE(r.Body.isEmpty()) << "checksum of " << r.Raw.toStdString();
        codes << r.code();
        raw += r.Raw;
        if (r.code() == 34)
            reports << reportNumberOf(r);
    }
    EXPECT_EQ(codes.mid(0, 3), (QList<int>{13, 11, 31})) << "sale start, the rates, the first currency";
    EXPECT_TRUE(records[2].fields().endsWith("PLN\r0/0/0/0/0/0/0/")) << "first currency: all-zero date";
    EXPECT_EQ(reports, (QList<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(codes.last(), 25);
    EXPECT_TRUE(codes.contains(36)) << "the plan's memory reset";
    EXPECT_TRUE(codes.contains(35)) << "the first card's closing";
    EXPECT_EQ(codes.count(11), 2) << "the rates at the start and the plan's change";
    EXPECT_TRUE(codes.contains(30));
    EXPECT_EQ(codes.count(31), 2);
    // The raw frames must not carry 0x11 or 0x13.
    EXPECT_FALSE(raw.contains(char(0x11)) || raw.contains(char(0x13)));

    // End of data again and again.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nextRecord(line).code(), 25);

    // The daily records hold the plan's sales: compare with the manifest.
    const test::TManifest m = test::readManifest(dir.filePath(QStringLiteral("manifest.txt")));
    qint64 planSale = 0, planA = 0, fmSale = 0, fmA = 0;
    // Manifest rows of kind "R" give the expected totals, in cents.
    for (const auto &row : m.Rows)
        if (m.field(row, "Kind") == "R") {
            planSale += m.cents(row, "Total");
            planA += m.cents(row, "TotalA");
        }
    for (const TRecord &r : records)
        if (r.code() == 34) {
            // Field 10 holds '/'-separated amounts, and its first amount is the sale.
            const QList<QByteArray> amounts = r.fields().split(';').value(10).split('/');
            fmSale += grosze(amounts.value(0));
        }
    for (const TRecord &r : records)
        if (r.code() == 34) {
            // After LastPrintoutNo: CancelledReceiptTotal / then TotalA /.
            const QList<QByteArray> f = r.fields().split(';');
            fmA += grosze(f.value(14).split('/').value(1));
        }
    // The sums over all code 34 records must equal the manifest's totals exactly.
    EXPECT_EQ(fmSale, planSale);
    EXPECT_EQ(fmA, planA);
}

TEST(PrinterFiscalMemory, PositionsByNumberAndByDateWithEveryPrefix)
{
    auto sim = TSimServer::printerTcp({QStringLiteral("--reports"), QStringLiteral("4")});
    ASSERT_TRUE(sim->ok());
    TTcpClient line(sim->tcpPort());
    // Each of these prefixes positions by report number. With number 2, the first daily record
    // read must be report 3.
    for (const char *prefix : {"26", "62", "63", "64"}) {
        line.write(buildFrame(signedBody(QByteArray(prefix) + "#s2/"), false));
        int first = 0;
        for (const TRecord &r : readAll(line))
            if (r.code() == 34 && !first)
                first = reportNumberOf(r);
        EXPECT_EQ(first, 3) << prefix << ": reading starts after report 2";
    }
    // Report 3 is printed on 5 March 2014 (the plan skips Sundays; 3 March is a Monday).
    for (const char *prefix : {"25", "52", "53", "54"}) {
        // Each of these prefixes positions by date, given as year;month;day;0;0;0. The first
        // record read must carry that date.
        line.write(buildFrame(signedBody(QByteArray(prefix) + ";14;3;5;0;0;0#s"), false));
        const QList<TRecord> records = readAll(line);
        ASSERT_FALSE(records.isEmpty());
        EXPECT_TRUE(records.first().fields().startsWith("14;3;5;"))
            << prefix << records.first().Body.constData();
        int first = 0;
        for (const TRecord &r : records)
            if (r.code() == 34 && !first)
                first = reportNumberOf(r);
        EXPECT_EQ(first, 3) << prefix;
    }
    // A position past the end gives the end of data.
    line.write(buildFrame(signedBody("26#s99/"), false));
    EXPECT_EQ(nextRecord(line).code(), 25);
}

// One daily record variant: the code to configure, whether pharmacy mode is on, the expected body
// start, and the allowed range of ';' characters.
struct TDailyCase {
    const char *Code;
    bool Pharmacy;
    const char *Header;
    int MinSemicolons, MaxSemicolons; // over the whole body, as the reader counts them
};

class PrinterDailyRecords : public ::testing::TestWithParam<TDailyCase>
{
};

TEST_P(PrinterDailyRecords, EachVariantHasItsHeaderAndFieldCount)
{
    const TDailyCase c = GetParam();
    QStringList options = {QStringLiteral("--reports"), QStringLiteral("2"), QStringLiteral("--fm-daily"),
                           QString::fromLatin1(c.Code)};
    if (c.Pharmacy)
        options << QStringLiteral("--pharmacy");
    auto sim = TSimServer::printerTcp(options);
    ASSERT_TRUE(sim->ok());
    TTcpClient line(sim->tcpPort());
    line.write(buildFrame(signedBody("26#s0/"), false));
    int daily = 0;
    for (const TRecord &r : readAll(line)) {
        ASSERT_FALSE(r.Body.isEmpty());
        // Only records of the configured daily code are checked. Other codes are skipped.
        if (r.code() != QByteArray(c.Code).toInt())
            continue;
        ++daily;
        EXPECT_TRUE(r.Body.startsWith(c.Header)) << r.Body.constData();
        const int n = int(r.Body.count(';'));
        EXPECT_GE(n, c.MinSemicolons) << r.Body.constData();
        EXPECT_LE(n, c.MaxSemicolons) << r.Body.constData();
    }
    // Two reports produce exactly two daily records.
    EXPECT_EQ(daily, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, PrinterDailyRecords,
    ::testing::Values(TDailyCase{"10", false, "10#X", 9, 9}, TDailyCase{"10", true, "10#X", 10, 10},
                      TDailyCase{"14", false, "14#X", 6, 6}, TDailyCase{"20", false, "20#X", 14, 14},
                      TDailyCase{"32", false, "32#X", 16, 16}, TDailyCase{"32", true, "32#X", 17, 99},
                      TDailyCase{"34", false, "34;0#X", 17, 17}, TDailyCase{"34", true, "34;1#X", 19, 19}),
    [](const auto &aInfo) {
        // The case name is the code plus the mode, for example "34Pharmacy".
        return std::string(aInfo.param.Code) + (aInfo.param.Pharmacy ? "Pharmacy" : "Standard");
    });

TEST(PrinterFiscalMemory, BadChecksumAndEndlessMemory)
{
    {
        // Record 2 is served with a failing checksum, while the records before and after it stay
        // valid.
        auto sim = TSimServer::printerTcp({QStringLiteral("--reports"), QStringLiteral("2"),
                                           QStringLiteral("--fm-bad-record"), QStringLiteral("2")});
        ASSERT_TRUE(sim->ok());
        TTcpClient line(sim->tcpPort());
        line.write(buildFrame(signedBody("26#s0/"), false));
        EXPECT_FALSE(nextRecord(line).Body.isEmpty());
        const TRecord bad = nextRecord(line);
        EXPECT_TRUE(bad.Body.isEmpty()) << "a whole frame whose checksum fails: " << bad.Raw.toStdString();
        // The bad frame still has its markers, and its body starts "11#X".
        EXPECT_TRUE(bad.Raw.startsWith("\x1bP11#X"));
        EXPECT_FALSE(nextRecord(line).Body.isEmpty());
    }
    {
        auto sim = TSimServer::printerTcp(
            {QStringLiteral("--reports"), QStringLiteral("2"), QStringLiteral("--fm-no-end")});
        ASSERT_TRUE(sim->ok());
        TTcpClient line(sim->tcpPort());
        line.write(buildFrame(signedBody("26#s0/"), false));
        // Without an end-of-data record, 40 reads in a row give valid records and never code 25.
        for (int i = 0; i < 40; ++i) {
            const TRecord r = nextRecord(line);
            ASSERT_FALSE(r.Body.isEmpty());
            ASSERT_NE(r.code(), 25) << i;
        }
    }
}
