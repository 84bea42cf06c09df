// A daily report read from the end of its file gives what the whole file gives: the same
// records in the same order, the same result, the same error word for word.

#include "TestUtil.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/common/Errors.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>

#include <typeinfo>

using namespace pelmar;

namespace
{

struct TOutcome {
    std::vector<RFMRecord> Records;
    RFMRecord Result;
    std::string Error; // the exception's type and message; empty when none
    bool TailOnly = false;
};

TOutcome parse(const QString &aFile, bool aFirst, bool aWhole)
{
    TOutcome o;
    TDailyReportExtractor e([&o](const RFMRecord &r) { o.Records.push_back(r); });
    try {
        o.Result = aWhole ? e.ParseWhole(aFile, aFirst) : e.Parse(aFile, aFirst);
        o.TailOnly = !aWhole && e.ParsedTailOnly();
    } catch (const EPelmarError &x) {
        o.Error = std::string(typeid(x).name()) + ": " + x.message().toStdString();
    }
    return o;
}

// Parse and ParseWhole agree on aFile; aTail: the end alone must have been enough.
void expectSame(const QString &aFile, bool aTail, const std::string &aWhat)
{
    for (const bool first : {false, true}) {
        SCOPED_TRACE(aWhat + (first ? " (first file)" : ""));
        const TOutcome tail = parse(aFile, first, false);
        const TOutcome whole = parse(aFile, first, true);
        EXPECT_EQ(tail.Error, whole.Error);
        ASSERT_EQ(tail.Records.size(), whole.Records.size());
        for (size_t i = 0; i < whole.Records.size(); ++i)
            EXPECT_TRUE(tail.Records[i] == whole.Records[i]) << "record " << i;
        EXPECT_TRUE(tail.Result == whole.Result);
        if (aTail) {
            EXPECT_TRUE(whole.Error.empty()) << whole.Error;
            EXPECT_TRUE(tail.TailOnly);
        }
    }
}

void expectSameOverFolder(const QString &aFolder, const QString &aNames = QStringLiteral("[0-9]*.txt"))
{
    QStringList files;
    QDirIterator it(aFolder, {aNames}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    ASSERT_FALSE(files.isEmpty()) << aFolder.toStdString();
    for (const QString &f : files)
        expectSame(f, true, f.toStdString());
}

// A data file as lines (line ends dropped), each line with its raw prefix when it has one.
struct TFile {
    explicit TFile(const QString &aFixture)
        : Lines(test::readFile(aFixture).split('\n'))
    {
        for (QByteArray &l : Lines)
            l.chop(l.endsWith('\r') ? 1 : 0);
        if (Lines.last().isEmpty())
            Lines.removeLast();
        Prefix = Lines.first().startsWith("00000000") ? 8 : 0;
    }
    qsizetype indexOf(const QByteArray &aText, qsizetype aFrom = 0) const
    {
        for (qsizetype i = aFrom; i < Lines.size(); ++i)
            if (Lines[i].contains(aText))
                return i;
        return -1;
    }
    void insert(qsizetype aAt, const QList<QByteArray> &aLines)
    {
        for (qsizetype i = 0; i < aLines.size(); ++i)
            Lines.insert(aAt + i, QByteArray(Prefix, '0') + aLines[i]);
    }
    QByteArray bytes(const char *aEnd = "\r\n") const { return Lines.join(aEnd) + aEnd; }

    QByteArrayList Lines;
    qsizetype Prefix = 0;
};

const QList<QByteArray> kRateChange{
    "  Z M I A N A   S T A W E K   P T U", "x", "x", " PTU  A   22,00 %", " E  zwolniona", "~~~~"};

TEST(DailyReportTail, SameAsTheWholeFileOnTheCommittedSamples)
{
    expectSameOverFolder(test::dataPath(QStringLiteral("sample")));
    expectSameOverFolder(test::dataPath(QStringLiteral("sample-400")));
    expectSameOverFolder(test::dataPath(QStringLiteral("analysis")), QStringLiteral("day-*.txt"));
}

TEST(DailyReportTail, SameAsTheWholeFileOnGeneratedArchives)
{
    // Rate changes, currency changes and resets happen in both.
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a"));
    const QString b = dir.filePath(QStringLiteral("b"));
    ASSERT_EQ(test::sim({QStringLiteral("archive"), a, QStringLiteral("--reports"), QStringLiteral("120"),
                         QStringLiteral("--receipts-per-day"), QStringLiteral("5"),
                         QStringLiteral("--invoices"), QStringLiteral("--seed"), QStringLiteral("3")})
                  .ExitCode,
              0);
    ASSERT_EQ(test::sim({QStringLiteral("archive"), b, QStringLiteral("--reports"), QStringLiteral("40"),
                         QStringLiteral("--receipts-per-day"), QStringLiteral("5"),
                         QStringLiteral("--ecopy-version"), QStringLiteral("1.00.400"),
                         QStringLiteral("--line-len"), QStringLiteral("48"), QStringLiteral("--pharmacy"),
                         QStringLiteral("--seed"), QStringLiteral("4")})
                  .ExitCode,
              0);
    expectSameOverFolder(a);
    expectSameOverFolder(b);
}

// Files shaped to trip a reader of the end: rate changes before and after the report, the
// report's marker where the line filter drops it, other line ends, damaged and cut reports.
TEST(DailyReportTail, SameAsTheWholeFileOnOddlyShapedFiles)
{
    QTemporaryDir dir;
    int n = 0;
    const auto check = [&](const QByteArray &aData, bool aTail, const std::string &aWhat) {
        const QString file = dir.filePath(QStringLiteral("%1.txt").arg(++n, 4, 10, QChar(u'0')));
        test::writeFile(file, aData);
        expectSame(file, aTail, aWhat);
    };
    const QByteArray paragraph("\xA7");
    for (const char *name : {"day-1.00.300.txt", "day-1.00.400.txt"}) {
        const TFile original(test::dataPath(QStringLiteral("analysis/") + QString::fromLatin1(name)));
        const std::string tag = std::string(name) + ": ";
        const qsizetype report = original.indexOf(paragraph);
        ASSERT_GT(report, 0);

        check(original.bytes(), true, tag + "as it is");
        check(original.bytes("\n"), true, tag + "LF line ends");
        // (The header of a prefixed file does not read with CR line ends: an error either way.)
        const bool crReads = original.Prefix == 0;
        check(original.bytes("\r"), crReads, tag + "CR line ends");
        {
            TFile f = original; // a rate change in the day, before the report
            f.insert(original.indexOf("F I S K A L N Y"), kRateChange);
            check(f.bytes(), true, tag + "rate change before the report");
            check(f.bytes("\r"), crReads, tag + "rate change before the report, CR line ends");
        }
        {
            TFile f = original; // and one after the report's date line
            f.insert(f.Lines.size() - 2, kRateChange);
            check(f.bytes(), true, tag + "rate change after the report");
        }
        {
            TFile f = original; // twice: the first counts
            f.insert(original.indexOf("F I S K A L N Y"), kRateChange);
            f.insert(f.Lines.size() - 2, kRateChange);
            check(f.bytes(), true, tag + "two rate changes");
        }
        if (original.Prefix > 0) {
            // The marker in a line's prefix, and past the width of the first line: not there for the
            // line filter, so not the report's line.
            TFile f = original;
            f.Lines.last().replace(0, 1, paragraph);
            check(f.bytes(), true, tag + "marker in the prefix");
            TFile g = original;
            g.Lines.last() = g.Lines.last().leftJustified(g.Lines.first().size() + 8, ' ') + paragraph;
            check(g.bytes(), true, tag + "marker past the first line's width");
            TFile h = original; // a title whose start the prefix cut takes away
            h.Lines.insert(original.indexOf("F I S K A L N Y"), kRateChange.first());
            check(h.bytes(), true, tag + "rate change title cut by the prefix");
        }
        {
            TFile f = original; // a body line that does not read: the error names its line
            f.insert(original.indexOf("SP.OP.B"), {" SP.OP.H                        1,00"});
            check(f.bytes(), false, tag + "damaged body line");
        }
        {
            TFile f = original; // a marker in the last line: the whole read decides
            f.Lines.last() += paragraph;
            check(f.bytes(), false, tag + "marker in the last line");
        }
        {
            TFile f = original;
            f.Lines = f.Lines.mid(0, report + 4);
            check(f.bytes(), false, tag + "cut after the report's first lines");
            f.Lines = original.Lines.mid(0, report + 20);
            check(f.bytes(), false, tag + "cut inside the report");
        }
        {
            TFile f = original;
            for (QByteArray &l : f.Lines)
                l.replace(paragraph, " ");
            check(f.bytes(), false, tag + "no report");
        }
    }
    check(QByteArray(), false, "empty file");
    check(QByteArray("\xA7 x\r\n"), false, "one line");
    expectSame(dir.filePath(QStringLiteral("missing.txt")), false, "missing file");
}

} // namespace
