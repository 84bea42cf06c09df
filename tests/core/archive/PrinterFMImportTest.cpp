// The fiscal-memory import procedure of the session: what it stores, what it leaves when the
// reading fails, and how the range bounds the reading. The printer is a script of answer frames
// decoded by the driver's own decoder; the line itself is covered by the device tests.
#include "core/archive/PrinterLink.h"
#include "core/archive/FolderWriters.h"
#include "core/archive/PrintoutsSession.h"
#include "core/common/Errors.h"
#include "core/common/Interaction.h"
#include "core/config/Config.h"
#include "core/formats/DeviceInfo.h"
#include "core/formats/FMRecord.h"
#include "devices/printer/FMAnswer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

// Wraps a record body in the answer frame for the decoder, with a checksum that starts at 0xFF and
// is XORed with every body byte, written as two uppercase hex digits. For the body "A", 0xFF ^
// 0x41 = 0xBE gives "BE"; a sum of 0x0A is padded to "0A".
QByteArray Frame(const QByteArray &aBody)
{
    quint8 sum = 0xFF;
    for (char c : aBody)
        sum ^= quint8(c);
    return "\x1BP" + aBody + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + "\x1B\\";
}

// A daily-report body whose third field is the day and whose tenth field is the report number, the
// field that positioning by number looks for. The two totals scale with the number: report 2
// carries 20 and 24.
QByteArray Daily(int aNumber, int aDay)
{
    const QByteArray n = QByteArray::number(aNumber);
    return "20#X24;3;" + QByteArray::number(aDay) + ";21;0;0;10;0;0;" + n + ";123.00/23.00/12;0;" +
           QByteArray::number(aNumber * 10) + ";" + QByteArray::number(aNumber * 12) +
           ";0.00/100.00/23.00/0.00/0.00/0.00/0.00/0.00/";
}

// Fixed bodies shared by the scripts. The code before '#' is what the unknown-code case replaces
// with one the decoder rejects.
const QByteArray RateChange = "11#X24;3;1;8;0;0;0;0;0;0/23.00/8.00/5.00/0.00/101.00/101.00/100.00/";
const QByteArray Reset = "36#X24;3;2;9;0;0;1;1;0;0;";
const QByteArray FirstCurrency = "31#X24;3;1;7;0;0;0;0;0;PLN\r0/0/0/0/0/0/0/";
const QByteArray EndOfData = "25#X24;3;9;0;0;0;";

// The printer's side: a list of answers; positioning by number starts after that report.
class TScriptedPrinter : public IPrinterLink
{
public:
    // It contains a space, yet the folder is named ABC12345678, so the session stores the number
    // without it.
    QByteArray UniqueNo = "ABC 12345678";
    QByteArray Version = "KARMO E/4.03";
    TFiscalMemoryInfo Info;
    QList<QByteArray> Records; // bodies
    int CutBefore = -1;        // the line dies before this answer (0-based)
    int CorruptAt = -1;        // this answer's checksum is wrong
    bool Repeat = false;       // the last answer again and again, never an end of data
    // The body of the last positioning request, so tests can check what the session asked for.
    QByteArray PositionedBy;

    QByteArray ReadPrinterUniqueNo() override { return UniqueNo; }
    QByteArray ReadVersion(qint64 &aTimeMs) override
    {
        aTimeMs = 5;
        return Version;
    }
    quint8 ReadStatusByte() override { return 0x08; }
    TFiscalMemoryInfo ReadFiscalMemoryInfo() override { return Info; }
    void PrepareFiscalMemoryReading() override {}
    void FMSetFirstRecord(const QByteArray &aYear, const QByteArray &aMonth, const QByteArray &aDay,
                          const QByteArray &aHour, const QByteArray &aMinute, const QByteArray &aSecond,
                          int aVersionEx) override
    {
        // Date positioning always restarts the script from its first answer; the session itself
        // must stop after the last day.
        PositionedBy = FMPositionByDateBody(aYear, aMonth, aDay, aHour, aMinute, aSecond, aVersionEx);
        FNext = 0;
        FEOF = false;
    }
    // Reading resumes after the daily report whose tenth field equals aNumber, or at the start
    // when none matches. For "1", Daily(1, 3) sits at index 2, so the next answer is Reset at
    // index 3.
    void FMSetFirstRecord(const QByteArray &aNumber, int aVersionEx) override
    {
        PositionedBy = FMPositionByNumberBody(aNumber, aVersionEx);
        FNext = 0;
        FEOF = false;
        for (int i = 0; i < Records.size(); ++i)
            if (Records[i].startsWith("20#X") && Records[i].mid(4).split(';').value(9) == aNumber)
                FNext = i + 1;
    }
    void FMReadRecord(RFMRecord &aRecord, bool) override
    {
        // With Repeat set, the index stops at the last answer, which is then served again and
        // again.
        const int i = Repeat ? std::min<int>(FNext, Records.size() - 1) : FNext;
        if (i == CutBefore || i >= Records.size())
            throw EPelmarError(QStringLiteral("Komunikacja została przerwana."));
        QByteArray frame = Frame(Records[i]);
        // The character four from the end is the first checksum digit, before the closing two-byte
        // escape; it is swapped between '0' and '1', or set to '0', so the sum no longer matches.
        if (i == CorruptAt)
            frame[frame.size() - 4] = frame[frame.size() - 4] == '0' ? '1' : '0';
        // FNext advances before decoding, so a decoder error still consumes the answer. Reads
        // counts only answers that decoded.
        ++FNext;
        DecodeFMRecord(frame, aRecord);
        FEOF = aRecord.RecordType == fmrtEndOfData;
        ++Reads;
    }
    bool FMEOF() const override { return FEOF; }
    int Reads = 0;

private:
    int FNext = 0;
    bool FEOF = false;
};

QMap<QString, QByteArray> Tree(const QString &aDir)
{
    QMap<QString, QByteArray> tree;
    // QDir::Hidden includes hidden files, so a leftover hidden file changes the tree.
    QDirIterator it(aDir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        QFile f(p);
        f.open(QIODevice::ReadOnly);
        tree.insert(QDir(aDir).relativeFilePath(p), f.readAll());
    }
    return tree;
}

class PrinterFMImport : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FTemp.isValid());
        Config().SaveDirectory = FTemp.filePath(QStringLiteral("root"));
        SetInteraction(&FShown);
        // The memory info agrees with the script: three daily reports among seven records, the
        // last being the end of data.
        FPrinter.Info.FiscalState = fsFiscal;
        FPrinter.Info.NIP = "5250001009";
        FPrinter.Info.DailyReportCount = 3;
        FPrinter.Info.RecordsCount = 7;
        FPrinter.Records = {FirstCurrency, RateChange,  Daily(1, 3), Reset,
                            Daily(2, 4),   Daily(3, 5), EndOfData};
    }
    void TearDown() override { SetInteraction(nullptr); }

    QString Folder() const { return FTemp.filePath(QStringLiteral("root/Karvent/FMData/ABC12345678")); }

    // A number range, 0 to 2143 unless a test narrows it.
    void Run(TPrintoutsSession &aSession, int aFrom = 0, int aTo = 2143)
    {
        aSession.PrinterLink = &FPrinter;
        aSession.SourceType = PrinterFiscalMemory;
        aSession.RangeType = rtFromNumber;
        aSession.FromNo = aFrom;
        aSession.ToNo = aTo;
        aSession.OpenData();
    }

    // A folder as an earlier import left it.
    void StoreEarlierImport()
    {
        TPrintoutsSession s;
        Run(s);
        QFile extra(Folder() + QStringLiteral("/notatka.txt"));
        ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
        extra.write("earlier");
    }

    QTemporaryDir FTemp;
    TRecordingInteraction FShown;
    TScriptedPrinter FPrinter;
};

TEST_F(PrinterFMImport, StoresRecordsReportAndDescription)
{
    TPrintoutsSession s;
    Run(s);
    const QStringList files = QDir(Folder()).entryList(QDir::Files, QDir::Name);
    // Six records stored (the end of data is not), the daily texts, the report, the description.
    EXPECT_EQ(files.filter(QStringLiteral(".fmr")),
              QStringLiteral("0001.fmr 0002.fmr 0003.fmr 0004.fmr 0005.fmr 0006.fmr").split(u' '));
    EXPECT_TRUE(files.contains(QStringLiteral("range.txt")));
    EXPECT_TRUE(files.contains(QStringLiteral("device.xml")));
    ASSERT_EQ(s.Rows().size(), 3);
    EXPECT_EQ(s.Rows()[0].PrintoutNo, 1);
    // The daily texts are numbered by report, while the .fmr files are numbered by record.
    EXPECT_EQ(s.Rows()[2].File, Folder() + QStringLiteral("/0003.txt"));
    EXPECT_FALSE(s.ReportLines().isEmpty());
    EXPECT_EQ(QDir::cleanPath(s.DeviceFolder), Folder());

    TDeviceInfo info;
    ASSERT_TRUE(info.LoadFromFile(Folder() + QStringLiteral("/device.xml")));
    EXPECT_EQ(info.NIP, "5250001009");
    EXPECT_EQ(info.LineLen, 44);
    EXPECT_TRUE(info.HasInvoices);

    // The reset after report 1 carries none of the report's fields, but the rate states.
    RFMRecord reset;
    // Record 4 is Reset, the fourth body of the script; record 2 is RateChange and record 5 is
    // Daily(2, 4).
    LoadFMRecord(Folder() + QStringLiteral("/0004.fmr"), reset);
    EXPECT_EQ(reset.RecordType, fmrtRAMReset2013);
    EXPECT_TRUE(reset.ReceiptCount.isEmpty());
    EXPECT_TRUE(reset.ReportNumber.isEmpty());
    EXPECT_TRUE(reset.Total[0].isEmpty());
    EXPECT_TRUE(reset.Currency.Name.isEmpty());
    RFMRecord rates;
    LoadFMRecord(Folder() + QStringLiteral("/0002.fmr"), rates);
    EXPECT_EQ(reset.Status.PTUStat, rates.Status.PTUStat);
    EXPECT_FALSE(rates.Status.PTUStat[0].isEmpty());
    // Each daily report carries the rates in force: the report splits its totals by them.
    RFMRecord daily;
    LoadFMRecord(Folder() + QStringLiteral("/0005.fmr"), daily);
    EXPECT_EQ(daily.ReportNumber, "2");
    EXPECT_EQ(daily.PTU, rates.PTU);
    EXPECT_EQ(daily.PTU[0], "23.00");

    // Opening the stored folder gives the same report.
    TPrintoutsSession opened;
    opened.DeviceFolder = Folder();
    opened.SourceType = FMData;
    // The stored folder alone, as FMData, rebuilds the same three rows without the printer.
    opened.OpenData();
    EXPECT_EQ(opened.Rows().size(), 3);
}

TEST_F(PrinterFMImport, FailedReadingsLeaveTheFolderAsItWas)
{
    StoreEarlierImport();
    const auto before = Tree(Folder());
    ASSERT_TRUE(before.contains(QStringLiteral("0006.fmr")));

    struct TCase {
        const char *Name;
        std::function<void(TScriptedPrinter &, TRecordingInteraction &)> Setup;
        const char *Message;
    } cases[] = {
        {"line cut", [](TScriptedPrinter &p, TRecordingInteraction &) { p.CutBefore = 4; },
         "Komunikacja została przerwana."},
        {"bad checksum", [](TScriptedPrinter &p, TRecordingInteraction &) { p.CorruptAt = 5; },
         "Błędna suma kontrolna (jest "},
        {"Esc",
         [](TScriptedPrinter &, TRecordingInteraction &i) {
             i.EscapeAfterKeepAlives = 3;
             i.Answers = {TAnswer::Yes};
         },
         "Odczyt pamięci fiskalnej przerwany przez użytkownika."},
        {"unknown code",
         [](TScriptedPrinter &p, TRecordingInteraction &) { p.Records.insert(3, "77#X24;3;1;0;0;0;"); },
         "Nieznany rodzaj rekordu pamięci fiskalnej"},
        {"no end of data",
         [](TScriptedPrinter &p, TRecordingInteraction &) {
             p.Info.DailyReportCount = 10;
             p.Records.removeLast();
             p.Repeat = true;
             p.Records.append(Reset);
         },
         "Drukarka nie zakończyła danych pamięci fiskalnej"},
    };
    for (const TCase &c : cases) {
        // A copy of the fixture's printer, restored after each case so that every case starts from
        // the same script.
        TScriptedPrinter printer = FPrinter;
        FPrinter.Reads = 0;
        TRecordingInteraction shown;
        c.Setup(FPrinter, shown);
        SetInteraction(&shown);
        TPrintoutsSession s;
        try {
            Run(s);
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const EPelmarError &e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.Message)))
                << c.Name << ": " << e.message().toStdString();
        }
        EXPECT_EQ(Tree(Folder()), before) << c.Name;
        // Nothing staged is left beside the folder either.
        EXPECT_EQ(QDir(Folder() + QStringLiteral("/.."))
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("ABC12345678")})
            << c.Name;
        if (QByteArray(c.Name) == "no end of data") {
            EXPECT_LE(FPrinter.Reads, FPrinter.Info.RecordsCount + 16) << "bounded by the record count";
        }
        FPrinter = printer;
        SetInteraction(&FShown);
    }
}

TEST_F(PrinterFMImport, ANewImportKeepsTheUsersFilesAndACutOneChangesNothing)
{
    StoreEarlierImport();
    // A user subfolder, a hidden file and notatka.txt must all survive a new import untouched.
    ASSERT_TRUE(QDir().mkpath(Folder() + QStringLiteral("/wydruki")));
    QFile kept(Folder() + QStringLiteral("/wydruki/raport.txt"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.write("kept");
    kept.close();
    QFile hidden(Folder() + QStringLiteral("/.ustawienia"));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.write("hidden");
    hidden.close();

    // A later memory with one more report: every file of the user's stays as it was.
    FPrinter.Records = {FirstCurrency, RateChange,  Daily(1, 3), Reset,
                        Daily(2, 4),   Daily(3, 5), Daily(4, 6), EndOfData};
    FPrinter.Info.DailyReportCount = 4;
    FPrinter.Info.RecordsCount = 8;
    {
        TPrintoutsSession s;
        Run(s);
    }
    const auto tree = Tree(Folder());
    EXPECT_EQ(tree.value(QStringLiteral("wydruki/raport.txt")), "kept");
    EXPECT_EQ(tree.value(QStringLiteral(".ustawienia")), "hidden");
    EXPECT_EQ(tree.value(QStringLiteral("notatka.txt")), "earlier") << "a file the program did not write";
    EXPECT_TRUE(tree.contains(QStringLiteral("0007.fmr")));
    EXPECT_TRUE(tree.contains(QStringLiteral("0004.txt")));

    // A whole reading that ends after report 2 was cut short: it fails and changes nothing.
    FPrinter.Records = {FirstCurrency, RateChange, Daily(1, 3), Reset, Daily(2, 4), EndOfData};
    FPrinter.Info.DailyReportCount = 2;
    TPrintoutsSession s;
    EXPECT_THROW(Run(s), ECutReading);
    EXPECT_EQ(Tree(Folder()), tree);
}

TEST_F(PrinterFMImport, RangeByNumberReadsOnlyItsReports)
{
    // The memory holds more reports than asked for: the requested end stays.
    FPrinter.Info.DailyReportCount = 3;
    TPrintoutsSession s;
    Run(s, 2, 2);
    // Positioning asks for the report before the first one wanted, so the script resumes after
    // Daily(1, 3).
    EXPECT_EQ(FPrinter.PositionedBy, "64#s1/");
    ASSERT_EQ(s.Rows().size(), 1);
    EXPECT_EQ(s.Rows()[0].PrintoutNo, 2);
    // Stopped at report 2: reports 3 and the end of data were never asked for.
    EXPECT_EQ(FPrinter.Reads, 2);
}

TEST_F(PrinterFMImport, RangeByDatesStopsAfterTheLastDay)
{
    TPrintoutsSession s;
    s.PrinterLink = &FPrinter;
    s.SourceType = PrinterFiscalMemory;
    s.RangeType = rtFromDate;
    s.FromDate = 45354 + 0.5; // 3 March 2024, 12:00
    s.ToDate = 45355;         // 4 March 2024
    s.OpenData();
    EXPECT_EQ(FPrinter.PositionedBy, "54;24;3;3;12;0;0#s");
    QList<int> numbers;
    for (const TPrintoutRow &r : s.Rows())
        numbers << r.PrintoutNo;
    // Report 3 of 5 March ends the reading.
    EXPECT_EQ(numbers, (QList<int>{1, 2}));
    // Daily(3, 5) would have been record 6, so nothing is stored from past the last day.
    EXPECT_FALSE(QFile::exists(Folder() + QStringLiteral("/0006.fmr")));
}

TEST_F(PrinterFMImport, ClosedMemoryMarksTheEndBeforeTheLastReport)
{
    // A closed memory with a close date adds the end-of-fiscal-mode line to the report.
    FPrinter.Info.FiscalState = fsFiscalClose;
    FPrinter.Info.FiscalCloseDate = 45360;
    TPrintoutsSession s;
    Run(s);
    bool found = false;
    for (const QByteArray &l : s.ReportLines())
        found = found || l.contains("KONIEC TRYBU FISKALNEGO");
    EXPECT_TRUE(found) << "end of fiscal mode in the report";
}

TEST_F(PrinterFMImport, InvalidUniqueNumberStopsBeforeTheFolder)
{
    // A number that is too short, one with a path in it, and an empty one are each refused before
    // the FMData folder is created.
    for (const QByteArray &number : {QByteArray("ABC1234"), QByteArray("../12345678"), QByteArray()}) {
        FPrinter.UniqueNo = number;
        TPrintoutsSession s;
        EXPECT_THROW(Run(s), EPelmarError) << number.constData();
        EXPECT_FALSE(QDir(FTemp.filePath(QStringLiteral("root/Karvent/FMData"))).exists())
            << number.constData();
    }
}

} // namespace
