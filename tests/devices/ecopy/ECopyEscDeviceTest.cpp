// Esc while the electronic-copy transfer waits for a packet, against pelmar-sim printer over a
// pseudo-terminal and over TCP: the transfer stops with the cancel message, never with "Koniec",
// and the archive stays byte for byte as it was (no partial report, no ID file replaced, nothing
// left beside the device folder).
#include "SimServer.h"
#include "TestUtil.h"

#include "core/archive/PrintoutsSession.h"
#include "core/common/Errors.h"
#include "core/common/Interaction.h"
#include "core/common/TextCodecs.h"
#include "core/config/Config.h"
#include "devices/PortPreparation.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/printer/PrinterLinkAdapter.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

enum class TLine { Pty, Tcp };

// Esc goes down when the test says so and stays down; counts how often it was looked at.
class TEscKey : public TRecordingInteraction
{
public:
    bool Down = false;
    int Seen = 0;
    bool escapePressed() override
    {
        if (Down)
            ++Seen;
        return Down;
    }
};

class ECopyEscOverLine : public testing::TestWithParam<TLine>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        Config() = TConfig();
        Config().SaveDirectory = FTemp.filePath(QStringLiteral("root"));
        SetInteraction(&FKey);
        FDevice = FTemp.filePath(QStringLiteral("device"));
        FCard = FDevice + QStringLiteral("/ABC12345.678");
        FFolder = FTemp.filePath(QStringLiteral("root/Karvent/CDData/ABC12345678"));
        const TRun made =
            sim({QStringLiteral("archive"), FDevice, QStringLiteral("--card-layout"),
                 QStringLiteral("--reports"), QStringLiteral("4"), QStringLiteral("--receipts-per-day"),
                 QStringLiteral("12"), QStringLiteral("--seed"), QStringLiteral("5")});
        ASSERT_EQ(made.ExitCode, 0) << made.Err.constData();
    }
    void TearDown() override
    {
        SetInteraction(nullptr);
        Config() = TConfig();
    }

    // The import as the window runs it. Answers may take long: only Esc ends a wait here.
    void Import(TSimServer &aSim, TPrintoutsSession &aSession)
    {
        TFPrinter printer(&Interaction());
        TPortSettings settings;
        if (GetParam() == TLine::Tcp) {
            settings.PortTypeID = 1;
            settings.TCPHost = QStringLiteral("127.0.0.1");
            settings.TCPPort = aSim.tcpPort();
        }
        // TCP connects on switching over and answers false, as the serial port's name is "brak".
        const bool opened = OpenPort(printer, aSim.portPath(), settings);
        if (GetParam() == TLine::Pty) {
            ASSERT_TRUE(opened);
        }
        printer.SetAllTimeouts(10000);
        Config().Timeout = 30000;
        Config().BigPackets = false;
        TPrinterLinkAdapter link(printer);
        aSession.PrinterLink = &link;
        aSession.SourceType = SDCardTransmission;
        aSession.FullRange = true;
        aSession.OpenData();
    }

    void Seed(const QString &aFile, const QByteArray &aData) const
    {
        writeFile(FFolder + u'/' + aFile, aData);
    }
    QByteArray CardFile(const QString &aFile) const { return readFile(FCard + u'/' + aFile); }

    QTemporaryDir FTemp;
    TEscKey FKey;
    QString FDevice, FCard, FFolder;
};

} // namespace

TEST_P(ECopyEscOverLine, EscWhileWaitingForAPacketLeavesTheArchiveAsItWas)
{
    struct TCase {
        const char *Name;
        QStringList Options;
        // Esc goes down at the first status that starts so, once the status before it was shown.
        const char *After;
        const char *At;
        bool StoredIdFilesDiffer;
    } cases[] = {
        // id.txt is never answered: nothing of this import may replace the stored ID files.
        {"no answer to id.txt",
         {QStringLiteral("--ecopy-fault"), QStringLiteral("id:silent")},
         "Pobieranie pliku id",
         "Pobieranie pliku id",
         true},
        // The ID files have come; the first report is never answered.
        {"no answer to a report",
         {QStringLiteral("--ecopy-fault"), QStringLiteral("report:silent")},
         "Pobieranie raportu nr 1",
         "Pobieranie raportu nr 1",
         false},
        // A paced line: Esc after the first packet of report 2, while the next one is on its way.
        {"in the middle of a file",
         {QStringLiteral("--baud"), QStringLiteral("115200")},
         "Pobieranie raportu nr 2",
         "Przesłano: ",
         false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        QDir(FTemp.filePath(QStringLiteral("root"))).removeRecursively();
        if (c.StoredIdFilesDiffer) {
            Seed(QStringLiteral("id.txt"), "stored id file");
            Seed(QStringLiteral("idhist.txt"), "stored history");
        } else {
            Seed(QStringLiteral("id.txt"), CardFile(QStringLiteral("id.txt")));
            Seed(QStringLiteral("idhist.txt"), CardFile(QStringLiteral("idhist.txt")));
        }
        Seed(QStringLiteral("0001/0001.txt"), CardFile(QStringLiteral("0001/0001.txt")));
        const auto before = snapshotTree(FTemp.filePath(QStringLiteral("root")));

        const QStringList options = QStringList{QStringLiteral("--device"), FDevice} + c.Options;
        auto sim =
            GetParam() == TLine::Pty ? TSimServer::printerPty(options) : TSimServer::printerTcp(options);
        ASSERT_TRUE(sim->ok()) << sim->error().toStdString();
        FKey.Down = false;
        FKey.Seen = 0;
        FKey.Questions.clear();
        QStringList statuses;
        bool after = false;
        TPrintoutsSession s;
        s.OnUpdateStatus = [&](const QByteArray &, const QByteArray &aMessage, int) {
            const QString text = cp1250ToUnicode(aMessage);
            statuses << text;
            after = after || text.startsWith(QString::fromUtf8(c.After));
            if (after && text.startsWith(QString::fromUtf8(c.At)))
                FKey.Down = true;
        };
        try {
            Import(*sim, s);
            ADD_FAILURE() << "the import ended as if Esc had not been pressed";
        } catch (const EPelmarError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("przerwana przez użytkownika")))
                << e.message().toStdString();
        }
        EXPECT_GT(FKey.Seen, 0);
        if (GetParam() == TLine::Pty) {
            // A serial line asks first; the default answer is Yes.
            ASSERT_FALSE(FKey.Questions.isEmpty());
            EXPECT_EQ(FKey.Questions.back().Text,
                      QStringLiteral("Czy rzeczywiście chcesz przerwać transmisję?"));
        }
        EXPECT_FALSE(statuses.contains(QStringLiteral("Koniec")));
        EXPECT_FALSE(statuses.contains(QStringLiteral("Pobieranie raportu nr 3"))) << "Esc came too late";
        EXPECT_EQ(snapshotTree(FTemp.filePath(QStringLiteral("root"))), before);
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, ECopyEscOverLine, testing::Values(TLine::Pty, TLine::Tcp),
                         [](const testing::TestParamInfo<TLine> &i) {
                             return std::string(i.param == TLine::Pty ? "Pty" : "Tcp");
                         });
