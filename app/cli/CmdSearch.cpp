#include "Cli.h"
#include "CliFormat.h"
#include "CliJson.h"
#include "CliSearchOptions.h"

#include "core/analysis/DailyReportFormatter.h"
#include "core/archive/ArchiveLayout.h"
#include "core/archive/ReceiptSearch.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/LargePageBuffer.h"
#include "core/common/TextCodecs.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <limits>

namespace pelmar::cli
{

namespace
{

// The row's text is written straight into the buffer: a row has at most this many bytes besides
// its type and its file name.
constexpr qsizetype kRowNumbers = 6 * 12 + 32;

// The pairs of digits "00" to "99", for numbers written two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char *putNumber(char *aAt, int aValue)
{
    unsigned v = aValue < 0 ? 0u - static_cast<unsigned>(aValue) : static_cast<unsigned>(aValue);
    if (aValue < 0)
        *aAt++ = '-';
    int n = 1;
    for (unsigned bound = 10; n < 10 && v >= bound; bound *= 10)
        ++n;
    char *p = aAt + n;
    while (v >= 100) {
        const unsigned k = (v % 100) * 2;
        v /= 100;
        *--p = kDigitPairs[k + 1];
        *--p = kDigitPairs[k];
    }
    if (v >= 10) {
        *--p = kDigitPairs[v * 2 + 1];
        *--p = kDigitPairs[v * 2];
    } else {
        *--p = static_cast<char>('0' + v);
    }
    return aAt + n;
}

char *putTwo(char *aAt, int aValue)
{
    *aAt++ = static_cast<char>('0' + aValue / 10);
    *aAt++ = static_cast<char>('0' + aValue % 10);
    return aAt;
}

char *putBytes(char *aAt, const QByteArray &aBytes)
{
    std::memcpy(aAt, aBytes.constData(), static_cast<size_t>(aBytes.size()));
    return aAt + aBytes.size();
}

// ListDateTime in UTF-8, without the pattern's interpretation for every row; aOut is where the
// text goes when the date is out of the pattern's range. The rows of a file mostly share their
// day: the day's parts are kept from the row before (per thread).
char *putDateTime(char *aAt, TDateTime aValue, QByteArray &aOut)
{
    if (aValue == 0)
        return aAt;
    struct TDay {
        double Key = std::numeric_limits<double>::quiet_NaN();
        int Y = 0, M = 0, D = 0;
    };
    thread_local TDay day;
    const double key = std::trunc(aValue);
    if (!(key == day.Key)) {
        DecodeDate(aValue, day.Y, day.M, day.D);
        day.Key = key;
    }
    const int y = day.Y, m = day.M, d = day.D;
    int h = 0, n = 0, s = 0, z = 0;
    DecodeTime(aValue, h, n, s, z);
    const auto twoDigits = [](int v) { return v >= 0 && v <= 99; };
    if (y < 1000 || y > 9999 || !twoDigits(m) || !twoDigits(d) || !twoDigits(h) || !twoDigits(n)) {
        // Rare: through the buffer, with room made for the text.
        const QByteArray text = ListDateTime(aValue).toUtf8();
        const qsizetype at = aAt - aOut.data();
        aOut.resize(aOut.size() + text.size());
        return putBytes(aOut.data() + at, text);
    }
    aAt = putTwo(aAt, d);
    *aAt++ = '-';
    aAt = putTwo(aAt, m);
    *aAt++ = '-';
    aAt = putNumber(aAt, y);
    *aAt++ = ' ';
    aAt = putTwo(aAt, h);
    *aAt++ = ':';
    return putTwo(aAt, n);
}

// A found row as its output line. Runs on the search's worker threads, several at once; the
// texts it keeps from row to row (the file's name and the type in UTF-8) are kept per thread.
void appendRow(const TFoundRow &r, QByteArray &b)
{
    struct TTexts {
        QString File;
        QByteArray FileUtf8;
        QString Type;
        QByteArray TypeUtf8;
    };
    thread_local TTexts t;
    if (r.File.constData() != t.File.constData() || r.File != t.File) {
        t.File = r.File;
        t.FileUtf8 = r.File.toUtf8();
    }
    if (r.Type.constData() != t.Type.constData() || r.Type != t.Type) {
        t.Type = r.Type;
        t.TypeUtf8 = r.Type.toUtf8();
    }
    const qsizetype start = b.size();
    b.resize(start + kRowNumbers + t.TypeUtf8.size() + t.FileUtf8.size());
    char *p = b.data() + start;
    p = putNumber(p, r.PrintoutNo);
    *p++ = ';';
    p = putNumber(p, r.RCPNo);
    *p++ = ';';
    p = putBytes(p, t.TypeUtf8);
    *p++ = ';';
    p = putDateTime(p, r.Date, b);
    *p++ = ';';
    p = putBytes(p, t.FileUtf8);
    *p++ = ';';
    p = putNumber(p, r.StartLine);
    *p++ = ';';
    p = putNumber(p, r.EndLine);
    *p++ = ';';
    p = putNumber(p, r.Line);
    *p++ = '\n';
    b.resize(p - b.data());
}

// The found rows' lines, as the search hands them over file by file, kept until the search has
// ended (a search may find hundreds of thousands), in memory taken in large pages. Pieces of a
// fixed size: rows are never copied to grow the store.
class TRowWriter
{
public:
    void Add(QByteArrayView aText)
    {
        while (!aText.isEmpty()) {
            if (FPieces.empty() || FPieces.back().Size() == kPiece) {
                FPieces.emplace_back();
                FPieces.back().Reserve(kPiece);
            }
            TLargePageBuffer &piece = FPieces.back();
            const qsizetype take = std::min(aText.size(), kPiece - piece.Size());
            piece.Append(aText.first(take));
            aText = aText.sliced(take);
        }
    }

    // After whatever out() holds.
    void Write()
    {
        for (const TLargePageBuffer &piece : FPieces)
            WriteOut(QByteArray::fromRawData(piece.View().data(), piece.Size()));
        FPieces.clear();
    }

private:
    static constexpr qsizetype kPiece = 32 << 20;
    std::deque<TLargePageBuffer> FPieces;
};

// --json: the found rows, the tax summary of a dump, the inventory when asked.
// False when the inventory cannot be made (nothing written then).
bool writeJson(TReceiptSearch &aSearch, bool aDump, bool aInventory)
{
    std::optional<QStringList> inventory;
    if (aInventory && !(inventory = aSearch.InventoryText()))
        return false;
    TJsonWriter json;
    const QList<TFoundRow> found = aSearch.Rows();
    json.Field("Found", qint64(found.size())).BeginArray("Rows");
    for (const TFoundRow &r : found)
        json.BeginObject()
            .Field("PrintoutNo", r.PrintoutNo)
            .Field("RCPNo", r.RCPNo)
            .Field("Type", r.Type)
            .Field("Date", ListDateTime(r.Date))
            .Field("File", r.File)
            .Field("StartLine", r.StartLine)
            .Field("EndLine", r.EndLine)
            .Field("Line", r.Line)
            .EndObject();
    json.EndArray();
    if (aDump) {
        TDailyReportFormatter formatter;
        json.Field("TaxReport", cp1250ToUnicode(QuickTaxReport(formatter, aSearch.Totals()))
                                    .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
    }
    if (inventory)
        json.Field("Inventory", *inventory);
    json.Write();
    return true;
}

int runSearch(const QStringList &aArgs)
{
    auto options = SearchOptions();
    options.insert(QStringLiteral("hide-cancelled"), TArgs::Flag);
    options.insert(QStringLiteral("only-cancelled"), TArgs::Flag);
    options.insert(QStringLiteral("csv"), TArgs::Value);
    options.insert(QStringLiteral("inventory"), TArgs::Value);
    options.insert(QStringLiteral("inventory-text"), TArgs::Flag);
    options.insert(QStringLiteral("json"), TArgs::Flag);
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
    // The list is kept only for what reads it after the search.
    search.KeepRows = args.has(QStringLiteral("csv")) || args.has(QStringLiteral("inventory")) ||
                      args.has(QStringLiteral("inventory-text"));
    const bool json = args.has(QStringLiteral("json"));
    TRowWriter rows;
    if (json) {
        search.KeepRows = true;
    } else {
        search.FormatRow = appendRow;
        search.RowsText = [&](QByteArrayView aText) { rows.Add(aText); };
    }
    const int found = search.Search(criteria, files, dump);
    search.FormatRow = nullptr;
    search.RowsText = nullptr;
    if (json) {
        if (!writeJson(search, dump, args.has(QStringLiteral("inventory-text"))))
            return 1;
        if (args.has(QStringLiteral("csv")))
            search.ExportCSV(args.value(QStringLiteral("csv")));
        if (args.has(QStringLiteral("inventory")) &&
            !search.SaveInventoryCSV(args.value(QStringLiteral("inventory"))))
            return 1;
        return found == 0 ? 1 : 0;
    }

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
    return found == 0 ? 1 : 0;
}

TRegistrar r(
    {QStringLiteral("search"),
     QStringLiteral("search KATALOG|PLIK_ZRZUTU ") + QString::fromLatin1(SearchOptionsSynopsis) +
         QStringLiteral(" [--hide-cancelled|--only-cancelled] [--csv PLIK] [--inventory PLIK] "
                        "[--inventory-text] [--json]"),
     QStringLiteral("wyszukuje paragony i faktury we wszystkich plikach katalogu lub w pliku zrzutu; eksport "
                    "CSV i inwentaryzacja"),
     runSearch});

} // namespace

} // namespace pelmar::cli
