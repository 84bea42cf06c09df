// The simulated printer's verification (@EV): whole files by their digest, daily reports and
// receipts by their verification text, in packets as a host sends them.
#include "SimLineClient.h"
#include "SimServer.h"
#include "SimTestUtil.h"
#include "TestUtil.h"
#include "printer/PrinterDevice.h"
#include "SimCodec.h"
#include "printer/PrinterFrame.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar::sim;
using pelmar::sim::test::TTcpClient;
using pelmar::test::TSimServer;

namespace
{

// Sends a document (text: 256-byte chunks, type 3; file: 128-byte chunks in hex, type 2, ENQ
// after every packet but the last) and returns the verdict text after "@EV", "?" without one.
QByteArray verify(TTcpClient &aLine, int aKind, const QByteArray &aData, const QByteArray &aCode, bool aFile,
                  const QByteArray &aUnique = "ABC12345678")
{
    // Worked example: a 300-byte file goes out as 128, 128 and 44 bytes with sequence numbers 1, 2
    // and 99, and an ENQ follows each of the first two packets.
    const int chunk = aFile ? 128 : 256;
    qsizetype pos = 0;
    bool first = true;
    QByteArray lastLength;
    do {
        const QByteArray part = aData.mid(pos, chunk);
        pos += part.size();
        // The do/while loop sends at least one packet, so empty data still makes a single packet
        // that is both first and last.
        const bool last = pos >= aData.size();
        const QByteArray seq = first ? "1" : last ? "99" : "2";
        lastLength = QByteArray::number(part.size());
        // Only the last packet carries the control code; a file packet has type 2 and upper-case
        // hex data, a text packet type 3 and its raw bytes.
        const QByteArray body = seq + ';' + QByteArray::number(aKind) + "@EV" + aUnique + '\r' +
                                (last ? aCode : QByteArray()) + '\r' + (aFile ? "2/" : "3/") + lastLength +
                                '/' + (aFile ? part.toHex().toUpper() : part) + '\r';
        aLine.write(buildFrame(body));
        // A document that fits in one packet gets an extra "99" closing packet with no data,
        // repeating the length.
        if (first && last)
            aLine.write(buildFrame("99@EV" + aUnique + '\r' + aCode + '\r' + (aFile ? "2/" : "3/") +
                                   lastLength + "/\r"));
        else if (aFile && !last) {
            aLine.write(QByteArray(1, kEnq));
            // Between file packets, the line has to answer ENQ with the status byte before the
            // next packet is sent.
            if (aLine.read(2000, QByteArray(1, char(0x6D))) != QByteArray(1, char(0x6D)))
                return "no status";
        }
        first = false;
    } while (pos < aData.size());
    const QByteArray a = aLine.readFrame(3000);
    const QByteArray b = a.mid(2, a.size() - 4);
    if (!hasValidChecksum(b) || !b.contains("@EV"))
        return "?";
    const QByteArray v = b.chopped(2);
    // The verdict is the first '/'-separated field after "@EV" in the checked body.
    return v.mid(v.indexOf("@EV") + 3).split('/').value(0);
}

// Upper case, then the printer's character set (Mazovia), as the host sends a document.
QByteArray toPrinter(const QByteArray &aCp1250)
{
    const QString polish = QStringLiteral("ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
    const unsigned char mazovia[18] = {0x86, 0x8D, 0x91, 0x92, 0xA4, 0xA2, 0x9E, 0xA6, 0xA7,
                                       0x8F, 0x95, 0x90, 0x9C, 0xA5, 0xA3, 0x98, 0xA0, 0xA1};
    QByteArray out;
    // Each letter in the polish string maps to the byte at the same index of mazovia; anything
    // else goes out as its Latin-1 byte, and no case change happens here.
    for (const QChar c : fromCp1250(aCp1250)) {
        const qsizetype k = polish.indexOf(c);
        out += k >= 0 ? char(mazovia[k]) : char(c.toLatin1());
    }
    return out;
}

QByteArray upperCp1250(const QByteArray &aText)
{
    return toCp1250(fromCp1250(aText).toUpper());
}

QByteArray headerValue(const QByteArray &aFile, const QByteArray &aLabel)
{
    const qsizetype at = aFile.indexOf(aLabel);
    // This takes the text after the label up to the next CR, trimmed.
    return aFile.mid(at + aLabel.size(), aFile.indexOf('\r', at) - at - aLabel.size()).trimmed();
}

class PrinterVerify : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // All tests in this suite share one archive written once into this directory, which is
        // deleted in TearDownTestSuite.
        FDir = new QTemporaryDir();
        const auto r = pelmar::test::sim(
            {QStringLiteral("archive"), FDir->path(), QStringLiteral("--reports"), QStringLiteral("2"),
             QStringLiteral("--card-layout"), QStringLiteral("--receipts-per-day"), QStringLiteral("12")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    }
    static void TearDownTestSuite() { delete FDir; }
    static QTemporaryDir *FDir;
};

QTemporaryDir *PrinterVerify::FDir = nullptr;

} // namespace

TEST_F(PrinterVerify, WholeFilesByTheirDigest)
{
    auto sim = TSimServer::printerTcp({QStringLiteral("--device"), FDir->path()});
    ASSERT_TRUE(sim->ok());
    TTcpClient line(sim->tcpPort());
    for (const char *name : {"0001/0001.txt", "0001/0002.txt"}) {
        const QByteArray file =
            test::readAll(FDir->filePath(QStringLiteral("ABC12345.678/") + QLatin1String(name)));
        // The printout text is the slice of the file at the offset and size given in its own
        // header.
        const QByteArray data = file.mid(headerValue(file, "Offset Danych Wydruku: ").toLongLong(),
                                         headerValue(file, "Rozmiar Danych Wydruku: ").toLongLong());
        const QByteArray code = QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper();
        ASSERT_TRUE(file.contains("KOD: " + code)) << "the file's own control code";
        EXPECT_EQ(verify(line, 4, data, code, true), QByteArray("1")) << name;
        QByteArray changed = data;
        // The middle byte becomes 'X', or 'Y' if it already was 'X', so the data always changes.
        changed[data.size() / 2] = changed[data.size() / 2] == 'X' ? 'Y' : 'X';
        EXPECT_EQ(verify(line, 4, changed, code, true), QByteArray("0")) << name;
        // The data and code are correct but the unique number is different, so the file must be
        // rejected.
        EXPECT_EQ(verify(line, 4, data, code, true, "ABC12345679"), QByteArray("0"))
            << "another printer's file";
    }
    // A one-packet file: the packet and the closing packet, no status read.
    const QByteArray small(128, 'a');
    const QByteArray code = QCryptographicHash::hash(small, QCryptographicHash::Md5).toHex().toUpper();
    EXPECT_EQ(verify(line, 4, small, code, true), QByteArray("1"));
}

TEST_F(PrinterVerify, DailyReportsAndReceiptsByTheirText)
{
    auto sim = TSimServer::printerTcp({QStringLiteral("--device"), FDir->path()});
    ASSERT_TRUE(sim->ok());
    TPrinterDevice device;
    QString error;
    ASSERT_TRUE(device.load(FDir->path(), error)) << error.toStdString();
    TTcpClient line(sim->tcpPort());

    // The daily report's text as the window builds it (W000057, date, 0012, the sales, ...).
    const TPlanReport &r = device.Reports.first();
    const QByteArray text = device.reportText(r);
    ASSERT_TRUE(
        text.startsWith('W' + QByteArray::number(r.PrintoutTo).rightJustified(6, '0') + "03-03-20140001"))
        << text.constData();
    ASSERT_TRUE(text.endsWith("ABC 12345678"));
    QByteArray hash;
    // The loop keeps the hash of the last 'R' document with this report number.
    for (const TPlanDocument &d : device.Documents)
        if (d.Kind == 'R' && d.ReportNo == r.ReportNo)
            hash = d.Hash;
    EXPECT_EQ(verify(line, 3, text, hash, false), QByteArray("1"));
    QByteArray changed = text;
    // This replaces the four characters right after the date, the "0001" in the prefix checked
    // above, with "0002".
    changed.replace(text.indexOf("03-03-2014") + 10, 4, "0002");
    EXPECT_EQ(verify(line, 3, changed, hash, false), QByteArray("0")) << "another report number";
    EXPECT_EQ(verify(line, 3, text, QByteArray(32, '0'), false), QByteArray("0")) << "another code";

    // A receipt: date, items with their rate letters, VAT, total, time, unique number.
    const TPlanDocument *receipt = nullptr;
    for (const TPlanDocument &d : device.Documents)
        if (d.Kind == 'D' && d.DocType == 1 && !d.Cancelled) {
            receipt = &d;
            break;
        }
    ASSERT_NE(receipt, nullptr);
    QByteArray items;
    QByteArray name;
    // Scanning stops at the first line holding STORNO. A line with byte 0xA0 sets the pending
    // name, and the next line with byte 0xA8 adds that name and its own last character, then
    // clears the name.
    for (const QByteArray &l : device.printoutLines(r, receipt->PrintoutNo).split('\n')) {
        if (l.contains("STORNO"))
            break;
        if (l.indexOf(char(0xA0)) >= 0)
            name = upperCp1250(l.left(l.indexOf(char(0xA0))).trimmed());
        if (l.indexOf(char(0xA8)) >= 0 && !name.isEmpty()) {
            items += name + l.trimmed().right(1);
            name.clear();
        }
    }
    ASSERT_FALSE(items.isEmpty());
    auto amount = [](qint64 v) {
        // Cents become "units.cc"; for example, 1234 gives "12.34" and 5 gives "0.05".
        return QByteArray::number(v / 100) + '.' + QByteArray::number(v % 100).rightJustified(2, '0');
    };
    const QByteArray receiptText =
        receipt->Time.toString(QStringLiteral("dd-MM-yyyy")).toLatin1() + items + amount(receipt->Tax) +
        amount(receipt->Total) + receipt->Time.toString(QStringLiteral("hh:mm")).toLatin1() + "ABC 12345678";
    EXPECT_EQ(verify(line, 1, toPrinter(receiptText), receipt->Hash, false), QByteArray("1"))
        << receiptText.constData();
    QByteArray wrongTotal = toPrinter(receiptText);
    // The last digit of the total, just before the time and the unique number.
    const qsizetype digit = wrongTotal.size() - 18;
    wrongTotal[digit] = wrongTotal[digit] == '1' ? '2' : '1';
    EXPECT_EQ(verify(line, 1, wrongTotal, receipt->Hash, false), QByteArray("0")) << wrongTotal.constData();
    // The same text and hash are sent as kind 2 instead of 1, and must be rejected.
    EXPECT_EQ(verify(line, 2, toPrinter(receiptText), receipt->Hash, false), QByteArray("0"))
        << "not an invoice";
}
