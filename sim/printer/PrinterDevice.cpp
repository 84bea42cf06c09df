/*
 * Loads a simulated fiscal printer from a folder written by the archive command and answers the
 * device-side queries built on it. load finds the device folder, the one holding id.txt, and reads
 * the unique number, type and version from it. It then parses the semicolon-separated manifest by
 * column name into Reports, Cards and Documents, and finally takes the taxpayer number from the
 * first report's file. statusByte, fiscalMemoryInfo, cardFolder, cardFile, cache and
 * firstReportBetween read the fields load fills, so they expect a successful load;
 * fiscalMemoryInfo and cache index Reports, which load leaves non-empty on success.
 */
#include "printer/PrinterDevice.h"

#include "SimArchive.h"
#include "SimCodec.h"

#include <QDir>
#include <QFile>

namespace pelmar::sim
{

namespace
{

// Yields the whole file or an empty array when it cannot be opened; an existing empty file is also
// empty, so aOk, when given, tells the two apart.
QByteArray readWhole(const QString &aPath, bool *aOk = nullptr)
{
    QFile f(aPath);
    const bool ok = f.open(QIODevice::ReadOnly);
    if (aOk)
        *aOk = ok;
    return ok ? f.readAll() : QByteArray();
}

// Splits on LF and drops a trailing CR from each piece, so CRLF and LF files read alike. The empty
// piece after a final newline is removed: "a\r\nb\r\n" gives ["a","b"], and empty input gives an
// empty list.
QList<QByteArray> lines(const QByteArray &aData)
{
    QList<QByteArray> out = aData.split('\n');
    for (QByteArray &l : out)
        if (l.endsWith('\r'))
            l.chop(1);
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}

// "123.45", "-0.05" -> grosze.
qint64 grosze(const QByteArray &aText)
{
    // The minus sign is taken off first and put back at the end, so "-0.05" gives -(0*100 + 5) =
    // -5 instead of losing the sign on a zero integer part.
    const bool neg = aText.startsWith('-');
    const QList<QByteArray> parts = (neg ? aText.mid(1) : aText).split('.');
    // The fraction is cut or padded to two digits: "123.4" gives 12300 + 40 = 12340 and "1.239"
    // gives 123. A missing or non-numeric part reads as 0.
    const qint64 v =
        parts.value(0).toLongLong() * 100 + parts.value(1).left(2).leftJustified(2, '0').toLongLong();
    return neg ? -v : v;
}

// The value after "label: " in a list of header lines (prefixed or not).
QByteArray headerValue(const QList<QByteArray> &aLines, const QByteArray &aLabel)
{
    for (const QByteArray &l : aLines) {
        // The label may start up to 8 bytes into the line, which lets it match lines carrying an
        // 8-digit line-number prefix. The first matching line wins, and the result is empty when
        // none matches.
        const qsizetype at = l.indexOf(aLabel);
        if (at >= 0 && at <= 8)
            return l.mid(at + aLabel.size()).trimmed();
    }
    return {};
}

} // namespace

QByteArray defaultVersionText(bool aInvoices, bool aPharmacy)
{
    // Models whose invoice, pharmacy and tax-calculation traits match the generated archive.
    if (aPharmacy)
        return "KARVENT KARMO A E/2.01";
    // Pharmacy is checked first, so a device with both traits gets the pharmacy text.
    if (aInvoices)
        return "KARVENT KARMO E/4.03";
    return "KARVENT FENK E/1.01";
}

bool TPrinterDevice::load(const QString &aDir, QString &aError)
{
    QDir dir(aDir);
    QString manifest = dir.filePath(QStringLiteral("manifest.txt"));
    // When aDir itself holds id.txt, it is the device folder and the manifest is one level up.
    // Otherwise the first subfolder in the listing that holds id.txt is used, and the manifest
    // stays in aDir.
    if (QFile::exists(dir.filePath(QStringLiteral("id.txt")))) {
        DeviceDir = dir.absolutePath();
        QDir up = dir;
        up.cdUp();
        manifest = up.filePath(QStringLiteral("manifest.txt"));
    } else {
        const QStringList subs = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &s : subs)
            if (QFile::exists(dir.filePath(s + QStringLiteral("/id.txt")))) {
                DeviceDir = dir.absoluteFilePath(s);
                break;
            }
    }
    if (DeviceDir.isEmpty()) {
        aError =
            QStringLiteral("W katalogu %1 nie ma urządzenia zapisanego przez pelmar-sim archive").arg(aDir);
        return false;
    }
    bool ok = false;
    // A missing id.txt yields no lines and an empty UniqueNo, which fails the size check as well.
    // The number must be exactly 11 bytes, because cardFolder cuts it into 8 and 3.
    const QList<QByteArray> id = lines(readWhole(QDir(DeviceDir).filePath(QStringLiteral("id.txt")), &ok));
    UniqueNo = headerValue(id, "Nr unikatowy: ");
    if (!ok || UniqueNo.size() != 11) {
        aError = QStringLiteral("Brak numeru unikatowego w %1/id.txt").arg(DeviceDir);
        return false;
    }
    const QByteArray type = headerValue(id, cp("Typ urządzenia: "));
    // Invoices and Pharmacy come from substrings of the device type; Prefixed comes from the
    // electronic-copy version line.
    Invoices = type.contains("FV");
    Prefixed = versionHasPrefix(headerValue(id, "Wersja Kopii E: "));
    Pharmacy = type.contains("AE");
    // ok is reused here for the manifest read.
    const QList<QByteArray> rows = lines(readWhole(manifest, &ok));
    if (!ok || rows.isEmpty()) {
        aError = QStringLiteral("Nie można odczytać pliku %1").arg(manifest);
        return false;
    }
    FManifest = manifest;
    // Columns are found by name in the header row, so their order in the file does not matter; a
    // missing name gives -1.
    const QList<QByteArray> cols = rows.first().split(';');
    auto col = [&cols](const char *aName) { return int(cols.indexOf(QByteArray(aName))); };
    const int cKind = col("Kind"), cReport = col("Report"), cReportTo = col("ReportTo"), cCard = col("Card"),
              cDate = col("Date"), cTime = col("Time"), cPr = col("Printout"), cPrTo = col("PrintoutTo"),
              cDocTo = col("DocTo"), cType = col("Type"), cCancel = col("Cancelled"), cCur = col("Currency"),
              cTotal = col("Total"), cTax = col("Tax"), cTotalA = col("TotalA"), cTaxA = col("TaxA"),
              cInvA = col("InvoiceTotalA"), cInvTaxA = col("InvoiceTaxA"), cReceipts = col("Receipts"),
              cInvoices = col("Invoices"), cCancelled = col("CancelledCount"),
              cCancelledTotal = col("CancelledTotal"), cResets = col("Resets"), cDB = col("DBChanges"),
              cCharge = col("Charge"), cPricings = col("Pricings"),
              cCancelledPricings = col("CancelledPricings"), cRates = col("Rates"), cEvents = col("Events"),
              cHash = col("Hash"), cFile = col("File");
    // Only Kind, File and Rates are checked for presence.
    if (cKind < 0 || cFile < 0 || cRates < 0) {
        aError = QStringLiteral("Nieznany układ pliku %1").arg(manifest);
        return false;
    }
    for (int i = 1; i < rows.size(); ++i) {
        const QList<QByteArray> f = rows[i].split(';');
        // Short rows, such as a blank line that splits into one empty field, are skipped.
        if (f.size() <= cFile)
            continue;
        const QByteArray kind = f[cKind];
        // A report row fills a TPlanReport and also adds a daily-report document of type 3, whose
        // printout number is the report's last printout.
        if (kind == "R") {
            TPlanReport r;
            r.ReportNo = f[cReport].toInt();
            r.Card = f[cCard].toInt();
            r.Time = QDateTime(QDate::fromString(QString::fromLatin1(f[cDate]), QStringLiteral("dd-MM-yyyy")),
                               QTime::fromString(QString::fromLatin1(f[cTime]), QStringLiteral("hh:mm")));
            r.PrintoutFrom = f[cPr].toInt();
            r.PrintoutTo = f[cPrTo].toInt();
            r.ReceiptTo = f[cDocTo].toInt();
            r.Currency = f[cCur];
            r.TotalSale = grosze(f[cTotal]);
            r.TotalTax = grosze(f[cTax]);
            // Each group of seven rate amounts is read from the named column and the six columns
            // after it, for example TotalA and the six that follow.
            for (int k = 0; k < 7; ++k) {
                r.Gross[size_t(k)] = grosze(f[cTotalA + k]);
                r.Tax[size_t(k)] = grosze(f[cTaxA + k]);
                r.InvoiceGross[size_t(k)] = grosze(f[cInvA + k]);
                r.InvoiceTax[size_t(k)] = grosze(f[cInvTaxA + k]);
            }
            r.ReceiptCount = f[cReceipts].toInt();
            r.InvoiceCount = f[cInvoices].toInt();
            r.CancelledCount = f[cCancelled].toInt();
            r.CancelledTotal = grosze(f[cCancelledTotal]);
            r.Resets = f[cResets].toInt();
            r.DBChanges = f[cDB].toInt();
            r.Charge = grosze(f[cCharge]);
            r.Pricings = f[cPricings].toInt();
            r.CancelledPricings = f[cCancelledPricings].toInt();
            // Rates is padded to at least seven entries with empty texts; any entries beyond seven
            // are kept.
            r.Rates = f[cRates].split('/');
            while (r.Rates.size() < 7)
                r.Rates << QByteArray();
            // An empty field would split into one empty element, so it becomes an empty list
            // instead.
            r.Events = f[cEvents].isEmpty() ? QList<QByteArray>() : f[cEvents].split(',');
            r.FileName = f[cFile];
            // A report without a positive number or a valid date and time stays out of Reports,
            // but its document is still added below.
            if (r.ReportNo > 0 && r.Time.isValid())
                Reports << r;
            Documents << TPlanDocument{'R',    r.ReportNo,  3,          r.PrintoutTo, false,
                                       r.Time, r.TotalSale, r.TotalTax, f[cHash]};
        } else if (kind == "C") {
            Cards << TPlanCard{f[cCard].toInt(), f[cReportTo].toInt(), f[cHash]};
        } else if (kind == "D") {
            // A document row counts as cancelled only when its field is exactly "1".
            const QDateTime t(QDate::fromString(QString::fromLatin1(f[cDate]), QStringLiteral("dd-MM-yyyy")),
                              QTime::fromString(QString::fromLatin1(f[cTime]), QStringLiteral("hh:mm")));
            Documents << TPlanDocument{
                'D', f[cReport].toInt(), f[cType].toInt(), f[cPr].toInt(), f[cCancel] == "1",
                t,   grosze(f[cTotal]),  grosze(f[cTax]),  f[cHash]};
        }
    }
    // Every later query relies on this check that at least one report exists.
    if (Reports.isEmpty()) {
        aError = QStringLiteral("Plik %1 nie opisuje żadnego raportu").arg(manifest);
        return false;
    }
    // The taxpayer number as the printouts carry it.
    const QByteArray first =
        readWhole(QDir(DeviceDir).filePath(QString::fromLatin1(Reports.first().FileName)));
    // Digits and hyphens after the first "NIP " are taken: "NIP 123-456-78-90 x" gives
    // "123-456-78-90". When the marker is absent or nothing follows it, the default Nip stays.
    const qsizetype at = first.indexOf("NIP ");
    if (at >= 0) {
        qsizetype e = at + 4;
        while (e < first.size() && (std::isdigit(uchar(first[e])) || first[e] == '-'))
            ++e;
        if (e > at + 4)
            Nip = first.mid(at + 4, e - at - 4);
    }
    // A VersionText set before load is kept, and only an empty one gets the default; prepare sets
    // the configured one before calling load.
    if (VersionText.isEmpty())
        VersionText = defaultVersionText(Invoices, Pharmacy);
    return true;
}

// With AnswersAck set, ENQ gets a plain ACK. Otherwise only bit 0x08 varies with Fiscal, giving
// 0x6D when fiscal and 0x65 when not.
char TPrinterDevice::statusByte() const
{
    if (AnswersAck)
        return 0x06;
    // 0x60 | FSK (fiscal) | CMD (last command done) | TRF (last transaction done).
    return char(0x60 | (Fiscal ? 0x08 : 0) | 0x04 | 0x01);
}

QList<QByteArray> TPrinterDevice::fiscalMemoryInfo() const
{
    // FRecords is filled by buildFiscalMemory, so this needs that call first. Records are counted
    // by their code, and codes not listed are ignored.
    int reports = 0, resets = 0, rates = 0, currencies = 0;
    for (const TFMEntry &e : FRecords) {
        switch (e.Code) {
        case 10:
        case 14:
        case 20:
        case 32:
        case 34:
            ++reports;
            break;
        case 12:
        case 36:
            ++resets;
            break;
        case 11:
            ++rates;
            break;
        case 31:
            ++currencies;
            break;
        default:
            break;
        }
    }
    auto stamp = [](const QDateTime &t) {
        return t.isValid() ? t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toLatin1()
                           : QByteArray("0000-00-00 00:00:00");
    };
    // Reports is non-empty after a successful load, so last() and first() are defined here.
    const TPlanReport &last = Reports.last();
    // The fiscalization time is derived as the first report's day at 07:30. The closing time is
    // one minute after the last report when FiscalClosed is set; otherwise it is an invalid time,
    // which stamp prints as all zeros.
    const QDateTime fiscalized(Reports.first().Time.date(), QTime(7, 30));
    const QDateTime closed = FiscalClosed ? last.Time.addSecs(60) : QDateTime();
    return {"2097152",
            "32",
            QByteArray::number(!Fiscal        ? 0
                               : FiscalClosed ? 2
                                              : 1),
            UniqueNo,
            Nip,
            "65536",
            QByteArray::number(FRecords.size()),
            "2143",
            QByteArray::number(last.ReportNo),
            "200",
            QByteArray::number(resets),
            "30",
            QByteArray::number(rates),
            "30",
            QByteArray::number(currencies),
            Fiscal ? stamp(fiscalized) : stamp({}),
            stamp(closed),
            last.Currency};
}

QByteArray TPrinterDevice::cardFolder() const
{
    // key is a copy, so UniqueNo itself is unchanged. With the 11-byte number "XYZ98765432",
    // non-fiscal mode gives "-YZ98765.432".
    QByteArray key = UniqueNo;
    if (!Fiscal)
        key[0] = '-';
    return key.left(8) + '.' + key.mid(8);
}

QByteArray TPrinterDevice::cardFile(const QByteArray &aPath, const QByteArray &aName, bool &aFound) const
{
    aFound = false;
    // An empty path serves only id.txt and idhist.txt, matched in any case, from the device
    // folder.
    if (aPath.isEmpty()) {
        const QByteArray name = aName.toLower();
        if (name != "id.txt" && name != "idhist.txt")
            return {};
        return readWhole(QDir(DeviceDir).filePath(QString::fromLatin1(name)), &aFound);
    }
    QByteArray path = aPath;
    // A trailing backslash is dropped so that paths given with or without it compare alike.
    if (path.endsWith('\\'))
        path.chop(1);
    // "2:" paths want .bz names and "1:" paths want .txt names. Any other drive prefix, or a card
    // folder that differs from cardFolder(), yields nothing.
    const bool internal = path.startsWith("2:");
    if (!internal && !path.startsWith("1:"))
        return {};
    const QByteArray expectedPrefix = path.left(2) + cardFolder() + '\\';
    if (!path.startsWith(expectedPrefix))
        return {};
    const QByteArray hundred = path.mid(expectedPrefix.size());
    const QByteArray ext = internal ? ".bz" : ".txt";
    if (!aName.toLower().endsWith(ext))
        return {};
    // The name's stem keeps its case and always maps to a .txt file: path "2:ABC12345.678\0001"
    // with name "0005.bz" gives "0001/0005.txt".
    const QByteArray wanted = hundred + '/' + aName.left(aName.size() - ext.size()) + ".txt";
    // Only files of the plan are served: nothing the host names can leave the device folder.
    for (const TPlanReport &r : Reports)
        if (r.FileName == wanted)
            return readWhole(QDir(DeviceDir).filePath(QString::fromLatin1(r.FileName)), &aFound);
    return {};
}

QByteArray TPrinterDevice::cache() const
{
    // Only the first 8 KB of the last report's file are searched for the offset and size headers;
    // the printout data is the slice of the file they describe.
    const QByteArray file = readWhole(QDir(DeviceDir).filePath(QString::fromLatin1(Reports.last().FileName)));
    const QList<QByteArray> head = lines(file.left(8192));
    const qint64 offset = headerValue(head, "Offset Danych Wydruku: ").toLongLong();
    const qint64 size = headerValue(head, "Rozmiar Danych Wydruku: ").toLongLong();
    // Missing headers read as 0 and give an empty slice.
    const QByteArray data = file.mid(offset, size);
    if (!Prefixed)
        return data;
    QByteArray out;
    out.reserve(data.size());
    // With Prefixed set, each line loses its first 8 bytes and gets a CRLF ending, whatever line
    // ending the file used.
    for (const QByteArray &l : lines(data))
        out += l.mid(8) + "\r\n";
    return out;
}

int TPrinterDevice::firstReportBetween(const QDate &aFrom, const QDate &aTo) const
{
    // Reports are scanned in manifest order, both dates are inclusive, and the first match wins.
    for (const TPlanReport &r : Reports)
        if (r.Time.date() >= aFrom && r.Time.date() <= aTo)
            return r.ReportNo;
    return 0;
}

} // namespace pelmar::sim
