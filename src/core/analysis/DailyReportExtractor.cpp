#include "core/analysis/DailyReportExtractor.h"

#include "core/analysis/IntList.h"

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

PELMAR_DECLARE_ERROR(EBadBodyLine, EFileFormatError)

[[noreturn]] void fileFormatError()
{
    throw EFileFormatError(QStringLiteral("Błędny format pliku"));
}

int rateIndex(char aLetter)
{
    return aLetter >= 'A' && aLetter <= 'G' ? aLetter - 'A' : -1;
}

// Characters aFrom..aFrom+aLen-1 (1-based), clipped to the text.
QByteArrayView mid1(QByteArrayView aText, qsizetype aFrom, qsizetype aLen)
{
    const qsizetype b = aFrom - 1;
    if (b < 0 || b >= aText.size() || aLen <= 0)
        return {};
    return aText.sliced(b, qMin(aLen, aText.size() - b));
}

QByteArrayView from0(QByteArrayView aText, qsizetype aFrom)
{
    return aFrom >= aText.size() ? QByteArrayView() : aText.sliced(qMax<qsizetype>(aFrom, 0));
}

QByteArray trimmedCopy(QByteArrayView aText)
{
    return TrimView(aText).toByteArray();
}

QByteArray trailingDigits(QByteArrayView aText)
{
    const QByteArray t = TrailingDigits(AsBytes(aText));
    return QByteArray(t.constData(), t.size()); // a copy, never a view into the lines
}

// Whether the data file's header reads and names a copy version with line prefixes.
bool hasLinePrefix(const QByteArray &aData)
{
    try {
        TReportFileHeader header;
        ParseReportFileHeader(aData, header);
        return VersionAtLeast(StrToVersion(unicodeToCp1250(header.ECopyVersion)), TVersion{1, 0, 400});
    } catch (const EPelmarError &) {
        return false; // not a report file, or a version that does not read: lines as they are
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Loading

void TDailyReportExtractor::filterLines(TPrintoutLines &aLines, bool aWithMarkers)
{
    if (!hasLinePrefix(aLines.Data()) || aLines.IsEmpty())
        return;
    aLines.CutPrefix(8, aLines[0].size());
    if (aWithMarkers)
        aLines.BlankAllMarkers();
}

TPrintoutLines TDailyReportExtractor::FilterECopyFile(const QString &aFileName, bool aWithMarkers)
{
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
    const qsizetype i = L.LastIndexOfLineContaining(mk::CtrlCode);
    if (i < 0)
        return {};
    const QByteArrayView s = L[i];
    QByteArrayView code = TrimView(s.first(s.indexOf(mk::CtrlCode)));
    // A short group in front of the code (a label) lies before the middle and is dropped.
    const qsizetype blank = code.indexOf(' ');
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
    if (FAddRecord)
        FAddRecord(aRecord);
}

// ---------------------------------------------------------------------------------------------
// Daily report

void TDailyReportExtractor::readRateTable(qsizetype &q, RFMRecord &aRecord, bool aFirstFile)
{
    if (aFirstFile) {
        aRecord.Status.PTUStat.fill(QByteArrayLiteral("99,99"));
        aRecord.Status.PTUUsed.fill(tsEmpty);
    }
    try {
        for (;;) {
            const QByteArrayView s = FLines.At(q);
            if (CharAt(s, 1) == '~')
                break;
            char letter = 0;
            QByteArray value;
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
    if (aFirstFile) {
        const TFMRecordType kind = aRecord.RecordType;
        aRecord.RecordType = fmrtPTUChange;
        addRecord(aRecord);
        aRecord.RecordType = kind;
    }
}

void TDailyReportExtractor::readBody(qsizetype &q, RFMRecord &R)
{
    bool cumulative = false;
    qsizetype saved = -1;
    const QByteArray &kCumulative = W1250("NARASTAJĄCO");
    const QByteArray &kDue = W1250("Należność:");
    const QByteArray &kPricings = W1250("Ilość wycen:");
    const QByteArray &kCancelledPricings = W1250("Ilość anul. wycen:");
    const QByteArray &kCharges = W1250("Opłaty razem:");
    auto addTo = [](QByteArray &aText, TAmount aValue) {
        const TAmount old = aText.isEmpty() ? 0 : ParseAmount(aText);
        aText = AmountToText(old + aValue);
    };
    try {
        for (;;) {
            QByteArrayView s = FLines.At(q);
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
                const auto ux = static_cast<size_t>(x);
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
                    R.Charge = FormatAmount(ParseAmount(AsBytes(s)));
                    R.PricingCount = 0;
                    R.CanceledPricingCount = 0;
                } else if (s.contains(kPricings)) {
                    R.PricingCount = StrToInt(trailingDigits(s));
                } else if (s.contains(kCancelledPricings)) {
                    R.CanceledPricingCount = StrToInt(trailingDigits(s));
                }
            } catch (const EPelmarError &e) {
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
    Lines(aFileName);
    RFMRecord R, R2, R3, R4;

    // A rate change printed in the day: its own record, dated with the report.
    bool rateChange = false;
    const qsizetype k = FLines.IndexOfLineContaining(QByteArrayView("Z M I A N A   S T A W E K   P T U"));
    if (k >= 0 && !aFirstFile) {
        qsizetype q3 = k + 3;
        readRateTable(q3, R3, false);
        R3.RecordType = fmrtPTUChange;
        rateChange = true;
    }

    if (FLines.Count() < 10)
        fileFormatError();
    const qsizetype paragraph = FLines.LastIndexOfLineContaining(mk::Paragraph);
    if (paragraph < 0)
        fileFormatError();
    computeLineLen();
    qsizetype q = paragraph + 1;

    const QByteArrayView dateLine = FLines.At(q);
    R.ReportPrintoutNo = trailingDigits(dateLine);
    TDateTime D = ParseDate(dateLine);
    R.Date = D;
    if (rateChange) {
        R3.Date = D;
        addRecord(R3);
    }

    q += 4;
    if (FLines.At(q).contains(QByteArrayView("~~~~")))
        ++q;
    readRateTable(q, R, aFirstFile);
    R.RecordType = fmrtNewDailyReport;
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
        R2.Currency.Name = trimmedCopy(from0(c, (w >= 0 ? w : -1) + 7));
        // The change is dated as printed in front of "Waluta:"; the report's own date stands in
        // when that does not read (never the time of the import).
        TDateTime printed = 0;
        try {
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
    D = ParseDate(line);
    R.ReportNumber = trailingDigits(line);
    if (currency && R2.Date == 0) {
        R2.Date = D;
        R2.Currency.RecordDate = D;
    }
    if (currency) {
        R2.RecordType = StrToIntDef(R.ReportNumber, 0) == 1 ? fmrtFirstCurrencySet : fmrtCurrencyChange;
        addRecord(R2);
    }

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
    while (q < FLines.Count()) {
        const QByteArrayView s = FLines[q];
        qsizetype p = -1;
        if (s.contains(QByteArrayView("ZEROWANIE")) || s.contains(QByteArrayView("Z E R O W A N I E"))) {
            readReset(q);
        } else if (s.contains(QByteArrayView("Wykonano zmiany"))) {
            R.DBChangeCount = trailingDigits(s);
            q += 2;
        } else if ((p = s.indexOf(mk::Time)) >= 0) {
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

namespace
{

QByteArrayView quantityText(QByteArrayView aText)
{
    const QByteArrayView t = TrimView(aText);
    const qsizetype p = t.indexOf(' '); // the text after it holds the quantity
    if (p < 0)
        return t;
    qsizetype from = p + 1;
    if (CharAt(t, p + 2) == 'K') {
        const qsizetype next = t.indexOf(' ', p + 2);
        from = next >= 0 ? next + 1 : 0;
    }
    return from0(t, from);
}

} // namespace

bool TryParseQuantity(QByteArrayView aText, TAmount &aValue)
{
    return TryParseSignedAmount(quantityText(aText), aValue) && aValue != 0;
}

TAmount ParseQuantity(QByteArrayView aText)
{
    const TAmount q = ParseSignedAmount(quantityText(aText));
    if (q == 0)
        throw EConvertError(QStringLiteral("Brak ilości"));
    return q;
}

bool TryParseItemTotal(QByteArrayView aText, TAmount &aValue)
{
    const qsizetype p = aText.indexOf(mk::ItemTotal);
    return p >= 0 && TryParseSignedAmount(TrimView(aText.sliced(p + 1)), aValue);
}

TAmount ParseItemTotal(QByteArrayView aText)
{
    const QByteArrayView t = TrimView(aText);
    const qsizetype p = t.indexOf(mk::ItemTotal);
    if (p < 0)
        throw EConvertError(QStringLiteral("Błąd: pole total nie znalezione"));
    return ParseSignedAmount(t.sliced(p + 1));
}

QByteArray ItemRate(QByteArrayView aLine, qsizetype aMarker)
{
    const qsizetype last = aMarker - 3; // the rate ends two characters before the marker
    for (qsizetype b = last; b >= 0; --b) {
        if (aLine[b] == ' ') {
            QByteArray rate = aLine.sliced(b + 1, last - b).toByteArray();
            if (rate == "ZW")
                rate = QByteArrayLiteral("ZW. ");
            return rate;
        }
    }
    return {};
}

TAmount AmountBeforeMarker(QByteArrayView aLine, qsizetype aMarker)
{
    for (qsizetype b = aMarker - 1; b >= 0; --b) {
        if (aLine[b] == ' ') {
            const QByteArrayView amount = aLine.sliced(b + 1, aMarker - 1 - b);
            // Nothing between the blank and the marker is no amount, not a broken one.
            return amount.isEmpty() ? 0 : ParseCurrencyText(amount);
        }
    }
    return 0;
}

namespace
{

// One pass over a line tells which markers it holds.
enum : unsigned {
    bEnd = 1u << 0,
    bItemTotal = 1u << 1,
    bUniqueNo = 1u << 2,
    bNoBreak = 1u << 3,
    bRateTax = 1u << 4,
    bTaxTotal = 1u << 5,
    bEllipsis = 1u << 6,
    bMiddleDot = 1u << 7,
    bCtrlCode = 1u << 8,
    bTime = 1u << 9,
    bReceipt = 1u << 10,
    bPharmacy = 1u << 11,
    bHash = 1u << 12,  // '#': "## STORNO ##", "## NIEFISKALNY ##"
    bColon = 1u << 13, // "Data ...:"
    bS = 1u << 14,     // 's' or 'S': "SUMA PTU"
    bK = 1u << 15,     // 'K': "F A K T U R A"
};

struct TMaskTable {
    std::array<unsigned, 256> Bits{};
    TMaskTable()
    {
        auto set = [&](char c, unsigned b) { Bits[static_cast<unsigned char>(c)] |= b; };
        set(mk::EndMark, bEnd);
        set(mk::ItemTotal, bItemTotal);
        set(mk::UniqueNo, bUniqueNo);
        set(mk::NoBreak, bNoBreak);
        set(mk::RateTax, bRateTax);
        set(mk::TaxTotal, bTaxTotal);
        set(mk::Ellipsis, bEllipsis);
        set(mk::MiddleDot, bMiddleDot);
        set(mk::CtrlCode, bCtrlCode);
        set(mk::Time, bTime);
        set(mk::Receipt, bReceipt);
        set(mk::Pharmacy, bPharmacy);
        set('#', bHash);
        set(':', bColon);
        set('s', bS);
        set('S', bS);
        set('K', bK);
    }
};

unsigned lineMask(QByteArrayView s)
{
    static const TMaskTable t;
    unsigned m = 0;
    for (const char c : s)
        m |= t.Bits[static_cast<unsigned char>(c)];
    return m;
}

constexpr int kNoUpperBound = 1048575;

// Containment for short lines: the first byte by memchr, then the rest.
bool containsBytes(QByteArrayView aLine, QByteArrayView aNeedle)
{
    const qsizetype n = aNeedle.size();
    if (n == 0)
        return true;
    const char *p = aLine.data();
    const char *end = p + aLine.size() - n + 1;
    while (p < end) {
        p = static_cast<const char *>(std::memchr(p, aNeedle[0], static_cast<size_t>(end - p)));
        if (!p)
            return false;
        if (std::memcmp(p + 1, aNeedle.data() + 1, static_cast<size_t>(n - 1)) == 0)
            return true;
        ++p;
    }
    return false;
}

// Single-character texts shared, so that an item's rate costs no allocation.
const QByteArray &oneChar(char aChar)
{
    static const std::array<QByteArray, 256> kChars = [] {
        std::array<QByteArray, 256> a;
        for (int i = 0; i < 256; ++i)
            a[static_cast<size_t>(i)] = QByteArray(1, static_cast<char>(i));
        return a;
    }();
    return kChars[static_cast<unsigned char>(aChar)];
}

QByteArrayView TrimBlanksFront(QByteArrayView aText)
{
    qsizetype i = 0;
    while (i < aText.size() && aText[i] == ' ')
        ++i;
    return aText.sliced(i);
}

// ParseAmount of the line without its blanks.
TAmount amountWithoutBlanks(QByteArrayView aLine)
{
    TAmount v = 0;
    if (TryAmountAtEnd(aLine, v, true))
        return v;
    return ParseAmount(RemoveBlanks(aLine)); // raises the same error
}

// TrailingDigits without a copy.
QByteArrayView trailingDigitsView(QByteArrayView aText)
{
    const QByteArrayView s = TrimView(aText);
    qsizetype i = s.size();
    while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9')
        --i;
    return i == 0 ? QByteArrayView() : s.sliced(i);
}

} // namespace

bool TDailyReportExtractor::ExtractReceipt(const TSearchRec &aSearchRec, const QString &aFileName,
                                           QByteArrayList *aLines, TReceipt &aReceipt,
                                           const TAddRcpData &aAddRcpData,
                                           const TAddRcpSummary &aAddRcpSummary)
{
    aReceipt.Taxes.fill(0);
    aReceipt.TaxRates.fill(0);
    if (aLines)
        aLines->clear();
    const TPrintoutLines &L = Lines(aFileName);

    // The criteria in the file's form, once.
    const TSearchRec &S = aSearchRec;
    const int type = S.DocType;
    const QByteArray text = unicodeToCp1250(S.Text);
    const bool printoutRange = S.PrintoutNoFrom != -1 || S.PrintoutNoTo != -1;
    const bool docRange = S.DocNoFrom != -1 || S.DocNoTo != -1;
    const bool dateSet = S.PrintoutDateFrom != 0 || S.PrintoutDateTo != 0;
    struct TWanted {
        QByteArray Name; // capitals
        QByteArray PTU;
    };
    std::vector<TWanted> wanted;
    for (int k = 0; k < S.Items.Count(); ++k)
        wanted.push_back({UpperCaseCp1250(unicodeToCp1250(S.Items.GetItem(k)->Name)),
                          unicodeToCp1250(S.Items.GetItem(k)->PTU)});
    const QByteArray &kSaleDate = W1250("Data sprzedaży  :");
    TDateTime dateFrom = S.PrintoutDateFrom != 0 ? S.PrintoutDateFrom : MinDateTime;
    TDateTime dateTo = S.PrintoutDateTo != 0 ? S.PrintoutDateTo : MaxDateTime;
    const bool wholeDays = TimeOf(dateFrom) == 0 && TimeOf(dateTo) == 0;

    bool inside = false;
    bool body = false;
    bool continuation = false;
    bool invoiceItem = false;
    QByteArray name;
    qsizetype nameLine = 0;
    bool hitPrintout = false, hitDoc = false, hitDate = false, hitText = false, hitItem = false,
         hitRate = false, hitStorno = false;
    TIntList hits;
    QByteArrayList foundNames;
    TRcpData rcp;
    bool result = false;

    auto isInvoiceStart = [&](qsizetype i, QByteArrayView s, unsigned m) {
        return (m & bK) && containsBytes(s, QByteArrayView("F A K T U R A")) &&
               !(i >= 2 && L[i - 2].contains(QByteArrayView("## NIEFISKALNY ##")));
    };

    auto criteriaMet = [&] {
        return (!printoutRange || hitPrintout) && (text.isEmpty() || hitText) &&
               (wanted.empty() || hitItem || foundNames.size() == static_cast<qsizetype>(wanted.size())) &&
               (S.PTU.isEmpty() || hitRate) && (!docRange || hitDoc) && (!S.HasStorno || hitStorno) &&
               (!dateSet || hitDate);
    };

    auto itemAdded = [&](qsizetype i) {
        const QByteArray &rate = aReceipt.Items().back().PTU;
        if (!wanted.empty()) {
            const QByteArray upperName = UpperCaseCp1250(name);
            for (const TWanted &w : wanted) {
                if (!upperName.contains(w.Name) || !(w.PTU.isEmpty() || w.PTU == rate))
                    continue;
                if (S.AllItems) {
                    if (!foundNames.contains(w.Name))
                        foundNames.append(w.Name);
                } else {
                    hitItem = true;
                    hits.Add(static_cast<qint32>(nameLine));
                }
            }
        }
        if (!S.PTU.isEmpty() && S.PTU == rate) {
            hitRate = true;
            hits.Add(static_cast<qint32>(i));
        }
    };

    auto process = [&](qsizetype i, QByteArrayView s, unsigned m) {
        bool added = false;
        if (continuation) {
            continuation = false;
            if (m & bItemTotal) {
                const qsizetype p = s.indexOf(mk::ItemTotal);
                const char last = s.back();
                const QByteArray rate = rateIndex(last) >= 0 ? oneChar(last) : ItemRate(s, p);
                const QByteArrayView prev = L[i - 1];
                TAmount qty = 0;
                TAmount total = 0;
                if (!TryParseQuantity(prev, qty))
                    qty = ParseQuantity(s);
                if (!TryParseItemTotal(prev, total))
                    total = ParseItemTotal(s);
                aReceipt.AddItem(name, rate, qty, total);
                added = true;
            }
        }
        if (m & bUniqueNo) {
            qsizetype p = s.indexOf(QByteArrayView(" \xBB"));
            if (p < 0)
                p = s.indexOf(mk::UniqueNo);
            body = true;
            aReceipt.UniqueNo = trimmedCopy(from0(s, p + 2));
        }
        if (m & bColon) {
            qsizetype p = s.indexOf(QByteArrayView("Data wystawienia:"));
            if (p >= 0)
                aReceipt.Timestamp = ParseDate(from0(s, p + 17));
            p = s.indexOf(kSaleDate);
            if (p >= 0)
                aReceipt.SaleDate = ParseDate(from0(s, p + 17));
        }
        if ((m & bHash) && containsBytes(s, QByteArrayView("## STORNO ##"))) {
            aReceipt.HasStorno = true;
            hitStorno = true;
            hits.Add(static_cast<qint32>(i));
        }
        if (aLines)
            aLines->append(s.toByteArray());
        if (!text.isEmpty() && containsBytes(s, text)) {
            hitText = true;
            hits.Add(static_cast<qint32>(i));
        }
        if (invoiceItem && (m & bItemTotal)) {
            invoiceItem = false;
            aReceipt.AddItem(name, ItemRate(s, s.indexOf(mk::ItemTotal)), 0, 0);
            added = true;
        }
        if (m & bNoBreak) {
            const qsizetype p = s.indexOf(mk::NoBreak);
            name = p > 1 ? s.sliced(1, p - 1).toByteArray() : QByteArray();
            nameLine = i;
            if (type & dtAnyReceipt) {
                if (m & bItemTotal) {
                    aReceipt.AddItem(name, oneChar(s.back()), ParseQuantity(s), ParseItemTotal(s));
                    added = true;
                } else {
                    continuation = true;
                }
            } else {
                invoiceItem = true;
            }
        }
        if (added)
            itemAdded(i);
        if (m & bRateTax) {
            const int x = rateIndex(CharAt(s, 8));
            if (x >= 0) {
                const auto ux = static_cast<size_t>(x);
                aReceipt.Taxes[ux] = ParseAmountDef(s, 0);
                const qsizetype colon = s.indexOf(':');
                aReceipt.SaleInPTU[ux] = ParseSignedAmount(from0(s, colon + 1));
                const qsizetype ptu = s.indexOf(QByteArrayView("PTU"));
                if (ptu >= 0)
                    aReceipt.TaxRates[ux] = ParseSignedAmount(from0(s, ptu + 1));
            }
        }
        if ((m & bTaxTotal) || ((m & bS) && ContainsUpper(s, QByteArrayView("SUMA PTU"))))
            aReceipt.TotalTax = AmountAtEnd(s);
        if (m & bEllipsis) {
            const qsizetype p = s.indexOf(mk::Ellipsis);
            aReceipt.TotalTax = AmountBeforeMarker(s, p);
            if (TrimBlanksFront(s).startsWith(mk::Ellipsis))
                aReceipt.Total = ParseSignedAmount(s);
            else
                aReceipt.Total = amountWithoutBlanks(s);
        }
        if (m & bMiddleDot)
            aReceipt.Total = amountWithoutBlanks(s);
        if (m & bCtrlCode) {
            const qsizetype p = s.indexOf(mk::CtrlCode);
            const QByteArrayView h = TrimView(s.first(p));
            aReceipt.Hash.append(h.data(), h.size());
        }
        if (m & bTime) {
            const qsizetype p = s.indexOf(mk::Time);
            aReceipt.Timestamp += ParseTime(s.sliced(p + 1));
            rcp.Date = aReceipt.Timestamp;
            const qsizetype f = s.indexOf('F');
            const qsizetype e = s.indexOf(mk::RcpNoEnd);
            int no = 0;
            if (f >= 0 && e > f)
                no = StrToIntDef(AsBytes(TrimView(s.sliced(f + 1, e - f - 1))), 0);
            rcp.RcpNo = no;
            aReceipt.No = no;
            if (docRange) {
                const int from = S.DocNoFrom != -1 ? S.DocNoFrom : 0;
                const int to = S.DocNoTo != -1 ? S.DocNoTo : kNoUpperBound;
                if (no >= from && no <= to) {
                    hitDoc = true;
                    hits.Add(static_cast<qint32>(i));
                }
            }
            if (dateSet) {
                const TDateTime t = wholeDays ? DateOf(aReceipt.Timestamp) : aReceipt.Timestamp;
                if (dateFrom <= t && t <= dateTo) {
                    hitDate = true;
                    hits.Add(static_cast<qint32>(i));
                }
            }
        }
    };

    const qsizetype n = L.Count();
    for (qsizetype i = 0; i < n; ++i) {
        const QByteArrayView s = L[i];
        if (s.size() <= 10)
            continue;
        const unsigned m = lineMask(s);

        if (body && (m & bEnd)) {
            body = false;
            inside = false;
            if (aAddRcpData) {
                rcp.LastLine = static_cast<int>(i);
                if (criteriaMet()) {
                    if (hits.Count() == 0) {
                        aAddRcpData(rcp, rcp.FirstLine);
                    } else {
                        for (int k = 0; k < hits.Count(); ++k)
                            aAddRcpData(rcp, hits.Get(k));
                    }
                    if (aAddRcpSummary) {
                        aAddRcpSummary(aReceipt);
                        aReceipt.Clear();
                    }
                    result = true;
                }
            }
            hits.Clear();
            foundNames.clear();
            if (S.OneDocMode && (hitPrintout || hitDoc))
                return true;
            hitPrintout = hitDoc = hitDate = hitText = hitItem = hitRate = hitStorno = false;
        }

        if (inside)
            process(i, s, m);

        int found = 0;
        switch (type) {
        case dtReceipt:
            found = (m & bReceipt) ? dtReceipt : 0;
            break;
        case dtInvoice:
            found = isInvoiceStart(i, s, m) ? dtInvoice : 0;
            break;
        case dtPharmacyReceipt:
            found = (m & bPharmacy) ? dtPharmacyReceipt : 0;
            break;
        case dtAnyReceipt:
            found = (m & bReceipt) ? dtReceipt : (m & bPharmacy) ? dtPharmacyReceipt : 0;
            break;
        case dtAnyDocument:
            found = (m & bReceipt)            ? dtReceipt
                    : isInvoiceStart(i, s, m) ? dtInvoice
                    : (m & bPharmacy)         ? dtPharmacyReceipt
                                              : 0;
            break;
        default:
            break;
        }
        if (found == 0 || inside)
            continue;

        const QByteArrayView numberLine = L.At(i + 1);
        int printoutNo = 0;
        if (!TryStrToInt(AsBytes(trailingDigitsView(numberLine)), printoutNo))
            printoutNo = StrToInt(trailingDigits(numberLine)); // raises the conversion error
        if (printoutRange) {
            const int from = S.PrintoutNoFrom != -1 ? S.PrintoutNoFrom : 0;
            const int to = S.PrintoutNoTo != -1 ? S.PrintoutNoTo : kNoUpperBound;
            if (printoutNo < from || printoutNo > to)
                continue;
            hitPrintout = true;
            hits.Add(static_cast<qint32>(i + 1));
        }
        // Every printout starts from an empty receipt, so that a delivery carries the data of
        // that printout only, never what a rejected one left behind.
        aReceipt.Reset();
        continuation = false;
        invoiceItem = false;
        name.clear();
        rcp = TRcpData();

        inside = true;
        if (found == dtReceipt || found == dtPharmacyReceipt)
            aReceipt.Timestamp = ParseDate(mid1(numberLine, 2, 10));
        aReceipt.DocType = found;
        if (aLines)
            aLines->append(s.toByteArray());
        rcp.FirstLine = static_cast<int>(i);
        rcp.FileName = aFileName;
        rcp.PrintoutNo = printoutNo;
        rcp.DocType = found;
        aReceipt.PrintoutNo = printoutNo;
    }
    return result;
}

} // namespace pelmar
