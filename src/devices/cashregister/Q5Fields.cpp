// Unit Q5Devices: request tags, answer layouts and field conversions of the cash register.
#include "devices/cashregister/Q5Fields.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FormatSettings.h"
#include "core/common/TextCodecs.h"

#include <QHash>

namespace pelmar
{

namespace
{

// Pairs a packet type with the request tag it is sent under. Q5PacketTag scans these entries in
// order and returns the first match, so a type listed twice gets its first tag.
struct TTag {
    TQ5PacketType Type;
    const char *Tag;
};

// Each tag is either one character or one character followed by "#" and two digits. Q5PacketTag
// copies the text unchanged. A type missing here yields an empty tag.
const TTag kTags[] = {
    {kptDiscountCardDef, "j"},
    {kptCashier, "D"},
    {kptHALO, "E"},
    {kptDepartament, "H"},
    {kptPLU, "I"},
    {kptLinkedPLU, "h"},
    {kptLinkedPLUEx, "h#00"},
    {kptShortcuts, "J"},
    {kptDiscounts, "G"},
    {kptClock, "L"},
    {kptPTU, "K"},
    {kptHeader, "B"},
    {kptFootter, "C"},
    {kptNewHeader, "B#00"},
    {kptFlags, "A"},
    {kptNIP, "N"},
    {kptFiscalID, "M"},
    {kptCashRep, "R"},
    {kptSCashRep, "o"},
    {kptSCashierRep, "n"},
    {kptCashRepExtended, "f"},
    {kptCashierRep, "S"},
    {kptCashierRepExtended, "g"},
    {kptCashierRepEx0, "n#00"},
    {kptCashierRepEx1, "n#01"},
    {kptCashRepEx0, "o#00"},
    {kptCashRepEx1, "o#01"},
    {kptDeptRep, "T"},
    {kptPLURep, "U"},
    {kptDayRep, "W"},
    {kptLastDayRep, "X"},
    {kptDateTermRep, "Y"},
    {kptNoTermRep, "Z"},
    {kptSumDateTermRep, "a"},
    {kptSumNoTermRep, "b"},
    {kptSumDateTermRepEx, "u"},
    {kptSumNoTermRepEx, "v"},
    {kptSellersRep, "&#00"},
    {kptContainerRep, "d"},
    {kptHourlySaleRep, "l"},
    {kptVersionInfo, "e"},
    {kptSVersionInfo, "p"},
    {kptOnlineSales, "O"},
    {kptSOnlineSales, "k"},
    {kptOnlineSalesEx0, "k#00"},
    {kptOnlineSalesEx1, "k#01"},
    {kptECRID, "P"},
    {kptDayRepEx, "w"},
    {kptLastDayRepEx, "x"},
    {kptDateTermRepEx, "y"},
    {kptNoTermRepEx, "z"},
    {kptPTUEx, "0"},
    {kptFiscalIDEx, "1"},
    {kptFlagsEx, "s"},
    {kptFlagsEx2, "A#00"},
    {kptFlagsEx3, "A#08"},
    {kptShortcutsEx, "J#00"},
    {kptShortcutsEx1, "J#01"},
    {kptAlert, "A#01"},
    {kptEURRate, "2"},
    {kptPLUEx, "I#00"},
    {kptQuantityUnit, "I#01"},
    {kptCashierEx, "D#00"},
    {kptRole, "D#01"},
    {kptRoleEx, "D#02"},
    {kptRebateTable, "G#00"},
    {kptRebateTableEx, "G#01"},
    {kptListsTable, "H#00"},
    {kptListItems, "I#02"},
    {kptMenu, "A#02"},
    {kptNetworkSettings, "A#03"},
    {kptNetworkServices, "A#04"},
    {kptManager, "A#05"},
    {kptManagerSettings, "A#06"},
    {kptMessage, "A#07"},
    {kptOrder, "$#00"},
    {kptOrderNew, "$#01"},
    {kptPaymet, "q#00"},
    {kptSeller, "%#00"},
    {kptPLUEx03, "I#03"},
    {kptCurrencyChange, "2#00"},
    {kptECopyByNo, "@#02"},
    {kptECopyByDate, "@#01"},
    {kptECopyByFile, "@#05"},
    {kptDateTermRepEx00, "y#00"},
    {kptNoTermRepEx00, "z#00"},
    {kptECopyFromCache, "@#39"},
    {kptDateTermRepEx01, "y#01"},
    {kptNoTermRepEx01, "z#01"},
    {kptNIPEx, "N#00"},
};

// Positions are 1-based on the frame text, From..To inclusive, repeated every Stride for the
// item index; To 0 means "to the end of the data count" (kbfData).
struct TPos {
    int From = 0;
    int To = 0;
    // Added once per item index. For example, kbfSale in a report (32..41, stride 10) reads item 2
    // at 52..61. A stride of 0 means the field does not repeat, so every item index reads the same
    // place.
    int Stride = 0;
};

// The four e-copy types share one layout. fieldPos checks them before the report ranges.
bool isECopy(TQ5PacketType t)
{
    return t == kptECopyByNo || t == kptECopyByDate || t == kptECopyByFile || t == kptECopyFromCache;
}

// Relies on the order of the enum: any type declared inside kptDayRep..kptTermRepEx or
// kptDayRepEx..kptNoTermRepEx is read with the report layout of reportPos. Inserting a type inside
// those ranges silently gives it that layout.
bool isReport(TQ5PacketType t)
{
    return (t >= kptDayRep && t <= kptTermRepEx) || (t >= kptDayRepEx && t <= kptNoTermRepEx);
}

// Only these four report types carry the cancellation fields at 143..162. For any other report
// type, reportPos returns no position for them.
bool hasCancels(TQ5PacketType t)
{
    return t == kptDayRepEx || t == kptLastDayRepEx || t == kptDateTermRepEx || t == kptNoTermRepEx;
}

// aLetter is the record letter at frame position 4, the same place kbfType reads. It picks between
// layouts: with '1', kbfNo is 12..21 and kbfReset is 122; with '2' or '3', kbfNo is 17..19 and
// kbfReset is 16. Any other letter gives no kbfNo at all. Positions of different letters overlap,
// for example kbfTime 12..15.
std::optional<TPos> reportPos(TQ5PacketType aType, TQ5DBField aField, char aLetter)
{
    const bool resetLetter = aLetter == '2' || aLetter == '3';
    switch (aField) {
    case kbfType:
        return TPos{4, 4};
    case kbfDate:
        return TPos{5, 10};
    case kbfPLUChgFlg:
        return TPos{11, 11};
    case kbfNo:
        if (aLetter == '1')
            return TPos{12, 21};
        if (resetLetter)
            return TPos{17, 19};
        return std::nullopt;
    case kbfTime:
        return TPos{12, 15};
    case kbfTAXRate:
        return TPos{12, 15, 4};
    case kbfReset:
        if (aLetter == '1')
            return TPos{122, 122};
        return TPos{16, 16};
    case kbfResetType:
        return TPos{20, 21};
    case kbfTotalSale:
        return TPos{22, 31};
    case kbfSale:
        // Seven sales fit before kbfTotalVAT: item indexes 0..6 cover 32..101.
        return TPos{32, 41, 10};
    case kbfTotalVAT:
        return TPos{102, 111};
    case kbfBillCount:
        return TPos{112, 116};
    case kbfDocCount:
        return TPos{117, 121};
    case kbfLastBill:
        return TPos{123, 132};
    case kbfLastDoc:
        return TPos{133, 142};
    case kbfRcpCancels:
        if (hasCancels(aType))
            return TPos{143, 152};
        return std::nullopt;
    case kbfCancRcpV:
        if (hasCancels(aType))
            return TPos{153, 162};
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// The report layout shifted by three characters, because Q5CutField makes every extended frame
// carry "#00" after the tag. Type 4 becomes 7, date 5..10 becomes 8..13, and so on. Past
// kbfResetType it adds kbfResetKind and kbfSaleAfterReset, which overlap kbfTotalSale, plus the
// fields from 166 on.
std::optional<TPos> extendedPos(TQ5DBField aField, char aLetter)
{
    const bool resetLetter = aLetter == '2' || aLetter == '3';
    switch (aField) {
    case kbfType:
        return TPos{7, 7};
    case kbfDate:
        return TPos{8, 13};
    case kbfPLUChgFlg:
        return TPos{14, 14};
    case kbfNo:
        if (aLetter == '1')
            return TPos{15, 24};
        if (resetLetter)
            return TPos{20, 22};
        return std::nullopt;
    case kbfTime:
        return TPos{15, 18};
    case kbfTAXRate:
        return TPos{15, 18, 4};
    case kbfReset:
        if (aLetter == '1')
            return TPos{125, 125};
        return TPos{19, 19};
    case kbfResetType:
        return TPos{23, 24};
    case kbfResetKind:
        return TPos{25, 28};
    case kbfTotalSale:
        return TPos{25, 34};
    case kbfSaleAfterReset:
        return TPos{29, 32};
    case kbfSale:
        return TPos{35, 44, 10};
    case kbfTotalVAT:
        return TPos{105, 114};
    case kbfBillCount:
        return TPos{115, 119};
    case kbfDocCount:
        return TPos{120, 124};
    case kbfLastBill:
        return TPos{126, 135};
    case kbfLastDoc:
        return TPos{136, 145};
    case kbfRcpCancels:
        return TPos{146, 155};
    case kbfCancRcpV:
        return TPos{156, 165};
    case kbfSaleFromBegin:
        // With stride 20, item indexes 0..6 cover 166..305, ending just before kbfSaleFromBeginTax
        // at 306.
        return TPos{166, 185, 20};
    case kbfSaleFromBeginTax:
        return TPos{306, 325};
    case kbfSaleFromBeginTotal:
        return TPos{326, 345};
    case kbfCurrencyName:
        return TPos{346, 348};
    case kbfCRC:
        return TPos{349, 388};
    default:
        return std::nullopt;
    }
}

// Checks run in a fixed order: e-copies first, then the report ranges, then the extended reports,
// then the per-type table. No position means the field is not defined for that type, and
// Q5CutField then returns an empty field.
std::optional<TPos> fieldPos(TQ5PacketType aType, TQ5DBField aField, char aLetter)
{
    if (isECopy(aType)) {
        switch (aField) {
        case kbfIndex:
            return TPos{4, 9};
        case kbfEndSign:
            return TPos{10, 10};
        case kbfName:
            return TPos{11, 50};
        case kbfCount:
            return TPos{52, 57};
        case kbfData:
            // To is never read for kbfData. Q5CutField takes the length from the count at 52..57
            // instead.
            return TPos{58, 0};
        default:
            return std::nullopt;
        }
    }
    if (isReport(aType))
        return reportPos(aType, aField, aLetter);
    if (Q5IsExtendedReport(aType))
        return extendedPos(aField, aLetter);
    switch (aType) {
    case kptFiscalIDEx:
        if (aField == kbfFiscalID)
            return TPos{4, 14};
        break;
    case kptFiscalID:
        if (aField == kbfFiscalID)
            return TPos{4, 13};
        break;
    case kptSVersionInfo:
        switch (aField) {
        case kbfFiscalFlag:
            return TPos{4, 4};
        case kbfOBufferFree:
            return TPos{5, 14};
        case kbfOFirstNo:
            return TPos{15, 24};
        case kbfOLastNo:
            return TPos{25, 34};
        case kbfName:
        case kbfNoTrimName:
            return TPos{35, 44};
        case kbfApplVersion:
            return TPos{45, 48};
        case kbfFiscVersion:
            return TPos{49, 52};
        case kbfPrnVersion:
            return TPos{53, 57};
        case kbfFlags:
            return TPos{58, 60};
        default:
            break;
        }
        break;
    case kptVersionInfo:
    // Both types carry the three version fields at the same places.
    case kptCashRep:
        if (aField == kbfApplVersion)
            return TPos{4, 7};
        if (aField == kbfFiscVersion)
            return TPos{8, 11};
        if (aField == kbfPrnVersion)
            return TPos{12, 16};
        break;
    case kptNIP:
        if (aField == kbfNo)
            return TPos{4, 16};
        break;
    case kptNIPEx:
        switch (aField) {
        case kbfNo:
            return TPos{4, 16};
        case kbfUniqueNumber:
            return TPos{17, 27};
        case kbfType:
            return TPos{28, 28};
        case kbfStartDateTime:
            return TPos{29, 40};
        case kbfEndDateTime:
            return TPos{41, 52};
        default:
            break;
        }
        break;
    case kptCurrencyChanged:
        if (aField == kbfDate)
            return TPos{5, 10};
        if (aField == kbfName)
            return TPos{12, 17};
        break;
    case kptCurrencyChangedEX00:
        if (aField == kbfDate)
            return TPos{8, 13};
        if (aField == kbfName)
            return TPos{15, 20};
        break;
    case kptCloseCard:
    case kptCloseCardEX01:
        if (aField == kbfDate)
            return TPos{8, 13};
        if (aField == kbfTime)
            return TPos{15, 18};
        if (aField == kbfNo)
            return TPos{19, 21};
        // Only the EX01 variant has the card identifier and the CRC field. For kptCloseCard these
        // fields fall through to no position.
        if (aType == kptCloseCardEX01 && aField == kbfCardID)
            return TPos{22, 37};
        if (aType == kptCloseCardEX01 && aField == kbfCRC)
            return TPos{38, 77};
        break;
    default:
        break;
    }
    return std::nullopt;
}

// Fields that Q5ResultField's default branch converts with two decimals. Besides the explicit
// list, whole enum ranges count, so a field declared inside one of those ranges becomes an amount.
bool isAmountField(TQ5DBField f)
{
    if (f == kbfPrice || f == kbfValueTableItem || f == kbfAvePrice || f == kbfXXValue ||
        f == kbfDCDiscount || f == kbfContSale || f == kbfDisVPItem || f == kbfDisVPRcp || f == kbfCancRcpV ||
        f == kbfCorrections || f == kbfEURO || f == kbfEuroToPLN || f == kbfTransfer || f == kbfEURORest ||
        f == kbfMarkupPerPossition || f == kbfMarkupPerRcp || f == kbfLevelAmount || f == kbfLevelXAmount ||
        f == kbfCreditReceiptValue || f == kbfPaymetsValue1 || f == kbfPaymetsValue2 ||
        f == kbfPaymetsValue3 || f == kbfPaymetsValue4)
        return true;
    if ((f >= kbfStdProcDiscount && f <= kbfMaxCashMarkup) || (f >= kbfCash && f <= kbfShare) ||
        (f >= kbfSaleFromBegin && f <= kbfVAT) || (f >= kbfPCash && f <= kbfStorno) ||
        (f >= kbfReturnSale && f <= kbfContainerReturn))
        return true;
    // Payment fields come in groups of five starting at kbfPayment1Type. Offset 0 in each group is
    // the payment type and stays text. For example, kbfPayment1Type+5 is the next type, while
    // +1..+4 are amounts.
    if (f >= kbfPayment1Type && f <= kbfPayment12PayOut)
        return (f - kbfPayment1Type) % 5 != 0; // every field of a payment but its type
    return false;
}

// These fields are parsed as 8- or 12-digit date-times and shown with both the date and an hh:nn
// time.
bool isDateTimeField(TQ5DBField f)
{
    return f == kbfStart || f == kbfStop || f == kbfTimeStamp || f == kbfStartDateTime ||
           f == kbfEndDateTime || f == kbfExecuteDate;
}

// Headers, footers, file-based e-copies and these fields keep their spaces exactly as cut.
// Q5ResultField trims every other field at its end.
bool noTrim(TQ5PacketType t, TQ5DBField f)
{
    return t == kptHeader || t == kptFootter || t == kptECopyByFile || t == kptECopyFromCache ||
           f == kbfNoTrimName || f == kbfPLUChgFlg || f == kbfData;
}

// Empty text is not a number. A lone sign in Q5Amount therefore ends in badNumber.
bool allDigits(const QByteArray &a)
{
    if (a.isEmpty())
        return false;
    for (char c : a)
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Empty text counts as blank, so an empty date field means "no date" rather than an error.
bool blankOrZeros(const QByteArray &a)
{
    for (char c : a)
        if (c != ' ' && c != '0')
            return false;
    return true;
}

// Throws EConvertError quoting the text as received, before trimming.
[[noreturn]] void badNumber(const QByteArray &aText)
{
    throw EConvertError(QStringLiteral("'%1' nie jest poprawną liczbą").arg(QString::fromLatin1(aText)));
}

[[noreturn]] void badDate(const QByteArray &aText)
{
    throw EConvertError(QStringLiteral("'%1' nie jest poprawną datą").arg(QString::fromLatin1(aText)));
}

// Uses the short date format from FormatSettings and converts the result to cp1250, the encoding
// of every field this unit returns.
QByteArray displayDate(TDateTime aDate)
{
    return unicodeToCp1250(FormatDateTime(FormatSettings().ShortDateFormat, aDate));
}

// Appends hours and minutes joined by the time separator from FormatSettings. "nn" is
// FormatDateTime's pattern for minutes.
QByteArray displayDateTime(TDateTime aValue)
{
    return displayDate(aValue) + ' ' +
           unicodeToCp1250(FormatDateTime(
               QStringLiteral("hh") + FormatSettings().TimeSeparator + QStringLiteral("nn"), aValue));
}

} // namespace

QByteArray Q5PacketTag(TQ5PacketType aType)
{
    for (const TTag &t : kTags)
        if (t.Type == aType)
            return QByteArray(t.Tag);
    return {};
}

// Maps several request types to one shared type: the last day report to kptDayRep, the four term
// report variants to kptTermRep, and the two extended sums to kptTermRepEx. Every other type maps
// to itself.
TQ5PacketType Q5AnswerType(TQ5PacketType aType)
{
    switch (aType) {
    case kptLastDayRep:
        return kptDayRep;
    case kptDateTermRep:
    case kptNoTermRep:
    case kptSumDateTermRep:
    case kptSumNoTermRep:
        return kptTermRep;
    case kptSumDateTermRepEx:
    case kptSumNoTermRepEx:
        return kptTermRepEx;
    default:
        return aType;
    }
}

bool Q5IsExtendedReport(TQ5PacketType aType)
{
    return aType == kptDateTermRepEx00 || aType == kptNoTermRepEx00 || aType == kptDateTermRepEx01 ||
           aType == kptNoTermRepEx01;
}

// aFrame is taken by reference because extended-report frames may be changed. When the fourth byte
// is not '#', "#00" is inserted after it, so tagged and untagged frames read at the same
// positions. The change stays in the caller's frame; a later call sees '#' and leaves it alone.
QByteArray Q5CutField(QByteArray &aFrame, TQ5PacketType aType, TQ5DBField aField, int aItemIndex)
{
    // The record type is the single byte at 0-based index 3. A frame of three bytes or fewer gives
    // an empty result.
    if (aField == _kbfRecType)
        return aFrame.mid(3, 1);
    char letter = 0;
    if (Q5IsExtendedReport(aType)) {
        if (aFrame.size() >= 4 && aFrame[3] != '#')
            aFrame.insert(3, "#00");
        // After the insertion, the record letter sits at index 6 instead of 3. A frame too short
        // to hold it yields letter 0, which matches none of the letter cases.
        letter = aFrame.size() >= 7 ? aFrame[6] : 0;
    } else if (aFrame.size() >= 4) {
        letter = aFrame[3];
    }
    const std::optional<TPos> pos = fieldPos(aType, aField, letter);
    if (!pos)
        return {};
    // The count is read from positions 52..57 and the data starts at position 58. available leaves
    // out those 57 leading bytes and 5 trailing ones. For a 100-byte frame, available is 38: a
    // count of 38 is cut, 39 throws EFileFormatError, and a non-numeric or non-positive count
    // gives an empty result.
    if (aField == kbfData) {
        bool ok = false;
        const int count = Trim(aFrame.mid(51, 6)).toInt(&ok);
        const int available = int(aFrame.size()) - 5 - 57; // without STX..count and the trailer
        if (!ok || count <= 0)
            return {};
        if (count > available)
            throw EFileFormatError(
                QStringLiteral("Błędny pakiet danych: liczba bajtów %1 przekracza ramkę").arg(count));
        return aFrame.mid(57, count);
    }
    // Positions are 1-based, hence from - 1 for mid. mid clamps at the end of the frame, so a
    // short frame gives a shorter or empty field without any error.
    const int from = pos->From + pos->Stride * aItemIndex;
    const int len = pos->To - pos->From + 1;
    return aFrame.mid(from - 1, len);
}

// Reads the digits as an integer in the smallest unit and splits it by 10^aDecimals. For example,
// " -12345" with 2 decimals gives 123 and 45, shown as "-123,45" with the separator from
// FormatSettings. "1200" gives "12" because trailing zeros of the fraction are dropped. An empty
// field gives "0".
QByteArray Q5Amount(const QByteArray &aDigits, int aDecimals)
{
    QByteArray t = Trim(aDigits);
    if (t.isEmpty())
        return "0";
    // A field of nothing but dashes is returned as it stands.
    if (t.count('-') == t.size())
        return t; // a rate the register leaves unused
    bool negative = false;
    if (t.startsWith('-') || t.startsWith('+')) {
        negative = t[0] == '-';
        t = Trim(t.mid(1));
    }
    if (!allDigits(t))
        badNumber(aDigits);
    const qint64 v = t.toLongLong();
    qint64 div = 1;
    for (int i = 0; i < aDecimals; ++i)
        div *= 10;
    QByteArray out = QByteArray::number(v / div);
    QByteArray frac = QByteArray::number(v % div).rightJustified(aDecimals, '0');
    while (frac.endsWith('0'))
        frac.chop(1);
    if (!frac.isEmpty())
        out += unicodeToCp1250(QString(FormatSettings().DecimalSeparator)) + frac;
    // A zero value never gets a minus sign, so "-000" gives "0".
    if (negative && v != 0)
        out.prepend('-');
    return out;
}

// "FFFF" in any case means 100. Anything else is read with two decimals, so "2300" gives "23".
QByteArray Q5TaxRate(const QByteArray &aDigits)
{
    if (Trim(aDigits).toUpper() == "FFFF")
        return "100";
    return Q5Amount(aDigits, 2);
}

// Text of one to five characters must parse as an int and loses its leading zeros: "00042" gives
// "42", and non-numeric text throws. Longer text is returned trimmed and unchecked, keeping its
// zeros. Empty text stays empty.
QByteArray Q5Number(const QByteArray &aText)
{
    const QByteArray t = Trim(aText);
    if (t.size() >= 1 && t.size() <= 5) {
        bool ok = false;
        const int v = t.toInt(&ok);
        if (!ok)
            badNumber(aText);
        return QByteArray::number(v);
    }
    return t;
}

// Cuts the text at the first 0xFF byte, then converts it from code page 852 to Windows-1250.
QByteArray Q5Text(const QByteArray &aText)
{
    const qsizetype end = aText.indexOf(char(0xFF));
    return cp852ToWin1250(end < 0 ? aText : aText.left(end));
}

// Blank or all-zero text means no date. Eight digits are YYYYMMDD and six are YYMMDD, where years
// 00..48 become 20xx and 49..99 become 19xx. For example, "240315" gives 2024-03-15 and "491231"
// gives 1949-12-31. Impossible dates such as month 13 throw.
std::optional<TDateTime> Q5ReportDate(const QByteArray &aText)
{
    const QByteArray t = Trim(aText);
    if (blankOrZeros(t))
        return std::nullopt;
    if (!allDigits(t) || (t.size() != 6 && t.size() != 8))
        badDate(aText);
    int y, m, d;
    if (t.size() == 8) {
        y = t.left(4).toInt();
        m = t.mid(4, 2).toInt();
        d = t.mid(6, 2).toInt();
    } else {
        y = t.left(2).toInt();
        y += y <= 48 ? 2000 : 1900;
        m = t.mid(2, 2).toInt();
        d = t.mid(4, 2).toInt();
    }
    TDateTime r = 0;
    if (!TryEncodeDate(y, m, d, r))
        badDate(aText);
    return r;
}

// Eight digits are YYYYMMDD at midnight, and twelve add hhnn with seconds set to zero. For
// example, "202403151230" gives 15 March 2024 at 12:30. Any other length or an invalid part
// throws.
std::optional<TDateTime> Q5DateTime(const QByteArray &aText)
{
    const QByteArray t = Trim(aText);
    if (blankOrZeros(t))
        return std::nullopt;
    if (!allDigits(t) || (t.size() != 12 && t.size() != 8))
        badDate(aText);
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt(), date))
        badDate(aText);
    if (t.size() == 12 && !TryEncodeTime(t.mid(8, 2).toInt(), t.mid(10, 2).toInt(), 0, 0, time))
        badDate(aText);
    return ComposeDateTime(date, time);
}

// kbfDate uses the report date forms (six or eight digits). Every other field is read as a long
// date-time. Only item 0 is read.
std::optional<TDateTime> Q5FieldDate(QByteArray &aFrame, TQ5PacketType aType, TQ5DBField aField)
{
    const QByteArray raw = Q5CutField(aFrame, aType, aField, 0);
    if (aField == kbfDate)
        return Q5ReportDate(raw);
    return Q5DateTime(raw);
}

// Cuts the field, then converts it by kind. Conversion errors from numbers, amounts and kbfDate
// propagate to the caller. The start, end and date-time fields instead swallow EConvertError and
// come back empty.
QByteArray Q5ResultField(QByteArray &aFrame, TQ5PacketType aType, TQ5DBField aField, int aItemIndex)
{
    QByteArray v = Q5CutField(aFrame, aType, aField, aItemIndex);
    const bool report = isReport(aType) || Q5IsExtendedReport(aType);
    switch (aField) {
    case kbfNo:
    case kbfCode:
        v = Q5Number(v);
        break;
    case kbfName:
    case kbfPassword:
    case kbfContainer:
        v = Q5Text(Trim(v));
        break;
    case kbfText:
        v = Q5Text(v);
        break;
    case kbfAmount:
    case kbfPosCount:
        // Container reports keep these values as trimmed raw text. Every other type reads them
        // with three decimals.
        v = aType == kptContainerRep ? Trim(v) : Q5Amount(v, 3);
        break;
    case kbfTAXRate:
        v = Q5TaxRate(v);
        break;
    case kbfStartDate:
    case kbfEndDate: {
        std::optional<TDateTime> d;
        try {
            d = Q5DateTime(v);
        } catch (const EConvertError &) {
        }
        v = d ? displayDate(*d) : QByteArray();
        break;
    }
    case kbfDate:
        // kbfDate is converted for report types only. Other types get the raw characters, trimmed
        // at the end.
        if (report) {
            const std::optional<TDateTime> d = Q5ReportDate(v);
            v = d ? displayDate(*d) : QByteArray();
        }
        break;
    case kbfTime:
        // Four characters such as "1230" become "12:30", using the time separator from
        // FormatSettings. Other lengths are left as cut.
        if (report && Trim(v).size() == 4)
            v = v.left(2) + unicodeToCp1250(QString(FormatSettings().TimeSeparator)) + v.mid(2, 2);
        break;
    default:
        if (isAmountField(aField)) {
            v = Q5Amount(v, 2);
        } else if (isDateTimeField(aField)) {
            std::optional<TDateTime> d;
            try {
                d = Q5DateTime(v);
            } catch (const EConvertError &) {
            }
            v = d ? displayDateTime(*d) : QByteArray();
        }
        break;
    }
    if (!noTrim(aType, aField))
        v = Trim(v);
    return v;
}

} // namespace pelmar
