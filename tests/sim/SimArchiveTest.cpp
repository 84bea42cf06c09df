#include "SimArchive.h"
#include "SimCodec.h"
#include "SimTestUtil.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar::sim;
using namespace pelmar::sim::test;

namespace
{

TSimOptions smallOptions()
{
    TSimOptions o;
    o.Seed = 7;
    o.Reports = 6;
    o.ReceiptsPerDay = 12;
    o.Cards = 2;
    o.Invoices = true;
    return o;
}

// Header value: the text after the first colon of line aIndex, trimmed.
QByteArray headerValue(const QList<QByteArray> &aLines, int aIndex)
{
    const QByteArray &l = aLines.at(aIndex);
    return l.mid(l.indexOf(':') + 1).trimmed();
}

QString generate(QTemporaryDir &aDir, const TSimOptions &aOptions)
{
    writeArchive(aOptions, aDir.path());
    return QDir(aDir.path()).filePath(deviceFolderName(aOptions));
}

QStringList dataFiles(const QString &aDevice)
{
    QStringList out;
    for (const QString &sub : QDir(aDevice).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        for (const QString &f :
             QDir(aDevice + u'/' + sub).entryList({QStringLiteral("????.txt")}, QDir::Files, QDir::Name))
            out << aDevice + u'/' + sub + u'/' + f;
    return out;
}

} // namespace

// The header's offsets point at the printout text, the control-code line and the table of
// contents; every line of the file has the same width.
TEST(SimArchive, HeaderOffsetsPointAtDataAndControlCode)
{
    for (const char *version : {"1.00.300", "1.00.400"}) {
        SCOPED_TRACE(version);
        QTemporaryDir dir;
        TSimOptions o = smallOptions();
        o.ECopyVersion = version;
        o.LineLen = 44;
        const QString device = generate(dir, o);
        const QStringList files = dataFiles(device);
        ASSERT_EQ(files.size(), o.Reports);
        const int prefix = versionHasPrefix(o.ECopyVersion) ? 8 : 0;
        for (const QString &path : files) {
            SCOPED_TRACE(path.toStdString());
            const QByteArray file = readAll(path);
            const QList<QByteArray> lines = crlfLines(file);
            ASSERT_GT(lines.size(), 60);
            EXPECT_TRUE(lines[0].mid(prefix).startsWith("Plik: "));
            EXPECT_TRUE(lines[33].contains("Podpis NP:"));
            const qint64 dataPos = headerValue(lines, 28).toLongLong();
            const qint64 dataSize = headerValue(lines, 29).toLongLong();
            const qint64 tocPos = headerValue(lines, 30).toLongLong();
            const qint64 tocSize = headerValue(lines, 31).toLongLong();
            EXPECT_EQ(headerValue(lines, 26).toLongLong(), dataPos);
            // The printout text starts right after the 34 header lines.
            qint64 afterHeader = 0;
            for (int i = 0; i < 34; ++i)
                afterHeader += lines[i].size() + 2;
            EXPECT_EQ(dataPos, afterHeader);
            const QByteArray data = file.mid(dataPos, dataSize);
            // The control code follows the data: text between the first colon and CR.
            const QByteArray after = file.mid(dataPos + dataSize, 100);
            const qsizetype colon = after.indexOf(':');
            const QByteArray code = after.mid(colon + 1, after.indexOf('\r') - colon - 1).trimmed();
            EXPECT_EQ(code, QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper());
            EXPECT_EQ(tocPos + tocSize, file.size());
            EXPECT_EQ(tocPos, dataPos + dataSize + prefix + o.LineLen + 2);
            // Each table-of-contents entry points at the first line of its printout.
            const QList<QByteArray> toc = crlfLines(file.mid(tocPos));
            ASSERT_FALSE(toc.isEmpty());
            for (const QByteArray &entry : toc) {
                const QList<QByteArray> f = entry.mid(prefix).simplified().split(' ');
                ASSERT_EQ(f.size(), 3);
                const qint64 off = f[2].toLongLong();
                EXPECT_TRUE(off == 0 || data.at(off - 1) == '\n');
            }
            // Fixed-width printout lines (the signature lines of the header may be longer).
            for (int i = 34; i < lines.size(); ++i)
                ASSERT_EQ(lines[i].size(), prefix + o.LineLen) << i;
            // The numbers of the header agree with the printouts in the data.
            const QList<QByteArray> text = crlfLines(data);
            const QByteArray report = headerValue(lines, 10);
            bool found = false;
            for (const QByteArray &l : text)
                if (l.contains("Nr raportu:  " + report.rightJustified(4, '0')))
                    found = true;
            EXPECT_TRUE(found) << report.constData();
        }
    }
}

// "Podpis NP:" is the MD5 of the checked block, the lines exactly as written with CR LF.
TEST(SimArchive, IdFileDigestsAgreeWithQtMd5)
{
    QTemporaryDir dir;
    TSimOptions o = smallOptions();
    o.Cards = 3;
    const QString device = generate(dir, o);

    auto check = [](const QList<QByteArray> &aLines, int aFrom, int aCount) {
        QByteArray block;
        for (int i = aFrom; i < aFrom + aCount; ++i)
            block += aLines[i] + "\r\n";
        const QByteArray sign = aLines[aFrom + aCount + 1];
        EXPECT_TRUE(aLines[aFrom + aCount].startsWith("Podpis N:"));
        EXPECT_TRUE(sign.startsWith("Podpis NP:"));
        EXPECT_EQ(sign.mid(10).trimmed(),
                  QCryptographicHash::hash(block, QCryptographicHash::Md5).toHex().toUpper());
    };
    // An entry block: 28 fields, 14 rate lines, close date, "Z:", header size = 45 lines.
    const QList<QByteArray> id = crlfLines(readAll(device + QStringLiteral("/id.txt")));
    ASSERT_EQ(id.size(), 47);
    check(id, 0, 45);
    EXPECT_TRUE(id[43].startsWith("Z:"));

    const QList<QByteArray> hist = crlfLines(readAll(device + QStringLiteral("/idhist.txt")));
    check(hist, 0, 16);
    EXPECT_EQ(headerValue(hist, 12).toInt(), 3);
    ASSERT_EQ(hist.size(), 18 + 3 * (3 + 47));
    int expectedFirst = o.FirstReport;
    for (int e = 0; e < 3; ++e) {
        const int start = 18 + e * 50 + 3;
        check(hist, start, 45);
        // Consecutive cards cover consecutive report ranges.
        EXPECT_EQ(headerValue(hist, start + 14).toInt(), expectedFirst);
        expectedFirst = headerValue(hist, start + 15).toInt() + 1;
        // Closed cards carry a closing date and sign; the card in use does not.
        EXPECT_EQ(hist[start + 43].trimmed() == "Z:", e == 2);
    }
    EXPECT_EQ(expectedFirst, o.FirstReport + o.Reports);
    // id.txt is the last history entry.
    for (int i = 0; i < 47; ++i)
        EXPECT_EQ(id[i], hist[18 + 2 * 50 + 3 + i]);
    // The header states the offset of the list and its size.
    qint64 headerBytes = 0;
    for (int i = 0; i < 18; ++i)
        headerBytes += hist[i].size() + 2;
    EXPECT_EQ(headerValue(hist, 11).toLongLong(), headerBytes);
    EXPECT_EQ(headerValue(hist, 15).toLongLong(),
              readAll(device + QStringLiteral("/idhist.txt")).size() - headerBytes);
}

TEST(SimArchive, SameArgumentsGiveSameBytes)
{
    QTemporaryDir a, b, c;
    TSimOptions o = smallOptions();
    o.Pharmacy = true;
    o.CardLayout = true;
    writeArchive(o, a.path());
    writeArchive(o, b.path());
    const auto first = treeOf(a.path());
    EXPECT_EQ(first, treeOf(b.path()));
    EXPECT_TRUE(first.contains(QStringLiteral("ABC12345.678/0001/0001.txt")));
    EXPECT_TRUE(first.contains(QStringLiteral("manifest.txt")));
    o.Seed = 8;
    writeArchive(o, c.path());
    EXPECT_NE(first.value(QStringLiteral("ABC12345.678/0001/0001.txt")),
              treeOf(c.path()).value(QStringLiteral("ABC12345.678/0001/0001.txt")));
}

// From 1.00.400 every line carries an 8-character prefix; without it the printout text is
// the same as in an older file.
TEST(SimArchive, EcopyVersionSwitchesLinePrefix)
{
    QTemporaryDir oldDir, newDir;
    TSimOptions o = smallOptions();
    o.ECopyVersion = "1.00.399";
    const QByteArray older = readAll(generate(oldDir, o) + QStringLiteral("/0001/0002.txt"));
    o.ECopyVersion = "1.00.400";
    const QByteArray newer = readAll(generate(newDir, o) + QStringLiteral("/0001/0002.txt"));
    const QList<QByteArray> a = crlfLines(older), b = crlfLines(newer);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_TRUE(a[0].startsWith("Plik: 0002.txt"));
    for (int i = 0; i < b.size(); ++i)
        EXPECT_EQ(b[i].left(8), QByteArray::number(i, 16).toUpper().rightJustified(8, '0'));
    // The printout text is the same; the control code and the offsets after it are not.
    int code = 34;
    while (code < a.size() && !a[code].startsWith("KOD: "))
        ++code;
    ASSERT_LT(code, a.size());
    for (int i = 34; i < code; ++i)
        ASSERT_EQ(b[i].mid(8), a[i]) << i;
    EXPECT_NE(b[code].mid(8), a[code]);
    // Versions are ordered as tuples, as the readers order them.
    EXPECT_TRUE(versionHasPrefix("1.00.400"));
    EXPECT_TRUE(versionHasPrefix("2.01.401"));
    EXPECT_TRUE(versionHasPrefix("1.01.000"));
    EXPECT_TRUE(versionHasPrefix("2.00.000"));
    EXPECT_FALSE(versionHasPrefix("1.00.300"));
}

// The manifest's documents add up to its daily reports, and the daily report text carries
// the same figures where the daily-report parser looks for them.
TEST(SimArchive, ManifestTotalsAddUpToDailyReports)
{
    QTemporaryDir dir;
    TSimOptions o = smallOptions();
    o.Pharmacy = true;
    o.Reports = 8;
    o.ReceiptsPerDay = 30;
    const QString device = generate(dir, o);
    const TManifest m = readManifest(dir.path() + QStringLiteral("/manifest.txt"));
    ASSERT_FALSE(m.Rows.isEmpty());
    QMap<int, TSimAmounts> gross, invGross;
    QMap<int, int> receipts, invoices, cancelled;
    QMap<int, qint64> cancelledTotal;
    int reports = 0, storno = 0;
    QSet<QByteArray> events;
    for (const auto &row : m.Rows) {
        const int report = m.field(row, "Report").toInt();
        const QByteArray kind = m.field(row, "Kind");
        if (kind == "D") {
            const int type = m.field(row, "Type").toInt();
            qint64 sum = 0;
            for (int r = 0; r < 7; ++r) {
                const QByteArray col = QByteArray("Total") + char('A' + r);
                const qint64 v = m.cents(row, col.constData());
                sum += v;
                if (m.field(row, "Cancelled") == "1")
                    continue;
                (type == 2 ? invGross : gross)[report][size_t(r)] += v;
            }
            EXPECT_EQ(sum, m.cents(row, "Total"));
            storno += m.field(row, "Storno").toInt();
            if (m.field(row, "Cancelled") == "1") {
                ++cancelled[report];
                cancelledTotal[report] += sum;
                EXPECT_EQ(m.field(row, "Doc"), "0");
            } else {
                ++(type == 2 ? invoices : receipts)[report];
            }
        } else if (kind == "R") {
            ++reports;
            qint64 sale = 0, tax = 0;
            for (int r = 0; r < 7; ++r) {
                const QByteArray t = QByteArray("Total") + char('A' + r);
                const QByteArray x = QByteArray("Tax") + char('A' + r);
                const QByteArray it = QByteArray("InvoiceTotal") + char('A' + r);
                const QByteArray ix = QByteArray("InvoiceTax") + char('A' + r);
                EXPECT_EQ(m.cents(row, t.constData()), gross[report][size_t(r)]) << report << ' ' << r;
                EXPECT_EQ(m.cents(row, it.constData()), invGross[report][size_t(r)]) << report << ' ' << r;
                sale += m.cents(row, t.constData()) + m.cents(row, it.constData());
                tax += m.cents(row, x.constData()) + m.cents(row, ix.constData());
            }
            EXPECT_EQ(sale, m.cents(row, "Total"));
            EXPECT_EQ(tax, m.cents(row, "Tax"));
            EXPECT_EQ(m.field(row, "Receipts").toInt(), receipts[report]);
            EXPECT_EQ(m.field(row, "Invoices").toInt(), invoices[report]);
            EXPECT_EQ(m.field(row, "CancelledCount").toInt(), cancelled[report]);
            EXPECT_EQ(m.cents(row, "CancelledTotal"), cancelledTotal[report]);
            for (const QByteArray &e : m.field(row, "Events").split(','))
                events.insert(e);

            // The daily report's body as the parser reads it: sales and tax lines of the
            // first section add up, per rate, to the gross totals.
            const QList<QByteArray> lines =
                crlfLines(readAll(device + u'/' + QString::fromLatin1(m.field(row, "File"))));
            int q = -1;
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].contains("Nr raportu:  "))
                    q = i;
            ASSERT_GT(q, 0);
            TSimAmounts body{}, invBody{};
            auto value = [](const QByteArray &l) {
                const QByteArray t = l.trimmed();
                const QByteArray n = t.mid(t.lastIndexOf(' ') + 1);
                return n.left(n.indexOf(',')).toLongLong() * 100 + n.mid(n.indexOf(',') + 1).toLongLong();
            };
            int i = q + 2;
            for (; !lines[i].contains('~'); ++i) {
                const QByteArray &l = lines[i];
                int letter = -1;
                if (l.mid(1, 3) == "SP.")
                    letter = l.at(7) - 'A';
                else if (l.mid(1, 5) == "Kwota")
                    letter = l.at(11) - 'A';
                if (letter >= 0)
                    (l.contains("FV") ? invBody : body)[size_t(letter)] += value(l);
            }
            for (int r = 0; r < 7; ++r) {
                EXPECT_EQ(body[size_t(r)], gross[report][size_t(r)]);
                EXPECT_EQ(invBody[size_t(r)], invGross[report][size_t(r)]);
            }
            // The line after the first separator carries the day's total, then the counts.
            EXPECT_EQ(value(lines[i + 1]), m.cents(row, "Total"));
            EXPECT_TRUE(lines[i + 2].trimmed().endsWith(' ' + m.field(row, "Receipts")));
        }
    }
    EXPECT_EQ(reports, o.Reports);
    EXPECT_GT(storno, 0);
    for (const char *e : {"fiscalization", "currency", "rates", "reset", "db"})
        EXPECT_TRUE(events.contains(e)) << e;
}

// The dump is the plain printout text; the ECB file holds it as fixed records after a header
// that states the line size up to the byte 0xA4.
TEST(SimArchive, DumpAndEcbFiles)
{
    QTemporaryDir dir;
    TSimOptions o = smallOptions();
    o.Reports = 2;
    const QString dump = dir.filePath(QStringLiteral("x.dmp"));
    const QString ecb = dir.filePath(QStringLiteral("x.ecb"));
    writeDump(o, dump);
    writeEcb(o, ecb);
    const QByteArray text = readAll(dump);
    const QList<QByteArray> lines = crlfLines(text);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("x.manifest.txt"))));

    // The printout text of the dump is the archive's, for a version without prefix.
    QTemporaryDir arch;
    const QString device = generate(arch, o);
    QByteArray joined;
    for (const QString &f : dataFiles(device)) {
        const QList<QByteArray> fl = crlfLines(readAll(f));
        const qint64 pos = headerValue(fl, 28).toLongLong();
        joined += readAll(f).mid(pos, headerValue(fl, 29).toLongLong());
    }
    EXPECT_EQ(text, joined);

    const QByteArray e = readAll(ecb);
    const qsizetype at = e.indexOf("Rozmiar linii:");
    ASSERT_GE(at, 0);
    const qsizetype end = e.indexOf(char(0xA4), at);
    EXPECT_EQ(e.mid(at + 14, end - at - 14).replace(' ', ""), "40");
    const int rec = o.LineLen + 13;
    ASSERT_EQ(e.size() % rec, 0);
    EXPECT_EQ(e.size() / rec, lines.size() + 3);
    for (int i = 0; i < lines.size(); ++i)
        ASSERT_EQ(e.mid((i + 3) * rec + 4, o.LineLen + 1), lines[i] + ' ') << i;
}

TEST(SimCodec, PolishLettersAndMarkers)
{
    EXPECT_EQ(cp("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ"),
              QByteArray("\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF"));
    EXPECT_EQ(cp("§¤†»‡¨‘´…·¬ˇ¦”"), QByteArray("\xA7\xA4\x86\xBB\x87\xA8\x91\xB4\x85\xB7\xAC\xA1\xA6\x94"));
    EXPECT_EQ(fromCp1250(cp("Należność zł")), QStringLiteral("Należność zł"));
}
