#include "archive/PrintoutsSession.h"

#include "analysis/uDailyReportFormatter.h"
#include "common/DateTimeUtils.h"
#include "common/Errors.h"
#include "common/FormatSettings.h"
#include "common/Interaction.h"
#include "common/TextCodecs.h"
#include "config/uConfig.h"
#include "formats/FMRecord.h"

#include "TestUtil.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;
using namespace pelmar::test;

namespace {

// Every test gets its own data root and records what the session shows.
class PrintoutsSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        FormatSettings() = TFormatSettings::Polish();
        Config().SaveDirectory = FTemp.filePath(QStringLiteral("root"));
        SetInteraction(&FShown);
    }
    void TearDown() override { SetInteraction(nullptr); }
    QString Path(const QString &aRelative) const { return FTemp.filePath(aRelative); }
    QString DataRoot() const { return Path(QStringLiteral("root/Karvent/")); }

    QTemporaryDir FTemp;
    TRecordingInteraction FShown;
};

RFMRecord DailyReport(int aNumber, TDateTime aDate)
{
    RFMRecord r;
    r.RecordType = fmrtNewDailyReport;
    r.ReportNumber = QByteArray::number(aNumber);
    r.ReportPrintoutNo = QByteArray::number(aNumber * 10);
    r.Date = aDate;
    r.PTU[0] = "23,00";
    r.Sale[0] = "100";
    r.Total[0] = "123";
    r.TotalPTURate[0] = "23.00";
    r.TotalSale = "123.00";
    r.TotalTax = "23.00";
    r.ReceiptCount = "4";
    return r;
}

} // namespace

TEST(CardRangeWarnings, RangeReachingAnEarlierCard)
{
    const QList<TCardRange> history{{1, 100, 0, 0}, {101, 250, 0, 0}, {251, 400, 0, 0}};
    // The second card is chosen: the start of 90-260 lies on card 1; card 3 is the last record.
    const QByteArrayList w = CardRangeWarnings(history, 2, 40, true, 90, 260, 0, 0);
    ASSERT_EQ(w.size(), 2);
    EXPECT_EQ(w[0], QByteArray("Uwaga, raporty z zakresu od 90 do 100").rightJustified(40, ' '));
    EXPECT_EQ(w[1], cp1250(QStringLiteral(" znajdują się na karcie nr 1")).rightJustified(40, ' '));

    // All cards chosen: card 2 lies wholly inside the range and gives its own bounds.
    const QByteArrayList all = CardRangeWarnings(history, 0, 10, true, 90, 260, 0, 0);
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[2], QByteArray("Uwaga, raporty z zakresu od 101 do 250"));
    EXPECT_TRUE(all[3].endsWith(" 2"));

    // One card of history, or a range on the chosen card only: no warning.
    EXPECT_TRUE(CardRangeWarnings({{1, 100, 0, 0}}, 0, 40, true, 1, 500, 0, 0).isEmpty());
    EXPECT_EQ(CardRangeWarnings({{1, 100, 0, 0}, {101, 200, 0, 0}}, 0, 0, true, 1, 500, 0, 0).size(), 2);
    EXPECT_TRUE(CardRangeWarnings(history, 2, 40, true, 120, 200, 0, 0).isEmpty());
}

TEST(CardRangeWarnings, ByDatesUsesShortDates)
{
    FormatSettings() = TFormatSettings::Polish();
    const TDateTime d1 = EncodeDate(2014, 3, 1), d2 = EncodeDate(2014, 3, 31), d3 = EncodeDate(2014, 4, 30);
    const QList<TCardRange> history{{1, 30, d1, d2}, {31, 60, d2 + 1, d3}, {61, 90, d3 + 1, d3 + 30}};
    const QByteArrayList w = CardRangeWarnings(history, 2, 0, false, 0, 0, EncodeDate(2014, 3, 15), d3);
    ASSERT_EQ(w.size(), 2);
    const auto day = [](int aDay, int aMonth) {
        return cp1250(QDate(2014, aMonth, aDay).toString(FormatSettings().ShortDateFormat));
    };
    EXPECT_EQ(w[0], "Uwaga, raporty z zakresu od " + day(15, 3) + " do " + day(31, 3));
}

TEST_F(PrintoutsSessionTest, FolderNameGivesTheKeyOrIsRejected)
{
    // 8.3 card folder names lose their dot; the folder may be empty.
    QDir().mkpath(Path(QStringLiteral("karta/ABC12345.678")));
    TPrintoutsSession s;
    s.DeviceFolder = Path(QStringLiteral("karta/ABC12345.678/"));
    s.SourceType = SDCard;
    s.OpenData();
    EXPECT_EQ(s.Caption(), QStringLiteral("Pliki kopii elektronicznej - ABC12345678"));
    EXPECT_EQ(s.FiscalNo(), QByteArray("ABC12345678"));
    EXPECT_TRUE(s.Rows().isEmpty());

    for (const char *name : {"Raporty", "ABC1234567", "ABC/../12345678"}) {
        QDir().mkpath(Path(QString::fromUtf8(name)));
        TPrintoutsSession r;
        r.DeviceFolder = Path(QString::fromUtf8(name));
        r.SourceType = FMData;
        try {
            r.OpenData();
            ADD_FAILURE() << name;
        } catch (const EPelmarError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Brak numeru unikatowego lub komunikacji")) << name;
        }
        // The caption of the source kind stays, without a number.
        EXPECT_EQ(r.Caption(), QStringLiteral("Rekordy pamięci fiskalnej")) << name;
        EXPECT_FALSE(r.Loading());
    }
}

TEST_F(PrintoutsSessionTest, FilterChecksNumberFieldsOnlyWhenBothHoldText)
{
    TPrintoutsSession s;
    struct Case {
        const char *From;
        const char *To;
        bool Accepted;
    } cases[] = {{"x", "5", false}, {"5", "x", false}, {"1", "2b", false}, {"10", "", true}, {"", "", true},
                 {"3", "7", true}};
    for (const auto &c : cases) {
        FShown.Messages.clear();
        EXPECT_EQ(s.FilterByNumbers(QString::fromUtf8(c.From), QString::fromUtf8(c.To)), c.Accepted) << c.From << c.To;
        if (c.Accepted) {
            EXPECT_TRUE(FShown.Messages.isEmpty());
        } else {
            ASSERT_EQ(FShown.Messages.size(), 1);
            EXPECT_EQ(FShown.Messages[0].Caption, QStringLiteral("Błędne dane"));
            EXPECT_EQ(FShown.Messages[0].Text, QStringLiteral("Wprowadź poprawne dane"));
        }
    }
    // "10" and an empty field run the report with -1 as the upper number.
    s.FilterByNumbers(QStringLiteral("10"), QString());
    EXPECT_EQ(s.FromNo, 10);
    EXPECT_EQ(s.ToNo, -1);
    EXPECT_EQ(s.RangeType, rtFromNumber);
    EXPECT_EQ(s.GetReportTitle(TPrintoutsTab::PeriodicalReport, 0),
              QStringLiteral("Raport okresowy ()\r\nZakres wg numerów: 10 - -1"));
}

TEST_F(PrintoutsSessionTest, FiscalMemoryFolderWithoutDeviceXml)
{
    const QString folder = Path(QStringLiteral("fm/XYZ98765432"));
    RFMRecord rates;
    rates.RecordType = fmrtPTUChange;
    rates.PTU[0] = "23,00";
    rates.Date = EncodeDate(2014, 3, 2);
    SaveFMRecord(folder + QStringLiteral("/0001.fmr"), rates);
    for (int i = 0; i < 3; ++i)
        SaveFMRecord(folder + QStringLiteral("/000%1.fmr").arg(i + 2), DailyReport(5 + i, EncodeDate(2014, 3, 3 + i)));
    TPrintoutsSession s;
    s.DeviceFolder = folder;
    s.SourceType = FMData;
    s.OpenData();
    EXPECT_EQ(s.Caption(), QStringLiteral("Rekordy pamięci fiskalnej - XYZ98765432"));
    EXPECT_FALSE(s.IsECopy());
    ASSERT_EQ(s.Rows().size(), 3);
    EXPECT_EQ(s.Rows()[0].PrintoutNo, 5);
    EXPECT_EQ(s.Rows()[2].PrintoutNo, 7);
    EXPECT_EQ(s.Rows()[1].Date, EncodeDate(2014, 3, 4));
    EXPECT_EQ(QFileInfo(s.Rows()[0].File).fileName(), QStringLiteral("0005.txt"));
    EXPECT_EQ(s.FromNo, 5);
    EXPECT_EQ(s.ToNo, 7);
    // The rebuilt daily reports and the periodical report lie in the folder; the view shows it.
    for (const TPrintoutRow &r : s.Rows())
        EXPECT_TRUE(QFileInfo::exists(r.File)) << r.File.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/range.txt")));
    ASSERT_FALSE(s.ReportLines().isEmpty());
    QByteArrayList stored = readFile(folder + QStringLiteral("/range.txt")).split('\n');
    stored.removeLast();
    for (QByteArray &l : stored)
        l.chop(1);
    EXPECT_EQ(s.ReportLines(), stored);
    EXPECT_FALSE(s.PreviewLines(0).isEmpty());

    // "Filtruj" narrows the report without reading any file again.
    QFile::remove(folder + QStringLiteral("/0002.fmr"));
    ASSERT_TRUE(s.FilterByNumbers(QStringLiteral("6"), QStringLiteral("6")));
    const QByteArray report = s.ReportLines().join('\n');
    EXPECT_TRUE(report.contains("RAPORT FISKALNY"));
    EXPECT_EQ(s.GetReportTitle(TPrintoutsTab::PeriodicalReport, 0),
              QStringLiteral("Raport okresowy (XYZ98765432)\r\nZakres wg numerów: 6 - 6"));
}

TEST_F(PrintoutsSessionTest, EcbLineSizes)
{
    // Records of 4 + (N + 1) + 8 bytes; the header is read as records too.
    auto ecb = [](int aSize, const QByteArray &aSizeText) {
        QByteArray header = "Plik ECB Rozmiar linii: " + aSizeText + '\xA4';
        QByteArray data;
        const QByteArrayList lines{header, "Linia pierwsza", "Linia druga"};
        for (const QByteArray &l : lines)
            data += QByteArray("\x01\x02\x03\x04", 4) + l.leftJustified(aSize + 1, '.', true) + QByteArray(8, '\0');
        return data;
    };
    writeFile(Path(QStringLiteral("in/kopia.ecb")), ecb(40, "40"));
    TPrintoutsSession s;
    s.OpenECBFile(Path(QStringLiteral("in/kopia.ecb")));
    ASSERT_EQ(s.Rows().size(), 1);
    EXPECT_TRUE(s.IsDumpFile());
    EXPECT_EQ(s.Rows()[0].PrintoutNo, 1);
    EXPECT_EQ(s.Rows()[0].File, DataRoot() + QStringLiteral("kopia.txt"));
    const QByteArray text = readFile(s.Rows()[0].File);
    const QByteArrayList lines = text.split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1], QByteArray("Linia pierwsza").leftJustified(41, '.') + '\r');
    EXPECT_EQ(lines[2], QByteArray("Linia druga").leftJustified(41, '.') + '\r');
    EXPECT_TRUE(FShown.Messages.isEmpty());

    // 120 is beyond the format; no "Rozmiar linii:" at all is no ECB file.
    writeFile(Path(QStringLiteral("in/duza.ecb")), ecb(120, "120"));
    writeFile(Path(QStringLiteral("in/obcy.ecb")), "zwykly tekst bez naglowka");
    for (const char *name : {"in/duza.ecb", "in/obcy.ecb"}) {
        TPrintoutsSession bad;
        FShown.Messages.clear();
        bad.OpenECBFile(Path(QString::fromUtf8(name)));
        EXPECT_TRUE(bad.Rows().isEmpty()) << name;
        EXPECT_EQ(FShown.messageTexts(), QStringList{QStringLiteral("Błędny format pliku ECB")}) << name;
    }
}

TEST_F(PrintoutsSessionTest, DumpFileAndItsPreview)
{
    writeFile(Path(QStringLiteral("zrzut.DMP")), cp1250(QStringLiteral("Zażółć\r\n#2 linia\r\n")));
    TPrintoutsSession s;
    s.OpenFile(Path(QStringLiteral("zrzut.DMP")));
    ASSERT_EQ(s.Rows().size(), 1);
    EXPECT_TRUE(s.IsDumpFile());
    // A file without the data-file header is shown as it is.
    EXPECT_EQ(s.PreviewLines(0), (QStringList{QStringLiteral("Zażółć"), QStringLiteral("#2 linia")}));
    // Saving the preview drops the first character of every line.
    TPrintoutsSession::SaveToFile(Path(QStringLiteral("out.txt")), s.PreviewLines(0));
    EXPECT_EQ(readFile(Path(QStringLiteral("out.txt"))), cp1250(QStringLiteral("ażółć\r\n2 linia\r\n")));
}
