// Unit uDailyReportExtractor: daily reports read from printout text.
#include "core/analysis/DailyReportExtractor.h"

#include "core/analysis/IntList.h"
#include "core/analysis/LineWindow.h"
#include "core/analysis/ReceiptHits.h"
#include "core/analysis/PrintoutSlices.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"
#include "core/formats/IDFile.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>

namespace pelmar
{

namespace
{

// readBody throws EBadBodyLine for a body line that does not read, and its outer handlers let this
// type through before the general EPelmarError handler ends the body quietly.
PELMAR_DECLARE_ERROR(EBadBodyLine, EFileFormatError)

[[noreturn]] void fileFormatError()
{
    throw EFileFormatError(QStringLiteral("Błędny format pliku"));
}

// Whether a header names a copy version with line prefixes.
bool hasLinePrefix(const TReportFileHeader &aHeader)
{
    // The copy version from the header must be at least 1.0.400 for lines to carry a prefix;
    // "1.0.399" gives false. A version text that does not convert or parse also counts as no
    // prefix.
    try {
        return VersionAtLeast(StrToVersion(unicodeToCp1250(aHeader.ECopyVersion)), TVersion{1, 0, 400});
    } catch (const EPelmarError &) {
        return false;
    } catch (const std::exception &) {
        return false;
    }
}

// Whether the data file's header reads and names a copy version with line prefixes.
bool hasLinePrefix(const QByteArray &aData)
{
    // The header is parsed from the raw data each time; any failure to read it means the lines are
    // kept unchanged.
    try {
        TReportFileHeader header;
        ParseReportFileHeader(aData, header);
        return hasLinePrefix(header);
    } catch (const EPelmarError &) {
        return false; // not a report file, or a version that does not read: lines as they are
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

bool HasECopyLinePrefix(const QByteArray &aData)
{
    return hasLinePrefix(aData);
}

using namespace slices;

// ---------------------------------------------------------------------------------------------
// Loading

void TDailyReportExtractor::filterLines(TPrintoutLines &aLines, bool aWithMarkers)
{
    // The header is checked before IsEmpty, but aLines[0] is read only when there is a line.
    // CutPrefix drops the 8-byte prefix and limits lines to the first line's length; markers are
    // blanked only when the caller asks.
    if (!hasLinePrefix(aLines.Data()) || aLines.IsEmpty())
        return;
    aLines.CutPrefix(8, aLines[0].size());
    if (aWithMarkers)
        aLines.BlankAllMarkers();
}

TPrintoutLines TDailyReportExtractor::FilterECopyFile(const QString &aFileName, bool aWithMarkers)
{
    // Static and apart from the held lines, so it can run on files other than the one the
    // extractor caches.
    TPrintoutLines lines;
    lines.LoadFile(aFileName);
    filterLines(lines, aWithMarkers);
    return lines;
}

TPrintoutLines TDailyReportExtractor::FilterECopyData(QByteArray aData, bool aWithMarkers)
{
    TPrintoutLines lines = TPrintoutLines::FromData(std::move(aData));
    filterLines(lines, aWithMarkers);
    return lines;
}

const TPrintoutLines &TDailyReportExtractor::Lines(const QString &aFileName)
{
    // FLoaded is cleared before loading, so if LoadFile throws, the next call loads again instead
    // of treating half-read buffers as the named file.
    if (!FLoaded || aFileName != FFileNameLoaded) {
        FLoaded = false;
        FLines.LoadFile(aFileName); // into the held buffers
        filterLines(FLines, false);
        FFileNameLoaded = aFileName;
        FLoaded = true;
    }
    return FLines;
}

void TDailyReportExtractor::SetLines(const QString &aFileName, TPrintoutLines aLines)
{
    // The lines are taken as given, without filterLines, so the caller passes them already
    // filtered. Parse later uses them as they are because the name now matches.
    FLines = std::move(aLines);
    FFileNameLoaded = aFileName;
    FLoaded = true;
}

// ---------------------------------------------------------------------------------------------
// Small extractions

QByteArray TDailyReportExtractor::ExtractNIP(const QString &aFileName)
{
    Lines(aFileName);
    return {};
}

QByteArray TDailyReportExtractor::ExtractSerialNumber(const QString &aFileName)
{
    // The search runs from the last line back, so the latest mark wins. The text from two bytes
    // after the mark's start is trimmed and has its blanks removed.
    const TPrintoutLines &L = Lines(aFileName);
    static const QByteArray kMark = QByteArray(" ") + mk::UniqueNo;
    for (qsizetype i = L.Count() - 1; i >= 0; --i) {
        const QByteArrayView s = L[i];
        const qsizetype p = s.indexOf(kMark);
        if (p >= 0)
            return RemoveBlanks(TrimView(from0(s, p + 2)));
    }
    return {};
}

QByteArray TDailyReportExtractor::ExtractDailyHashNumber(const QString &aFileName)
{
    const TPrintoutLines &L = Lines(aFileName);
    // The marker is known to be in line i, so the indexOf below is never -1 and first() takes the
    // text in front of it.
    const qsizetype i = L.LastIndexOfLineContaining(mk::CtrlCode);
    if (i < 0)
        return {};
    const QByteArrayView s = L[i];
    QByteArrayView code = TrimView(s.first(s.indexOf(mk::CtrlCode)));
    // A short group in front of the code (a label) lies before the middle and is dropped.
    const qsizetype blank = code.indexOf(' ');
    // The first group is dropped only when it ends before the middle. "KOD 1A2B3C4D": blank 3,
    // 2*4=8 < 12, so it is dropped. "KOD 12": 8 < 6 fails, so "KOD12" is kept and the hex test
    // below rejects it.
    if (blank >= 0 && 2 * (blank + 1) < code.size())
        code = code.sliced(blank);
    // A control code is hexadecimal; anything else before the marker is no code at all.
    const QByteArray result = RemoveBlanks(code);
    const bool hex = std::all_of(result.begin(), result.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
    });
    return hex ? result : QByteArray();
}

int TDailyReportExtractor::computeLineLen()
{
    const qsizetype n = FLines.Count();
    // At least eight lines are needed, because the last eight are inspected.
    if (n < 8)
        throw EListError(QStringLiteral("Błędny format pliku: za mało wierszy wydruku (%1)").arg(n));
    for (qsizetype i = n - 1; i >= n - 8; --i) {
        const qsizetype len = FLines[i].size();
        if (len > 1)
            FLineLen = static_cast<int>(len);
    }
    return FLineLen;
}

int TDailyReportExtractor::GetPrintoutLen(const QString &aFileName)
{
    Lines(aFileName);
    return computeLineLen();
}

void TDailyReportExtractor::addRecord(const RFMRecord &aRecord) const
{
    // A held-record list takes precedence over the callback. With neither set, the record is
    // dropped. The callback receives its own copy.
    if (FHeldRecords)
        FHeldRecords->push_back(aRecord);
    else if (FAddRecord)
        FAddRecord(RFMRecord(aRecord));
}

void TDailyReportExtractor::addRecord(RFMRecord &&aRecord) const
{
    if (FHeldRecords)
        FHeldRecords->push_back(std::move(aRecord));
    else if (FAddRecord)
        FAddRecord(std::move(aRecord));
}

// ---------------------------------------------------------------------------------------------
// Daily report

void TDailyReportExtractor::readRateTable(qsizetype &q, RFMRecord &aRecord, bool aFirstFile)
{
    // Only for the first file are all rate slots reset to "99,99" and marked empty before the
    // table is read, so rates it does not list keep these values.
    if (aFirstFile) {
        aRecord.Status.PTUStat.fill(QByteArrayLiteral("99,99"));
        aRecord.Status.PTUUsed.fill(tsEmpty);
    }
    try {
        for (;;) {
            // The table ends at a line whose second byte (as CharAt counts) is '~'. Any
            // EPelmarError thrown while reading a line also ends it, and q is left on the line
            // that stopped it.
            const QByteArrayView s = FLines.At(q);
            if (CharAt(s, 1) == '~')
                break;
            char letter = 0;
            QByteArray value;
            // A "PTU" line gives its letter at position 7 and its rate from 8 onward. Any other
            // line gives only a letter, and the rate is the fixed text "98.99".
            if (mid1(s, 2, 3) == QByteArrayView("PTU")) {
                letter = CharAt(s, 7);
                value = trimmedCopy(mid1(s, 8, s.size() - 8));
            } else {
                letter = CharAt(s, 2);
                value = QByteArrayLiteral("98.99");
            }
            const int x = rateIndex(letter);
            if (x < 0)
                fileFormatError();
            aRecord.PTU[static_cast<size_t>(x)] = value;
            ++q;
        }
    } catch (const EPelmarError &) {
        // the table ends here; the record keeps what was read
    }
    // The first file emits a rate-change copy of the record as read so far. The type is then
    // restored, so the caller's record keeps its kind.
    if (aFirstFile) {
        const TFMRecordType kind = aRecord.RecordType;
        aRecord.RecordType = fmrtPTUChange;
        addRecord(aRecord);
        aRecord.RecordType = kind;
    }
}

void TDailyReportExtractor::readBody(qsizetype &q, RFMRecord &R)
{
    // saved is the line after the first '~' separator. cumulative marks the section whose heading
    // contains "NARASTAJĄCO".
    bool cumulative = false;
    qsizetype saved = -1;
    const QByteArray &kCumulative = W1250("NARASTAJĄCO");
    const QByteArray &kDue = W1250("Należność:");
    const QByteArray &kPricings = W1250("Ilość wycen:");
    const QByteArray &kCancelledPricings = W1250("Ilość anul. wycen:");
    const QByteArray &kCharges = W1250("Opłaty razem:");
    // An empty text counts as 0. A sale of 100,00 and a tax of 23,00 for the same letter leave
    // Total holding their sum.
    auto addTo = [](QByteArray &aText, TAmount aValue) {
        const TAmount old = aText.isEmpty() ? 0 : ParseAmount(aText);
        aText = AmountToText(old + aValue);
    };
    try {
        for (;;) {
            QByteArrayView s = FLines.At(q);
            // A separator that ends the cumulative section sends q back to saved, the line after
            // the first separator, which is where the caller reads the day's totals. A body that
            // ends by an error leaves q where it stopped instead.
            if (s.contains('~')) {
                if (cumulative) {
                    q = saved;
                    return;
                }
                cumulative = FLines.At(q + 1).contains(kCumulative);
                ++q;
                if (saved < 0)
                    saved = q;
                s = FLines.At(q);
            }
            // A line of the body that does not read changes the day's totals: it is an error
            // that names the file and the line, never the quiet end of the body.
            try {
                // Only errors raised while reading this line are reported with the file and line.
                // Errors from FLines.At above fall outside this try and reach the outer handlers
                // instead.
                enum { kNone, kSales, kTax } kind = kNone;
                char letter = 0;
                TAmount v = 0;
                if (mid1(s, 2, 3) == QByteArrayView("SP.")) {
                    letter = CharAt(s, 8);
                    v = ParseAmount(AsBytes(s));
                    kind = kSales;
                } else if (mid1(s, 2, 5) == QByteArrayView("Kwota")) {
                    letter = CharAt(s, 12);
                    v = ParseAmount(AsBytes(s));
                    kind = kTax;
                }
                const int x = rateIndex(letter);
                // ux is used only where x >= 0 has been checked.
                const auto ux = static_cast<size_t>(x);
                // An invoice line with an unknown letter is skipped. A non-invoice sale or tax
                // line with an unknown letter is an error only in the day's section; the
                // cumulative section ignores it.
                if (s.contains(QByteArrayView("FV"))) {
                    if (kind != kNone && x >= 0) {
                        if (cumulative) {
                            R.TotalInvoicePTU[ux] = AmountToText(v);
                        } else {
                            if (kind == kSales)
                                R.InvoiceSale[ux] = AmountToText(v);
                            addTo(R.TotalInvoice[ux], v);
                        }
                    }
                } else if (kind != kNone) {
                    if (cumulative) {
                        if (x >= 0)
                            R.TotalPTURate[ux] = FormatAmount(v);
                    } else {
                        if (x < 0)
                            fileFormatError();
                        if (kind == kSales)
                            R.Sale[ux] = AmountToText(v);
                        addTo(R.Total[ux], v);
                    }
                } else if (UpperCaseCp1250(mid1(s, 2, 8)) == "SUMA PTU") {
                    if (cumulative)
                        R.TotalTaxFromBegin = AmountToText(ParseAmount(AsBytes(s)));
                    else
                        R.TotalTax = FormatAmount(ParseAmount(AsBytes(s)));
                } else if (s.contains(kDue)) {
                    if (cumulative)
                        R.TotalSaleFromBegin = AmountToText(ParseAmount(AsBytes(s)));
                    else
                        R.TotalSale = FormatAmount(ParseAmount(AsBytes(s)));
                } else if (s.contains(kCharges)) {
                    // The charges line clears both pricing counts, so only count lines that come
                    // after it survive.
                    R.Charge = FormatAmount(ParseAmount(AsBytes(s)));
                    R.PricingCount = 0;
                    R.CanceledPricingCount = 0;
                } else if (s.contains(kPricings)) {
                    R.PricingCount = StrToInt(trailingDigits(s));
                } else if (s.contains(kCancelledPricings)) {
                    R.CanceledPricingCount = StrToInt(trailingDigits(s));
                }
            } catch (const EPelmarError &e) {
                // q + 1 gives the line number counted from 1, next to the trimmed text of the
                // line.
                throw EBadBodyLine(QStringLiteral("Błędny format pliku %1, wiersz %2: %3 (%4)")
                                       .arg(FFileNameLoaded)
                                       .arg(q + 1)
                                       .arg(cp1250ToUnicode(AsBytes(TrimView(s))), e.message()));
            }
            ++q;
        }
    } catch (const EBadBodyLine &) {
        throw;
    } catch (const EPelmarError &) {
        // the body ends where it stood
    }
}

void TDailyReportExtractor::readReset(qsizetype &q)
{
    RFMRecord X;
    // A reset block has a fixed layout: the date at offset 6 two lines down, then its number, its
    // reason, and an optional note that the goods base was not zeroed. q then moves past all six
    // lines.
    X.Date = ParseDateTimeStrict(AsBytes(TrimView(from0(FLines.At(q + 2), 6))));
    X.ResetNumber = trailingDigits(FLines.At(q + 3));
    X.ResetReason = trimmedCopy(FLines.At(q + 4));
    if (FLines.At(q + 5).contains(QByteArrayView("Baza Tow. niezerowana")))
        X.ResetDBCount = QByteArrayLiteral("1");
    X.RecordType = fmrtRAMReset;
    addRecord(X);
    q += 6;
}

RFMRecord TDailyReportExtractor::Parse(const QString &aFileName, bool aFirstFile)
{
    // Lines held already (the first file, or lines given by SetLines) are parsed as they are.
    RFMRecord result;
    // The short-circuit skips parseTail whenever the named file's lines are already held.
    // Otherwise a successful parseTail supplies the result, and the whole file is parsed only when
    // it fails.
    FTailOnly = !(FLoaded && aFileName == FFileNameLoaded) && parseTail(aFileName, aFirstFile, result);
    if (FTailOnly)
        return result;
    return ParseWhole(aFileName, aFirstFile);
}

RFMRecord TDailyReportExtractor::ParseWhole(const QString &aFileName, bool aFirstFile)
{
    // FTailOnly is cleared here as well, so a direct call reports a whole parse.
    FTailOnly = false;
    Lines(aFileName);
    return parseLines(aFirstFile);
}

RFMRecord TDailyReportExtractor::parseLines(bool aFirstFile, qsizetype aRateChange)
{
    RFMRecord R, R2, R3, R4;

    // A rate change printed in the day: its own record, dated with the report.
    bool rateChange = false;
    // kFindRateChange asks for a search. Any other value is taken as the index of the rate-change
    // title, and a negative one means there is none.
    const qsizetype k =
        aRateChange != kFindRateChange
            ? aRateChange
            : FLines.IndexOfLineContaining(QByteArrayView("Z M I A N A   S T A W E K   P T U"));
    // The first file's rate table is emitted by readRateTable instead. Here the table starts three
    // lines below the title.
    if (k >= 0 && !aFirstFile) {
        qsizetype q3 = k + 3;
        readRateTable(q3, R3, false);
        R3.RecordType = fmrtPTUChange;
        rateChange = true;
    }

    if (FLines.Count() < 10)
        fileFormatError();
    // The report is taken from the last paragraph mark. The line after it holds the printout
    // number and the first date.
    const qsizetype paragraph = FLines.LastIndexOfLineContaining(mk::Paragraph);
    if (paragraph < 0)
        fileFormatError();
    computeLineLen();
    qsizetype q = paragraph + 1;

    const QByteArrayView dateLine = FLines.At(q);
    R.ReportPrintoutNo = trailingDigits(dateLine);
    TDateTime D = ParseDate(dateLine);
    R.Date = D;
    // The rate change is emitted first, before the currency, end-of-data and report records, and
    // carries the report's date.
    if (rateChange) {
        R3.Date = D;
        addRecord(R3);
    }

    // Four lines on is the rate table, or a "~~~~" line just before it.
    q += 4;
    if (FLines.At(q).contains(QByteArrayView("~~~~")))
        ++q;
    readRateTable(q, R, aFirstFile);
    R.RecordType = fmrtNewDailyReport;
    // This passes the '~' line that ended the table.
    ++q;

    // Blocks in front of the report's date line; their titles may be letter-spaced, so they
    // are looked for without blanks.
    QByteArrayView line = FLines.At(q);
    QByteArray bare = RemoveBlanks(line);
    bool currency = false;
    bool endOfData = false;
    TDateTime fiscalization = 0;
    if (bare.contains("ZMIANAWALUTY")) {
        currency = true;
        const QByteArrayView c = FLines.At(q + 1);
        const qsizetype w = c.indexOf(QByteArrayView("Waluta:"));
        // Without "Waluta:", the name is read from offset 6.
        R2.Currency.Name = trimmedCopy(from0(c, (w >= 0 ? w : -1) + 7));
        // The change is dated as printed in front of "Waluta:"; the report's own date stands in
        // when that does not read (never the time of the import).
        TDateTime printed = 0;
        try {
            // When "Waluta:" is missing or at the very start, an empty view is parsed. If the date
            // does not read, it stays 0 and is replaced by the report's date below.
            printed = ParseDate(w > 0 ? c.first(w) : QByteArrayView());
        } catch (const EPelmarError &) {
        }
        R2.Date = printed;
        R2.Currency.RecordDate = printed;
        q += 3;
        line = FLines.At(q);
        bare = RemoveBlanks(line);
    }
    if (bare.contains("FISKALIZACJA")) {
        fiscalization = ParseDateTimeStrict(AsBytes(TrimView(FLines.At(q + 1))));
        q += 3;
        line = FLines.At(q);
        bare = RemoveBlanks(line);
    }
    if (bare.contains("KONIECTRYBUFISKALNEGO")) {
        R4.Date = ParseDateTimeStrict(AsBytes(TrimView(FLines.At(q + 1))));
        R4.RecordType = fmrtEndOfData;
        endOfData = true;
        q += 3;
        line = FLines.At(q);
    }
    // D now comes from the report's own date line and replaces the first date. R.Date already
    // carries the first date for any rate-change copy emitted earlier.
    D = ParseDate(line);
    R.ReportNumber = trailingDigits(line);
    if (currency && R2.Date == 0) {
        R2.Date = D;
        R2.Currency.RecordDate = D;
    }
    if (currency) {
        // Report number 1 makes the first currency setting. Any other number, or one that does not
        // read (taken as 0), makes a currency change.
        R2.RecordType = StrToIntDef(R.ReportNumber, 0) == 1 ? fmrtFirstCurrencySet : fmrtCurrencyChange;
        addRecord(R2);
    }

    // After readBody, q stands on the summary line. Its amount replaces any TotalSale read in the
    // body, and the next two lines give the receipt and invoice counts.
    q += 2;
    readBody(q, R);
    R.TotalSale = FormatAmount(ParseAmount(AsBytes(FLines.At(q))));
    R.ReceiptCount = trailingDigits(FLines.At(q + 1));
    R.InvoiceCount = trailingDigits(FLines.At(q + 2));
    q += 2;
    while (!FLines.At(q).endsWith('~'))
        ++q;

    // The tail.
    const QByteArray &kCancelledTotal = W1250("Wart. anul. paragonów");
    const QByteArray &kCancelledCount = W1250("Ilość anul. paragonów");
    // Most lines of the tail (the file's table of contents) hold none of the characters the
    // texts looked for begin with, and are passed over without a search for each.
    const auto mayHoldAText = [](QByteArrayView aLine) {
        // The letters are the first bytes of the texts looked for below. A new text starting with
        // another byte must be added here, or its lines will be passed over.
        return std::any_of(aLine.begin(), aLine.end(),
                           [](char c) { return c == 'Z' || c == 'W' || c == 'I' || c == mk::Time; });
    };
    while (q < FLines.Count()) {
        const QByteArrayView s = FLines[q];
        if (!mayHoldAText(s)) {
            ++q;
            continue;
        }
        qsizetype p = -1;
        if (s.contains(QByteArrayView("ZEROWANIE")) || s.contains(QByteArrayView("Z E R O W A N I E"))) {
            // readReset moves q past the whole reset block itself.
            readReset(q);
        } else if (s.contains(QByteArrayView("Wykonano zmiany"))) {
            R.DBChangeCount = trailingDigits(s);
            q += 2;
        } else if ((p = s.indexOf(mk::Time)) >= 0) {
            // Each line with the time mark adds its time to D, so the report date ends up carrying
            // the time of day.
            D += ParseTime(s.sliced(p + 1));
            ++q;
        } else if (s.contains(kCancelledTotal)) {
            R.CancelledReceiptTotal = AmountToText(ParseAmount(AsBytes(s)));
            ++q;
        } else if (s.contains(kCancelledCount)) {
            R.CancelledReceiptCount = trailingDigits(s);
            ++q;
        } else {
            ++q;
        }
    }

    // The date with time is stored last. The end-of-data record is emitted before the report
    // record itself, which is also returned.
    R.Date = D;
    if (fiscalization != 0)
        R.FiscalizationDate = fiscalization;
    if (endOfData)
        addRecord(R4);
    addRecord(R);
    return R;
}

// ---------------------------------------------------------------------------------------------
// Receipts

bool TDailyReportExtractor::ExtractReceipt(const TSearchRec &aSearchRec, const QString &aFileName,
                                           QByteArrayList *aLines, TReceipt &aReceipt,
                                           const TAddRcpData &aAddRcpData,
                                           const TAddRcpSummary &aAddRcpSummary)
{
    return ExtractReceipt(TReceiptCriteria(aSearchRec), aFileName, aLines, aReceipt, aAddRcpData,
                          aAddRcpSummary);
}

bool TDailyReportExtractor::ExtractReceipt(const TReceiptCriteria &aCriteria, const QString &aFileName,
                                           QByteArrayList *aLines, TReceipt &aReceipt,
                                           const TAddRcpData &aAddRcpData,
                                           const TAddRcpSummary &aAddRcpSummary)
{
    // Cleared before the file is read: a file that cannot be read leaves no figures behind.
    aReceipt.Taxes.fill(0);
    // The output lines are cleared here too, before Lines can throw.
    aReceipt.TaxRates.fill(0);
    if (aLines)
        aLines->clear();
    const TPrintoutLines &lines = Lines(aFileName);
    return ScanReceipts(aCriteria, lines, aFileName, aLines, aReceipt, aAddRcpData, aAddRcpSummary);
}

bool ExtractReceiptFromData(const TReceiptCriteria &aCriteria, const std::vector<TByteFinder> &aSignature,
                            const QByteArray &aData, const QString &aFileName, TReceipt &aReceipt,
                            const TAddRcpData &aAddRcpData, const TAddRcpSummary &aAddRcpSummary,
                            const TReportFileHeader *aHeader)
{
    aReceipt.Taxes.fill(0);
    aReceipt.TaxRates.fill(0);
    if (aSignature.empty() || aCriteria.OneDocMode) {
        // Every line is read: split them all at once.
        const TPrintoutLines lines = TDailyReportExtractor::FilterECopyData(
            QByteArray::fromRawData(aData.constData(), aData.size()), false);
        return ScanReceipts(aCriteria, lines, aFileName, nullptr, aReceipt, aAddRcpData, aAddRcpSummary);
    }
    // Most files of a search hold the text nowhere: they are done before their header is read
    // again for the line filter. Where each text first occurs goes on to the scan, which would
    // otherwise look for it from the start again.
    std::vector<qsizetype> first;
    first.reserve(aSignature.size());
    // Each finder searches the whole data once. The positions are handed to the scan so that it
    // starts at the first hit.
    for (const TByteFinder &f : aSignature)
        first.push_back(f.IndexIn(aData));
    if (std::all_of(first.begin(), first.end(), [](qsizetype p) { return p < 0; }))
        return false;
    // The line filter's cut: the prefix goes, and no line is kept longer than the first.
    const bool prefix = !aData.isEmpty() && (aHeader ? hasLinePrefix(*aHeader) : hasLinePrefix(aData));
    return ScanReceiptsAroundHits(aCriteria, aSignature, aData, prefix ? 8 : 0,
                                  prefix ? TLineWindow::LineEnd(aData, 0) : 0, aFileName, aReceipt,
                                  aAddRcpData, aAddRcpSummary, &first);
}

} // namespace pelmar
