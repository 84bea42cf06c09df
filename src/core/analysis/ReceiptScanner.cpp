// Unit uDailyReportExtractor: the receipt scan.
#include "core/analysis/ReceiptScanner.h"

#include "core/analysis/IntList.h"
#include "core/analysis/LineWindow.h"
#include "core/analysis/ReceiptHits.h"
#include "core/analysis/PrintoutSlices.h"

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
// The scan

namespace
{

// One pass over the lines of a file: the state of the printout being read, its hits, and
// what it has read into the receipt so far.
template <class TLines> class TReceiptScan
{
public:
    TReceiptScan(const TReceiptCriteria &aCriteria, const TLines &aPrintout, const QString &aFileName,
                 QByteArrayList *aLines, TReceipt &aReceipt, const TAddRcpData &aAddRcpData,
                 const TAddRcpSummary &aAddRcpSummary)
        : C(aCriteria)
        , L(aPrintout)
        , FFileName(aFileName)
        , FLines(aLines)
        , R(aReceipt)
        , FAddRcpData(aAddRcpData)
        , FAddRcpSummary(aAddRcpSummary)
        , FLean(aAddRcpData && !aAddRcpSummary && !aLines && !aCriteria.OneDocMode)
        , FLeanItems(FLean && (!aCriteria.Wanted.empty() || !aCriteria.PTU.isEmpty()))
        , FRates(!aCriteria.PTU.isEmpty() ||
                 std::any_of(aCriteria.Wanted.begin(), aCriteria.Wanted.end(),
                             [](const TReceiptCriteria::TWanted &w) { return !w.PTU.isEmpty(); }))
    {
    }

    // The whole list.
    bool Run();

    // A scan that skips stretches of lines: Begin, then Step line by line, jumping only where
    // Inside is false. Step is true when one-document mode stops the scan.
    void Begin();
    bool Step(qsizetype i);
    bool Inside() const { return FInside; }
    bool Delivered() const { return FDelivered; }
    // Only rows are asked for: a line without any of the markers or texts the rows depend on
    // changes nothing (see TRelevantBytes), unless WantsNextLine.
    bool Lean() const { return FLean; }
    bool LeanItems() const { return FLeanItems; }
    // An item name waits for its figures: the next line counts whatever it holds.
    bool WantsNextLine() const { return FContinuation; }

private:
    // The printout body ends at line i: delivers it when it meets the criteria. True when
    // delivered.
    bool endPrintout(qsizetype i);
    bool criteriaMet() const;
    // The kind of document line i starts, 0 for none.
    int startOf(qsizetype i, QByteArrayView s, unsigned m) const;
    bool isInvoiceStart(qsizetype i, QByteArrayView s, unsigned m) const;
    // Starts a printout at line i unless its number is out of range.
    void startPrintout(qsizetype i, QByteArrayView s, int aFound);

    // A line inside a printout.
    void readLine(qsizetype i, QByteArrayView s, unsigned m);
    void readRowLine(qsizetype i, QByteArrayView s, unsigned m);
    bool readItem(qsizetype i, QByteArrayView s, unsigned m);
    void itemAdded(qsizetype i);
    void readItemNames(qsizetype i, QByteArrayView s, unsigned m);
    void itemNamed(qsizetype i, QByteArrayView s, bool aInvoiceRate);
    void readRateTax(QByteArrayView s);
    void readTotals(QByteArrayView s, unsigned m);
    void readTime(qsizetype i, QByteArrayView s);

    void hit(qsizetype aLine) { FHits.Add(static_cast<qint32>(aLine)); }

    const TReceiptCriteria &C;
    const TLines &L;
    const QString &FFileName;
    QByteArrayList *FLines;
    TReceipt &R;
    const TAddRcpData &FAddRcpData;
    const TAddRcpSummary &FAddRcpSummary;
    // Rows are delivered and nobody asks for the receipt's items, rates or totals (no summary,
    // no lines, not one-document mode): a printout's lines are read only for what the delivered
    // row holds, and for goods or rate criteria the items' names and rates, not their figures.
    const bool FLean;
    const bool FLeanItems;
    const bool FRates; // a criterion names a rate

    bool FInside = false;
    bool FBody = false;
    bool FDelivered = false;
    bool FContinuation = false; // an item name waits for its figures on the next line
    bool FInvoiceItem = false;
    QByteArray FName;
    QByteArrayView FNameView; // the name, in the lean reading
    qsizetype FNameLine = 0;
    bool FHitPrintout = false, FHitDoc = false, FHitDate = false, FHitText = false, FHitItem = false,
         FHitRate = false, FHitStorno = false;
    TIntList FHits;
    QByteArrayList FFoundNames;
    TRcpData FRcp;
};

template <class TLines> void TReceiptScan<TLines>::Begin()
{
    R.Taxes.fill(0);
    R.TaxRates.fill(0);
    if (FLines)
        FLines->clear();
}

template <class TLines> bool TReceiptScan<TLines>::Step(qsizetype i)
{
    const QByteArrayView s = L[i];
    if (s.size() <= 10)
        return false;
    const unsigned m = lineMask(s);

    if (FBody && (m & bEnd)) {
        if (endPrintout(i))
            FDelivered = true;
        if (C.OneDocMode && (FHitPrintout || FHitDoc))
            return true;
        FHitPrintout = FHitDoc = FHitDate = FHitText = FHitItem = FHitRate = FHitStorno = false;
    }

    if (FInside)
        readLine(i, s, m);

    const int found = startOf(i, s, m);
    if (found != 0 && !FInside)
        startPrintout(i, s, found);
    return false;
}

template <class TLines> bool TReceiptScan<TLines>::Run()
{
    Begin();
    const qsizetype n = L.Count();
    for (qsizetype i = 0; i < n; ++i) {
        if (Step(i))
            return true;
    }
    return FDelivered;
}

template <class TLines> bool TReceiptScan<TLines>::endPrintout(qsizetype i)
{
    FBody = false;
    FInside = false;
    bool delivered = false;
    if (FAddRcpData) {
        FRcp.LastLine = static_cast<int>(i);
        if (criteriaMet()) {
            if (FHits.Count() == 0) {
                FAddRcpData(FRcp, FRcp.FirstLine);
            } else {
                for (int k = 0; k < FHits.Count(); ++k)
                    FAddRcpData(FRcp, FHits.Get(k));
            }
            if (FAddRcpSummary) {
                FAddRcpSummary(R);
                R.Clear();
            }
            delivered = true;
        }
    }
    FHits.Clear();
    FFoundNames.clear();
    return delivered;
}

template <class TLines> bool TReceiptScan<TLines>::criteriaMet() const
{
    return (!C.PrintoutRange || FHitPrintout) && (C.Text.isEmpty() || FHitText) &&
           (C.Wanted.empty() || FHitItem || FFoundNames.size() == static_cast<qsizetype>(C.Wanted.size())) &&
           (C.PTU.isEmpty() || FHitRate) && (!C.DocRange || FHitDoc) && (!C.HasStorno || FHitStorno) &&
           (!C.DateSet || FHitDate);
}

template <class TLines>
bool TReceiptScan<TLines>::isInvoiceStart(qsizetype i, QByteArrayView s, unsigned m) const
{
    return (m & bK) && containsBytes(s, QByteArrayView("F A K T U R A")) &&
           !(i >= 2 && L[i - 2].contains(QByteArrayView("## NIEFISKALNY ##")));
}

template <class TLines> int TReceiptScan<TLines>::startOf(qsizetype i, QByteArrayView s, unsigned m) const
{
    switch (C.DocType) {
    case dtReceipt:
        return (m & bReceipt) ? dtReceipt : 0;
    case dtInvoice:
        return isInvoiceStart(i, s, m) ? dtInvoice : 0;
    case dtPharmacyReceipt:
        return (m & bPharmacy) ? dtPharmacyReceipt : 0;
    case dtAnyReceipt:
        return (m & bReceipt) ? dtReceipt : (m & bPharmacy) ? dtPharmacyReceipt : 0;
    case dtAnyDocument:
        return (m & bReceipt)            ? dtReceipt
               : isInvoiceStart(i, s, m) ? dtInvoice
               : (m & bPharmacy)         ? dtPharmacyReceipt
                                         : 0;
    default:
        return 0;
    }
}

template <class TLines> void TReceiptScan<TLines>::startPrintout(qsizetype i, QByteArrayView s, int aFound)
{
    const QByteArrayView numberLine = L.At(i + 1);
    int printoutNo = 0;
    if (!TryStrToInt(AsBytes(trailingDigitsView(numberLine)), printoutNo))
        printoutNo = StrToInt(trailingDigits(numberLine)); // raises the conversion error
    if (C.PrintoutRange) {
        if (printoutNo < C.PrintoutNoFrom || printoutNo > C.PrintoutNoTo)
            return;
        FHitPrintout = true;
        hit(i + 1);
    }
    // Every printout starts from an empty receipt, so that a delivery carries the data of
    // that printout only, never what a rejected one left behind.
    R.Reset();
    FContinuation = false;
    FInvoiceItem = false;
    FName.clear();
    FNameView = {};
    FRcp = TRcpData();

    FInside = true;
    if (aFound == dtReceipt || aFound == dtPharmacyReceipt)
        R.Timestamp = ParseDate(mid1(numberLine, 2, 10));
    R.DocType = aFound;
    if (FLines)
        FLines->append(s.toByteArray());
    FRcp.FirstLine = static_cast<int>(i);
    FRcp.FileName = FFileName;
    FRcp.PrintoutNo = printoutNo;
    FRcp.DocType = aFound;
    R.PrintoutNo = printoutNo;
}

template <class TLines> void TReceiptScan<TLines>::readLine(qsizetype i, QByteArrayView s, unsigned m)
{
    if (FLean) {
        readRowLine(i, s, m);
        return;
    }
    bool added = false;
    if (FContinuation) {
        FContinuation = false;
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
            R.AddItem(FName, rate, qty, total);
            added = true;
        }
    }
    if (m & bUniqueNo) {
        qsizetype p = s.indexOf(QByteArrayView(" \xBB"));
        if (p < 0)
            p = s.indexOf(mk::UniqueNo);
        FBody = true;
        R.UniqueNo = trimmedCopy(from0(s, p + 2));
    }
    if (m & bColon) {
        qsizetype p = s.indexOf(QByteArrayView("Data wystawienia:"));
        if (p >= 0)
            R.Timestamp = ParseDate(from0(s, p + 17));
        p = s.indexOf(saleDateLabel());
        if (p >= 0)
            R.SaleDate = ParseDate(from0(s, p + 17));
    }
    if ((m & bHash) && containsBytes(s, QByteArrayView("## STORNO ##"))) {
        R.HasStorno = true;
        FHitStorno = true;
        hit(i);
    }
    if (FLines)
        FLines->append(s.toByteArray());
    if (!C.Text.isEmpty() && containsBytes(s, C.Text)) {
        FHitText = true;
        hit(i);
    }
    if (readItem(i, s, m) || added)
        itemAdded(i);
    if (m & bRateTax)
        readRateTax(s);
    readTotals(s, m);
    if (m & bCtrlCode) {
        const qsizetype p = s.indexOf(mk::CtrlCode);
        const QByteArrayView h = TrimView(s.first(p));
        R.Hash.append(h.data(), h.size());
    }
    if (m & bTime)
        readTime(i, s);
}

// What a row needs of a line inside a printout: the body mark, an invoice's date, the storno
// mark, the text and the time line with the document's number.
template <class TLines> void TReceiptScan<TLines>::readRowLine(qsizetype i, QByteArrayView s, unsigned m)
{
    if (m & bUniqueNo)
        FBody = true;
    if (m & bColon) {
        const qsizetype p = s.indexOf(QByteArrayView("Data wystawienia:"));
        if (p >= 0)
            R.Timestamp = ParseDate(from0(s, p + 17));
    }
    if ((m & bHash) && containsBytes(s, QByteArrayView("## STORNO ##"))) {
        FHitStorno = true;
        hit(i);
    }
    if (!C.Text.isEmpty() && containsBytes(s, C.Text)) {
        FHitText = true;
        hit(i);
    }
    if (FLeanItems)
        readItemNames(i, s, m);
    if (m & bTime)
        readTime(i, s);
}

// readItem and itemAdded for the names and rates alone: the same items, found on the same lines,
// without their quantities and totals.
template <class TLines> void TReceiptScan<TLines>::readItemNames(qsizetype i, QByteArrayView s, unsigned m)
{
    bool added = false;
    bool invoiceRate = false; // the item added last has its rate as an invoice prints it
    if (FContinuation) {
        FContinuation = false;
        if (m & bItemTotal)
            added = true;
    }
    if (FInvoiceItem && (m & bItemTotal)) {
        FInvoiceItem = false;
        added = true;
        invoiceRate = true;
    }
    if (m & bNoBreak) {
        const qsizetype p = s.indexOf(mk::NoBreak);
        FNameView = p > 1 ? s.sliced(1, p - 1) : QByteArrayView();
        FNameLine = i;
        if (C.DocType & dtAnyReceipt) {
            if (m & bItemTotal) {
                added = true;
                invoiceRate = false;
            } else {
                FContinuation = true;
            }
        } else {
            FInvoiceItem = true;
        }
    }
    if (added)
        itemNamed(i, s, invoiceRate);
}

template <class TLines> void TReceiptScan<TLines>::itemNamed(qsizetype i, QByteArrayView s, bool aInvoiceRate)
{
    QByteArray rate;
    if (FRates) {
        const char last = s.back();
        rate = !aInvoiceRate && rateIndex(last) >= 0 ? oneChar(last) : ItemRate(s, s.indexOf(mk::ItemTotal));
    }
    for (const TReceiptCriteria::TWanted &w : C.Wanted) {
        if (!containsUpper(FNameView, w.Name) || !(w.PTU.isEmpty() || w.PTU == rate))
            continue;
        if (C.AllItems) {
            if (!FFoundNames.contains(w.Name))
                FFoundNames.append(w.Name);
        } else {
            FHitItem = true;
            hit(FNameLine);
        }
    }
    if (!C.PTU.isEmpty() && C.PTU == rate) {
        FHitRate = true;
        hit(i);
    }
}

// An invoice item's rate line, or an item name line (with its figures on the same line or
// the next). True when an item was added.
template <class TLines> bool TReceiptScan<TLines>::readItem(qsizetype i, QByteArrayView s, unsigned m)
{
    bool added = false;
    if (FInvoiceItem && (m & bItemTotal)) {
        FInvoiceItem = false;
        R.AddItem(FName, ItemRate(s, s.indexOf(mk::ItemTotal)), 0, 0);
        added = true;
    }
    if (m & bNoBreak) {
        const qsizetype p = s.indexOf(mk::NoBreak);
        FName = p > 1 ? s.sliced(1, p - 1).toByteArray() : QByteArray();
        FNameLine = i;
        if (C.DocType & dtAnyReceipt) {
            if (m & bItemTotal) {
                // The rate as on a total line of its own: a letter after the total, or the text
                // before the marker ("ZW").
                const char last = s.back();
                const QByteArray rate =
                    rateIndex(last) >= 0 ? oneChar(last) : ItemRate(s, s.indexOf(mk::ItemTotal));
                R.AddItem(FName, rate, ParseQuantity(s), ParseItemTotal(s));
                added = true;
            } else {
                FContinuation = true;
            }
        } else {
            FInvoiceItem = true;
        }
    }
    return added;
}

template <class TLines> void TReceiptScan<TLines>::itemAdded(qsizetype i)
{
    const QByteArray &rate = R.Items().back().PTU;
    if (!C.Wanted.empty()) {
        const QByteArray upperName = UpperCaseCp1250(FName);
        for (const TReceiptCriteria::TWanted &w : C.Wanted) {
            if (!upperName.contains(w.Name) || !(w.PTU.isEmpty() || w.PTU == rate))
                continue;
            if (C.AllItems) {
                if (!FFoundNames.contains(w.Name))
                    FFoundNames.append(w.Name);
            } else {
                FHitItem = true;
                hit(FNameLine);
            }
        }
    }
    if (!C.PTU.isEmpty() && C.PTU == rate) {
        FHitRate = true;
        hit(i);
    }
}

template <class TLines> void TReceiptScan<TLines>::readRateTax(QByteArrayView s)
{
    const int x = rateIndex(CharAt(s, 8));
    if (x < 0)
        return;
    const auto ux = static_cast<size_t>(x);
    R.Taxes[ux] = ParseAmountDef(s, 0);
    const qsizetype colon = s.indexOf(':');
    R.SaleInPTU[ux] = ParseSignedAmount(from0(s, colon + 1));
    const qsizetype ptu = s.indexOf(QByteArrayView("PTU"));
    if (ptu >= 0)
        R.TaxRates[ux] = ParseSignedAmount(from0(s, ptu + 1));
}

template <class TLines> void TReceiptScan<TLines>::readTotals(QByteArrayView s, unsigned m)
{
    if ((m & bTaxTotal) || ((m & bS) && ContainsUpper(s, QByteArrayView("SUMA PTU"))))
        R.TotalTax = AmountAtEnd(s);
    if (m & bEllipsis) {
        const qsizetype p = s.indexOf(mk::Ellipsis);
        R.TotalTax = AmountBeforeMarker(s, p);
        if (TrimBlanksFront(s).startsWith(mk::Ellipsis))
            R.Total = ParseSignedAmount(s);
        else
            R.Total = amountWithoutBlanks(s);
    }
    if (m & bMiddleDot)
        R.Total = amountWithoutBlanks(s);
}

template <class TLines> void TReceiptScan<TLines>::readTime(qsizetype i, QByteArrayView s)
{
    const qsizetype p = s.indexOf(mk::Time);
    R.Timestamp += ParseTime(s.sliced(p + 1));
    FRcp.Date = R.Timestamp;
    const qsizetype f = s.indexOf('F');
    const qsizetype e = s.indexOf(mk::RcpNoEnd);
    int no = 0;
    if (f >= 0 && e > f)
        no = StrToIntDef(AsBytes(TrimView(s.sliced(f + 1, e - f - 1))), 0);
    FRcp.RcpNo = no;
    R.No = no;
    if (C.DocRange && no >= C.DocNoFrom && no <= C.DocNoTo) {
        FHitDoc = true;
        hit(i);
    }
    if (C.DateSet) {
        const TDateTime t = C.WholeDays ? DateOf(R.Timestamp) : R.Timestamp;
        if (C.DateFrom <= t && t <= C.DateTo) {
            FHitDate = true;
            hit(i);
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The scan around the hits

namespace
{

// The next place at or after a byte where any of the signature's texts occurs.
class THitCursor
{
public:
    THitCursor(const std::vector<TByteFinder> &aFinders, QByteArrayView aData)
        : FFinders(aFinders)
        , FData(aData)
        , FNext(aFinders.size(), -2)
    {
    }
    qsizetype Next(qsizetype aFrom)
    {
        qsizetype best = -1;
        for (size_t k = 0; k < FFinders.size(); ++k) {
            qsizetype &n = FNext[k];
            if (n == -1)
                continue; // no more
            if (n < aFrom)
                n = FFinders[k].IndexIn(FData, aFrom);
            if (n >= 0 && (best < 0 || n < best))
                best = n;
        }
        return best;
    }

private:
    const std::vector<TByteFinder> &FFinders;
    QByteArrayView FData;
    std::vector<qsizetype> FNext; // -2: not looked for yet, -1: none left
};

// Whether a line may start a printout, of any type (a superset of what the scan starts on).
bool mayStart(QByteArrayView s, unsigned m)
{
    return (m & (bReceipt | bPharmacy)) || ((m & bK) && containsBytes(s, QByteArrayView("F A K T U R A")));
}

bool bytesAt(QByteArrayView aData, qsizetype aAt, QByteArrayView aText)
{
    return aAt >= 0 && aAt + aText.size() <= aData.size() &&
           std::memcmp(aData.data() + aAt, aText.data(), static_cast<size_t>(aText.size())) == 0;
}

#ifdef PELMAR_SSE2
inline __m128i load16(const char *aAt)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(aAt));
}

inline __m128i eq(__m128i v, char c)
{
    return _mm_cmpeq_epi8(v, _mm_set1_epi8(c));
}
#endif

#if defined(__GNUC__) && defined(__x86_64__)
#define PELMAR_AVX2_MARKS 1
bool avx2Marks()
{
    static const bool enabled = __builtin_cpu_supports("avx2");
    return enabled;
}
#endif

// The bytes a line must hold to matter to a scan, found sixteen at a time. A character that also
// occurs in ordinary text counts only as part of the text it is looked for in: a 'K' in
// "F A K T U R A", a '#' opening "## STORNO ##", a ':' closing "Data wystawienia". Every line
// that holds none of them reads the same as a line of blanks.
class TRelevantBytes
{
public:
    // aForJump: the bytes the proof of a jump reads (ends, body marks, starts); else the bytes a
    // lean scan reads, with aItems the items' marks too.
    TRelevantBytes(QByteArrayView aData, bool aForJump, bool aItems)
        : FData(aData)
        , FJump(aForJump)
        , FItems(aItems)
    {
    }

    // The first such byte at or after aFrom; the data's size when there is none.
    qsizetype Next(qsizetype aFrom) const
    {
        const char *d = FData.data();
        const qsizetype n = FData.size();
        qsizetype i = aFrom;
#ifdef PELMAR_AVX2_MARKS
        if (avx2Marks()) {
            const qsizetype at = FJump    ? next32<true, false>(i)
                                 : FItems ? next32<false, true>(i)
                                          : next32<false, false>(i);
            if (at >= 0)
                return at;
        }
#endif
#ifdef PELMAR_SSE2
        for (; i + 16 <= n; i += 16) {
            for (unsigned c = candidates(load16(d + i)); c != 0; c &= c - 1) {
                const qsizetype at = i + __builtin_ctz(c);
                if (relevant(at))
                    return at;
            }
        }
#endif
        for (; i < n; ++i) {
            if (isCandidate(d[i]) && relevant(i))
                return i;
        }
        return n;
    }

    // The last such byte before aBefore and at or after aFrom; -1 when there is none.
    qsizetype Previous(qsizetype aFrom, qsizetype aBefore) const
    {
        const char *d = FData.data();
        qsizetype i = aBefore;
#ifdef PELMAR_SSE2
        for (; i - 16 >= aFrom; i -= 16) {
            for (unsigned c = candidates(load16(d + i - 16)); c != 0; c &= ~(1u << (31 - __builtin_clz(c)))) {
                const qsizetype at = i - 16 + (31 - __builtin_clz(c));
                if (relevant(at))
                    return at;
            }
        }
#endif
        for (--i; i >= aFrom; --i) {
            if (isCandidate(d[i]) && relevant(i))
                return i;
        }
        return -1;
    }

private:
#ifdef PELMAR_AVX2_MARKS
    // Thirty-two bytes at a time from aI on, which is left where it stopped; -1 when it found none.
    template <bool Jump, bool Items> __attribute__((target("avx2"))) qsizetype next32(qsizetype &aI) const
    {
        const char *d = FData.data();
        const qsizetype n = FData.size();
        const __m256i end = _mm256_set1_epi8(mk::EndMark), body = _mm256_set1_epi8(mk::UniqueNo),
                      receipt = _mm256_set1_epi8(mk::Receipt), pharmacy = _mm256_set1_epi8(mk::Pharmacy),
                      k = _mm256_set1_epi8('K'), time = _mm256_set1_epi8(mk::Time),
                      hash = _mm256_set1_epi8('#'), colon = _mm256_set1_epi8(':'),
                      noBreak = _mm256_set1_epi8(mk::NoBreak), itemTotal = _mm256_set1_epi8(mk::ItemTotal);
        for (; aI + 32 <= n; aI += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(d + aI));
            __m256i m = _mm256_or_si256(
                _mm256_or_si256(_mm256_cmpeq_epi8(v, end), _mm256_cmpeq_epi8(v, body)),
                _mm256_or_si256(_mm256_cmpeq_epi8(v, receipt), _mm256_cmpeq_epi8(v, pharmacy)));
            m = _mm256_or_si256(m, _mm256_cmpeq_epi8(v, k));
            if constexpr (!Jump) {
                m = _mm256_or_si256(m, _mm256_or_si256(_mm256_cmpeq_epi8(v, time),
                                                       _mm256_or_si256(_mm256_cmpeq_epi8(v, hash),
                                                                       _mm256_cmpeq_epi8(v, colon))));
            }
            if constexpr (Items) {
                m = _mm256_or_si256(
                    m, _mm256_or_si256(_mm256_cmpeq_epi8(v, noBreak), _mm256_cmpeq_epi8(v, itemTotal)));
            }
            for (auto c = static_cast<unsigned>(_mm256_movemask_epi8(m)); c != 0; c &= c - 1) {
                const qsizetype at = aI + __builtin_ctz(c);
                if (relevant(at))
                    return at;
            }
        }
        return -1;
    }
#endif

#ifdef PELMAR_SSE2
    unsigned candidates(__m128i v) const
    {
        __m128i m = _mm_or_si128(_mm_or_si128(eq(v, mk::EndMark), eq(v, mk::UniqueNo)),
                                 _mm_or_si128(eq(v, mk::Receipt), eq(v, mk::Pharmacy)));
        m = _mm_or_si128(m, eq(v, 'K'));
        if (!FJump) {
            m = _mm_or_si128(m, _mm_or_si128(eq(v, mk::Time), _mm_or_si128(eq(v, '#'), eq(v, ':'))));
            if (FItems)
                m = _mm_or_si128(m, _mm_or_si128(eq(v, mk::NoBreak), eq(v, mk::ItemTotal)));
        }
        return static_cast<unsigned>(_mm_movemask_epi8(m));
    }
#endif

    bool isCandidate(char c) const
    {
        if (c == mk::EndMark || c == mk::UniqueNo || c == mk::Receipt || c == mk::Pharmacy || c == 'K')
            return true;
        if (FJump)
            return false;
        if (c == mk::Time || c == '#' || c == ':')
            return true;
        return FItems && (c == mk::NoBreak || c == mk::ItemTotal);
    }

    bool relevant(qsizetype aAt) const
    {
        switch (FData[aAt]) {
        case 'K':
            return bytesAt(FData, aAt - 4, QByteArrayView("F A K T U R A"));
        case '#':
            return bytesAt(FData, aAt, QByteArrayView("## STORNO ##"));
        case ':':
            return bytesAt(FData, aAt - 16, QByteArrayView("Data wystawienia:"));
        default:
            return true;
        }
    }

    QByteArrayView FData;
    bool FJump;
    bool FItems;
};

// The line where a scan standing outside every printout at aFrom may jump to for a hit on the
// line that starts at aHitLine, with nothing of the whole-file scan lost: the line after an
// end (‡) that the whole-file scan is known to leave outside every printout. That holds for
// an end line that starts nothing itself when the nearest line before it that either sets a
// printout's body (») or may start one sets the body: whatever printout was open then had its
// body, and so closed at the end line at the latest, and nothing started after. Lines of ten or
// fewer characters are never read by the scan, nor lines without an end, a body mark or a start
// (aMarks finds the others). aFrom when no such end lies between.
qsizetype jumpTarget(const TLineWindow &W, const TRelevantBytes &aMarks, QByteArrayView aData,
                     qsizetype aFrom, qsizetype aHitLine)
{
    bool proving = false;
    qsizetype afterEnd = aFrom;
    for (qsizetype b = aHitLine; b > aFrom;) {
        const qsizetype mark = aMarks.Previous(aFrom, b);
        if (mark < 0)
            break;
        const qsizetype p = TLineWindow::LineStart(aData, mark);
        const qsizetype e = TLineWindow::LineEnd(aData, p);
        const QByteArrayView s = W.Cut(p, e);
        if (s.size() > 10) {
            const unsigned m = lineMask(s);
            const bool start = mayStart(s, m);
            if (!proving) {
                if ((m & bEnd) && !start) {
                    proving = true;
                    // The start of the line after the end line.
                    afterEnd =
                        e + 1 < aData.size() && aData[e] == '\r' && aData[e + 1] == '\n' ? e + 2 : e + 1;
                }
            } else if (start) {
                proving = false;
            } else if (m & bUniqueNo) {
                return afterEnd;
            }
        }
        b = p;
    }
    // Back at the scan's own place: nothing between it and the end line may start a printout.
    return proving ? afterEnd : aFrom;
}

} // namespace

std::vector<TByteFinder> ReceiptSignature(const TReceiptCriteria &aCriteria)
{
    const TReceiptCriteria &C = aCriteria;
    std::vector<TByteFinder> s;
    const bool namedGoods = !C.Wanted.empty() && std::none_of(C.Wanted.begin(), C.Wanted.end(),
                                                              [](const auto &w) { return w.Name.isEmpty(); });
    if (!C.Text.isEmpty()) {
        s.push_back(TByteFinder::Exact(C.Text));
    } else if (namedGoods && C.AllItems) {
        // Every name must occur: the longest occurs least often.
        const auto longest =
            std::max_element(C.Wanted.begin(), C.Wanted.end(),
                             [](const auto &a, const auto &b) { return a.Name.size() < b.Name.size(); });
        s.push_back(TByteFinder::IgnoringCase(longest->Name));
    } else if (namedGoods) {
        for (const TReceiptCriteria::TWanted &w : C.Wanted)
            s.push_back(TByteFinder::IgnoringCase(w.Name));
    } else if (C.HasStorno) {
        s.push_back(TByteFinder::Exact(QByteArrayLiteral("## STORNO ##")));
    }
    return s;
}

bool ScanReceiptsAroundHits(const TReceiptCriteria &aCriteria, const std::vector<TByteFinder> &aSignature,
                            QByteArrayView aData, qsizetype aPrefix, qsizetype aKeep,
                            const QString &aFileName, TReceipt &aReceipt, const TAddRcpData &aAddRcpData,
                            const TAddRcpSummary &aAddRcpSummary)
{
    TLineWindow W(aData, aPrefix, aKeep);
    TReceiptScan<TLineWindow> scan(aCriteria, W, aFileName, nullptr, aReceipt, aAddRcpData, aAddRcpSummary);
    scan.Begin();
    if (aSignature.empty() || aCriteria.OneDocMode) {
        W.MoveTo(0, 0);
        for (qsizetype i = 0; W.Has(i); ++i) {
            if (scan.Step(i))
                return true;
        }
        return scan.Delivered();
    }
    THitCursor hits(aSignature, aData);
    const TRelevantBytes marks(aData, true, false);
    const TRelevantBytes relevant(aData, false, scan.LeanItems());
    const qsizetype size = aData.size();
    // A lean scan reads only the lines that may change it: those with a relevant byte, and for
    // a text the lines that hold it, which the signature finds when it is that text.
    const bool sparse =
        scan.Lean() && (aCriteria.Text.isEmpty() ||
                        (aSignature.size() == 1 && aSignature.front().Needle() == aCriteria.Text));
    // The next place of the signature at or after aFrom that may lie in a line (a text that
    // starts with a line end lies in none).
    const auto nextPlace = [&](qsizetype aFrom) {
        qsizetype h = hits.Next(aFrom);
        while (h >= 0 && (aData[h] == '\r' || aData[h] == '\n'))
            h = hits.Next(h + 1);
        return h;
    };
    // The scan has read every line before line `line`, which starts at byte `at`, and stands
    // outside every printout there.
    qsizetype at = 0;
    qsizetype line = 0;
    for (qsizetype hit = hits.Next(0); hit >= 0; hit = hits.Next(at)) {
        const qsizetype from = jumpTarget(W, marks, aData, at, TLineWindow::LineStart(aData, hit));
        qsizetype i = line + CountLineEnds(aData, at, from);
        if (!sparse) {
            W.MoveTo(from, i);
            // Through the hit's line, and on until the printout open there has closed.
            for (;;) {
                if (!W.Has(i))
                    return scan.Delivered();
                scan.Step(i);
                ++i;
                if (!scan.Inside() && W.NextStart(i - 1) > hit)
                    break;
            }
            at = W.StartOf(i);
            line = i;
        } else {
            // Only the lines that hold a relevant byte or a place of the signature are read;
            // the others change nothing.
            qsizetype pos = from;
            for (;;) {
                qsizetype next = pos;
                if (!scan.WantsNextLine()) {
                    next = relevant.Next(pos);
                    const qsizetype h = nextPlace(pos);
                    if (h >= 0 && h < next)
                        next = h;
                }
                const qsizetype start = next < size ? TLineWindow::LineStart(aData, next) : size;
                if (!scan.Inside() && start > hit) {
                    // Past the hit's line and outside every printout: the next hit is looked
                    // for from here.
                    at = start;
                    line = i + (start < size ? CountLineEnds(aData, pos, start) : 0);
                    break;
                }
                if (start >= size)
                    return scan.Delivered(); // a printout that never ends
                i += CountLineEnds(aData, pos, start);
                W.MoveTo(start, i);
                scan.Step(i);
                pos = W.NextStart(i);
                ++i;
                if (pos >= size)
                    return scan.Delivered();
            }
        }
        if (at >= size)
            break;
    }
    return scan.Delivered();
}

bool ScanReceipts(const TReceiptCriteria &aCriteria, const TPrintoutLines &aPrintout,
                  const QString &aFileName, QByteArrayList *aLines, TReceipt &aReceipt,
                  const TAddRcpData &aAddRcpData, const TAddRcpSummary &aAddRcpSummary)
{
    return TReceiptScan<TPrintoutLines>(aCriteria, aPrintout, aFileName, aLines, aReceipt, aAddRcpData,
                                        aAddRcpSummary)
        .Run();
}

} // namespace pelmar
