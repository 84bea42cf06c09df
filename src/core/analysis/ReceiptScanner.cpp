// Unit uDailyReportExtractor: the receipt scan.
#include "core/analysis/ReceiptScanner.h"

#include "core/analysis/ReceiptScan.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <immintrin.h>
#define PELMAR_SSE2 1
#endif

namespace pelmar
{

using namespace slices;

// Receipts

namespace
{

// The text that holds the quantity when the line has no "x" to go by: the text after the first
// blank (or after the word behind a "K").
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

bool isQuantityChar(char c)
{
    return (c >= '0' && c <= '9') || c == ',' || c == '.';
}

// The quantity field of an item line is what follows the name (the name ends at the no-break
// space); in it the quantity is the number before the "x" of "2 x1,50". A name's own digits
// ("MLEKO 3,2%") and the price after the "x" are never the quantity. Empty when the field
// has no number before an "x".
QByteArrayView quantityBeforeX(QByteArrayView aField)
{
    for (qsizetype x = aField.indexOf('x'); x >= 0; x = aField.indexOf('x', x + 1)) {
        qsizetype e = x;
        while (e > 0 && aField[e - 1] == ' ')
            --e;
        qsizetype b = e;
        while (b > 0 && isQuantityChar(aField[b - 1]))
            --b;
        if (b == e)
            continue;
        if (b > 0 && aField[b - 1] == '-')
            --b;
        return aField.sliced(b, e - b);
    }
    return {};
}

// The field after the item name, or the whole text when it names no item.
QByteArrayView quantityField(QByteArrayView aText)
{
    const qsizetype nb = aText.indexOf(mk::NoBreak);
    return nb >= 0 ? aText.sliced(nb + 1) : aText;
}

QByteArrayView quantityOf(QByteArrayView aText)
{
    const QByteArrayView field = quantityField(aText);
    const QByteArrayView q = quantityBeforeX(field);
    return q.isEmpty() ? quantityText(field) : q;
}

} // namespace

bool TryParseQuantity(QByteArrayView aText, TAmount &aValue)
{
    return TryParseSignedAmount(quantityOf(aText), aValue) && aValue != 0;
}

TAmount ParseQuantity(QByteArrayView aText)
{
    const TAmount q = ParseSignedAmount(quantityOf(aText));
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

// ---------------------------------------------------------------------------------------------
// Lines and their markers, as the scan reads them

namespace receiptscan
{

namespace
{

// markerCandidates16 passes every byte from 0x80 up and the characters below it that are set
// here: a new one below 0x80 goes there too.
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

#ifdef PELMAR_SSE2
// Bit k set when byte k of the sixteen at aAt may be a marker: every byte from 0x80 up, and the
// few characters the table holds below it.
inline unsigned markerCandidates16(const char *aAt)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(aAt));
    __m128i low = _mm_cmpeq_epi8(v, _mm_set1_epi8('#'));
    low = _mm_or_si128(low, _mm_cmpeq_epi8(v, _mm_set1_epi8(':')));
    low = _mm_or_si128(low, _mm_cmpeq_epi8(v, _mm_set1_epi8('s')));
    low = _mm_or_si128(low, _mm_cmpeq_epi8(v, _mm_set1_epi8('S')));
    low = _mm_or_si128(low, _mm_cmpeq_epi8(v, _mm_set1_epi8('K')));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, v)));
}
#endif

} // namespace

unsigned lineMask(QByteArrayView s)
{
    static const TMaskTable t;
    unsigned m = 0;
    const char *d = s.data();
    const qsizetype n = s.size();
#ifdef PELMAR_SSE2
    if (n >= 16) {
        // Only the bytes that may be markers are looked up; the last sixteen overlap the ones
        // before, which changes nothing in an OR.
        const auto take = [&](qsizetype aAt) {
            for (unsigned c = markerCandidates16(d + aAt); c != 0; c &= c - 1)
                m |= t.Bits[static_cast<unsigned char>(d[aAt + __builtin_ctz(c)])];
        };
        qsizetype i = 0;
        for (; i + 16 <= n; i += 16)
            take(i);
        if (i < n)
            take(n - 16);
        return m;
    }
#endif
    for (qsizetype i = 0; i < n; ++i)
        m |= t.Bits[static_cast<unsigned char>(d[i])];
    return m;
}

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

// UpperCaseCp1250(aText).contains(aUpperNeedle), without the copy.
bool containsUpper(QByteArrayView aText, QByteArrayView aUpperNeedle)
{
    static const std::array<char, 256> kUpper = [] {
        std::array<char, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[static_cast<size_t>(c)] = UpperCp1250(static_cast<char>(c));
        return t;
    }();
    const auto upper = [](char c) { return kUpper[static_cast<unsigned char>(c)]; };
    const qsizetype n = aUpperNeedle.size();
    if (n == 0)
        return true;
    const char first = aUpperNeedle[0];
    for (qsizetype p = 0; p + n <= aText.size(); ++p) {
        if (upper(aText[p]) != first)
            continue;
        qsizetype k = 1;
        while (k < n && upper(aText[p + k]) == aUpperNeedle[k])
            ++k;
        if (k == n)
            return true;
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

const QByteArray &saleDateLabel()
{
    return W1250("Data sprzedaży  :");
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

} // namespace receiptscan

namespace
{

constexpr int kNoUpperBound = 1048575;

} // namespace

// ---------------------------------------------------------------------------------------------
// Criteria

TReceiptCriteria::TReceiptCriteria(const TSearchRec &S)
    : DocType(S.DocType)
    , Text(unicodeToCp1250(S.Text))
    , PTU(S.PTU)
    , AllItems(S.AllItems)
    , HasStorno(S.HasStorno)
    , OneDocMode(S.OneDocMode)
    , PrintoutRange(S.PrintoutNoFrom != -1 || S.PrintoutNoTo != -1)
    , PrintoutNoFrom(S.PrintoutNoFrom != -1 ? S.PrintoutNoFrom : 0)
    , PrintoutNoTo(S.PrintoutNoTo != -1 ? S.PrintoutNoTo : kNoUpperBound)
    , DocRange(S.DocNoFrom != -1 || S.DocNoTo != -1)
    , DocNoFrom(S.DocNoFrom != -1 ? S.DocNoFrom : 0)
    , DocNoTo(S.DocNoTo != -1 ? S.DocNoTo : kNoUpperBound)
    , DateSet(S.PrintoutDateFrom != 0 || S.PrintoutDateTo != 0)
    , DateFrom(S.PrintoutDateFrom != 0 ? S.PrintoutDateFrom : MinDateTime)
    , DateTo(S.PrintoutDateTo != 0 ? S.PrintoutDateTo : MaxDateTime)
{
    for (int k = 0; k < S.Items.Count(); ++k)
        Wanted.push_back({UpperCaseCp1250(unicodeToCp1250(S.Items.GetItem(k)->Name)),
                          unicodeToCp1250(S.Items.GetItem(k)->PTU)});
    WholeDays = TimeOf(DateFrom) == 0 && TimeOf(DateTo) == 0;
}

// ---------------------------------------------------------------------------------------------
// The scan of a whole file

using namespace receiptscan;

bool ScanReceipts(const TReceiptCriteria &aCriteria, const TPrintoutLines &aPrintout,
                  const QString &aFileName, QByteArrayList *aLines, TReceipt &aReceipt,
                  const TAddRcpData &aAddRcpData, const TAddRcpSummary &aAddRcpSummary)
{
    return TReceiptScan<TPrintoutLines>(aCriteria, aPrintout, aFileName, aLines, aReceipt, aAddRcpData,
                                        aAddRcpSummary)
        .Run();
}

} // namespace pelmar
