#include "core/archive/PrintoutsSession.h"

#include "core/analysis/DailyReportFormatter.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FormatSettings.h"
#include "core/common/Interaction.h"
#include "core/common/TextCodecs.h"
#include "core/config/Config.h"
#include "core/formats/FMRecord.h"

#include "TestUtil.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace pelmar;
using namespace pelmar::test;

namespace
{

// Every test gets its own data root and records what the session shows.
class PrintoutsSessionTest : public ::testing::Test
{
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
            EXPECT_TRUE(
                e.message().startsWith(QStringLiteral("Brak numeru unikatowego lub komunikacji: katalog ")))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("Wybierz katalog nazwany numerem unikatowym")));
        }
        // The caption of the source kind stays, without a number.
        EXPECT_EQ(r.Caption(), QStringLiteral("Rekordy pamięci fiskalnej")) << name;
        EXPECT_FALSE(r.Loading());
    }
}

// The archive root or a card root is a folder of device folders: the message names them.
TEST_F(PrintoutsSessionTest, AFolderOfDeviceFoldersNamesThem)
{
    const struct {
        QStringList Devices;
        TSourceTypes Source;
        const char *Listed; // empty: no device folder inside
    } cases[] = {
        {{QStringLiteral("ABC12345678"), QStringLiteral("XYZ98765432")}, SDCard, "ABC12345678, XYZ98765432"},
        {{QStringLiteral("ABC12345.678"), QStringLiteral("Inne")}, SDCardFileTransmission, "ABC12345.678"},
        {{QStringLiteral("XYZ98765432")}, FMData, "XYZ98765432"},
        {{QStringLiteral("Raporty")}, SDCard, ""},
    };
    int i = 0;
    for (const auto &c : cases) {
        const QString top = Path(QStringLiteral("korzen%1").arg(++i));
        for (const QString &d : c.Devices)
            QDir().mkpath(top + u'/' + d);
        TPrintoutsSession s;
        s.DeviceFolder = top;
        s.SourceType = c.Source;
        try {
            s.OpenData();
            ADD_FAILURE() << c.Listed;
        } catch (const EPelmarError &e) {
            const QString listed = QString::fromUtf8(c.Listed);
            EXPECT_TRUE(e.message().contains(QStringLiteral("nie jest katalogiem urządzenia"))) << c.Listed;
            EXPECT_EQ(e.message().contains(QStringLiteral("Katalogi urządzeń w nim: ") + listed),
                      !listed.isEmpty())
                << e.message().toStdString();
        }
    }
}

TEST_F(PrintoutsSessionTest, FilterChecksNumberFieldsOnlyWhenBothHoldText)
{
    TPrintoutsSession s;
    struct Case {
        const char *From;
        const char *To;
        bool Accepted;
    } cases[] = {{"x", "5", false}, {"5", "x", false}, {"1", "2b", false},
                 {"10", "", true},  {"", "", true},    {"3", "7", true}};
    for (const auto &c : cases) {
        FShown.Messages.clear();
        EXPECT_EQ(s.FilterByNumbers(QString::fromUtf8(c.From), QString::fromUtf8(c.To)), c.Accepted)
            << c.From << c.To;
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
        SaveFMRecord(folder + QStringLiteral("/000%1.fmr").arg(i + 2),
                     DailyReport(5 + i, EncodeDate(2014, 3, 3 + i)));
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
    // Without device.xml the report has the devices' width of 40, and the user is told why.
    ASSERT_EQ(FShown.Messages.size(), 1);
    EXPECT_TRUE(FShown.Messages[0].Text.contains(QStringLiteral("device.xml")));
    EXPECT_TRUE(FShown.Messages[0].Text.contains(QStringLiteral("40")));
    const auto ptu = std::find_if(s.ReportLines().cbegin(), s.ReportLines().cend(),
                                  [](const QByteArray &l) { return l.startsWith("PTU A"); });
    ASSERT_NE(ptu, s.ReportLines().cend());
    EXPECT_EQ(ptu->size(), 40) << ptu->toStdString();
    // The rebuilt daily reports and the periodical report lie in the archive's fiscal-memory
    // folder of the device, not in the opened one; the view shows it.
    const QString archived = DataRoot() + QStringLiteral("FMData/XYZ98765432/");
    for (const TPrintoutRow &r : s.Rows())
        EXPECT_TRUE(r.File.startsWith(archived) && QFileInfo::exists(r.File)) << r.File.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/range.txt")));
    ASSERT_FALSE(s.ReportLines().isEmpty());
    QByteArrayList stored = readFile(archived + QStringLiteral("range.txt")).split('\n');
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

namespace
{

void CopyTree(const QString &aFrom, const QString &aTo);

} // namespace

// The opened folder is a source (a card, a disc): it is left byte for byte as it was, and the
// generated texts go under the data root, whatever characters the paths hold.
TEST_F(PrintoutsSessionTest, OpeningAFolderWritesOnlyUnderTheDataRoot)
{
    const struct {
        const char *Root;
        TSourceTypes Source;
    } cases[] = {{"dane", FMData}, {"Muñoz", FMData}, {"Muñoz", SDCard}, {"Zażółć 東京", FMData}};
    for (const auto &c : cases) {
        QTemporaryDir top;
        const QString root = top.filePath(QString::fromUtf8(c.Root));
        Config().SaveDirectory = root;
        const QString source = top.filePath(QStringLiteral("karta/XYZ98765432"));
        if (c.Source == FMData) {
            RFMRecord rates;
            rates.RecordType = fmrtPTUChange;
            rates.PTU[0] = "23,00";
            rates.Date = EncodeDate(2014, 3, 2);
            SaveFMRecord(source + QStringLiteral("/0001.fmr"), rates);
            for (int i = 0; i < 3; ++i)
                SaveFMRecord(source + QStringLiteral("/000%1.fmr").arg(i + 2),
                             DailyReport(5 + i, EncodeDate(2014, 3, 3 + i)));
        } else {
            CopyTree(dataPath(QStringLiteral("sample/ABC12345678")), source);
        }
        const QMap<QString, QByteArray> before = snapshotTree(top.filePath(QStringLiteral("karta")));
        TPrintoutsSession s;
        s.DeviceFolder = source;
        s.SourceType = c.Source;
        s.OpenData();
        EXPECT_EQ(snapshotTree(top.filePath(QStringLiteral("karta"))), before) << c.Root;
        const QString folder = root + (c.Source == FMData ? QStringLiteral("/Karvent/FMData/XYZ98765432/")
                                                          : QStringLiteral("/Karvent/CDData/XYZ98765432/"));
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("range.txt"))) << c.Root;
        if (c.Source == FMData) {
            EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("0005.txt"))) << c.Root;
        }
        // Nothing beside the source and the data root.
        QStringList entries =
            QDir(top.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        entries.sort();
        QStringList expected{QString::fromUtf8(c.Root), QStringLiteral("karta")};
        expected.sort();
        EXPECT_EQ(entries, expected) << c.Root;
    }
}

TEST_F(PrintoutsSessionTest, EcbLineSizes)
{
    // Records of 4 + (N + 1) + 8 bytes; the header is read as records too.
    auto ecb = [](int aSize, const QByteArray &aSizeText, const QByteArray &aLabel = "Rozmiar linii: ") {
        QByteArray header = "Plik ECB " + aLabel + aSizeText + '\xA4';
        QByteArray data;
        const QByteArrayList lines{header, "Linia pierwsza", "Linia druga"};
        for (const QByteArray &l : lines)
            data += QByteArray("\x01\x02\x03\x04", 4) + l.leftJustified(aSize + 1, '.', true) +
                    QByteArray(8, '\0');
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

    // The label is found after a partial match of it, whatever precedes it.
    for (const char *prefix : {"RozmiRozmiar linii: ", "Rozmiar lRozmiar linii: ", "RRozmiar linii: "}) {
        writeFile(Path(QStringLiteral("in/czesciowy.ecb")), ecb(40, "40", prefix));
        TPrintoutsSession partial;
        FShown.Messages.clear();
        partial.OpenECBFile(Path(QStringLiteral("in/czesciowy.ecb")));
        EXPECT_EQ(partial.Rows().size(), 1) << prefix;
        EXPECT_TRUE(FShown.Messages.isEmpty()) << prefix;
    }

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
    // Saving the preview keeps every line whole.
    TPrintoutsSession::SaveToFile(Path(QStringLiteral("out.txt")), s.PreviewLines(0));
    EXPECT_EQ(readFile(Path(QStringLiteral("out.txt"))), cp1250(QStringLiteral("Zażółć\r\n#2 linia\r\n")));
    TPrintoutsSession::SaveToFile(Path(QStringLiteral("out.txt")),
                                  {QStringLiteral("Plik: 0001.txt"), QString()});
    EXPECT_EQ(readFile(Path(QStringLiteral("out.txt"))), QByteArray("Plik: 0001.txt\r\n\r\n"));
}

namespace
{

void CopyTree(const QString &aFrom, const QString &aTo)
{
    QDir().mkpath(aTo);
    const QDir from(aFrom);
    for (const QFileInfo &f : from.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = aTo + u'/' + f.fileName();
        if (f.isDir())
            CopyTree(f.absoluteFilePath(), target);
        else
            QFile::copy(f.absoluteFilePath(), target);
    }
}

// Daily reports of a generated archive, as its manifest lists them.
int ManifestReports(const QString &aManifest)
{
    const QByteArrayList lines = readFile(aManifest).split('\n');
    return int(
        std::count_if(lines.cbegin(), lines.cend(), [](const QByteArray &l) { return l.startsWith("R;"); }));
}

} // namespace

TEST_F(PrintoutsSessionTest, SyntheticArchiveFolder)
{
    TPrintoutsSession s;
    s.DeviceFolder = dataPath(QStringLiteral("sample/ABC12345678"));
    s.SourceType = SDCard;
    s.OpenData();
    EXPECT_EQ(s.Caption(), QStringLiteral("Pliki kopii elektronicznej - ABC12345678"));
    ASSERT_EQ(s.Rows().size(), ManifestReports(dataPath(QStringLiteral("sample/manifest.txt"))));
    EXPECT_EQ(s.Rows()[0].PrintoutNo, 1);
    EXPECT_EQ(s.FromNo, 1);
    EXPECT_EQ(s.ToNo, 4);
    EXPECT_TRUE(s.RangeLabel().startsWith(QStringLiteral("Zakres nr wydruku (1 - ")));
    // The report was written into the archive's device folder, not into the opened one.
    EXPECT_TRUE(QFileInfo::exists(DataRoot() + QStringLiteral("CDData/ABC12345678/range.txt")));
    EXPECT_FALSE(QFileInfo::exists(dataPath(QStringLiteral("sample/ABC12345678/range.txt"))));
    EXPECT_TRUE(s.ReportLines().join('\n').contains(cp1250(QStringLiteral("ŁĄCZNY RAPORT OKRESOWY"))));
    EXPECT_TRUE(FShown.Messages.isEmpty());

    // By numbers and by dates the report covers what was asked.
    ASSERT_TRUE(s.FilterByNumbers(QStringLiteral("2"), QStringLiteral("3")));
    const QByteArray byNumbers = s.ReportLines().join('\n');
    EXPECT_TRUE(byNumbers.contains("Zakres nr:"));
    s.FilterByDates(EncodeDate(2014, 3, 3), EncodeDate(2014, 3, 4));
    EXPECT_EQ(s.RangeType, rtFromDate);
    EXPECT_NE(s.ReportLines().join('\n'), byNumbers);
    EXPECT_EQ(s.GetReportTitle(TPrintoutsTab::Files, 1), QStringLiteral("Raport dobowy nr 2 (ABC12345678)"));
}

// A daily report with a body line that does not read: the periodical report names the file
// and the line instead of adding up wrong totals or failing without a name.
TEST_F(PrintoutsSessionTest, APeriodicalReportNamesTheFileItCannotUse)
{
    const QString folder = Path(QStringLiteral("in/ABC12345678"));
    CopyTree(dataPath(QStringLiteral("sample/ABC12345678")), folder);
    const QString damaged = folder + QStringLiteral("/0001/0002.txt");
    QByteArray data = readFile(damaged);
    const qsizetype at = data.indexOf(" SP.OP.A ");
    ASSERT_GE(at, 0);
    data[at + 7] = 'H';
    writeFile(damaged, data);
    TPrintoutsSession s;
    s.DeviceFolder = folder;
    s.SourceType = SDCard;
    try {
        s.OpenData();
        ADD_FAILURE() << "the damaged file was used";
    } catch (const EFileFormatError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("0002.txt"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("wiersz"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("SP.OP.H"))) << e.message().toStdString();
    }
}

TEST_F(PrintoutsSessionTest, DamagedFilesAndNamesThatAreNoReports)
{
    const QString folder = Path(QStringLiteral("in/ABC12345678"));
    CopyTree(dataPath(QStringLiteral("sample/ABC12345678")), folder);
    // Not listed: no number, number 0; listed: 0012.txt as report 12.
    QFile::copy(folder + QStringLiteral("/0001/0001.txt"), folder + QStringLiteral("/0001/0000.txt"));
    QFile::copy(folder + QStringLiteral("/0001/0001.txt"), folder + QStringLiteral("/0001/abcd.txt"));
    QByteArray last = readFile(folder + QStringLiteral("/0001/0004.txt"));
    last.replace(0, 10, "##########");
    writeFile(folder + QStringLiteral("/0001/0012.txt"), last);
    {
        TPrintoutsSession s;
        s.DeviceFolder = folder;
        s.SourceType = SDCard;
        s.OpenData();
        // The damaged last file (12) is dropped; the report ends at the file before it.
        ASSERT_EQ(s.Rows().size(), 4);
        EXPECT_EQ(s.Rows().last().PrintoutNo, 4);
        EXPECT_EQ(s.ToNo, 4);
        EXPECT_FALSE(s.ReportLines().isEmpty());
    }
    // A damaged first file fails the whole folder.
    QByteArray first = readFile(folder + QStringLiteral("/0001/0001.txt"));
    first.replace(0, 10, "##########");
    writeFile(folder + QStringLiteral("/0001/0001.txt"), first);
    TPrintoutsSession s;
    s.DeviceFolder = folder;
    s.SourceType = SDCard;
    try {
        s.OpenData();
        FAIL();
    } catch (const EPelmarError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Błędne pliki"));
    }
    EXPECT_FALSE(FShown.Messages.isEmpty()); // the header's own complaint came first
    EXPECT_FALSE(s.Rows().isEmpty());        // rows listed before the failure stay
}

TEST_F(PrintoutsSessionTest, CardFolderIsCopiedIntoTheArchive)
{
    const QString card = Path(QStringLiteral("karta/ABC12345.678"));
    const QString src = dataPath(QStringLiteral("sample-400/ABC12345.678/0100/"));
    QDir().mkpath(card + QStringLiteral("/0001"));
    QDir().mkpath(card + QStringLiteral("/0100"));
    QFile::copy(src + QStringLiteral("0120.txt"), card + QStringLiteral("/0001/0005.txt"));
    QFile::copy(src + QStringLiteral("0123.txt"), card + QStringLiteral("/0100/0123.txt"));
    // The periodical report of the device folder is written afresh.
    writeFile(DataRoot() + QStringLiteral("CDData/ABC12345678/range.txt"), "stary");
    TPrintoutsSession s;
    s.DeviceFolder = card;
    s.SourceType = SDCardFileTransmission;
    s.OpenData();
    const QString archive = DataRoot() + QStringLiteral("CDData/ABC12345678/");
    ASSERT_EQ(s.Rows().size(), 2);
    EXPECT_EQ(s.Rows()[0].File, archive + QStringLiteral("0001/0005.txt"));
    EXPECT_EQ(s.Rows()[1].File, archive + QStringLiteral("0100/0123.txt"));
    EXPECT_EQ(readFile(s.Rows()[1].File), readFile(src + QStringLiteral("0123.txt")));
    EXPECT_EQ(s.Rows()[0].PrintoutNo, 5);
    EXPECT_EQ(s.Rows()[1].PrintoutNo, 123);
    EXPECT_NE(readFile(archive + QStringLiteral("range.txt")), QByteArray("stary"));
    // The 1.00.400 preview loses the line prefix and the markers.
    const QStringList preview = s.PreviewLines(1);
    ASSERT_FALSE(preview.isEmpty());
    EXPECT_TRUE(preview[0].startsWith(QStringLiteral("Plik: 0123.txt")));
    EXPECT_FALSE(preview.join(u'\n').contains(QChar(0x00A4)));
}

// A card import replaces what it brings anew and never deletes what it does not replace: the
// device's ID files, cache and description stay unless the card brings its own ID files; Esc
// leaves the archive as it was plus complete files; the card is only read.
TEST_F(PrintoutsSessionTest, ACardImportKeepsWhatItDoesNotBring)
{
    const struct {
        bool CardHasIds;
        int EscAfter; // keepAlive calls before Esc; -1: none
    } cases[] = {{false, -1}, {true, -1}, {true, 1}};
    const QString src = dataPath(QStringLiteral("sample-400/ABC12345.678/0100/"));
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(++n);
        QTemporaryDir top;
        Config().SaveDirectory = top.filePath(QStringLiteral("root"));
        const QString archive = top.filePath(QStringLiteral("root/Karvent/CDData/ABC12345678/"));
        const QMap<QString, QByteArray> kept{
            {QStringLiteral("id.txt"), "stary id"},
            {QStringLiteral("idhist.txt"), "stara historia"},
            {QStringLiteral("cache.txt"), "pamiec podreczna"},
            {QStringLiteral("device.xml"), "<Device/>"},
            {QStringLiteral("0001/0001.txt"), readFile(src + QStringLiteral("0120.txt"))}};
        for (auto it = kept.cbegin(); it != kept.cend(); ++it)
            writeFile(archive + it.key(), it.value());
        const QString card = top.filePath(QStringLiteral("karta/ABC12345.678"));
        writeFile(card + QStringLiteral("/0001/0005.txt"), readFile(src + QStringLiteral("0120.txt")));
        writeFile(card + QStringLiteral("/0100/0123.txt"), readFile(src + QStringLiteral("0123.txt")));
        if (c.CardHasIds) {
            writeFile(card + QStringLiteral("/id.txt"), "id z karty");
            writeFile(card + QStringLiteral("/IDHIST.TXT"), "historia z karty");
        }
        const QMap<QString, QByteArray> cardBefore = snapshotTree(top.filePath(QStringLiteral("karta")));
        FShown.EscapeAfterKeepAlives = c.EscAfter;
        FShown.KeepAliveCount = 0;
        FShown.Answers = {TAnswer::Yes}; // "Czy przerwac odczyt?"
        TPrintoutsSession s;
        s.DeviceFolder = card;
        s.SourceType = SDCardFileTransmission;
        s.OpenData();
        FShown.EscapeAfterKeepAlives = -1;

        const QMap<QString, QByteArray> after = snapshotTree(archive);
        for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
            QByteArray expected = it.value();
            if (c.CardHasIds && it.key() == QStringLiteral("id.txt"))
                expected = "id z karty";
            if (c.CardHasIds && it.key() == QStringLiteral("idhist.txt"))
                expected = "historia z karty";
            EXPECT_EQ(after.value(it.key()), expected) << it.key().toStdString();
        }
        EXPECT_EQ(after.contains(QStringLiteral("0100/0123.txt")), c.EscAfter < 0);
        // Only complete files, nothing staged left beside or inside the folder.
        for (auto it = after.cbegin(); it != after.cend(); ++it) {
            if (it.key().endsWith(QStringLiteral(".txt")) && it.key().contains(u'/')) {
                const QString from = it.key().endsWith(QStringLiteral("0123.txt"))
                                         ? QStringLiteral("0123.txt")
                                         : QStringLiteral("0120.txt");
                EXPECT_EQ(it.value(), readFile(src + from)) << it.key().toStdString();
            }
        }
        EXPECT_EQ(QDir(archive + QStringLiteral(".."))
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{QStringLiteral("ABC12345678")});
        EXPECT_EQ(snapshotTree(top.filePath(QStringLiteral("karta"))), cardBefore);
        QStringList entries =
            QDir(top.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        entries.sort();
        EXPECT_EQ(entries, (QStringList{QStringLiteral("karta"), QStringLiteral("root")}));
    }
}

TEST_F(PrintoutsSessionTest, ChoosingACardAndItsWarnings)
{
    // The device's folder in the archive, with its card history.
    const QString archive = DataRoot() + QStringLiteral("CDData/ABC12345678");
    CopyTree(dataPath(QStringLiteral("sample/ABC12345678")), archive);
    TPrintoutsSession s;
    s.DeviceFolder = archive;
    s.SourceType = SDCard;
    s.OpenData();
    // Opening the folder keeps its ID files.
    ASSERT_TRUE(QFileInfo::exists(archive + QStringLiteral("/idhist.txt")));
    ASSERT_TRUE(s.LoadCardHistory(archive + QStringLiteral("/idhist.txt")));
    EXPECT_EQ(s.CardItems(), (QStringList{QStringLiteral("Wszystkie"), QStringLiteral("Karta nr 1"),
                                          QStringLiteral("Karta nr 2"), QStringLiteral("Karta nr 3")}));
    s.SelectCard(2);
    ASSERT_EQ(s.Rows().size(), 2);
    EXPECT_EQ(s.Rows()[0].PrintoutNo, 3);
    EXPECT_EQ(s.FromNo, 3);
    ASSERT_TRUE(s.FilterByNumbers(QStringLiteral("1"), QStringLiteral("4")));
    ASSERT_GE(s.ReportLines().size(), 3);
    EXPECT_EQ(s.ReportLines()[0].trimmed(), QByteArray("Uwaga, raporty z zakresu od 1 do 2"));
    EXPECT_EQ(s.ReportLines()[1].trimmed(), cp1250(QStringLiteral("znajdują się na karcie nr 1")));
    EXPECT_TRUE(s.ReportLines()[2].isEmpty());
    s.SelectCard(0);
    EXPECT_EQ(s.Rows().size(), 4);
}

TEST_F(PrintoutsSessionTest, StatusProgressAndEscape)
{
    const QString folder = Path(QStringLiteral("karta/ABC12345678"));
    CopyTree(dataPath(QStringLiteral("sample/ABC12345678")), folder);
    TPrintoutsSession s;
    s.DeviceFolder = folder;
    s.SourceType = SDCard;
    QStringList status;
    QList<bool> updates;
    int lastProgress = 0;
    s.OnUpdateStatus = [&](const QByteArray &, const QByteArray &aMessage, int) {
        status << cp1250ToUnicode(aMessage);
    };
    s.OnProgress = [&](int aCurrent, int) { lastProgress = aCurrent; };
    s.OnDisplayUpdates = [&](bool aOn) { updates << aOn; };
    // Esc after the second file, and the user confirms: the rows so far stay and make the report.
    FShown.EscapeAfterKeepAlives = 3;
    FShown.Answers = {TAnswer::Yes};
    s.OpenData();
    ASSERT_EQ(FShown.Questions.size(), 1);
    EXPECT_EQ(FShown.Questions[0].Caption, QStringLiteral("Pytanie"));
    EXPECT_EQ(FShown.Questions[0].Text, QStringLiteral("Czy przerwac odczyt?"));
    ASSERT_EQ(s.Rows().size(), 2);
    EXPECT_EQ(s.ToNo, 2);
    EXPECT_FALSE(s.ReportLines().isEmpty());
    EXPECT_EQ(status, (QStringList{s.Rows()[0].File, s.Rows()[1].File, QStringLiteral("Koniec")}));
    EXPECT_EQ(lastProgress, 2);
    // Every switch-off of the display is followed by a switch-on.
    EXPECT_EQ(updates.count(false), updates.count(true));
    EXPECT_TRUE(updates.last());
}

namespace
{

struct TOpenedReport {
    QByteArray Text; // the report's lines, each ended by CR LF
    QByteArray File; // what range.txt holds after it
};

// Opens aFolder as the command line or the window does and gives the report it built.
TOpenedReport openReport(const QString &aFolder, const QString &aRangeFile, bool aFullData, bool aAsText)
{
    TPrintoutsSession s;
    s.DeviceFolder = aFolder;
    s.SourceType = SDCard;
    s.FullData = aFullData;
    s.KeepRecords = !aAsText;
    s.ReportAsText = aAsText;
    s.OpenData();
    EXPECT_GE(s.Rows().size(), 4);
    TOpenedReport r;
    if (aAsText) {
        EXPECT_TRUE(s.ReportLines().isEmpty());
        for (const QByteArrayView piece : s.ReportText())
            r.Text += piece;
    } else {
        EXPECT_TRUE(s.ReportText().isEmpty());
        for (const QByteArray &l : s.ReportLines())
            r.Text += l + "\r\n";
        // The same records filtered by the range the opening covered: the report built over the
        // records kept, after all of them were read.
        const QByteArrayList opened = s.ReportLines();
        EXPECT_TRUE(s.FilterByNumbers(QString::number(s.FromNo), QString::number(s.ToNo)));
        EXPECT_EQ(s.ReportLines(), opened);
    }
    r.File = readFile(aRangeFile);
    return r;
}

} // namespace

// The report made as the files are read, as lines or as the file's text, is the report made
// over all the records after reading; the report file holds the same bytes either way.
TEST_F(PrintoutsSessionTest, TheReportMadeWhileReadingIsTheSameAsLinesOrAsText)
{
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a"));
    const QString b = dir.filePath(QStringLiteral("b"));
    // Rate changes, currency changes and resets happen in both.
    ASSERT_EQ(sim({QStringLiteral("archive"), a, QStringLiteral("--reports"), QStringLiteral("90"),
                   QStringLiteral("--receipts-per-day"), QStringLiteral("3"), QStringLiteral("--invoices"),
                   QStringLiteral("--seed"), QStringLiteral("5")})
                  .ExitCode,
              0);
    ASSERT_EQ(
        sim({QStringLiteral("archive"), b, QStringLiteral("--reports"), QStringLiteral("30"),
             QStringLiteral("--receipts-per-day"), QStringLiteral("3"), QStringLiteral("--ecopy-version"),
             QStringLiteral("1.00.400"), QStringLiteral("--line-len"), QStringLiteral("48"),
             QStringLiteral("--pharmacy"), QStringLiteral("--seed"), QStringLiteral("6")})
            .ExitCode,
        0);
    QStringList folders{dataPath(QStringLiteral("sample/ABC12345678")),
                        dataPath(QStringLiteral("sample-400/ABC12345.678"))};
    for (const QString &root : {a, b}) {
        QDirIterator it(root, {QStringLiteral("???????????"), QStringLiteral("????????.???")}, QDir::Dirs,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (!QDir(f).entryList({QStringLiteral("[0-9][0-9][0-9][0-9]")}, QDir::Dirs).isEmpty())
                folders << f;
        }
    }
    ASSERT_EQ(folders.size(), 4) << folders.join(u' ').toStdString();
    for (const QString &folder : folders) {
        QString key = QFileInfo(folder).fileName();
        key.remove(u'.');
        const QString rangeFile = DataRoot() + QStringLiteral("CDData/") + key + QStringLiteral("/range.txt");
        for (const bool full : {true, false}) {
            SCOPED_TRACE(folder.toStdString() + (full ? " full" : " summary"));
            const TOpenedReport lines = openReport(folder, rangeFile, full, false);
            EXPECT_TRUE(lines.Text.contains(cp1250(QStringLiteral("ŁĄCZNY RAPORT OKRESOWY"))));
            EXPECT_EQ(lines.File, lines.Text);
            const TOpenedReport text = openReport(folder, rangeFile, full, true);
            EXPECT_EQ(text.Text, lines.Text);
            EXPECT_EQ(text.File, lines.Text);
            // Written over a different report file, and over the same one.
            writeFile(rangeFile, "x");
            EXPECT_EQ(openReport(folder, rangeFile, full, true).File, lines.Text);
        }
    }
}
