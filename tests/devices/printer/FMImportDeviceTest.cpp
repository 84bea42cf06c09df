// The fiscal-memory import against pelmar-sim printer over a pseudo-terminal and over TCP: the
// report built from the records read over the line agrees with the one built from the same
// device's electronic copy; ranges select the right reports; a cut line, a damaged record and
// Esc leave the archive folder byte for byte as it was.
#include "SimServer.h"
#include "TestUtil.h"

#include "core/analysis/DailyReportFormatter.h"
#include "core/analysis/Summary.h"
#include "core/archive/PrintoutsSession.h"
#include "core/common/Errors.h"
#include "core/common/Interaction.h"
#include "core/common/TextValues.h"
#include "core/config/Config.h"
#include "devices/PortPreparation.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/printer/PrinterLinkAdapter.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;
using pelmar::test::TSimServer;

namespace
{

// Number of daily reports the simulator writes into the generated archive; the tests expect this
// many rows, numbered from 1.
constexpr int Reports = 6;
// Passed as --seed to the archive generator in SetUp.
const QString Seed = QStringLiteral("17");

enum class TLine { Pty, Tcp };

// Lets gtest print the line parameter in failure messages.
std::ostream &operator<<(std::ostream &os, TLine aLine)
{
    return os << (aLine == TLine::Pty ? "Pty" : "Tcp");
}

// What the periodical report says of a period: counts and money per rate.
struct TFigures {
    // Summed over all summaries by Figures; the other fields hold the last summary's values.
    int Reports = 0;
    QByteArray Receipts, Cancelled, Sale, Tax;
    TRateTexts Totals, RateTax;
    // Member-wise equality lets one EXPECT_EQ compare the figures from memory with those from the
    // copy, and operator<< below prints both on a mismatch.
    bool operator==(const TFigures &) const = default;
};

std::ostream &operator<<(std::ostream &os, const TFigures &f)
{
    os << f.Reports << " reports, receipts " << f.Receipts.constData() << ", sale " << f.Sale.constData()
       << ", tax " << f.Tax.constData() << ", per rate";
    for (int l = 0; l < RateCount; ++l)
        os << ' ' << f.Totals[l].constData() << '/' << f.RateTax[l].constData();
    return os;
}

// Adds ReportsCount across every summary, while each pass overwrites the receipt counts and money
// fields, so those end as the last summary's values; with no summaries every field keeps its
// default.
TFigures Figures(const TDailyReportFormatter &aFormatter)
{
    TFigures f;
    for (const TSummary &s : aFormatter.Summaries()) {
        f.Reports += s.ReportsCount;
        f.Receipts = s.FMRecord.ReceiptCount;
        f.Cancelled = s.FMRecord.CancelledReceiptCount;
        f.Sale = s.FMRecord.TotalSale;
        f.Tax = s.FMRecord.TotalTax;
        f.Totals = s.FMRecord.Total;
        f.RateTax = s.FMRecord.TotalPTURate;
    }
    return f;
}

// Maps each file's path relative to aDir to its bytes, recursing into subfolders and including
// hidden files, so two snapshots differ when any file is added, removed or changed; a missing
// folder gives an empty map.
QMap<QString, QByteArray> Tree(const QString &aDir)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(aDir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        tree.insert(QDir(aDir).relativeFilePath(p), pelmar::test::readFile(p));
    }
    return tree;
}

class FMImportOverLine : public testing::TestWithParam<TLine>
{
protected:
    // Each test gets a fresh temporary folder: the import's save root points into it, messages go
    // to FShown, and the simulator's archive command builds a device folder there with Reports
    // reports under unique number ABC12345678, which FMFolder depends on.
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        Config().SaveDirectory = FTemp.filePath(QStringLiteral("root"));
        SetInteraction(&FShown);
        FDevice = FTemp.filePath(QStringLiteral("device"));
        QProcess gen;
        gen.start(test::simPath(),
                  {QStringLiteral("archive"), FDevice, QStringLiteral("--seed"), Seed,
                   QStringLiteral("--reports"), QString::number(Reports), QStringLiteral("--invoices"),
                   QStringLiteral("--unique-no"), QStringLiteral("ABC12345678")});
        // Waits at most 60 s; a non-zero exit stops the test and prints the generator's error
        // output.
        ASSERT_TRUE(gen.waitForFinished(60000));
        ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().constData();
    }
    // Unregisters the recorder so nothing reaches it after the fixture is gone.
    void TearDown() override { SetInteraction(nullptr); }

    // Every server gets --device FDevice ahead of the caller's options, so it serves the archive
    // built in SetUp; the parameter picks a pseudo-terminal or a TCP listener, and a server that
    // fails to start is reported but still returned.
    std::unique_ptr<TSimServer> Serve(const QStringList &aOptions = {})
    {
        QStringList options{QStringLiteral("--device"), FDevice};
        options += aOptions;
        auto sim =
            GetParam() == TLine::Pty ? TSimServer::printerPty(options) : TSimServer::printerTcp(options);
        EXPECT_TRUE(sim->ok()) << sim->error().toStdString();
        return sim;
    }

    // The import as the window runs it, over the simulator's line; short time-outs.
    void Import(TSimServer &aSim, TPrintoutsSession &aSession)
    {
        TFPrinter printer(&Interaction());
        TPortSettings settings;
        QString port = aSim.portPath();
        // Over TCP the host and port go into the settings with PortTypeID 1; over the
        // pseudo-terminal only the port path is used.
        if (GetParam() == TLine::Tcp) {
            settings.PortTypeID = 1;
            settings.TCPHost = QStringLiteral("127.0.0.1");
            settings.TCPPort = aSim.tcpPort();
        }
        OpenPort(printer, port, settings);
        // Short 1.5 s time-outs let the broken-line cases end quickly.
        printer.SetAllTimeouts(1500);
        TPrinterLinkAdapter link(printer);
        link.FMReadTimeout = 1500;
        // The session keeps a pointer to this local link, so all reading has to finish inside
        // OpenData before printer and link go out of scope.
        aSession.PrinterLink = &link;
        aSession.SourceType = PrinterFiscalMemory;
        aSession.OpenData();
    }

    // The save root from SetUp followed by the unique number given to the generator.
    QString FMFolder() const { return FTemp.filePath(QStringLiteral("root/Karvent/FMData/ABC12345678")); }

    QTemporaryDir FTemp;
    QString FDevice;
    TRecordingInteraction FShown;
};

TEST_P(FMImportOverLine, ReportFromTheMemoryAgreesWithTheElectronicCopy)
{
    auto sim = Serve();
    TPrintoutsSession fm;
    fm.FullRange = true;
    Import(*sim, fm);
    ASSERT_EQ(fm.Rows().size(), Reports);
    // A successful full import leaves these two files in the archive folder.
    EXPECT_TRUE(QFileInfo::exists(FMFolder() + QStringLiteral("/range.txt")));
    EXPECT_TRUE(QFileInfo::exists(FMFolder() + QStringLiteral("/device.xml")));

    QString ecopyFolder;
    // The electronic copy is the generator's subfolder holding id.txt; if several do, the last one
    // iterated is taken.
    QDirIterator it(FDevice, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString d = it.next();
        if (QFileInfo::exists(d + QStringLiteral("/id.txt")))
            ecopyFolder = d;
    }
    ASSERT_FALSE(ecopyFolder.isEmpty());
    TPrintoutsSession ecopy;
    ecopy.DeviceFolder = ecopyFolder;
    ecopy.SourceType = SDCard;
    // The same device's copy, read as an SD card source without any line.
    ecopy.OpenData();

    const TFigures fromMemory = Figures(fm.Formatter());
    EXPECT_EQ(fromMemory.Reports, Reports);
    // Report counts and every money field must match between the two sources.
    EXPECT_EQ(fromMemory, Figures(ecopy.Formatter()));
}

TEST_P(FMImportOverLine, RangesSelectTheirReports)
{
    auto sim = Serve();
    {
        TPrintoutsSession s;
        // The number range includes both ends: 2 to 4 gives three reports.
        s.RangeType = rtFromNumber;
        s.FromNo = 2;
        s.ToNo = 4;
        Import(*sim, s);
        QList<int> numbers;
        for (const TPrintoutRow &r : s.Rows())
            numbers << r.PrintoutNo;
        EXPECT_EQ(numbers, (QList<int>{2, 3, 4}));
    }
    {
        // The days of reports 3 and 5 (one report a day from the start date).
        TPrintoutsSession all;
        all.FullRange = true;
        Import(*sim, all);
        ASSERT_EQ(all.Rows().size(), Reports);
        TPrintoutsSession s;
        s.RangeType = rtFromDate;
        // Rows are zero-based, so rows 2 and 4 are reports 3 and 5; floor drops the time of day,
        // and the date range takes whole days at both ends, giving reports 3, 4 and 5.
        s.FromDate = std::floor(all.Rows()[2].Date);
        s.ToDate = std::floor(all.Rows()[4].Date);
        Import(*sim, s);
        QList<int> numbers;
        for (const TPrintoutRow &r : s.Rows())
            numbers << r.PrintoutNo;
        EXPECT_EQ(numbers, (QList<int>{3, 4, 5}));
    }
}

TEST_P(FMImportOverLine, BrokenReadingsLeaveTheFolderAsItWas)
{
    {
        // A first clean import fills the folder that each broken reading below must leave
        // untouched.
        auto sim = Serve();
        TPrintoutsSession s;
        s.FullRange = true;
        Import(*sim, s);
    }
    const auto before = Tree(FMFolder());
    ASSERT_FALSE(before.isEmpty());

    // EscAfter is the keep-alive count after which the recorder presses Esc, -1 where no Esc is
    // wanted; Message is the required start of the error text, and where it is empty only a
    // non-empty message is checked.
    struct TCase {
        const char *Name;
        QStringList Options;
        int EscAfter;
        const char *Message;
    } cases[] = {
        {"cut line", {QStringLiteral("--cut-after"), QStringLiteral("700")}, -1, ""},
        {"bad checksum",
         {QStringLiteral("--fm-bad-record"), QStringLiteral("4")},
         -1,
         "Błędna suma kontrolna (jest "},
        {"no end", {QStringLiteral("--fm-no-end")}, -1, ""},
        {"Esc", {}, 5, ""},
    };
    for (const TCase &c : cases) {
        auto sim = Serve(c.Options);
        TRecordingInteraction shown;
        shown.EscapeAfterKeepAlives = c.EscAfter;
        // Any questions asked during the import get Yes.
        shown.Answers = {TAnswer::Yes, TAnswer::Yes};
        SetInteraction(&shown);
        TPrintoutsSession s;
        s.FullRange = true;
        // Only the no-end case may return normally; every other case has to throw.
        try {
            Import(*sim, s);
            if (QByteArray(c.Name) != "no end")
                ADD_FAILURE() << c.Name << ": the import reported success";
        } catch (const EPelmarError &e) {
            EXPECT_FALSE(e.message().isEmpty()) << c.Name;
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.Message)))
                << c.Name << ": " << e.message().toStdString();
        }
        // Restores the fixture's recorder before shown goes out of scope at the end of the
        // iteration.
        SetInteraction(&FShown);
        // Whatever the outcome, the folder must equal the snapshot byte for byte.
        EXPECT_EQ(Tree(FMFolder()), before) << c.Name;
    }
}

// Runs each test over both lines, naming them with a Pty or Tcp suffix.
INSTANTIATE_TEST_SUITE_P(Lines, FMImportOverLine, testing::Values(TLine::Pty, TLine::Tcp),
                         [](const testing::TestParamInfo<TLine> &i) {
                             return std::string(i.param == TLine::Pty ? "Pty" : "Tcp");
                         });

} // namespace
