/*
 * Writes found receipts as a semicolon-separated CSV and builds a goods inventory from them.
 * ExportCSV writes a header line and then one line per receipt that ForEachReceipt yields,
 * numbered from 1 and ending in CRLF. FillInventory adds each item of each receipt to a TPLUList.
 * SaveInventoryCSV writes that list to a file, and InventoryText returns it as lines. Both show a
 * no-data message and return nullopt when the list is empty.
 */
#include "core/archive/ReceiptExport.h"

#include "core/analysis/PLUList.h"
#include "core/archive/ArchiveLayout.h"
#include "core/archive/FoundDocuments.h"
#include "core/common/Amounts.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/FileUtils.h"
#include "core/common/FormatSettings.h"
#include "core/common/Interaction.h"
#include "core/common/TextCodecs.h"

namespace pelmar
{

namespace
{

// The time of day in the locale's long time form (hh:nn:ss).
QString timeText(TDateTime aValue)
{
    // Milliseconds are dropped and each part is zero-padded to two digits, so 9:05:07 with ':'
    // gives "09:05:07".
    int h = 0, n = 0, s = 0, ms = 0;
    DecodeTime(aValue, h, n, s, ms);
    const QChar sep = FormatSettings().TimeSeparator;
    return QStringLiteral("%1%2%3%4%5")
        .arg(h, 2, 10, QChar(u'0'))
        .arg(sep)
        .arg(n, 2, 10, QChar(u'0'))
        .arg(sep)
        .arg(s, 2, 10, QChar(u'0'));
}

const QByteArray &crlf()
{
    static const QByteArray s("\r\n");
    return s;
}

} // namespace

QString FormatExportAmount(TAmount aAmount)
{
    return FormatLocaleAmount(aAmount);
}

QByteArray ExportHeaderLine()
{
    // 27 fields in all: LP and Czas unquoted, then four totals and gross, net and VAT for each
    // letter A to G in quotes.
    QStringList f{QStringLiteral("LP"), QStringLiteral("Czas")};
    const auto quoted = [&f](const QString &aText) { f << u'"' + aText + u'"'; };
    quoted(QStringLiteral("Nr paragonu"));
    quoted(QStringLiteral("Brutto ogółem"));
    quoted(QStringLiteral("Netto ogółem"));
    quoted(QStringLiteral("Vat ogółem"));
    for (char x = 'A'; x <= 'G'; ++x) {
        const QString letter(QChar::fromLatin1(x));
        quoted(QStringLiteral("Brutto ") + letter);
        quoted(QStringLiteral("Netto ") + letter);
        quoted(QStringLiteral("Vat ") + letter);
    }
    return unicodeToCp1250(f.join(u';'));
}

// Net is derived as gross minus tax, both overall and per rate; the values are left unquoted.
QByteArray ExportLine(int aLP, const TReceipt &aReceipt)
{
    const TReceipt &r = aReceipt;
    QStringList f{QString::number(aLP),
                  timeText(r.Timestamp),
                  QString::number(r.No),
                  FormatExportAmount(r.Total),
                  FormatExportAmount(r.Total - r.TotalTax),
                  FormatExportAmount(r.TotalTax)};
    for (size_t x = 0; x < RateCount; ++x) {
        f << FormatExportAmount(r.SaleInPTU[x]) << FormatExportAmount(r.SaleInPTU[x] - r.Taxes[x])
          << FormatExportAmount(r.Taxes[x]);
    }
    return unicodeToCp1250(f.join(u';'));
}

int TFoundDocuments::ExportCSV(const QString &aFileName)
{
    // Written beside the target and renamed into place: a failed export leaves the old file.
    TAtomicFileWriter file(aFileName);
    const auto write = [&](const QByteArray &aLine) {
        file.Write(aLine);
        file.Write(crlf());
    };
    write(ExportHeaderLine());
    int lp = 0;
    // lp is incremented before use, so the first receipt is 1 and the return value is the number
    // of lines written.
    ForEachReceipt([&](const TFoundRow &, const TReceipt &aReceipt) { write(ExportLine(++lp, aReceipt)); });
    file.Commit();
    return lp;
}

void TFoundDocuments::FillInventory(TPLUList &aList)
{
    ForEachReceipt([&aList](const TFoundRow &, const TReceipt &aReceipt) {
        // Items are added one by one with their decoded name, quantity and total; how repeated
        // names combine is up to TPLUList.
        for (const TReceiptItem &i : aReceipt.Items())
            aList.Add(cp1250ToUnicode(i.Name), i.Quantity, i.Total);
    });
}

namespace
{

void noData()
{
    Interaction().message(QStringLiteral("Brak danych"), QStringLiteral("Brak danych"),
                          TMsgIcon::Information);
}

QByteArray joinLines(const QStringList &aLines)
{
    QByteArray data;
    for (const QString &l : aLines) {
        data += unicodeToCp1250(l);
        data += crlf();
    }
    return data;
}

} // namespace

std::optional<QString> TFoundDocuments::SaveInventoryCSV(const QString &aFileName)
{
    TPLUList list;
    FillInventory(list);
    if (list.Count() == 0) {
        noData();
        return std::nullopt;
    }
    QStringList lines;
    list.FillCSVList(lines);
    // An empty name means inventory.csv in the data path; the returned name tells the caller where
    // it went.
    const QString fileName =
        aFileName.isEmpty() ? GetDataPath() + QStringLiteral("inventory.csv") : aFileName;
    WriteFileAtomic(fileName, joinLines(lines));
    return fileName;
}

std::optional<QStringList> TFoundDocuments::InventoryText()
{
    TPLUList list;
    FillInventory(list);
    if (list.Count() == 0) {
        noData();
        return std::nullopt;
    }
    QStringList lines;
    list.FillList(lines);
    return lines;
}

} // namespace pelmar
