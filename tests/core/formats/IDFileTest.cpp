/*
 * Checks TIDFileReader, which reads the card history file and the current card file into a list of
 * card entries. It also checks ReadReportFileHeader, which parses the header of a report copy.
 * Each checked block of an id file carries an MD5 digest on its "Podpis NP:" line, and a change
 * inside any block fails the whole load and empties the reader. After the cards, the reader
 * appends an open report range. The helpers load fixtures, swap text of the same length and build
 * freshly signed entries, so one rule can be tested at a time; the report tests cover the header
 * fields, where the printout text lies, and strict versus lenient dates.
 */
#include "TestUtil.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/Interaction.h"
#include "core/common/Md5.h"
#include "core/common/TextCodecs.h"
#include "core/formats/IDFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;
using test::cp1250;

namespace
{

QByteArray fixture(const char *aName)
{
    return test::readFile(test::dataPath(QStringLiteral("idfile/") + QLatin1String(aName)));
}

// The file with its first occurrence of aFrom replaced by aTo (same length keeps offsets).
QByteArray replaced(QByteArray aData, const QByteArray &aFrom, const QByteArray &aTo)
{
    // EXPECT_GE reports a missing aFrom as a failure of the calling test.
    const qsizetype at = aData.indexOf(aFrom);
    EXPECT_GE(at, 0) << aFrom.toStdString();
    return aData.replace(at, aFrom.size(), aTo);
}

QList<QByteArray> lines(const QByteArray &aData)
{
    // Expects CRLF line ends: splitting on LF leaves an empty last piece, and each line keeps its
    // CR, which chop removes.
    QList<QByteArray> out = aData.split('\n');
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    for (auto &l : out)
        l.chop(1); // the CR
    return out;
}

// An id.txt made of the given block lines, signed as the device signs it.
QByteArray signedEntry(const QList<QByteArray> &aBlock)
{
    QByteArray block;
    for (const auto &l : aBlock)
        block += l + "\r\n";
    // The digest is MD5 over the block lines with their CRLF, written as hex. "Podpis N:" gets a
    // fixed value because the reader does not check it.
    return block + "Podpis N: 00\r\nPodpis NP: " + MD5Hex(block) + "\r\n";
}

const TIDFileRecord &item(const TIDFileReader &aReader, int aIndex)
{
    // Throws instead of dereferencing a null pointer, so a missing item fails the test cleanly.
    const TIDFileRecord *r = aReader.GetItem(aIndex);
    if (!r)
        throw std::runtime_error("no item");
    return *r;
}

} // namespace

TEST(IDFile, HistoryFileGivesEveryCardAndTheOpenRange)
{
    TIDFileReader reader;
    ASSERT_TRUE(reader.LoadFromFile(test::dataPath(QStringLiteral("idfile/idhist.txt")), false))
        << reader.LastError().toStdString();
    // ItemsCount is the number of card entries read, and Count() is one more because of the open
    // range appended after the last card.
    EXPECT_EQ(reader.ItemsCount, 4);
    EXPECT_EQ(reader.UniqueNo, QStringLiteral("ABC 12345678"));
    EXPECT_EQ(reader.Content, QStringLiteral("Historia nośników kopii elektronicznej"));
    EXPECT_EQ(reader.FileCreateDate, EncodeDateTime(2015, 2, 14, 9, 12));
    EXPECT_EQ(reader.ListSize, 8192);
    ASSERT_EQ(reader.Count(), 5);

    const int cards[] = {1, 2, 3, 4};
    const int ranges[][2] = {{1, 150}, {151, 420}, {421, 700}, {701, 744}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(item(reader, i).CardNo, cards[i]);
        EXPECT_EQ(item(reader, i).FirstReportNo, ranges[i][0]);
        EXPECT_EQ(item(reader, i).LastReportNo, ranges[i][1]);
    }
    const TIDFileRecord &first = item(reader, 0);
    EXPECT_EQ(first.Device, QStringLiteral("KARVENT DF-1"));
    EXPECT_EQ(first.ECopyDataHolder, QStringLiteral("Karta SD"));
    EXPECT_EQ(first.LastReportDate, EncodeDateTime(2013, 6, 29, 21, 5));
    EXPECT_EQ(first.CloseDate, EncodeDateTime(2013, 6, 29, 21, 10));
    EXPECT_EQ(first.FirstInvoiceDate, 0); // "00-00-0000 00:00"
    // 6039 = 150 × 40 + 39.
    EXPECT_EQ(first.LastPrintoutNo, 150 * 40 + 39);
    // Amounts are held times 10000, so "1234,56" gives 12345600 and "12,5" gives 125000. A dot
    // works like the comma, so "0.50" gives 5000.
    EXPECT_EQ(first.Totals[0], 12345600);
    EXPECT_EQ(first.PTUs[0], 2308600);
    EXPECT_EQ(first.Totals[4], 150000);
    EXPECT_EQ(first.InvoicesTotals[6], 0);
    EXPECT_EQ(first.HeaderSize, 1024);
    EXPECT_EQ(first.FirstNonFiscalNo, 0);
    EXPECT_EQ(item(reader, 2).Totals[0], 125000); // "12,5"
    EXPECT_EQ(item(reader, 2).Totals[1], 5000);   // "0.50"
    EXPECT_EQ(item(reader, 2).PTUs[1], 400);      // "0.04"

    // "Z:" only from 1.00.020 on, versions ordered as tuples.
    EXPECT_EQ(item(reader, 0).CloseSign, QString());                  // 1.00.019
    EXPECT_EQ(item(reader, 1).CloseSign, QStringLiteral("7A1C0F3B")); // 1.00.020
    EXPECT_EQ(item(reader, 2).CloseSign, QStringLiteral("00D4E2A9")); // 2.00.021
    EXPECT_EQ(item(reader, 3).CloseSign, QStringLiteral("5C07B1E4")); // 1.01.000

    const TIDFileRecord &open = item(reader, 4);
    // The open range starts one past the last card's report 744 and ends at 2143. Its start date
    // is the date the last card ended, and it has no end date.
    EXPECT_EQ(open.FirstReportNo, 745);
    EXPECT_EQ(open.LastReportNo, 2143);
    EXPECT_EQ(open.FirstReportDate, item(reader, 3).LastReportDate);
    EXPECT_EQ(open.LastReportDate, MaxDateTime);
    EXPECT_EQ(open.CardNo, 0);
    EXPECT_EQ(open.UniqueNo, QString());

    // An index outside 0 to Count() - 1 gives null rather than throwing.
    EXPECT_EQ(reader.GetItem(-1), nullptr);
    EXPECT_EQ(reader.GetItem(5), nullptr);
}

TEST(IDFile, ALowerCaseDigestStillMatches)
{
    const QByteArray data = fixture("idhist.txt");
    const QList<QByteArray> l = lines(data);
    // The third entry of the fixture carries its digest in lower case.
    int lower = 0;
    // line.mid(11) is the digest after "Podpis NP: ". A lower-case digest equals its toLower(),
    // and it differs from its toUpper() only if it contains letters.
    for (const auto &line : l)
        if (line.startsWith("Podpis NP: ") && line.mid(11) == line.mid(11).toLower() &&
            line.mid(11) != line.mid(11).toUpper())
            ++lower;
    ASSERT_EQ(lower, 1);
    TIDFileReader reader;
    EXPECT_TRUE(reader.LoadFromData(data, false)) << reader.LastError().toStdString();
}

TEST(IDFile, EntryCountZeroFailsAndAppendsNothing)
{
    TIDFileReader reader;
    // An announced entry count of zero fails the load and leaves the reader empty.
    EXPECT_FALSE(reader.LoadFromFile(test::dataPath(QStringLiteral("idfile/idhist-empty.txt")), false));
    EXPECT_EQ(reader.Count(), 0);
    EXPECT_EQ(reader.ItemsCount, 0);
}

TEST(IDFile, FewerEntriesThanAnnouncedIsNoFailure)
{
    TIDFileReader reader;
    // This file holds fewer cards than it announces. The open range then follows card 2 and starts
    // at 421, one past that card's last report.
    ASSERT_TRUE(reader.LoadFromFile(test::dataPath(QStringLiteral("idfile/idhist-short.txt")), false));
    EXPECT_EQ(reader.ItemsCount, 3);
    ASSERT_EQ(reader.Count(), 3);
    EXPECT_EQ(item(reader, 1).CardNo, 2);
    EXPECT_EQ(item(reader, 2).FirstReportNo, 421);
    EXPECT_EQ(item(reader, 2).LastReportNo, 2143);
}

TEST(IDFile, CurrentCardIntoAnEmptyAndIntoAFilledReader)
{
    const QString id = test::dataPath(QStringLiteral("idfile/id.txt"));
    TIDFileReader fresh;
    // With true, the file is read as the current card: its one entry, then an open range from the
    // next report, 761, to 2143.
    ASSERT_TRUE(fresh.LoadFromFile(id, true)) << fresh.LastError().toStdString();
    ASSERT_EQ(fresh.Count(), 2);
    EXPECT_EQ(item(fresh, 0).CardNo, 5);
    EXPECT_EQ(item(fresh, 0).FirstReportNo, 745);
    EXPECT_EQ(item(fresh, 0).LastReportNo, 760);
    EXPECT_EQ(item(fresh, 0).CloseSign, QString()); // "Z:" present but empty
    EXPECT_EQ(item(fresh, 1).FirstReportNo, 761);
    EXPECT_EQ(item(fresh, 1).LastReportNo, 2143);
    EXPECT_EQ(item(fresh, 1).FirstReportDate, item(fresh, 0).LastReportDate);

    // A reader that already holds an entry reads none and adds a whole open range.
    TIDFileReader filled;
    ASSERT_TRUE(filled.LoadFromFile(test::dataPath(QStringLiteral("idfile/idhist.txt")), false));
    // Into a reader that already holds entries, no card entry is added. The open range then spans
    // every report from 1, with the minimum and maximum dates.
    ASSERT_TRUE(filled.LoadFromFile(id, true));
    ASSERT_EQ(filled.Count(), 6);
    const TIDFileRecord &open = item(filled, 5);
    EXPECT_EQ(open.FirstReportNo, 1);
    EXPECT_EQ(open.LastReportNo, 2143);
    EXPECT_EQ(open.FirstReportDate, MinDateTime);
    EXPECT_EQ(open.LastReportDate, MaxDateTime);
}

TEST(IDFile, CloseSignLineFollowsTheEntryVersion)
{
    QList<QByteArray> base = lines(fixture("id.txt"));
    // versionAt 2 is the third line, the file version, and zAt finds the empty close-sign line.
    base = base.mid(0, base.size() - 2); // without the signature lines
    const qsizetype versionAt = 2, zAt = base.indexOf("Z: ");
    ASSERT_GT(zAt, 0);
    const struct {
        const char *Version;
        bool WithZ;
        bool Loads;
    } cases[] = {
        {"1.00.019", false, true},  {"1.00.019", true, false}, {"1.00.020", true, true},
        {"1.00.020", false, false}, {"2.00.021", true, true},  {"1.01.000", false, false},
        {"1.01.000", true, true},   {"2.00.000", true, true},  {"2.00.000", false, false},
    };
    // The "Z:" line is required from 1.00.020 on and refused before it, and either mismatch fails
    // the load. signedEntry re-signs every block, so only the version rule decides the result.
    for (const auto &t : cases) {
        QList<QByteArray> block = base;
        block[versionAt] = QByteArray("Wersja pliku: ") + t.Version;
        block[zAt] = "Z: ABCD";
        if (!t.WithZ)
            block.removeAt(zAt);
        TIDFileReader reader;
        EXPECT_EQ(reader.LoadFromData(signedEntry(block), true), t.Loads) << t.Version << " Z:" << t.WithZ;
        if (t.Loads) {
            EXPECT_EQ(item(reader, 0).CloseSign, t.WithZ ? QStringLiteral("ABCD") : QString());
        }
    }
}

TEST(IDFile, OneChangedByteInACheckedBlockFailsTheWholeLoad)
{
    const QByteArray data = fixture("idhist.txt");
    const struct {
        const char *From;
        const char *To;
    } changes[] = {
        {"Rozmiar linii: 40", "Rozmiar linii: 41"},      // header block
        {"Nr raportu do: 0420", "Nr raportu do: 0421"},  // second entry
        {"Sprzedaż C: 50,00", "Sprzedaż C: 50,01"},      // a rate line
        {"Z: 00D4E2A9", "Z: 00D4E2A8"},                  // the close sign
        {"Rozmiar listy: 8192", "Rozmiar listy: 8192 "}, // a blank counts too
    };
    // Each change lands inside a block covered by a "Podpis NP:" digest. The load then fails with
    // the bare message "Error" and keeps no entries.
    for (const auto &c : changes) {
        TIDFileReader reader;
        EXPECT_FALSE(reader.LoadFromData(
            replaced(data, cp1250(QString::fromUtf8(c.From)), cp1250(QString::fromUtf8(c.To))), false))
            << c.From;
        EXPECT_EQ(reader.Count(), 0) << c.From;
        EXPECT_EQ(reader.LastError(), QStringLiteral("Error")) << c.From;
    }
    // Entries of earlier loads go too.
    TIDFileReader filled;
    ASSERT_TRUE(filled.LoadFromFile(test::dataPath(QStringLiteral("idfile/id.txt")), true));
    ASSERT_EQ(filled.Count(), 2);
    // A failed load also drops the entries of the earlier successful load.
    EXPECT_FALSE(filled.LoadFromData(replaced(data, "Nr raportu do: 0150", "Nr raportu do: 0151"), false));
    EXPECT_EQ(filled.Count(), 0);
    // Outside the checked blocks: the lines ahead of an entry and the "Podpis N:" signature.
    for (const auto &c :
         {std::pair{"Pozycja listy: 2", "Pozycja listy: 9"}, std::pair{"Podpis N: 3045", "Podpis N: 3046"}}) {
        TIDFileReader reader;
        // These lines lie outside the digested blocks, so changing them still loads all five
        // entries.
        EXPECT_TRUE(reader.LoadFromData(replaced(data, c.first, c.second), false)) << c.first;
        EXPECT_EQ(reader.Count(), 5);
    }
}

TEST(IDFile, FilesWithBareLineFeedsRead)
{
    QByteArray data = fixture("idhist.txt");
    // Bare LF line ends are read as well as CRLF.
    data.replace("\r\n", "\n");
    TIDFileReader reader;
    EXPECT_TRUE(reader.LoadFromData(data, false)) << reader.LastError().toStdString();
    EXPECT_EQ(reader.Count(), 5);
}

TEST(IDFile, MalformedFilesFailWithTheirReason)
{
    const QByteArray data = fixture("idhist.txt");
    // Each case breaks one thing: a renamed label, a two-part version padded to the same length, a
    // thousands dot in an amount, a non-digit card label, or a file cut inside an entry.
    const struct {
        QByteArray Data;
        const char *Error; // empty: any message
    } cases[] = {
        {replaced(data, "Nr unikatowy:", "Nr unikalny: "), "wrong file format"},
        {replaced(data, "Wersja pliku: 1.00.019", "Wersja pliku: 1.00    "), "TVersion convertion error"},
        {replaced(data, cp1250(QStringLiteral("Sprzedaż A: 1234,56")),
                  cp1250(QStringLiteral("Sprzedaż A: 1.234,5"))),
         "Currency format exception"},
        {replaced(data, "Etykieta karty: 0002", "Etykieta karty: 000X"), ""},
        {data.left(data.indexOf("Nr raportu do: 0420")), "Nieoczekiwany koniec pliku"},
    };
    for (const auto &c : cases) {
        TIDFileReader reader;
        EXPECT_FALSE(reader.LoadFromData(c.Data, false)) << c.Error;
        EXPECT_EQ(reader.Count(), 0);
        EXPECT_FALSE(reader.LastError().isEmpty());
        if (*c.Error) {
            EXPECT_EQ(reader.LastError(), QString::fromUtf8(c.Error));
        }
    }
    TIDFileReader reader;
    // A file that cannot be opened fails as well.
    EXPECT_FALSE(reader.LoadFromFile(QStringLiteral("/nonexistent/idhist.txt"), false));
}

TEST(ReportFileHeader, ReadsAllFieldsAndLocatesThePrintoutText)
{
    const QString name = test::dataPath(QStringLiteral("idfile/0745.txt"));
    TReportFileHeader h;
    // The recording interaction catches any message the reader shows, and a successful read shows
    // none.
    TRecordingInteraction shown;
    SetInteraction(&shown);
    ASSERT_TRUE(ReadReportFileHeader(name, h, false));
    SetInteraction(nullptr);
    EXPECT_TRUE(shown.Messages.isEmpty());
    EXPECT_EQ(h.FileName, QStringLiteral("0745.txt"));
    EXPECT_EQ(h.FileType, QStringLiteral("Kopia elektroniczna wydruków"));
    EXPECT_EQ(h.UniqueNo, QStringLiteral("ABC 12345678"));
    EXPECT_EQ(h.ReportNo, 745);
    EXPECT_EQ(h.ReportDate, EncodeDateTime(2015, 2, 14, 21, 0));
    EXPECT_EQ(h.FileCreateDate, EncodeDateTime(2015, 2, 14, 21, 1));
    EXPECT_EQ(h.FirstReceiptDate, EncodeDateTime(2015, 2, 14, 9, 30));
    EXPECT_EQ(h.FirstInvoiceDate, 0);
    EXPECT_EQ(h.LastPrintout, 29801);
    EXPECT_EQ(h.SignNP, QStringLiteral("9E107D9D372BB6826BD81D3542A419D6"));

    const QByteArray file = test::readFile(name);
    // PrintoutDataPos and DataSize mark the printout text, which the "Kod kontrolny:" part
    // follows. The file ends exactly where the table of contents ends.
    const QByteArray text = file.mid(h.PrintoutDataPos, h.DataSize);
    EXPECT_TRUE(text.startsWith("          KARVENT")) << text.left(20).toStdString();
    EXPECT_TRUE(text.endsWith("ABC 12345678\r\n"));
    EXPECT_TRUE(file.mid(h.PrintoutDataPos + h.DataSize).startsWith("Kod kontrolny:"));
    EXPECT_EQ(file.size(), h.TableOfContentsPos + h.TableOfContentsSize);
}

TEST(ReportFileHeader, StrictAndLenientDates)
{
    QTemporaryDir dir;
    const QByteArray file = fixture("0745.txt");
    const QString name = dir.path() + QStringLiteral("/0745.txt");

    // A zero date where a strict one is needed fails; fields read before it keep their values.
    test::writeFile(name, replaced(file, "Data raportu: 14-02-2015 21:00", "Data raportu: 00-00-0000 00:00"));
    // The report date must be a real date, so the zero form fails the read after ReportNo is set,
    // and FirstPrintoutDate stays 0.
    TReportFileHeader h;
    TRecordingInteraction shown;
    SetInteraction(&shown);
    EXPECT_FALSE(ReadReportFileHeader(name, h, false));
    ASSERT_EQ(shown.Messages.size(), 1);
    EXPECT_FALSE(shown.Messages[0].Text.isEmpty());
    EXPECT_EQ(h.ReportNo, 745);
    EXPECT_EQ(h.FirstPrintoutDate, 0);

    // Silent: the same failure without a message.
    TReportFileHeader h2;
    QString error;
    // With silent set to true no message is shown, but the same text comes back through the error
    // pointer.
    EXPECT_FALSE(ReadReportFileHeader(name, h2, true, &error));
    EXPECT_EQ(shown.Messages.size(), 1);
    EXPECT_EQ(error, shown.Messages[0].Text);
    SetInteraction(nullptr);

    // The same zero in a lenient line gives 0; a broken lenient date gives 0 too.
    test::writeFile(name, replaced(replaced(file, "Data wydruku od: 14-02-2015 09:30",
                                            "Data wydruku od: 00-00-0000 00:00"),
                                   "Data wydruku do: 14-02-2015 21:00", "Data wydruku do: 31-02-2015 21:00"));
    // The printout dates are lenient: the zero form and the impossible 31 February both read as 0,
    // and the header still loads.
    TReportFileHeader h3;
    ASSERT_TRUE(ReadReportFileHeader(name, h3, true));
    EXPECT_EQ(h3.FirstPrintoutDate, 0);
    EXPECT_EQ(h3.LastPrintoutDate, 0);
}

TEST(ReportFileHeader, WhatIsNotAReportFileFails)
{
    const QByteArray file = fixture("0745.txt");
    // Each case must fail with an error text: a label without its colon, a decimal where an
    // integer is required, a file cut before its last lines, a file of another kind, and an empty
    // file.
    const QByteArray cases[] = {
        replaced(file, "Nr paragonu od:", "Nr paragonu od "),           // a missing label
        replaced(file, "Nr wydruku od: 29800", "Nr wydruku od: 29.00"), // strict integer
        file.left(file.indexOf("Podpis NP:")),                          // fewer than 34 lines
        fixture("idhist.txt"),
        QByteArray(),
    };
    QTemporaryDir dir;
    const QString name = dir.path() + QStringLiteral("/x.txt");
    for (const auto &data : cases) {
        test::writeFile(name, data);
        TReportFileHeader h;
        QString error;
        EXPECT_FALSE(ReadReportFileHeader(name, h, true, &error)) << data.left(40).toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    QString error;
    TReportFileHeader h;
    // A missing file also reports its failure through the error pointer.
    EXPECT_FALSE(ReadReportFileHeader(dir.path() + QStringLiteral("/missing.txt"), h, true, &error));
    EXPECT_FALSE(error.isEmpty());
}
