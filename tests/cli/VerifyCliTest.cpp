// pelmar-cli verify receipt|report|file against pelmar-sim printer: the three outcomes and their
// exit statuses, documents found by the search, .rcp/.drp files, and bad figures that send nothing.
#include "SimServer.h"
#include "TestUtil.h"

#include "core/analysis/Receipt.h"
#include "core/archive/DocumentVerification.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;
using pelmar::test::TSimServer;

namespace
{

// Which line the simulated printer listens on. Each TEST_P runs once for each value.
enum class TLine { Pty, Tcp };

class VerifyCli : public testing::TestWithParam<TLine>
{
protected:
    // Builds a new archive per test in its own temporary folder: seed 7, three reports, eight
    // receipts a day, invoices, and unique number ABC12345678. That number names the device
    // subfolder that DataFiles and Found read.
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        FDevice = FTemp.filePath(QStringLiteral("device"));
        const auto r =
            test::sim({QStringLiteral("archive"), FDevice, QStringLiteral("--seed"), QStringLiteral("7"),
                       QStringLiteral("--reports"), QStringLiteral("3"), QStringLiteral("--receipts-per-day"),
                       QStringLiteral("8"), QStringLiteral("--invoices"), QStringLiteral("--unique-no"),
                       QStringLiteral("ABC12345678")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.constData();
    }

    // Starts a printer simulator serving FDevice on a pseudo-terminal or a TCP port, as the
    // parameter says. Its transcript goes into the temporary folder for HostSentSomething. EXPECT
    // is used because ASSERT cannot return from a function that returns a value, so a failed start
    // is reported and the verifications fail after it.
    std::unique_ptr<TSimServer> Serve(QStringList aOptions = {})
    {
        aOptions << QStringLiteral("--device") << FDevice << QStringLiteral("--transcript")
                 << FTemp.filePath(QStringLiteral("transcript.txt"));
        auto sim =
            GetParam() == TLine::Pty ? TSimServer::printerPty(aOptions) : TSimServer::printerTcp(aOptions);
        EXPECT_TRUE(sim->ok()) << sim->error().toStdString();
        return sim;
    }

    // Adds the line options matching the parameter, a timeout (1500 by default) and a config path
    // that is never created, so no settings file from the machine enters the run.
    test::TRun Verify(TSimServer &aSim, QStringList aArgs, const QString &aTimeout = QStringLiteral("1500"))
    {
        aArgs.prepend(QStringLiteral("verify"));
        if (GetParam() == TLine::Pty)
            aArgs << QStringLiteral("--port") << aSim.portPath();
        else
            aArgs << QStringLiteral("--tcp") << QStringLiteral("127.0.0.1:%1").arg(aSim.tcpPort());
        aArgs << QStringLiteral("--timeout") << aTimeout << QStringLiteral("--config")
              << FTemp.filePath(QStringLiteral("none.xml"));
        return test::cli(aArgs);
    }

    // Lists the printout data files of the device sorted by path, so files[1] and first() name the
    // same file on every call.
    QStringList DataFiles() const
    {
        QStringList files;
        QDirIterator it(FDevice + QStringLiteral("/ABC12345678"), {QStringLiteral("0*.txt")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        return files;
    }

    // Receipts and invoices the search finds (not cancelled): file and printout number.
    QList<QPair<QString, QString>> Found(const QString &aType)
    {
        const auto r = test::cli({QStringLiteral("search"), FDevice + QStringLiteral("/ABC12345678"),
                                  QStringLiteral("--type"), aType, QStringLiteral("--hide-cancelled")});
        EXPECT_EQ(r.ExitCode, 0) << r.Err.constData();
        QList<QPair<QString, QString>> found;
        // mid(1) skips the header. The size check drops the empty piece after the last newline and
        // any line with fewer than five fields.
        for (const QByteArray &line : r.Out.split('\n').mid(1)) {
            const QList<QByteArray> f = line.split(';');
            if (f.size() > 4)
                found << qMakePair(QString::fromUtf8(f[4]), QString::fromUtf8(f[0]));
        }
        return found;
    }

    // Whether the host sent anything at all to the printer.
    bool HostSentSomething() const
    {
        // The second word of each transcript line names the sender. Any line with "host" there
        // counts as the tool having written to the printer.
        const QByteArray t = test::readFile(FTemp.filePath(QStringLiteral("transcript.txt")));
        for (const QByteArray &line : t.split('\n'))
            if (line.simplified().split(' ').value(1) == "host")
                return true;
        return false;
    }

    QTemporaryDir FTemp;
    QString FDevice;
};

} // namespace

// The name generator adds Pty or Tcp to each test name.
INSTANTIATE_TEST_SUITE_P(Lines, VerifyCli, testing::Values(TLine::Pty, TLine::Tcp),
                         [](const auto &aInfo) { return aInfo.param == TLine::Pty ? "Pty" : "Tcp"; });

TEST_P(VerifyCli, EveryFileIsConfirmedAndAChangedOneRejected)
{
    auto sim = Serve();
    const QStringList files = DataFiles();
    // Three reports were generated, so exactly three data files are expected.
    ASSERT_EQ(files.size(), 3);
    for (const QString &file : files) {
        const auto r = Verify(*sim, {QStringLiteral("file"), file});
        EXPECT_EQ(r.ExitCode, 0) << qPrintable(file) << r.Err.constData();
        EXPECT_EQ(r.Out, "Weryfikacja pozytywna!\n");
    }
    // One figure of a sale changed inside the printout data.
    QByteArray bytes = test::readFile(files[1]);
    // Lowercasing the first letter of the last "SUMA" changes the printout by one byte. The
    // printer must reject that copy while the untouched files pass.
    const qsizetype at = bytes.lastIndexOf("SUMA");
    ASSERT_GT(at, 0);
    bytes[at] = 's';
    const QString changed = FTemp.filePath(QStringLiteral("changed.txt"));
    test::writeFile(changed, bytes);
    const auto r = Verify(*sim, {QStringLiteral("file"), changed});
    EXPECT_EQ(r.ExitCode, 1) << r.Err.constData();
    EXPECT_EQ(r.Out, "Weryfikacja negatywna!\n");
}

TEST_P(VerifyCli, FoundDocumentsAndDailyReportsAreConfirmed)
{
    auto sim = Serve();
    const auto receipts = Found(QStringLiteral("paragon"));
    const auto invoices = Found(QStringLiteral("faktura"));
    ASSERT_GE(receipts.size(), 3);
    ASSERT_GE(invoices.size(), 1);
    // Checks the first and last receipt and the first invoice, each named by file and printout
    // number.
    for (const auto &doc : {receipts.first(), receipts.last(), invoices.first()}) {
        const auto r =
            Verify(*sim, {QStringLiteral("receipt"), doc.first, QStringLiteral("--printout"), doc.second});
        EXPECT_EQ(r.ExitCode, 0) << qPrintable(doc.first) << ' ' << qPrintable(doc.second)
                                 << r.Err.constData();
    }
    // The same data files must also pass as daily reports.
    for (const QString &file : DataFiles()) {
        const auto r = Verify(*sim, {QStringLiteral("report"), file});
        EXPECT_EQ(r.ExitCode, 0) << qPrintable(file) << r.Err.constData();
    }
}

TEST_P(VerifyCli, SavedDocumentsAreConfirmedAndOneChangedFigureRejected)
{
    auto sim = Serve();
    const auto receipts = Found(QStringLiteral("paragon"));
    ASSERT_FALSE(receipts.isEmpty());
    TReceipt receipt;
    // ReadDocument takes the receipt at that printout number from the file. ReceiptDocumentFrom
    // turns it into the document that SaveReceiptDocument writes as .rcp.
    ASSERT_TRUE(ReadDocument(receipts.first().first, receipts.first().second.toInt(), receipt));
    TReceiptDocument document = ReceiptDocumentFrom(receipt);
    const QString rcp = FTemp.filePath(QStringLiteral("paragon.rcp"));
    ASSERT_TRUE(SaveReceiptDocument(rcp, document));
    EXPECT_EQ(Verify(*sim, {QStringLiteral("receipt"), rcp}).ExitCode, 0);
    // The saved file does not say it is a receipt: told it is an invoice, the printer says no.
    EXPECT_EQ(Verify(*sim, {QStringLiteral("receipt"), rcp, QStringLiteral("--invoice")}).ExitCode, 1);
    // Raises the total by 0.01, written with two decimals, so 12.30 becomes 12.31. The printer
    // must reject the saved file.
    document.Total = QStringLiteral("%1").arg(document.Total.toDouble() + 0.01, 0, 'f', 2);
    ASSERT_TRUE(SaveReceiptDocument(rcp, document));
    const auto r = Verify(*sim, {QStringLiteral("receipt"), rcp});
    EXPECT_EQ(r.ExitCode, 1) << r.Err.constData();
    EXPECT_EQ(r.Out, "Weryfikacja negatywna!\n");

    TDailyReportDocument report = ReportDocumentFromFile(DataFiles().first());
    const QString drp = FTemp.filePath(QStringLiteral("raport.drp"));
    ASSERT_TRUE(SaveReportDocument(drp, report));
    EXPECT_EQ(Verify(*sim, {QStringLiteral("report"), drp}).ExitCode, 0);
    // Appending the digit 1 to RCPCountEdit turns, say, 24 into 241, so the report no longer
    // matches.
    report.Fields[QStringLiteral("RCPCountEdit")] += u'1';
    ASSERT_TRUE(SaveReportDocument(drp, report));
    EXPECT_EQ(Verify(*sim, {QStringLiteral("report"), drp}).ExitCode, 1);
}

TEST_P(VerifyCli, TenCharacterUniqueNumberWarnsAndSendsNothing)
{
    auto sim = Serve();
    TDailyReportDocument report = ReportDocumentFromFile(DataFiles().first());
    // This value is refused as bad data (exit 4) with a message naming the field, and nothing goes
    // to the printer.
    report.Fields[QStringLiteral("IDNoEdit")] = QStringLiteral("ABC 1234567");
    const QString drp = FTemp.filePath(QStringLiteral("raport.drp"));
    ASSERT_TRUE(SaveReportDocument(drp, report));
    const auto r = Verify(*sim, {QStringLiteral("report"), drp});
    EXPECT_EQ(r.ExitCode, 4);
    EXPECT_TRUE(r.Err.contains("Błędna wartość \"Nr unikatowy\"")) << r.Err.constData();
    EXPECT_TRUE(r.Out.isEmpty());
    // Stopping the simulator before reading its transcript lets the check see everything it wrote.
    sim->stop();
    EXPECT_FALSE(HostSentSomething());
}

TEST_P(VerifyCli, NoVerdictIsNeitherConfirmationNorRejection)
{
    const QString file = DataFiles().first();
    {
        // The printer hears but never answers.
        auto sim = Serve({QStringLiteral("--drop"), QStringLiteral("1")});
        // A timeout of 300 keeps the wait short. With no answer, the result is exit 3 with a
        // message on standard output, distinct from 0 (confirmed) and 1 (rejected).
        const auto r = Verify(*sim, {QStringLiteral("file"), file}, QStringLiteral("300"));
        EXPECT_EQ(r.ExitCode, 3) << r.Out.constData() << r.Err.constData();
        EXPECT_TRUE(r.Out.startsWith("Brak weryfikacji")) << r.Out.constData();
    }
    {
        // A cash register on the line: refused before anything is sent.
        auto sim = Serve({QStringLiteral("--enq-ack")});
        // With --enq-ack the simulator answers as a cash register, and the tool refuses it with
        // exit 3.
        const auto r = Verify(*sim, {QStringLiteral("report"), file});
        EXPECT_EQ(r.ExitCode, 3) << r.Err.constData();
        EXPECT_TRUE(r.Err.contains("Weryfikacja możliwa tylko po protokole drukarki")) << r.Err.constData();
    }
}

TEST(VerifyCliUsage, OneLineMustBeNamed)
{
    QTemporaryDir temp;
    const QString file = temp.filePath(QStringLiteral("x.txt"));
    test::writeFile(file, "x");
    // Three wrong line choices: none at all, both --port and --tcp, and a TCP address without a
    // port. Each must be exit 2.
    for (const QStringList &extra : {QStringList{},
                                     QStringList{QStringLiteral("--port"), QStringLiteral("/dev/null"),
                                                 QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:1")},
                                     QStringList{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1")}}) {
        const auto r = test::cli(QStringList{QStringLiteral("verify"), QStringLiteral("file"), file} + extra);
        EXPECT_EQ(r.ExitCode, 2) << extra.join(u' ').toStdString() << r.Err.constData();
    }
}

// The same checks through the hub service, with the printer on the channel the port names.
TEST(VerifyCliHub, FileAndDailyReportThroughTheHub)
{
    QTemporaryDir temp;
    const QString device = temp.filePath(QStringLiteral("device"));
    const auto made = test::sim({QStringLiteral("archive"), device, QStringLiteral("--seed"),
                                 QStringLiteral("2"), QStringLiteral("--reports"), QStringLiteral("1"),
                                 QStringLiteral("--unique-no"), QStringLiteral("ABC12345678")});
    ASSERT_EQ(made.ExitCode, 0) << made.Err.constData();
    const QString name = temp.filePath(QStringLiteral("hub"));
    // Hub channel 1 runs a printer serving the same archive. Its options follow the colon and are
    // separated by commas.
    TSimServer hub({QStringLiteral("hub"), QStringLiteral("--name"), name, QStringLiteral("--channel"),
                    QStringLiteral("1=printer:--device,") + device});
    ASSERT_TRUE(hub.ok()) << qPrintable(hub.error());
    // The first data file of the single report, used both as a file and as a daily report.
    const QString file = device + QStringLiteral("/ABC12345678/0001/0001.txt");
    for (const QString &command : {QStringLiteral("file"), QStringLiteral("report")}) {
        const auto r = test::cli({QStringLiteral("verify"), command, file, QStringLiteral("--hub"), name,
                                  QStringLiteral("--timeout"), QStringLiteral("2000"),
                                  QStringLiteral("--config"), temp.filePath(QStringLiteral("none.xml"))});
        EXPECT_EQ(r.ExitCode, 0) << qPrintable(command) << r.Out.constData() << r.Err.constData();
    }
}

// A document that cannot be read is bad data (4), never a rejection (1) or a missing verdict.
TEST(VerifyCliUsage, UnreadableDocumentsAreBadData)
{
    QTemporaryDir temp;
    const QString junk = temp.filePath(QStringLiteral("zle.txt"));
    // Text that is not a printout copy, and an .rcp file holding only an empty Data element.
    test::writeFile(junk, "to nie jest plik kopii elektronicznej\r\n");
    const QString rcp = temp.filePath(QStringLiteral("zle.rcp"));
    test::writeFile(rcp, "<Data/>");
    const QList<QStringList> cases = {
        {QStringLiteral("file"), junk},
        {QStringLiteral("report"), junk},
        {QStringLiteral("receipt"), rcp},
        {QStringLiteral("receipt"), junk, QStringLiteral("--printout"), QStringLiteral("1")},
        {QStringLiteral("file"), temp.filePath(QStringLiteral("brak.txt"))},
    };
    for (const QStringList &c : cases) {
        // Nothing listens there: had anything been sent, the line would have failed first.
        const auto r = test::cli(QStringList{QStringLiteral("verify")} + c +
                                 QStringList{QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:9")});
        EXPECT_EQ(r.ExitCode, 4) << c.join(u' ').toStdString() << r.Err.constData();
        EXPECT_FALSE(r.Err.isEmpty());
    }
}
