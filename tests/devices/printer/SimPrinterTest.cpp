// The printer link against pelmar-sim over a real pseudo-terminal and real loopback TCP.
#include "core/common/Interaction.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/printer/PrinterLinkAdapter.h"

#include "SimServer.h"
#include "TestUtil.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;
using pelmar::test::TSimServer;

namespace
{

// Printer holds &Ui, and members are destroyed in reverse order of declaration, so Printer goes
// before Ui and Sim and never reports to a destroyed interaction.
struct TSimLine {
    std::unique_ptr<TSimServer> Sim;
    TRecordingInteraction Ui;
    std::unique_ptr<TFPrinter> Printer;

    // aTimeoutMs goes to every printer timeout before any exchange. If the simulator failed to
    // start, the printer is left unconfigured and each test's ASSERT on Sim->ok() stops it.
    TSimLine(bool aTcp, const QStringList &aOptions, int aTimeoutMs = 2000)
    {
        Sim = aTcp ? TSimServer::printerTcp(aOptions) : TSimServer::printerPty(aOptions);
        Printer = std::make_unique<TFPrinter>(&Ui);
        Printer->SetAllTimeouts(aTimeoutMs);
        if (!Sim->ok())
            return;
        if (aTcp) {
            Printer->IP = QStringLiteral("127.0.0.1");
            Printer->TCPPort = Sim->tcpPort();
            Printer->SetUseTCPConnection(true);
        } else {
            // Only the pty line is opened here. A failed Open shows the messages the printer sent
            // to Ui, joined with '|'.
            EXPECT_TRUE(Printer->Open(Sim->portPath())) << qPrintable(Ui.messageTexts().join(u'|'));
        }
    }
};

class SimPrinter : public ::testing::TestWithParam<bool>
{
};

} // namespace

// Every TEST_P in this suite runs twice: false is named Pty and true is named Tcp.
INSTANTIATE_TEST_SUITE_P(Lines, SimPrinter, ::testing::Values(false, true),
                         [](const auto &aInfo) { return aInfo.param ? "Tcp" : "Pty"; });

TEST_P(SimPrinter, IdentityVersionAndFiscalMemoryInfo)
{
    TSimLine l(GetParam(),
               {QStringLiteral("--version-text"), QStringLiteral("POSNET THERMAL HS FV EJ 2.01")});
    ASSERT_TRUE(l.Sim->ok()) << qPrintable(l.Sim->error());
    TPrinterLinkAdapter link(*l.Printer);
    l.Printer->SetErrorMode(1);
    const QByteArray unique = link.ReadPrinterUniqueNo();
    EXPECT_EQ(unique.size(), 11) << unique.constData();
    // The value starts at -1 so the check below proves ReadVersion wrote a non-negative time.
    qint64 time = -1;
    EXPECT_EQ(link.ReadVersion(time), QByteArray("POSNET THERMAL HS FV EJ 2.01"));
    EXPECT_GE(time, 0);
    const quint8 status = link.ReadStatusByte();
    // The fiscal simulator must set bit 0x08 and the --non-fiscal one must clear it, so together
    // the two tests tie this bit to the fiscal state.
    EXPECT_TRUE(status & 0x08);
    const TFiscalMemoryInfo fm = link.ReadFiscalMemoryInfo();
    EXPECT_EQ(fm.UniqueNO, unique);
    EXPECT_EQ(fm.FiscalState, fsFiscal);
    EXPECT_GT(fm.MemorySize, 0);
    EXPECT_GT(fm.RecordSize, 0);
    EXPECT_LE(fm.RecordsCount, fm.MaxRecordsCount);
    EXPECT_LE(fm.DailyReportCount, fm.MaxReportCount);
    EXPECT_GT(fm.FiscalizationDate, 0);
    // A closing date of 0 is expected while the printer is not closed. The --fiscal-closed case
    // below expects it to be later than the fiscalization date.
    EXPECT_EQ(fm.FiscalCloseDate, 0);
    EXPECT_FALSE(fm.CurrencyName.isEmpty());
}

TEST_P(SimPrinter, NonFiscalAndClosedPrinters)
{
    {
        TSimLine l(GetParam(), {QStringLiteral("--non-fiscal")});
        ASSERT_TRUE(l.Sim->ok()) << qPrintable(l.Sim->error());
        TPrinterLinkAdapter link(*l.Printer);
        EXPECT_FALSE(link.ReadStatusByte() & 0x08);
        EXPECT_EQ(link.ReadFiscalMemoryInfo().FiscalState, fsNonFiscal);
    }
    {
        TSimLine l(GetParam(), {QStringLiteral("--fiscal-closed")});
        ASSERT_TRUE(l.Sim->ok()) << qPrintable(l.Sim->error());
        TPrinterLinkAdapter link(*l.Printer);
        const TFiscalMemoryInfo fm = link.ReadFiscalMemoryInfo();
        EXPECT_EQ(fm.FiscalState, fsFiscalClose);
        EXPECT_GT(fm.FiscalCloseDate, fm.FiscalizationDate);
    }
}

TEST_P(SimPrinter, SilentPrinterTimesOut)
{
    // Every answer dropped: the line stays silent.
    TSimLine l(GetParam(),
               {QStringLiteral("--drop"), QStringLiteral("1"), QStringLiteral("--seed"), QStringLiteral("1")},
               300);
    ASSERT_TRUE(l.Sim->ok()) << qPrintable(l.Sim->error());
    // With every answer dropped and 300 ms timeouts, the same silence shows two ways: this call
    // returns an empty number, while ReadStatusByte with ENQ throws EPQ470CommError.
    EXPECT_TRUE(l.Printer->ReadPrinterUniqueNo().isEmpty());
    quint8 status = 0;
    EXPECT_THROW(l.Printer->ReadStatusByte(TFPrinter::ENQ, status), EPQ470CommError);
    // Only on the pty line: a raw one-byte read after writing ENQ must fail with the timeout type
    // and LastError -1.
    if (!GetParam()) {
        TRQTCommDevice &port = l.Printer->COMPort();
        port.RdTimeout = 300;
        QByteArray buf;
        port.Write(QByteArray(1, TFPrinter::ENQ));
        EXPECT_FALSE(port.Read(buf, 1, {}));
        EXPECT_EQ(port.LastErrorType(), cetTimeout);
        EXPECT_EQ(port.LastError(), -1);
    }
}

TEST_P(SimPrinter, EscCancelsWithinOnePoll)
{
    // The 60000 ms timeouts would keep a silent read waiting for a minute. With
    // EscapeAfterKeepAlives set to 1, the test expects the read to throw, UserCancel to be set,
    // and at most two keep-alives to be counted.
    TSimLine l(GetParam(),
               {QStringLiteral("--drop"), QStringLiteral("1"), QStringLiteral("--seed"), QStringLiteral("1")},
               60000);
    ASSERT_TRUE(l.Sim->ok()) << qPrintable(l.Sim->error());
    l.Ui.EscapeAfterKeepAlives = 1;
    EXPECT_THROW(l.Printer->ReadPrinterUniqueNo(), EPQ470CommError);
    EXPECT_TRUE(l.Printer->UserCancel());
    EXPECT_LE(l.Ui.KeepAliveCount, 2);
}

namespace
{

// Everything the identity commands give, as text, so two readings compare in one step. A
// reading that gave nothing is a failure: it raises like the others.
QString identityText(TPrinterLinkAdapter &aLink)
{
    // If the unique number or the version comes back empty, the code throws EPelmarError. Silent
    // failures and raised ones then reach callers through one catch.
    const TFiscalMemoryInfo fm = aLink.ReadFiscalMemoryInfo();
    qint64 time = 0;
    const QByteArray unique = aLink.ReadPrinterUniqueNo();
    const QByteArray version = aLink.ReadVersion(time);
    if (unique.isEmpty() || version.isEmpty())
        throw EPelmarError(QStringLiteral("brak odpowiedzi"));
    // The first arg fills %1 to %4 and each later single arg fills the lowest number left. For
    // example, 12 records of 1200 give "12/1200". The fiscalization date is written with six
    // decimals, so equal readings give equal text.
    return QStringLiteral("%1|%2|%3|%4|%5/%6|%7/%8|%9|%10")
        .arg(QString::fromLatin1(unique), QString::fromLatin1(version), QString::fromLatin1(fm.UniqueNO),
             QString::fromLatin1(fm.NIP))
        .arg(fm.RecordsCount)
        .arg(fm.MaxRecordsCount)
        .arg(fm.DailyReportCount)
        .arg(fm.MaxReportCount)
        .arg(fm.FiscalizationDate, 0, 'f', 6)
        .arg(QString::fromLatin1(fm.CurrencyName));
}

// Name labels the case in SCOPED_TRACE; Options are the simulator's fault flags.
struct TFaultCase {
    const char *Name;
    QStringList Options;
};

} // namespace

// Each fault the simulator can inject, all the time: the reading ends (within the test's own
// time-outs) either with the true values or with an error the user can read; never a crash,
// never a wrong value.
TEST_P(SimPrinter, EveryFaultEndsWithTrueValuesOrAMessage)
{
    // The seed also chooses the device's data, so the fault-free reading uses the same one.
    QString truth;
    {
        // The fault-free reading uses seed 7, and every fault case adds the same seed, so all of
        // them serve the same device data.
        TSimLine l(GetParam(), {QStringLiteral("--seed"), QStringLiteral("7")});
        ASSERT_TRUE(l.Sim->ok()) << qPrintable(l.Sim->error());
        TPrinterLinkAdapter link(*l.Printer);
        truth = identityText(link);
    }
    const QList<TFaultCase> cases = {
        {"drop", {QStringLiteral("--drop"), QStringLiteral("1")}},
        {"corrupt", {QStringLiteral("--corrupt"), QStringLiteral("1")}},
        {"late",
         {QStringLiteral("--late"), QStringLiteral("1"), QStringLiteral("--late-ms"), QStringLiteral("700")}},
        {"garbage", {QStringLiteral("--garbage"), QStringLiteral("1")}},
        {"duplicate", {QStringLiteral("--duplicate"), QStringLiteral("1")}},
        {"cut", {QStringLiteral("--cut-after"), QStringLiteral("40")}},
    };
    for (const TFaultCase &c : cases) {
        SCOPED_TRACE(c.Name);
        // The 400 ms timeouts keep each case short. The late case delays answers by 700 ms, past
        // that timeout, so its answers come after the reader has given up.
        TSimLine l(GetParam(), c.Options + QStringList{QStringLiteral("--seed"), QStringLiteral("7")}, 400);
        ASSERT_TRUE(l.Sim->ok()) << qPrintable(l.Sim->error());
        TPrinterLinkAdapter link(*l.Printer);
        // The reading passes on exact equality or on an EPelmarError with text. Any other
        // exception escapes the catch and fails the test.
        try {
            EXPECT_EQ(identityText(link).toStdString(), truth.toStdString());
        } catch (const EPelmarError &e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

// 5 % of answers dropped and 5 % corrupted, many readings in a row on one line: each reading
// either gives exactly the fault-free values or fails with a message.
TEST_P(SimPrinter, LossyLineNeverGivesAWrongValue)
{
    QString truth;
    {
        TSimLine l(GetParam(), {QStringLiteral("--seed"), QStringLiteral("2026")});
        ASSERT_TRUE(l.Sim->ok()) << qPrintable(l.Sim->error());
        TPrinterLinkAdapter link(*l.Printer);
        truth = identityText(link);
    }
    // The seed matches the reading above, so the device data are the same and only the faults
    // differ. The short 250 ms timeouts keep 40 readings brief.
    TSimLine l(GetParam(),
               {QStringLiteral("--drop"), QStringLiteral("0.05"), QStringLiteral("--corrupt"),
                QStringLiteral("0.05"), QStringLiteral("--seed"), QStringLiteral("2026")},
               250);
    ASSERT_TRUE(l.Sim->ok()) << qPrintable(l.Sim->error());
    TPrinterLinkAdapter link(*l.Printer);
    int good = 0;
    int failed = 0;
    for (int run = 0; run < 40; ++run) {
        try {
            const QString got = identityText(link);
            // ASSERT rather than EXPECT stops the test at the first wrong value, the one outcome
            // this test must never allow.
            ASSERT_EQ(got.toStdString(), truth.toStdString()) << "reading " << run;
            ++good;
        } catch (const EPelmarError &e) {
            EXPECT_FALSE(e.message().isEmpty());
            ++failed;
            // A failed exchange may leave the rest of an answer on the line.
            l.Printer->ResetCommunication();
        }
    }
    // Both counts must be positive: one proves readings still succeed through the faults, the
    // other proves the faults were hit.
    EXPECT_GT(good, 0);
    EXPECT_GT(failed, 0) << "the faults never reached the reader";
}

// The same identity through the hub service: the product's hub client against pelmar-sim hub
// with a printer on the channel of the port name.
TEST(SimPrinterHub, IdentityThroughTheHubService)
{
    // QTemporaryDir gives the hub a unique name. Channel 1 gets a printer simulator with unique
    // number QWE11223344, and HubServer must name the hub before Open so the printer can find it.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("hub"));
    TSimServer hub({QStringLiteral("hub"), QStringLiteral("--name"), name, QStringLiteral("--channel"),
                    QStringLiteral("1=printer:--unique-no,QWE11223344")});
    ASSERT_TRUE(hub.ok()) << qPrintable(hub.error());
    TRecordingInteraction ui;
    TFPrinter printer(&ui);
    printer.SetAllTimeouts(2000);
    printer.HubServer = name;
    ASSERT_TRUE(printer.Open(QStringLiteral("zelcommhub braven")))
        << qPrintable(ui.messageTexts().join(u'|'));
    // Open must have put the printer in hub mode, so the adapter calls below go through the hub
    // and must return the number set on the channel.
    ASSERT_TRUE(printer.HubMode());
    TPrinterLinkAdapter link(printer);
    EXPECT_EQ(link.ReadPrinterUniqueNo(), QByteArray("QWE11223344"));
    qint64 time = 0;
    EXPECT_FALSE(link.ReadVersion(time).isEmpty());
    EXPECT_TRUE(link.ReadStatusByte() & 0x08);
    EXPECT_EQ(link.ReadFiscalMemoryInfo().UniqueNO, QByteArray("QWE11223344"));
}
