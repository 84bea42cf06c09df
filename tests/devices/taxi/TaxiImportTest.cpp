// The taxi-meter import against pelmar-sim taxi over a real pseudo-terminal and loopback TCP.
#include "core/analysis/DailyReportFormatter.h"
#include "core/analysis/Summary.h"
#include "core/archive/PrintoutsSession.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/Interaction.h"
#include "core/common/TextCodecs.h"
#include "core/config/Config.h"
#include "core/formats/DeviceInfo.h"
#include "core/formats/FMRecord.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/taxi/TaxiLinkAdapter.h"

#include "SimServer.h"
#include "TestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

// Answers are waited for as long as a loaded machine may need; only where silence is the point is
// the limit short.
constexpr int Timeout = 5000;
constexpr int SilenceTimeout = 400;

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

// The records of a folder in storing order.
QList<RFMRecord> records(const QString &aFolder)
{
    QList<RFMRecord> out;
    for (const QString &f : QDir(aFolder).entryList({QStringLiteral("????.fmr")}, QDir::Files, QDir::Name)) {
        RFMRecord r;
        LoadFMRecord(aFolder + u'/' + f, r);
        out << r;
    }
    return out;
}

QList<int> kinds(const QList<RFMRecord> &aRecords)
{
    QList<int> out;
    for (const RFMRecord &r : aRecords)
        out << r.RecordType;
    return out;
}

// The plan's currency periods and resets (below its first two lines).
struct TPlanPeriod {
    QByteArray Currency;
    int First = 0, Last = 0;
    qint64 Sale = 0, Tax = 0, Receipts = 0;
};
QList<TPlanPeriod> planPeriods(const QByteArray &aPlan, int &aResets)
{
    QList<TPlanPeriod> out;
    const QList<QByteArray> lines = aPlan.split('\n');
    for (int i = 3; i < lines.size(); ++i) {
        const QList<QByteArray> v = lines[i].split(';');
        if (v.size() == 2 && v[0] == "resets")
            aResets = v[1].toInt();
        else if (v.size() == 6)
            out.push_back(
                {v[0], v[1].toInt(), v[2].toInt(), v[3].toLongLong(), v[4].toLongLong(), v[5].toLongLong()});
    }
    return out;
}

QString reportText(const QByteArrayList &aLines)
{
    QString out;
    for (const QByteArray &l : aLines)
        out += cp1250ToUnicode(l) + u'\n';
    return out;
}

// A simulator transcript read back: what the meter sent before the host's first EOT, what it sent
// in all, and whether the host sent EOT at all.
struct TExchange {
    QByteArray MeterBeforeEot, Meter;
    int HostEots = 0;
};
TExchange exchange(const QByteArray &aTranscript)
{
    static const QRegularExpression line(QStringLiteral("^ *[0-9.]+ (host|sim) ?((?: [0-9A-F]{2})+)  \\|"));
    TExchange t;
    for (const QByteArray &l : aTranscript.split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromLatin1(l));
        if (!m.hasMatch())
            continue;
        const QByteArray bytes = QByteArray::fromHex(m.captured(2).remove(u' ').toLatin1());
        if (m.captured(1) == u"host") {
            t.HostEots += int(bytes.count('\x04'));
        } else {
            t.Meter += bytes;
            if (t.HostEots == 0)
                t.MeterBeforeEot += bytes;
        }
    }
    return t;
}

bool hasLine(const QString &aText, const QString &aLabel, const QString &aValue)
{
    return aText.contains(QRegularExpression(QStringLiteral("(^|\n)") + QRegularExpression::escape(aLabel) +
                                             QStringLiteral(" +") + QRegularExpression::escape(aValue) +
                                             QStringLiteral("\n")));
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
                   const std::function<void(TPrintoutsSession &)> &aRange = {}, int aTimeout = Timeout)
    {
        TSimServer sim(QStringList{QStringLiteral("taxi")} +
                       (GetParam() ? QStringList{QStringLiteral("--tcp"), QStringLiteral("0")}
                                   : QStringList{QStringLiteral("--pty")}) +
                       aSimOptions);
        EXPECT_TRUE(sim.ok()) << sim.error().toStdString();
        if (!sim.ok())
            return QStringLiteral("no simulator");
        TFPrinter printer(&FUi);
        printer.SetAllTimeouts(aTimeout);
        if (GetParam()) {
            printer.IP = QStringLiteral("127.0.0.1");
            printer.TCPPort = sim.tcpPort();
            printer.SetUseTCPConnection(true);
        } else {
            EXPECT_TRUE(printer.Open(sim.portPath()));
        }
        TTaxiLinkAdapter taxi(printer, aTimeout);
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
        FRowFiles.clear();
        for (const TPrintoutRow &r : session.Rows())
            FRowFiles << r.File;
        FSummaries = session.Formatter().Summaries();
        FReport = reportText(session.ReportLines());
        return {};
    }

    QTemporaryDir FRoot;
    TRecordingInteraction FUi;
    qsizetype FRows = 0;
    QStringList FRowFiles;            // the daily reports' text files
    QString FReport;                  // the periodical report over what was imported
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
    // A rate change, a reset, the first currency and eight reports; the meter's end of data is not
    // a record of the memory.
    EXPECT_EQ(t.Files, 11);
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
    // Report 6 (7 January) is the first above the range: the meter is answered EOT for it, once,
    // and sends nothing more.
    const TExchange t = exchange(readFile(transcript));
    EXPECT_EQ(t.HostEots, 1) << readFile(transcript).toStdString();
    EXPECT_TRUE(t.MeterBeforeEot.contains("\r10\r07-01-2024 21:06\r")) << readFile(transcript).toStdString();
    EXPECT_FALSE(t.Meter.contains("08-01-2024")) << readFile(transcript).toStdString();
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
        const bool silence =
            QString::fromUtf8(f.Message).startsWith(QStringLiteral("Taksometr nie odpowiada"));
        EXPECT_EQ(import(QStringList{QStringLiteral("--reports"), QStringLiteral("9")} + f.Options, {},
                         silence ? SilenceTimeout : Timeout),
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

// A currency declared and changed after report 3 and a reset with its time after report 4 are
// stored where the meter sent them; the periodical report has one summary per currency, each
// with the plan's sums, and counts both resets.
TEST_P(TaxiImport, CurrencyChangeAndTimedResetReachTheArchiveAndThePeriodicalReport)
{
    const QString plan = FRoot.filePath(QStringLiteral("plan.txt"));
    ASSERT_EQ(import({QStringLiteral("--reports"), QStringLiteral("6"), QStringLiteral("--currency-change"),
                      QStringLiteral("3"), QStringLiteral("--reset-after"), QStringLiteral("4"),
                      QStringLiteral("--plan"), plan}),
              QString());
    const QList<RFMRecord> stored = records(folder());
    EXPECT_EQ(kinds(stored),
              (QList<int>{fmrtPTUChange, fmrtRAMReset, fmrtFirstCurrencySet, fmrtNewDailyReport,
                          fmrtNewDailyReport, fmrtNewDailyReport, fmrtCurrencyDeclaration, fmrtCurrencyChange,
                          fmrtNewDailyReport, fmrtRAMReset2013, fmrtNewDailyReport, fmrtNewDailyReport}));
    ASSERT_GE(stored.size(), 10);
    // Report 3 is made on 4 January; the change takes effect at 00:05 the next day.
    const RFMRecord &change = stored[7];
    EXPECT_EQ(change.Currency.Name, "EUR");
    EXPECT_EQ(change.Currency.RecordDate, EncodeDateTime(2024, 1, 5, 0, 5));
    EXPECT_EQ(change.Date, change.Currency.RecordDate);
    const RFMRecord &reset = stored[9];
    EXPECT_EQ(reset.Date, EncodeDateTime(2024, 1, 5, 22, 30));
    EXPECT_EQ(reset.ResetType, 0xFF11);
    EXPECT_EQ(stored[1].Date, EncodeDate(2024, 1, 1));

    int resets = 0;
    const QList<TPlanPeriod> periods = planPeriods(readFile(plan), resets);
    ASSERT_EQ(periods.size(), 2);
    EXPECT_EQ(resets, 2);
    ASSERT_EQ(FSummaries.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const TSummary &s = FSummaries[size_t(i)];
        const TPlanPeriod &p = periods[i];
        EXPECT_EQ(s.FMRecord.Currency.Name, p.Currency) << i;
        EXPECT_EQ(s.ReportsCount, p.Last - p.First + 1) << i;
        EXPECT_EQ(cents(s.FMRecord.TotalSale), p.Sale) << i;
        EXPECT_EQ(cents(s.FMRecord.TotalTax), p.Tax) << i;
        EXPECT_EQ(s.FMRecord.ReceiptCount.toLongLong(), p.Receipts) << i;
    }
    EXPECT_EQ(periods[0].Currency, "PLN");
    EXPECT_EQ(periods[0].Last, 3);
    EXPECT_EQ(periods[1].First, 4);
    EXPECT_TRUE(hasLine(FReport, QStringLiteral("Ilość zerowań RAM:"), QStringLiteral("2")))
        << FReport.toStdString();
    EXPECT_TRUE(hasLine(FReport, QStringLiteral("Waluta:"), QStringLiteral("PLN"))) << FReport.toStdString();
    EXPECT_TRUE(hasLine(FReport, QStringLiteral("Waluta:"), QStringLiteral("EUR"))) << FReport.toStdString();

    // Report 4's own printout shows the change on the day it took effect.
    ASSERT_EQ(FRowFiles.size(), 6);
    QString fourth = cp1250ToUnicode(readFile(FRowFiles[3]));
    EXPECT_TRUE(fourth.contains(QStringLiteral("ZMIANA WALUTY"))) << fourth.toStdString();
    EXPECT_TRUE(hasLine(fourth.remove(u'\r'), QStringLiteral("05-01-2024"), QStringLiteral("Waluta: EUR")))
        << fourth.toStdString();
}

// A date range that starts after the change: the meter sends the change first, and the
// periodical report has only the new currency's summary.
TEST_P(TaxiImport, ADateRangeAfterTheCurrencyChangeIsReportedInTheNewCurrency)
{
    const QString plan = FRoot.filePath(QStringLiteral("plan.txt"));
    ASSERT_EQ(import({QStringLiteral("--reports"), QStringLiteral("6"), QStringLiteral("--currency-change"),
                      QStringLiteral("3"), QStringLiteral("--reset-after"), QStringLiteral("4"),
                      QStringLiteral("--plan"), plan},
                     [](TPrintoutsSession &s) {
                         s.FullRange = false;
                         s.RangeType = rtFromDate;
                         s.FromDate = EncodeDate(2024, 1, 5);
                         s.ToDate = EncodeDate(2024, 1, 6);
                     }),
              QString());
    EXPECT_EQ(kinds(records(folder())),
              (QList<int>{fmrtCurrencyDeclaration, fmrtCurrencyChange, fmrtNewDailyReport, fmrtRAMReset2013,
                          fmrtNewDailyReport}));
    EXPECT_EQ(readFolder(folder()).Reports, (QList<int>{4, 5}));
    ASSERT_EQ(FSummaries.size(), 1u);
    EXPECT_EQ(FSummaries.front().FMRecord.Currency.Name, "EUR");
    EXPECT_EQ(FSummaries.front().ReportsCount, 2);
    EXPECT_TRUE(hasLine(FReport, QStringLiteral("Ilość zerowań RAM:"), QStringLiteral("1")))
        << FReport.toStdString();
}

// The meter's closing report (its end-of-fiscal-mode flag) is stored after a copy of itself that
// marks the end of fiscal mode, and the full periodical report says when fiscal mode ended.
// A number range that ends before the closing report stores no such copy.
TEST_P(TaxiImport, TheClosingReportMarksTheEndOfFiscalMode)
{
    ASSERT_EQ(import({QStringLiteral("--reports"), QStringLiteral("4"), QStringLiteral("--close-fiscal")},
                     [](TPrintoutsSession &s) { s.FullData = true; }),
              QString());
    const QList<RFMRecord> stored = records(folder());
    const QList<int> got = kinds(stored);
    ASSERT_EQ(got, (QList<int>{fmrtPTUChange, fmrtRAMReset, fmrtFirstCurrencySet, fmrtNewDailyReport,
                               fmrtNewDailyReport, fmrtNewDailyReport, fmrtEndOfData, fmrtNewDailyReport}));
    const RFMRecord &end = stored[6];
    const TDateTime closing = EncodeDateTime(2024, 1, 5, 21, 4); // report 4
    EXPECT_EQ(end.Date, closing);
    EXPECT_EQ(end.ReportNumber, "4");
    EXPECT_EQ(stored[7].Date, closing);
    EXPECT_EQ(readFolder(folder()).Reports, (QList<int>{1, 2, 3, 4}));
    EXPECT_EQ(FReport.count(QStringLiteral("KONIEC TRYBU FISKALNEGO")), 1) << FReport.toStdString();
    const qsizetype at = FReport.indexOf(QStringLiteral("KONIEC TRYBU FISKALNEGO"));
    EXPECT_TRUE(FReport.mid(at, 120).contains(QStringLiteral("05-01-2024 21:04"))) << FReport.toStdString();

    ASSERT_EQ(import({QStringLiteral("--reports"), QStringLiteral("4"), QStringLiteral("--close-fiscal")},
                     [](TPrintoutsSession &s) {
                         s.FullRange = false;
                         s.RangeType = rtFromNumber;
                         s.FromNo = 1;
                         s.ToNo = 3;
                         s.FullData = true;
                     }),
              QString());
    // A narrow reading keeps what it did not read; its report shows the range asked for.
    EXPECT_TRUE(kinds(records(folder())).contains(fmrtEndOfData));
    EXPECT_EQ(readFolder(folder()).Reports, (QList<int>{1, 2, 3, 4}));
    // The report of the reading is the folder's filtered to the range asked for.
    TPrintoutsSession opened;
    opened.DeviceFolder = folder();
    opened.SourceType = FMData;
    opened.FullData = true;
    opened.OpenData();
    ASSERT_TRUE(opened.FilterByNumbers(QStringLiteral("1"), QStringLiteral("3")));
    EXPECT_EQ(FReport, reportText(opened.ReportLines()));
}

// A meter that is not fiscal is read into the same folder; its first report is no fiscalisation.
TEST_P(TaxiImport, ANonFiscalMeterIsReadWithoutFiscalisation)
{
    ASSERT_EQ(import({QStringLiteral("--reports"), QStringLiteral("3"), QStringLiteral("--status"),
                      QStringLiteral("nonfiscal")}),
              QString());
    EXPECT_EQ(readFolder(folder()).Reports, (QList<int>{1, 2, 3}));
    ASSERT_EQ(FRowFiles.size(), 3);
    EXPECT_FALSE(cp1250ToUnicode(readFile(FRowFiles[0])).contains(QStringLiteral("FISKALIZACJA")));

    ASSERT_EQ(import({QStringLiteral("--reports"), QStringLiteral("3")}), QString());
    ASSERT_EQ(FRowFiles.size(), 3);
    EXPECT_TRUE(cp1250ToUnicode(readFile(FRowFiles[0])).contains(QStringLiteral("FISKALIZACJA")));
}

// A process ended right after the swap, before the texts are rebuilt from the new records, leaves
// the texts the folder had beside the records (once they went with the replaced folder).
TEST_P(TaxiImport, AnEndRightAfterTheSwapKeepsTheTexts)
{
    ASSERT_EQ(import({QStringLiteral("--reports"), QStringLiteral("4")}), QString());
    const auto before = snapshotTree(folder());
    ASSERT_TRUE(before.contains(QStringLiteral("0004.txt"))) << before.keys().join(u' ').toStdString();
    ASSERT_TRUE(before.contains(QStringLiteral("range.txt")));
    EXPECT_EQ(import({QStringLiteral("--reports"), QStringLiteral("4")},
                     [](TPrintoutsSession &s) {
                         s.OnUpdateStatus = [](const QByteArray &, const QByteArray &aMessage, int) {
                             if (aMessage == "Koniec")
                                 throw EPelmarError(QStringLiteral("ended after the swap"));
                         };
                     }),
              QStringLiteral("ended after the swap"));
    EXPECT_EQ(snapshotTree(folder()), before);
}

// The report texts are built before the folder is swapped in: a failure while they are built
// (at the first record and after the last) leaves the archive byte-identical, and the next
// import completes.
TEST_P(TaxiImport, AFailureWhileBuildingTheTextsKeepsTheArchive)
{
    ASSERT_EQ(import({QStringLiteral("--reports"), QStringLiteral("4")}), QString());
    const QString archive = FRoot.path() + QStringLiteral("/Karvent");
    const auto before = snapshotTree(archive);
    ASSERT_TRUE(before.contains(QStringLiteral("FMData/ABC12345678/range.txt")))
        << before.keys().join(u' ').toStdString();
    for (const bool atTheEnd : {false, true}) {
        SCOPED_TRACE(atTheEnd ? "after the last record" : "at the first record");
        int calls = 0;
        EXPECT_EQ(import({QStringLiteral("--reports"), QStringLiteral("9")},
                         [atTheEnd, &calls](TPrintoutsSession &s) {
                             s.OnProgress = [atTheEnd, &calls](int aCurrent, int aMax) {
                                 ++calls;
                                 if (!atTheEnd || aCurrent == aMax)
                                     throw EPelmarError(QStringLiteral("the texts failed"));
                             };
                         }),
                  QStringLiteral("the texts failed"));
        EXPECT_GT(calls, 0);
        EXPECT_EQ(snapshotTree(archive), before);
    }
    ASSERT_EQ(import({QStringLiteral("--reports"), QStringLiteral("9")}), QString());
    const auto after = snapshotTree(archive);
    EXPECT_TRUE(after.contains(QStringLiteral("FMData/ABC12345678/0009.txt")));
    EXPECT_EQ(FRowFiles.size(), 9);
    for (const QString &f : std::as_const(FRowFiles))
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
}

// Esc while the records come in ends the import with "Przerwano odczyt", tells the meter to stop
// and leaves the archive as it was.
TEST_P(TaxiImport, EscDuringTheReadingKeepsTheArchive)
{
    ASSERT_EQ(import({QStringLiteral("--reports"), QStringLiteral("4")}), QString());
    const auto before = snapshotTree(FRoot.path() + QStringLiteral("/Karvent"));
    const QString transcript = FRoot.filePath(QStringLiteral("esc.log"));
    FUi.Answers = {TAnswer::Yes, TAnswer::Yes};
    EXPECT_EQ(
        import({QStringLiteral("--reports"), QStringLiteral("9"), QStringLiteral("--transcript"), transcript},
               [this](TPrintoutsSession &s) {
                   // Esc is pressed once report 2 is in.
                   s.OnUpdateStatus = [this](const QByteArray &, const QByteArray &aMessage, int) {
                       if (aMessage == "Raport nr 2")
                           FUi.EscapeAfterKeepAlives = 0;
                   };
               }),
        QStringLiteral("Przerwano odczyt"));
    FUi.EscapeAfterKeepAlives = -1;
    EXPECT_EQ(snapshotTree(FRoot.path() + QStringLiteral("/Karvent")), before);
    // Over TCP nothing sent is purged, so the meter's side shows the EOT that stops it.
    if (GetParam()) {
        EXPECT_EQ(exchange(readFile(transcript)).HostEots, 1) << readFile(transcript).toStdString();
    }
}
