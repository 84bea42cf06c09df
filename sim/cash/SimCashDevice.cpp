/*
 * Simulates a fiscal cash register's answers from an archive plan. The constructor either loads
 * the archive in the given device folder or first writes one from the plan options into a fresh
 * temporary folder, and the manifest loaded into FPlan then drives every answer. knows() decides
 * which start requests the register accepts. answer() turns an accepted request body into groups
 * of answer bodies, using fileAnswer() to split files into numbered packets and records() to build
 * the y/z report records with running totals. A temporary folder is removed when the device is
 * destroyed.
 */
#include "SimCashDevice.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUuid>

#include <stdexcept>

namespace pelmar::sim::cash
{

namespace
{

// Every error in this file surfaces as a std::runtime_error carrying the message.
[[noreturn]] void fail(const QString &aText)
{
    throw std::runtime_error(aText.toStdString());
}

// Reads a whole file and fails with the path in the message if the file cannot be opened.
QByteArray readFile(const QString &aPath)
{
    QFile f(aPath);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("Nie można odczytać pliku %1").arg(aPath));
    return f.readAll();
}

// Builds a fixed-width decimal field that keeps the lowest digits: digits(42, 5) is "00042",
// digits(-42, 5) is "-0042" and digits(123456, 3) is "456".
QByteArray digits(qint64 aValue, int aWidth)
{
    QByteArray s = QByteArray::number(qAbs(aValue)).rightJustified(aWidth, '0');
    if (aValue < 0)
        s[0] = '-';
    return s.right(aWidth);
}

// Six-digit dates compare as strings in date order within one century, which the range checks
// below rely on.
QByteArray yymmdd(const QDate &aDate)
{
    return aDate.toString(QStringLiteral("yyMMdd")).toLatin1();
}

// A record body addressed by the 1-based positions of the frame (STX is position 1).
struct TRecord {
    // Holds the frame without its STX, so frame position 2 is Body[0]. It starts filled with
    // spaces, so fields that are never set stay blank.
    QByteArray Body;
    explicit TRecord(int aFrameLength)
        : Body(aFrameLength - 1, ' ')
    {
    }
    // Overwrites in place from frame position aPos: put(4, "4") writes Body[2], the byte after the
    // two-letter task code.
    void put(int aPos, const QByteArray &aText) { Body.replace(aPos - 2, aText.size(), aText); }
};

// A rate text of the plan ("22,00", "98.99", "") as the register's four digits.
QByteArray rateDigits(const QByteArray &aRate)
{
    // An unused rate (empty text) is sent as 9999.
    if (aRate.isEmpty())
        return "9999";
    // The plan's "98.99" rate is sent as FFFF instead of digits.
    if (aRate == "98.99")
        return "FFFF";
    // Separators are dropped and the text is padded or cut to four characters: "22,00" gives
    // "2200" and "5,00" gives "0500".
    QByteArray d = aRate;
    d.replace(",", "").replace(".", "");
    return d.rightJustified(4, '0').right(4);
}

} // namespace

TCashDevice::TCashDevice(const TCashOptions &aOptions)
    : FOpt(aOptions)
{
    QString root = FOpt.DeviceDir;
    // Without a device folder, the plan options are first written out as an archive, so both cases
    // load through the same manifest.
    if (root.isEmpty()) {
        FTempRoot =
            QDir(QDir::tempPath())
                .filePath(QStringLiteral("pelmar-sim-cash-") + QUuid::createUuid().toString(QUuid::Id128));
        writeArchive(FOpt.Plan, FTempRoot);
        root = FTempRoot;
    }
    // The archive's manifest is the plan: the records agree with the files whatever options came.
    QString error;
    // A manifest that fails to load aborts construction with the loader's message.
    if (!FPlan.load(root, error))
        fail(error);
    // Data files are read from the plan's DeviceDir, and the cache text is built once here, so
    // answers never reload the manifest.
    FFolder = FPlan.DeviceDir;
    FCache = FPlan.cache();
}

TCashDevice::~TCashDevice()
{
    // Only a folder this object created is removed; a folder given by --device is left in place.
    if (!FTempRoot.isEmpty())
        QDir(FTempRoot).removeRecursively();
}

QByteArray TCashDevice::fileHash(const TPlanReport &aReport) const
{
    // The control code of a data file is the digest of its printout text.
    const QByteArray file = readFile(QDir(FFolder).filePath(QString::fromLatin1(aReport.FileName)));
    // Both header values must be found in the first 8 KiB. A label counts only if it starts within
    // the first nine bytes of a trimmed line, so the same words deeper in a line are ignored.
    qint64 offset = -1, size = -1;
    for (const QByteArray &line : file.left(8192).split('\n')) {
        const QByteArray l = line.trimmed();
        for (const auto &[label, value] :
             {std::pair<QByteArray, qint64 *>{"Offset Danych Wydruku: ", &offset},
              std::pair<QByteArray, qint64 *>{"Rozmiar Danych Wydruku: ", &size}}) {
            const qsizetype at = l.indexOf(label);
            if (at >= 0 && at <= 8)
                *value = l.mid(at + label.size()).toLongLong();
        }
    }
    // If either value is missing the hash is empty, and records() then pads it to 40 spaces.
    if (offset < 0 || size < 0)
        return {};
    // The slice is clamped to the file: offset 100 with size 5000 in a 3000-byte file hashes bytes
    // 100 to 2999, and an offset past the end hashes nothing.
    return md5Hex(QByteArrayView(file).sliced(
        qMin<qint64>(offset, file.size()),
        qBound<qint64>(0, size, file.size() - qMin<qint64>(offset, file.size()))));
}

// The body must begin with 'S' and a task letter, optionally followed by '#' and a two-character
// subtask.
bool TCashDevice::knows(const QByteArray &aStartBody) const
{
    if (aStartBody.size() < 3 || aStartBody[0] != 'S')
        return false;
    const char task = aStartBody[1];
    const QByteArray sub = aStartBody[2] == '#' ? aStartBody.mid(3, 2) : QByteArray();
    switch (task) {
    case '1':
    case 'M':
    case 'e':
        return sub.isEmpty();
    // The status task is refused when --no-status is given.
    case 'p':
        return sub.isEmpty() && FOpt.KnowsStatus;
    // N#00 and y/z#01 are served only with --nip-ex. The @ task accepts just the four subtasks
    // that answer() handles.
    case 'N':
        return sub.isEmpty() || (sub == "00" && FOpt.KnowsNipEx);
    case '@':
        return sub == "01" || sub == "02" || sub == "05" || sub == "39";
    case 'y':
    case 'z':
        return sub.isEmpty() || sub == "00" || (sub == "01" && FOpt.KnowsNipEx);
    default:
        return false;
    }
}

QList<QByteArrayList> TCashDevice::fileAnswer(const QByteArray &aName, const QByteArray &aData,
                                              bool aLast) const
{
    QByteArrayList packets;
    // A packet size below 1 is treated as 1, which keeps the division defined.
    const int per = qMax(1, FOpt.PacketData);
    // Rounds up and never yields zero, so an empty file still gets one packet. For example, 1200
    // bytes at 512 per packet give packets of 512, 512 and 176 bytes.
    const int count = qMax(1, int((aData.size() + per - 1) / per));
    for (int i = 0; i < count; ++i) {
        const QByteArray part = aData.mid(qsizetype(i) * per, per);
        // End flag: '0' while more packets of this file follow, '2' on the last packet of the last
        // file, and '1' on the last packet of any other file.
        const char end = i + 1 < count ? '0' : (aLast ? '2' : '1');
        // Body layout: D@, a six-digit packet number counted from 1, the end flag, the name padded
        // or cut to 40, a space, a six-digit byte count, then the data.
        QByteArray body = "D@" + digits(i + 1, 6) + end + aName.leftJustified(40, ' ', true) + ' ';
        // With --oversize-count, the first packet declares 40 bytes more than it carries.
        const int declared = FOpt.OversizeCount && i == 0 ? int(part.size()) + 40 : int(part.size());
        body += digits(declared, 6) + part;
        packets.append(body);
    }
    // All packets of one file form a single group.
    return {packets};
}

// Bytes 1 and 2 are read without a size check, so the body needs at least three bytes, which
// knows() verifies. An empty result means the register has nothing to send.
QList<QByteArrayList> TCashDevice::answer(const QByteArray &aStartBody) const
{
    const char task = aStartBody[1];
    QByteArray sub;
    QByteArray rest = aStartBody.mid(2);
    if (aStartBody[2] == '#') {
        sub = aStartBody.mid(3, 2);
        rest = aStartBody.mid(5);
    }
    // After the task and optional subtask, one character is skipped and two 18-character fields
    // follow. They hold the range bounds used by @ and by y/z.
    const QByteArray first = rest.mid(1, 18).trimmed();
    const QByteArray last = rest.mid(19, 18).trimmed();
    const QByteArray unique = FPlan.UniqueNo;

    switch (task) {
    case '1':
        return {{"D1" + unique}};
    case 'M':
        return {{"DM" + unique.left(10)}};
    case 'e':
        // The version is padded with zeros and cut to four characters.
        return {{"De" + FOpt.Version.rightJustified(4, '0').left(4) + "0100" + "00100"}};
    case 'p': {
        QByteArray b = "Dp";
        b += FOpt.Fiscal ? '1' : '0';
        // Status fields: the fiscal flag, then three ten-digit numbers, the last of which is the
        // report count.
        b += digits(5000, 10) + digits(1, 10) + digits(FPlan.Reports.size(), 10);
        b += FOpt.Model.leftJustified(10, ' ', true);
        b += FOpt.Version.rightJustified(4, '0').left(4) + "0100" + "00100" + "000";
        return {{b}};
    }
    case 'N': {
        QByteArray b = "DN" + FOpt.Nip.leftJustified(13, ' ', true);
        // Reads first() and last(), so the plan must hold at least one report.
        if (sub == "00") {
            // Fiscalized on the morning of the first report's day, as the electronic copy shows.
            const QDate start = FPlan.Reports.first().Time.date();
            const QDateTime end = FPlan.Reports.last().Time.addSecs(60);
            b += unique + '1' + start.toString(QStringLiteral("yyyyMMdd")).toLatin1() + "0730" +
                 (FOpt.FiscalClosed ? end.toString(QStringLiteral("yyyyMMddhhmm")).toLatin1()
                                    : QByteArray("000000000000"));
        }
        return {{b}};
    }
    case '@': {
        if (sub == "05") {
            // A file the card does not hold: the register has nothing to send.
            const QString path = QDir(FFolder).filePath(QString::fromLatin1(first));
            // Only id.txt and idhist.txt can be fetched by name, and only if the file is present.
            if ((first != "id.txt" && first != "idhist.txt") || !QFileInfo(path).isFile())
                return {};
            return fileAnswer(first, readFile(path), true);
        }
        if (sub == "39")
            return fileAnswer("cache.txt", FCache, true);
        // Subtask 02 selects by report number, with two five-digit bounds in the first ten
        // characters. Any other subtask selects by date, with two yymmdd bounds. Both ranges
        // include their ends.
        QList<const TPlanReport *> chosen;
        for (const TPlanReport &f : FPlan.Reports) {
            bool in = false;
            if (sub == "02") {
                in = f.ReportNo >= first.left(5).toInt() && f.ReportNo <= first.mid(5, 5).toInt();
            } else {
                const QByteArray d = yymmdd(f.Time.date());
                in = d >= first.left(6) && d <= first.mid(6, 6);
            }
            if (in)
                chosen.append(&f);
        }
        QList<QByteArrayList> files;
        // Each chosen report becomes one group, and only the last one is flagged as ending the
        // transfer.
        for (int i = 0; i < chosen.size(); ++i) {
            // The packet carries only the file name, while the file is read by its full path
            // inside the folder.
            QByteArray name = QFileInfo(QString::fromLatin1(chosen[i]->FileName)).fileName().toLatin1();
            // --hostile-name replaces only the first file's name; its data is unchanged.
            if (i == 0 && !FOpt.HostileName.isEmpty())
                name = FOpt.HostileName;
            files +=
                fileAnswer(name, readFile(QDir(FFolder).filePath(QString::fromLatin1(chosen[i]->FileName))),
                           i + 1 == chosen.size());
        }
        return files;
    }
    case 'y':
    case 'z': {
        QList<QByteArrayList> out;
        // Each y/z record is sent as its own group of one body.
        for (const QByteArray &r : records(task, sub, first, last))
            out.append({r});
        return out;
    }
    default:
        return {};
    }
}

// Builds the records in report order. Every report is walked, in range or not, so running totals,
// reset numbers and the last rate line match that report even when the range starts later.
QByteArrayList TCashDevice::records(char aTask, const QByteArray &aSub, const QByteArray &aFrom,
                                    const QByteArray &aTo) const
{
    // Any subtask selects the extended layout, whose fields sit three positions later to leave
    // room for a '#nn' mark. shift applies that offset to the field positions both layouts share.
    const bool extended = !aSub.isEmpty();
    // "#00" answers come without the mark (the program inserts it), "#01" answers carry it.
    const QByteArray mark = aSub == "01" ? QByteArray("#01") : QByteArray();
    const bool y2013 = aSub == "01";
    const int shift = extended ? 3 : 0;
    auto body = [&](int aLength) {
        TRecord r(aLength + shift);
        r.Body[0] = 'D';
        r.Body[1] = aTask;
        if (!mark.isEmpty())
            r.Body.replace(2, 3, mark);
        return r;
    };
    // For #00 the three reserved bytes are cut out before sending, so the body shrinks back by
    // three.
    auto finish = [&](TRecord &r) {
        if (extended && mark.isEmpty())
            r.Body.remove(2, 3); // sent without "#00"
        return r.Body;
    };
    const QList<TPlanReport> &reports = FPlan.Reports;
    QByteArrayList out;
    QByteArray prevRates;
    // Starting from the first report's currency means the first report never counts as a currency
    // change.
    QByteArray currency = reports.first().Currency;
    qint64 cumSale = 0, cumTax = 0;
    qint64 cumRate[7] = {};
    int resetNo = 0;
    for (int k = 0; k < reports.size(); ++k) {
        const TPlanReport &rep = reports[k];
        QByteArray rates;
        // Seven rates of four characters each give 28 characters. With --unused-99 an unused rate
        // is 9900 instead of 9999.
        for (int r = 0; r < 7; ++r)
            rates += FOpt.Unused99 && rep.Rates.value(r).isEmpty() ? QByteArray("9900")
                                                                   : rateDigits(rep.Rates.value(r));
        // Per-rate tax and the totals accumulate before the range test, so they include reports
        // outside the range.
        for (size_t r = 0; r < 7; ++r)
            cumRate[r] += rep.Tax[r] + rep.InvoiceTax[r];
        cumSale += rep.TotalSale;
        cumTax += rep.TotalTax;
        // Reset numbers continue across reports: with 2 earlier resets and Resets 2 here, this
        // report writes resets 3 and 4.
        const int firstReset = resetNo + 1;
        resetNo += rep.Resets;
        const bool currencyChange = rep.Currency != currency;
        currency = rep.Currency;
        const QDate day = rep.Time.date();
        bool in;
        // z ranges are report numbers and y ranges are yymmdd dates, both inclusive.
        if (aTask == 'z')
            in = rep.ReportNo >= aFrom.toInt() && rep.ReportNo <= aTo.toInt();
        else
            in = yymmdd(day) >= aFrom && yymmdd(day) <= aTo;
        // A skipped report still sets prevRates, so the first reported day emits a rate record
        // only if its rates differ from the previous day's. When the range starts at the first
        // report, prevRates is empty and the record is always sent.
        if (!in) {
            prevRates = rates;
            continue;
        }
        const QByteArray date = yymmdd(day);
        if (rates != prevRates) {
            TRecord r = body(60);
            r.put(4 + shift, "4");
            r.put(5 + shift, date);
            r.put(11 + shift, "0");
            r.put(12 + shift, rates);
            out.append(finish(r));
            prevRates = rates;
        }
        // Record 8 appears only when the plan starts at report 1 and that report is in range.
        if (k == 0 && rep.ReportNo == 1) {
            // The currency set at fiscalization.
            TRecord r = body(60);
            r.put(4 + shift, "8");
            r.put(5 + shift, date);
            r.put(12 + shift, rep.Currency.leftJustified(6, ' ', true));
            out.append(finish(r));
        }
        if (currencyChange) {
            TRecord r = body(60);
            r.put(4 + shift, "5");
            r.put(5 + shift, date);
            r.put(12 + shift, rep.Currency.leftJustified(6, ' ', true));
            out.append(finish(r));
        }
        for (int n = firstReset; n <= resetNo; ++n) {
            // Resets alternate between the register's two reset letters.
            TRecord r = body(60);
            // Odd reset numbers get type 2 and even ones type 3, so resets 3 and 4 give 2 and then
            // 3.
            r.put(4 + shift, n % 2 ? "2" : "3");
            r.put(5 + shift, date);
            r.put(11 + shift, "0");
            // The counter after 12 and the external/internal flag count from 0 within this report
            // only.
            r.put(12 + shift, digits(12, 2) + digits(n - firstReset, 2));
            r.put(16 + shift, (n - firstReset) % 2 ? "1" : "0"); // external, internal
            r.put(17 + shift, digits(n, 3));
            r.put(20 + shift, "00");
            // This field uses an absolute position and is written only in the extended layout.
            if (extended)
                r.put(25, n % 2 ? "0001FFFF" : "00980000");
            out.append(finish(r));
        }
        // Only the plan's last report can carry the end-of-fiscal-mode flag, and only with
        // --fiscal-closed.
        const bool endsFiscalMode = FOpt.FiscalClosed && k + 1 == reports.size();
        // The report record has 162 positions in the plain layout and 388 in the extended one,
        // which adds the cumulative block.
        TRecord r = body(extended ? 388 : 162);
        r.put(4 + shift, "1");
        r.put(5 + shift, date);
        // The flag byte starts from '0' (0x30), adds 2 when the report has database changes and
        // 0x80 when it ends fiscal mode, so both together give 0xB2.
        r.put(11 + shift,
              QByteArray(1, char(0x30 | (rep.DBChanges > 0 ? 2 : 0) | (endsFiscalMode ? 0x80 : 0))));
        r.put(12 + shift, digits(rep.ReportNo, 10));
        r.put(22 + shift, digits(rep.TotalSale, 10));
        // Each rate's gross is the sum of its receipt and invoice parts.
        for (size_t i = 0; i < 7; ++i)
            r.put(32 + shift + 10 * int(i), digits(rep.Gross[i] + rep.InvoiceGross[i], 10));
        r.put(102 + shift, digits(rep.TotalTax, 10));
        r.put(112 + shift, digits(rep.ReceiptCount, 5));
        // The printout count includes both ends: printouts 10 to 14 count as 5.
        r.put(117 + shift, digits(rep.PrintoutTo - rep.PrintoutFrom + 1, 5));
        r.put(122 + shift, "0");
        r.put(123 + shift, digits(rep.ReceiptTo, 10));
        r.put(133 + shift, digits(rep.PrintoutTo, 10));
        r.put(143 + shift, digits(rep.CancelledCount, 10));
        r.put(153 + shift, digits(rep.CancelledTotal, 10));
        if (extended) {
            // An unused rate gets 20 dashes instead of a running total.
            for (int i = 0; i < 7; ++i)
                r.put(166 + 20 * i,
                      rep.Rates.value(i).isEmpty() ? QByteArray(20, '-') : digits(cumRate[i], 20));
            r.put(306, digits(cumTax, 20));
            r.put(326, digits(cumSale, 20));
            r.put(346, rep.Currency.leftJustified(3, ' ', true));
            // The hash of the report's data file, left blank when its header lacks the printout
            // offset or size.
            r.put(349, fileHash(rep).leftJustified(40, ' ', true));
        }
        out.append(finish(r));
        // A card change between this report and the next closes this card. The plan's last card
        // gets no closing record.
        if (k + 1 < reports.size() && reports[k + 1].Card != rep.Card) {
            // The card ends with the last report written on it. Its fields lie where the record
            // of an extended register has them, whatever the register.
            const QDateTime closed = rep.Time.addSecs(300);
            // Passing 77 - shift to body(), which adds shift back, gives a 77-position frame in
            // both layouts.
            TRecord c = body(77 - shift);
            c.put(4 + shift, "9");
            c.put(8, yymmdd(closed.date()));
            c.put(15, closed.toString(QStringLiteral("hhmm")).toLatin1());
            c.put(19, digits(rep.Card, 3));
            // Only #01 answers carry the unique number and the card's digest. If no card matches,
            // the digest is blank; if several match, the last one wins.
            if (y2013) {
                QByteArray digest;
                for (const TPlanCard &card : FPlan.Cards)
                    if (card.CardNo == rep.Card)
                        digest = card.Digest;
                c.put(22, FPlan.UniqueNo.leftJustified(16, ' ', true));
                c.put(38, digest.leftJustified(40, ' ', true));
            }
            out.append(finish(c));
        }
    }
    return out;
}

} // namespace pelmar::sim::cash
