#include "Cli.h"
#include "CliFormat.h"
#include "CliSearchOptions.h"

#include "core/analysis/DailyReportFormatter.h"
#include "core/archive/ArchiveLayout.h"
#include "core/archive/ReceiptSearch.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/TextCodecs.h"

#include <QDir>
#include <QFileInfo>

namespace pelmar::cli
{

namespace
{

void appendNumber(QByteArray &aOut, int aValue)
{
    char digits[12];
    unsigned v = aValue < 0 ? 0u - static_cast<unsigned>(aValue) : static_cast<unsigned>(aValue);
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    if (aValue < 0)
        aOut.append('-');
    while (n > 0)
        aOut.append(digits[--n]);
}

void appendTwo(QByteArray &aOut, int aValue)
{
    aOut.append(static_cast<char>('0' + aValue / 10));
    aOut.append(static_cast<char>('0' + aValue % 10));
}

// ListDateTime in UTF-8, without the pattern's interpretation for every row.
void appendDateTime(QByteArray &aOut, TDateTime aValue)
{
    if (aValue == 0)
        return;
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, z = 0;
    DecodeDate(aValue, y, m, d);
    DecodeTime(aValue, h, n, s, z);
    const auto twoDigits = [](int v) { return v >= 0 && v <= 99; };
    if (y < 1000 || y > 9999 || !twoDigits(m) || !twoDigits(d) || !twoDigits(h) || !twoDigits(n)) {
        aOut.append(ListDateTime(aValue).toUtf8());
        return;
    }
    appendTwo(aOut, d);
    aOut.append('-');
    appendTwo(aOut, m);
    aOut.append('-');
    appendNumber(aOut, y);
    aOut.append(' ');
    appendTwo(aOut, h);
    aOut.append(':');
    appendTwo(aOut, n);
}

// The found rows, one line each, gathered in one byte buffer while the search goes on (a search
// may find hundreds of thousands) and written when it has ended.
class TRowWriter
{
public:
    void Add(const TFoundRow &r)
    {
        if (r.File != FFile) {
            FFile = r.File;
            FFileUtf8 = r.File.toUtf8();
        }
        if (r.Type != FType) {
            FType = r.Type;
            FTypeUtf8 = r.Type.toUtf8();
        }
        QByteArray &b = FBuffer;
        appendNumber(b, r.PrintoutNo);
        b.append(';');
        appendNumber(b, r.RCPNo);
        b.append(';');
        b.append(FTypeUtf8);
        b.append(';');
        appendDateTime(b, r.Date);
        b.append(';');
        b.append(FFileUtf8);
        b.append(';');
        appendNumber(b, r.StartLine);
        b.append(';');
        appendNumber(b, r.EndLine);
        b.append(';');
        appendNumber(b, r.Line);
        b.append('\n');
    }

    // After whatever out() holds.
    void Write()
    {
        WriteOut(FBuffer);
        FBuffer.clear();
    }

private:
    QByteArray FBuffer;
    QString FFile;
    QByteArray FFileUtf8;
    QString FType;
    QByteArray FTypeUtf8;
};

int runSearch(const QStringList &aArgs)
{
    auto options = SearchOptions();
    options.insert(QStringLiteral("hide-cancelled"), TArgs::Flag);
    options.insert(QStringLiteral("only-cancelled"), TArgs::Flag);
    options.insert(QStringLiteral("csv"), TArgs::Value);
    options.insert(QStringLiteral("inventory"), TArgs::Value);
    options.insert(QStringLiteral("inventory-text"), TArgs::Flag);
    const TArgs args(aArgs, options);
    args.requirePositional(1, 1);
    if (args.has(QStringLiteral("hide-cancelled")) && args.has(QStringLiteral("only-cancelled")))
        throw EUsage(QStringLiteral("Opcje --hide-cancelled i --only-cancelled wykluczają się"));
    const TSearchCriteria criteria = SearchCriteriaFromArgs(args);

    // A folder is searched file by file; a single file is searched whole, as a dump.
    const QString source = args.positional(0);
    const QFileInfo info(source);
    QList<TSearchFile> files;
    const bool dump = info.isFile();
    if (dump) {
        files.append({source, 1});
    } else if (info.isDir()) {
        // A device folder, or a folder holding device folders (an archive's "CDData").
        // Each folder is listed once; the search needs no file's date.
        QList<TStoredFile> stored = ListStoredFiles(source, FirstReportNumber, LastReportNumber, false).Rows;
        if (stored.isEmpty()) {
            for (const QString &d : QDir(source).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
                stored +=
                    ListStoredFiles(QDir(source).filePath(d), FirstReportNumber, LastReportNumber, false)
                        .Rows;
        }
        files.reserve(stored.size());
        for (const TStoredFile &f : std::as_const(stored))
            files.append({f.File, f.PrintoutNo});
    } else {
        RequireExists(source);
        throw EPelmarError(QStringLiteral("Nie można przeszukać: %1").arg(source));
    }

    TReceiptSearch search;
    if (args.has(QStringLiteral("hide-cancelled")))
        search.Filter = TCancelledFilter::HideCancelled;
    else if (args.has(QStringLiteral("only-cancelled")))
        search.Filter = TCancelledFilter::OnlyCancelled;
    TRowWriter rows;
    search.RowAdded = [&](const TFoundRow &r) {
        if (search.Passes(r))
            rows.Add(r);
    };
    search.Search(criteria, files, dump);
    search.RowAdded = nullptr;

    out() << "PrintoutNo;RCPNo;Type;Date;File;StartLine;EndLine;Line\n";
    rows.Write();
    if (dump) {
        TDailyReportFormatter formatter;
        out() << '\n'
              << cp1250ToUnicode(QuickTaxReport(formatter, search.Totals()))
                     .replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    if (args.has(QStringLiteral("csv")))
        search.ExportCSV(args.value(QStringLiteral("csv")));
    if (args.has(QStringLiteral("inventory")) &&
        !search.SaveInventoryCSV(args.value(QStringLiteral("inventory"))))
        return 1;
    if (args.has(QStringLiteral("inventory-text"))) {
        const std::optional<QStringList> lines = search.InventoryText();
        if (!lines)
            return 1;
        out() << '\n';
        for (const QString &l : *lines)
            out() << l << '\n';
    }
    return search.AllRows().isEmpty() ? 1 : 0;
}

TRegistrar r(
    {QStringLiteral("search"),
     QStringLiteral("search KATALOG|PLIK_ZRZUTU ") + QString::fromLatin1(SearchOptionsSynopsis) +
         QStringLiteral(" [--hide-cancelled|--only-cancelled] [--csv PLIK] [--inventory PLIK] "
                        "[--inventory-text]"),
     QStringLiteral("wyszukuje paragony i faktury we wszystkich plikach katalogu lub w pliku zrzutu; eksport "
                    "CSV i inwentaryzacja"),
     runSearch});

} // namespace

} // namespace pelmar::cli
