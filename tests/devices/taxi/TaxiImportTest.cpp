// The taxi-meter import against pelmar-sim taxi over a real pseudo-terminal and loopback TCP.
#include "core/analysis/DailyReportFormatter.h"
#include "core/analysis/Summary.h"
#include "core/archive/PrintoutsSession.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/Interaction.h"
#include "core/config/Config.h"
#include "core/formats/DeviceInfo.h"
#include "core/formats/FMRecord.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/taxi/TaxiLinkAdapter.h"

#include "SimServer.h"
#include "TestUtil.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

constexpr int Timeout = 400;

struct TTotals {
    qint64 Sale = 0, Tax = 0, Receipts = 0;
    QList<int> Reports;
    int Files = 0;
};

qint64 cents(QByteArray aText)
{
    // Amount texts carry the locale's separator.
    const QList<QByteArray> p = aText.replace(',', '.').split('.');
    return p[0].toLongLong() * 100 + (p.size() > 1 ? p[1].toLongLong() : 0);
}

TTotals readFolder(const QString &aFolder)
{
    TTotals t;
    for (const QString &f : QDir(aFolder).entryList({QStringLiteral("????.fmr")}, QDir::Files, QDir::Name)) {
        RFMRecord r;
        LoadFMRecord(aFolder + u'/' + f, r);
        ++t.Files;
        if (r.RecordType != fmrtNewDailyReport)
            continue;
        t.Sale += cents(r.TotalSale);
        t.Tax += cents(r.TotalTax);
        t.Receipts += r.ReceiptCount.toLongLong();
        t.Reports << r.ReportNumber.toInt();
    }
    return t;
}

// One taxi meter served by the simulator and the session that imports from it.
class TaxiImport : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FRoot.isValid());
        Config().SaveDirectory = FRoot.path();
        SetInteraction(&FUi);
    }
    void TearDown() override { SetInteraction(nullptr); }

    QString folder() const { return FRoot.path() + QStringLiteral("/Karvent/FMData/ABC12345678"); }

    // Runs one import; the error text, empty on success.
    QString import(const QStringList &aSimOptions,
                   const std::function<void(TPrintoutsSession &)> &aRange = {})
    {
        TSimServer sim(QStringList{QStringLiteral("taxi")} +
                       (GetParam() ? QStringList{QStringLiteral("--tcp"), QStringLiteral("0")}
                                   : QStringList{QStringLiteral("--pty")}) +
                       aSimOptions);
        EXPECT_TRUE(sim.ok()) << sim.error().toStdString();
        if (!sim.ok())
            return QStringLiteral("no simulator");
        TFPrinter printer(&FUi);
        printer.SetAllTimeouts(Timeout);
        if (GetParam()) {
            printer.IP = QStringLiteral("127.0.0.1");
            printer.TCPPort = sim.tcpPort();
            printer.SetUseTCPConnection(true);
        } else {
            EXPECT_TRUE(printer.Open(sim.portPath()));
        }
        TTaxiLinkAdapter taxi(printer, Timeout);
        TPrintoutsSession session;
        session.TaxiLink = &taxi;
        session.SourceType = OrbaTaxiTransmission;
        session.FullRange = true;
        if (aRange)
            aRange(session);
        try {
            session.OpenData();
        } catch (const EPelmarError &e) {
            return e.message();
        }
        FRows = session.Rows().size();
        FSummaries = session.Formatter().Summaries();
        return {};
    }

    QTemporaryDir FRoot;
    TRecordingInteraction FUi;
    qsizetype FRows = 0;
    std::vector<TSummary> FSummaries; // the periodical report over what was imported
};

INSTANTIATE_TEST_SUITE_P(Lines, TaxiImport, ::testing::Values(false, true),
                         [](const auto &aInfo) { return aInfo.param ? "Tcp" : "Pty"; });

} // namespace

TEST_P(TaxiImport, WholeMemoryMatchesThePlanAndRepeatedReportsAreStoredOnce)
{
    const QString plan = FRoot.filePath(QStringLiteral("plan.txt"));
    ASSERT_EQ(import({QStringLiteral("--reports"), QStringLiteral("8"), QStringLiteral("--repeat-report"),
                      QStringLiteral("7"), QStringLiteral("--plan"), plan}),
              QString());
    const QList<QByteArray> values = readFile(plan).split('\n').value(1).split(';');
    ASSERT_EQ(values.size(), 7);
    const TTotals t = readFolder(folder());
    EXPECT_EQ(t.Reports, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(t.Sale, values[0].toLongLong());
    EXPECT_EQ(t.Tax, values[1].toLongLong());
    EXPECT_EQ(t.Receipts, values[2].toLongLong());
    // A rate change, a reset, the first currency, eight reports and the end of data.
    EXPECT_EQ(t.Files, 12);
    EXPECT_EQ(FRows, 8); // the list shows the daily reports
    TDeviceInfo info;
    ASSERT_TRUE(info.LoadFromFile(folder() + QStringLiteral("/device.xml")));
    EXPECT_EQ(info.NIP, "1234567890");
    EXPECT_EQ(info.LineLen, 48);
    EXPECT_TRUE(info.TaxiVersion);
    EXPECT_TRUE(info.NewCalcTax);
    EXPECT_FALSE(info.HasInvoices);
}

TEST_P(TaxiImport, ANumberRangeStopsTheMeterAfterItsEnd)
{
    const QString transcript = FRoot.filePath(QStringLiteral("t.log"));
    ASSERT_EQ(
        import({QStringLiteral("--reports"), QStringLiteral("8"), QStringLiteral("--transcript"), transcript},
               [](TPrintoutsSession &s) {
                   s.FullRange = false;
                   s.RangeType = rtFromNumber;
                   s.FromNo = 0;
                   s.ToNo = 5;
               }),
        QString());
    EXPECT_EQ(readFolder(folder()).Reports, (QList<int>{1, 2, 3, 4, 5}));
    // "From 0" is asked as from 1.
    EXPECT_TRUE(readFile(transcript).contains("100.129.0.1.0.0.")) << readFile(transcript).toStdString();
}

TEST_P(TaxiImport, ADateRangeCoversWholeDays)
{
    ASSERT_EQ(import({QStringLiteral("--reports"), QStringLiteral("8")},
                     [](TPrintoutsSession &s) {
                         s.FullRange = false;
                         s.RangeType = rtFromDate;
                         s.FromDate = EncodeDate(2024, 1, 3);
                         s.ToDate = EncodeDate(2024, 1, 4);
                     }),
              QString());
    // Report n is made on 2 January + n - 1, at 21:0n.
    EXPECT_EQ(readFolder(folder()).Reports, (QList<int>{2, 3}));
}

TEST_P(TaxiImport, EveryFaultLeavesTheStoredMemoryByteIdentical)
{
    ASSERT_EQ(import({QStringLiteral("--reports"), QStringLiteral("4")}), QString());
    const auto before = snapshotTree(FRoot.path() + QStringLiteral("/Karvent"));
    const struct {
        QStringList Options;
        const char *Message;
    } faults[] = {
        {{QStringLiteral("--nak")}, "Urządzenie nie zaakceptowało przesłanych danych."},
        {{QStringLiteral("--eot-at-once")}, "Brak danych w podanym zakresie."},
        {{QStringLiteral("--bad-xor"), QStringLiteral("5")},
         "Błędna suma kontrolna odpowiedzi taksometru; odczyt przerwany."},
        {{QStringLiteral("--silent-after"), QStringLiteral("3")},
         "Taksometr nie odpowiada; odczyt pamięci fiskalnej nie został ukończony."},
        {{QStringLiteral("--no-etx"), QStringLiteral("2")},
         "Taksometr nie odpowiada; odczyt pamięci fiskalnej nie został ukończony."},
        {{QStringLiteral("--cut-after"), QStringLiteral("300")},
         "Taksometr nie odpowiada; odczyt pamięci fiskalnej nie został ukończony."},
        {{QStringLiteral("--status"), QStringLiteral("garbage")},
         "'ZZ' nie jest poprawną liczbą szesnastkową"},
    };
    for (const auto &f : faults) {
        EXPECT_EQ(import(QStringList{QStringLiteral("--reports"), QStringLiteral("9")} + f.Options),
                  QString::fromUtf8(f.Message))
            << f.Options.join(u' ').toStdString();
        EXPECT_EQ(snapshotTree(FRoot.path() + QStringLiteral("/Karvent")), before)
            << f.Options.join(u' ').toStdString();
    }
}

TEST_P(TaxiImport, AMeterWithoutVersionComputesTaxTheOldWay)
{
    ASSERT_EQ(import({QStringLiteral("--reports"), QStringLiteral("2"), QStringLiteral("--version"),
                      QStringLiteral("none")}),
              QString());
    TDeviceInfo info;
    ASSERT_TRUE(info.LoadFromFile(folder() + QStringLiteral("/device.xml")));
    EXPECT_FALSE(info.NewCalcTax);
    EXPECT_TRUE(info.TaxiVersion);
}

// The periodical report over the imported memory says what the meter's plan says: sales, the
// flat-rate letter's tax and net, the lump-sum letter's sales (no tax), receipts and reports.
TEST_P(TaxiImport, PeriodicalReportWithFlatRateTaxesMatchesThePlan)
{
    const QString plan = FRoot.filePath(QStringLiteral("plan.txt"));
    ASSERT_EQ(import({QStringLiteral("--reports"), QStringLiteral("6"), QStringLiteral("--plan"), plan}),
              QString());
    const QList<QByteArray> v = readFile(plan).split('\n').value(1).split(';');
    ASSERT_EQ(v.size(), 7);
    ASSERT_EQ(FSummaries.size(), 1) << "one period: the rates never change after the first report";
    const TSummary &s = FSummaries.front();
    constexpr TAmount Cent = AmountScale / 100;
    EXPECT_EQ(s.ReportsCount, v[3].toInt());
    EXPECT_EQ(s.FMRecord.ReceiptCount.toLongLong(), v[2].toLongLong());
    EXPECT_EQ(cents(s.FMRecord.TotalSale), v[0].toLongLong());
    EXPECT_EQ(cents(s.FMRecord.TotalTax), v[1].toLongLong());
    // C is the flat-rate letter, D the lump-sum one.
    EXPECT_TRUE(s.FlatTotalsUsed[2]);
    EXPECT_EQ(s.FlatSales[2], v[4].toLongLong() * Cent);
    EXPECT_EQ(s.FlatTotals[2], v[5].toLongLong() * Cent);
    EXPECT_TRUE(s.FlatTotalsFlatUsed[3]);
    EXPECT_EQ(s.FlatRTotal, v[6].toLongLong() * Cent);
    EXPECT_EQ(s.FlatRSale, 0);
    // Ordinary letters keep their own sums; the flat ones stay out of them.
    TAmount ordinaryTax = 0;
    for (int l = 0; l < 2; ++l)
        ordinaryTax += cents(s.FMRecord.Sale[l]) * Cent;
    EXPECT_EQ(ordinaryTax + s.FlatSales[2], v[1].toLongLong() * Cent);
    EXPECT_TRUE(s.FMRecord.Total[2].isEmpty() || cents(s.FMRecord.Total[2]) == 0);
}
