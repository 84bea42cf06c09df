// Unit uDailyReportExtractor: the scan of a printout's lines, shared by the scan of a whole
// file and the scan around the places a searched text occurs.
#pragma once

#include "core/analysis/ECopyTexts.h"
#include "core/analysis/IntList.h"
#include "core/analysis/PrintoutSlices.h"
#include "core/analysis/ReceiptScanner.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>

namespace pelmar::receiptscan
{

using namespace slices;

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

// The markers line s holds, as the bits above.
unsigned lineMask(QByteArrayView s);
// Containment for short lines.
bool containsBytes(QByteArrayView aLine, QByteArrayView aNeedle);
// UpperCaseCp1250(aText).contains(aUpperNeedle), without the copy.
bool containsUpper(QByteArrayView aText, QByteArrayView aUpperNeedle);
// A text of one character, shared.
const QByteArray &oneChar(char aChar);
QByteArrayView TrimBlanksFront(QByteArrayView aText);
// ParseAmount of the line without its blanks.
TAmount amountWithoutBlanks(QByteArrayView aLine);
const QByteArray &saleDateLabel();
// TrailingDigits without a copy.
QByteArrayView trailingDigitsView(QByteArrayView aText);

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
    template <class THolds> void itemMatched(qsizetype i, const QByteArray &aRate, THolds aHolds);
    void readRateTax(QByteArrayView s);
    void readTotals(QByteArrayView s, unsigned m);
    void readTime(qsizetype i, QByteArrayView s);
    // ParseDate, the text and its date kept for the next printout: a file's printouts mostly
    // share their day.
    TDateTime printoutDate(QByteArrayView aText)
    {
        if (aText.size() > qsizetype(sizeof(FDateText)))
            return ParseDate(aText);
        if (aText.size() != FDateSize ||
            std::memcmp(aText.data(), FDateText, static_cast<size_t>(FDateSize)) != 0) {
            FDate = ParseDate(aText);
            FDateSize = aText.size();
            std::memcpy(FDateText, aText.data(), static_cast<size_t>(FDateSize));
        }
        return FDate;
    }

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
    char FDateText[10] = {};
    qsizetype FDateSize = -1; // none yet
    TDateTime FDate = 0;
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
    // The file's name stays from printout to printout (a copy of a text costs two atomic counts).
    QString fileName = std::move(FRcp.FileName);
    FRcp = TRcpData();
    FRcp.FileName = std::move(fileName);

    FInside = true;
    if (aFound == dtReceipt || aFound == dtPharmacyReceipt)
        R.Timestamp = printoutDate(mid1(numberLine, 2, 10));
    R.DocType = aFound;
    if (FLines)
        FLines->append(s.toByteArray());
    FRcp.FirstLine = static_cast<int>(i);
    if (FRcp.FileName.isNull() || FRcp.FileName.constData() != FFileName.constData())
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
    itemMatched(i, rate, [this](const QByteArray &aWanted) { return containsUpper(FNameView, aWanted); });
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
    const QByteArray upperName = C.Wanted.empty() ? QByteArray() : UpperCaseCp1250(FName);
    itemMatched(i, rate, [&upperName](const QByteArray &aWanted) { return upperName.contains(aWanted); });
}

// The goods and rate criteria for an item of aRate (its figures on line i) whose name holds a
// wanted name, capitals, as aHolds tells.
template <class TLines>
template <class THolds>
void TReceiptScan<TLines>::itemMatched(qsizetype i, const QByteArray &aRate, THolds aHolds)
{
    for (const TReceiptCriteria::TWanted &w : C.Wanted) {
        if (!aHolds(w.Name) || !(w.PTU.isEmpty() || w.PTU == aRate))
            continue;
        if (C.AllItems) {
            if (!FFoundNames.contains(w.Name))
                FFoundNames.append(w.Name);
        } else {
            FHitItem = true;
            hit(FNameLine);
        }
    }
    if (!C.PTU.isEmpty() && C.PTU == aRate) {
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

} // namespace pelmar::receiptscan
