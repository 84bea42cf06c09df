/*
 * Stores one RFMRecord as a compact binary file, reads it back, and lists its fields as text. One
 * template, VisitFields, walks the fields in file order and calls Text, Num, Date, Bool, NotStored
 * and Group on whatever it is given. TWriter appends bytes, TReader consumes them from a position
 * it advances, and TLister collects name and text pairs. Because all three share that walk, adding
 * or moving a field changes the file layout, the reader and the listing together. A load fills a
 * copy and assigns it only when the whole walk succeeds.
 */
#include "core/formats/FMRecord.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FileUtils.h"
#include "core/common/TextCodecs.h"

#include <QDir>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace pelmar
{

namespace
{

// Each integer, date and Boolean value starts with one of these tag bytes. Text carries no tag,
// only its length byte.
enum : quint8 {
    tagInt8 = 2,
    tagInt16 = 3,
    tagInt32 = 4,
    tagFalse = 8,
    tagTrue = 9,
    tagDouble = 17,
};

// The length of a text is kept in one byte, so longer values are cut to this many bytes when
// written.
constexpr int MaxTextLength = 255;

// A field name; "?" stands for the rate letter of per-rate fields. Built into text only when a
// message or a listing needs it.
struct TName {
    // A rate of -1 means there is no rate letter. The pattern pointer is kept as given, so it must
    // outlive the TName, as the string literals passed here do.
    TName(const char *aPattern, int aRate = -1)
        : Pattern(aPattern)
        , Rate(aRate)
    {
    }
    // Example: TName("Total?", 2) gives "Total" followed by RateLetter(2). A name without a rate
    // keeps any '?' as it is.
    QByteArray text() const
    {
        QByteArray s(Pattern);
        if (Rate >= 0)
            s.replace('?', QByteArray(1, RateLetter(Rate)));
        return s;
    }
    const char *Pattern;
    int Rate;
};

// The value order of the file, shared by the writer, the reader and the listing. Fields the
// file does not keep go through NotStored so that the listing shows them too.
template <class S, class R> void VisitFields(S &s, R &r)
{
    // Emits RateCount text fields from one pattern, one for each rate from 0 to RateCount - 1,
    // each under its own lettered name.
    const auto texts = [&s](const char *aPattern, auto &aValues) {
        for (int i = 0; i < RateCount; ++i)
            s.Text(TName(aPattern, i), aValues[i]);
    };

    // The record type is limited on reading to 0..fmrtRAMReset2013, so a stored type outside the
    // known ones stops the load with EFileFormatError.
    s.Num("RecordType", r.RecordType, 0, fmrtRAMReset2013);
    s.Date("Status.BeginDate", r.Status.BeginDate);
    s.Date("Status.EndDate", r.Status.EndDate);
    s.Num("Status.BeginNo", r.Status.BeginNo);
    s.Num("Status.EndNo", r.Status.EndNo);
    texts("Status.PTU?Stat", r.Status.PTUStat);
    // PTUUsed is only listed, never written or read, so a loaded record keeps the PTUUsed values
    // of the record passed in.
    for (int i = 0; i < RateCount; ++i)
        s.NotStored(TName("Status.PTUUsed?", i), r.Status.PTUUsed[i]);

    s.Text("Currency.Name", r.Currency.Name);
    s.Date("Currency.ChangeDate", r.Currency.ChangeDate);
    s.Date("Currency.RecordDate", r.Currency.RecordDate);

    s.Text("Year", r.Year);
    s.Text("Month", r.Month);
    s.Text("Day", r.Day);
    s.Text("Hour", r.Hour);
    s.Text("Minute", r.Minute);
    s.Text("Second", r.Second);
    s.Text("ReceiptCount", r.ReceiptCount);
    s.Text("InvoiceCount", r.InvoiceCount);
    s.Text("CancelledReceiptCount", r.CancelledReceiptCount);
    s.Text("ValuationCount", r.ValuationCount);
    s.Text("CancelledReceiptTotal", r.CancelledReceiptTotal);
    s.Text("TotalPayment", r.TotalPayment);
    texts("Total?", r.Total);
    texts("TotalInvoice?", r.TotalInvoice);
    texts("InvoiceSale?", r.InvoiceSale);
    texts("Sale?", r.Sale);
    texts("PTU?", r.PTU);
    s.Text("TotalPTU", r.TotalPTU);
    texts("TotalPTU?", r.TotalPTURate);
    texts("TotalInvoicePTU?", r.TotalInvoicePTU);
    s.Text("TotalInvoiceTax", r.TotalInvoiceTax);
    s.Text("TotalInvoiceSale", r.TotalInvoiceSale);
    s.NotStored("SumTotalInvoiceSale", r.SumTotalInvoiceSale);

    s.Text("ResetReason", r.ResetReason);
    s.Text("ResetNumber", r.ResetNumber);
    s.Text("ResetCount", r.ResetCount);
    s.Text("ResetDBCount", r.ResetDBCount);
    s.Text("ResetDBCtrlCount", r.ResetDBCtrlCount);
    s.Text("DBMemChangeCount", r.DBMemChangeCount);
    s.Text("DBChangeCount", r.DBChangeCount);
    s.Text("ReportNumber", r.ReportNumber);
    s.Text("ReportPrintoutNo", r.ReportPrintoutNo);
    s.Text("ReceiptTotal", r.ReceiptTotal);
    s.Text("ReturnReceiptTotal", r.ReturnReceiptTotal);
    s.Text("MacedonianReturnReceiptTotal", r.MacedonianReturnReceiptTotal);
    s.Text("PrintoutCount", r.PrintoutCount);
    s.Text("LastReceipt", r.LastReceipt);
    s.Text("LastPrintoutNo", r.LastPrintoutNo);
    s.Text("ReturnReceiptCount", r.ReturnReceiptCount);
    s.Text("MacedonianReturnReceiptCount", r.MacedonianReturnReceiptCount);
    s.Text("TotalTax", r.TotalTax);
    s.Text("TotalSale", r.TotalSale);
    s.Text("TotalSaleFromBegin", r.TotalSaleFromBegin);
    s.Text("TotalTaxFromBegin", r.TotalTaxFromBegin);
    s.Text("TotalInvoiceSaleFromBegin", r.TotalInvoiceSaleFromBegin);
    s.Text("TotalInvoiceTaxFromBegin", r.TotalInvoiceTaxFromBegin);

    s.Date("Date", r.Date);

    s.Text("TotalFree", r.TotalFree);
    s.Text("TotalInvoiceFree", r.TotalInvoiceFree);
    s.Text("SaleFree", r.SaleFree);
    s.Text("FreeRatesNames", r.FreeRatesNames);

    s.Num("Card.CardNo", r.Card.CardNo);
    s.Date("Card.CloseDate", r.Card.CloseDate);
    // Card.ID and CloseFiscalDate likewise appear only in the listing and keep the caller's values
    // after a load.
    s.NotStored("Card.ID", r.Card.ID);
    s.NotStored("CloseFiscalDate", r.CloseFiscalDate);

    // Older writers stopped after any of the following groups.
    if (!s.Group())
        return;
    // Each rate's tax type is read within the full range of the member's type.
    for (int i = 0; i < RateCount; ++i)
        s.Num(TName("TaxType?", i), r.TaxType[i]);

    // A file that ends exactly at a group boundary loads with every later field left as it was in
    // the record passed in. A file that ends inside a group raises, because need finds too few
    // bytes.
    if (!s.Group())
        return;
    s.Num("PricingCount", r.PricingCount);
    s.Num("CanceledPricingCount", r.CanceledPricingCount);
    s.Text("Charge", r.Charge);

    if (!s.Group())
        return;
    s.Date("FiscalizationDate", r.FiscalizationDate);

    if (!s.Group())
        return;
    s.Text("ECopyCRC", r.ECopyCRC);
    s.Num("ResetType", r.ResetType);
    s.Bool("SaleAfterReset", r.SaleAfterReset);

    if (!s.Group())
        return;
    // Unlike the plain PTU states, the flat ones are limited on reading to tsEmpty..tsZero.
    for (int i = 0; i < RateCount; ++i)
        s.Num(TName("Status.FlatPTUUsed?", i), r.Status.FlatPTUUsed[i], tsEmpty, tsZero);
    texts("Status.FlatPTUStat?", r.Status.FlatPTUStat);
}

// These are the bounds TReader::Num uses when no range is given. An enum takes the limits of its
// underlying type, so an 8-bit unsigned one gives 0..255.
template <class T> constexpr qint64 lowest()
{
    if constexpr (std::is_enum_v<T>)
        return std::numeric_limits<std::underlying_type_t<T>>::min();
    else
        return std::numeric_limits<T>::min();
}

template <class T> constexpr qint64 highest()
{
    if constexpr (std::is_enum_v<T>)
        return std::numeric_limits<std::underlying_type_t<T>>::max();
    else
        return std::numeric_limits<T>::max();
}

// Every group is written, so the output always has the full layout that VisitFields describes.
class TWriter
{
public:
    QByteArray Data;

    bool Group() const { return true; }

    // Writes the length byte, then the bytes. A 300-byte value is stored as 255 followed by its
    // first 255 bytes.
    void Text(TName, const QByteArray &aValue)
    {
        const qsizetype n = std::min<qsizetype>(aValue.size(), MaxTextLength);
        Data.append(static_cast<char>(n));
        Data.append(aValue.constData(), n);
    }

    // Picks the narrowest tagged form that holds the value. 100 becomes tag 2 plus one byte; 200
    // becomes tag 3 plus C8 00; 70000 becomes tag 4 plus four little-endian bytes. The range
    // arguments matter only to the reader.
    template <class T> void Num(TName, const T &aValue, qint64 = 0, qint64 = 0)
    {
        const qint64 v = static_cast<qint64>(aValue);
        if (v >= -128 && v <= 127) {
            Data.append(static_cast<char>(tagInt8));
            Data.append(static_cast<char>(v));
        } else if (v >= -32768 && v <= 32767) {
            Data.append(static_cast<char>(tagInt16));
            appendLE(static_cast<qint16>(v));
        } else {
            Data.append(static_cast<char>(tagInt32));
            appendLE(static_cast<qint32>(v));
        }
    }

    // Writes tag 17, then the double's bit pattern as eight little-endian bytes, the same bits the
    // reader copies back.
    void Date(TName, TDateTime aValue)
    {
        Data.append(static_cast<char>(tagDouble));
        quint64 bits = 0;
        static_assert(sizeof bits == sizeof aValue);
        std::memcpy(&bits, &aValue, sizeof bits);
        appendLE(bits);
    }

    // A Boolean is stored as a bare tag, with no payload byte.
    void Bool(TName, bool aValue) { Data.append(static_cast<char>(aValue ? tagTrue : tagFalse)); }

    template <class T> void NotStored(TName, const T &) {}

private:
    template <class T> void appendLE(T aValue)
    {
        char b[sizeof(T)];
        qToLittleEndian(aValue, b);
        Data.append(b, sizeof(T));
    }
};

// Consumes the bytes in VisitFields order, starting at FPos. Any shortfall or unexpected tag
// raises EFileFormatError naming the file and the field. It holds a reference to the data, so the
// array must outlive the reader, as it does within LoadFMRecordFromBytes.
class TReader
{
public:
    TReader(const QByteArray &aData, const QString &aFileName)
        : FData(aData)
        , FFileName(aFileName)
    {
    }

    // True while bytes remain. This is what lets a shorter file from an older writer stop at a
    // group boundary.
    bool Group() const { return FPos < FData.size(); }

    // Checks that the length byte exists and then that the whole text follows before copying
    // anything.
    void Text(TName aName, QByteArray &aValue)
    {
        need(1, aName);
        const int n = static_cast<quint8>(FData[FPos]);
        need(1 + n, aName);
        // The bytes are the 8-bit text as it was written; no decoding on the way back.
        aValue = FData.mid(FPos + 1, n);
        FPos += 1 + n;
    }

    // Accepts any of the three integer tags, whatever the member's type. The value is checked
    // against aLow..aHigh before the cast, so a stored number beyond the member type's limits
    // raises instead of wrapping.
    template <class T>
    void Num(TName aName, T &aValue, qint64 aLow = lowest<T>(), qint64 aHigh = highest<T>())
    {
        const qsizetype at = FPos;
        const quint8 tag = readTag(aName);
        if (!isIntTag(tag))
            wrongTag(tag, at, aName);
        const qint64 v = readInt(tag, aName);
        if (v < aLow || v > aHigh)
            throw EFileFormatError(
                QStringLiteral("Błędny format pliku %1: wartość %2 pola %3 jest poza zakresem %4..%5.")
                    .arg(shownName())
                    .arg(v)
                    .arg(QString::fromLatin1(aName.text()))
                    .arg(aLow)
                    .arg(aHigh));
        aValue = static_cast<T>(v);
    }

    // Accepts a date stored either as a double or under any integer tag, an integer being taken as
    // a whole day number. The value must then be finite and lie from MinDateTime up to the end of
    // MaxDateTime's day.
    void Date(TName aName, TDateTime &aValue)
    {
        const qsizetype at = FPos;
        const quint8 tag = readTag(aName);
        double v = 0;
        if (tag == tagDouble) {
            need(8, aName);
            const quint64 bits = qFromLittleEndian<quint64>(FData.constData() + FPos);
            std::memcpy(&v, &bits, sizeof v);
            FPos += 8;
        } else if (isIntTag(tag)) {
            v = static_cast<double>(readInt(tag, aName));
        } else {
            wrongTag(tag, at, aName);
        }
        // Later date arithmetic assumes a real calendar day.
        if (!std::isfinite(v) || v < MinDateTime || v >= MaxDateTime + 1)
            throw EFileFormatError(QStringLiteral("Błędny format pliku %1: pole %2 nie jest poprawną datą.")
                                       .arg(shownName(), QString::fromLatin1(aName.text())));
        aValue = v;
    }

    // The tag itself carries the value: 9 is true, 8 is false, and any other tag raises.
    void Bool(TName aName, bool &aValue)
    {
        const qsizetype at = FPos;
        const quint8 tag = readTag(aName);
        if (tag != tagFalse && tag != tagTrue)
            wrongTag(tag, at, aName);
        aValue = tag == tagTrue;
    }

    template <class T> void NotStored(TName, const T &) {}

private:
    static bool isIntTag(quint8 aTag) { return aTag == tagInt8 || aTag == tagInt16 || aTag == tagInt32; }

    QString shownName() const { return QDir::toNativeSeparators(FFileName); }

    // Compares the number of bytes left after FPos with aCount and raises when too few remain.
    void need(qsizetype aCount, TName aName) const
    {
        if (FData.size() - FPos < aCount)
            throw EFileFormatError(QStringLiteral("Błędny format pliku %1: plik kończy się w polu %2.")
                                       .arg(shownName(), QString::fromLatin1(aName.text())));
    }

    quint8 readTag(TName aName)
    {
        need(1, aName);
        return static_cast<quint8>(FData[FPos++]);
    }

    // Called only after the tag is known to be an integer tag, so the default branch is the 32-bit
    // case. Values are read as signed little-endian: tag 3 followed by FF FF gives -1.
    qint64 readInt(quint8 aTag, TName aName)
    {
        const char *p = FData.constData() + FPos;
        switch (aTag) {
        case tagInt8:
            need(1, aName);
            FPos += 1;
            return static_cast<qint8>(*p);
        case tagInt16:
            need(2, aName);
            FPos += 2;
            return qFromLittleEndian<qint16>(p);
        default:
            need(4, aName);
            FPos += 4;
            return qFromLittleEndian<qint32>(p);
        }
    }

    // aAt is the offset of the tag byte itself, taken before readTag moved past it.
    [[noreturn]] void wrongTag(quint8 aTag, qsizetype aAt, TName aName) const
    {
        throw EFileFormatError(
            QStringLiteral("Błędny format pliku %1: nieoczekiwany znacznik %2 w polu %3 (bajt %4).")
                .arg(shownName())
                .arg(aTag)
                .arg(QString::fromLatin1(aName.text()))
                .arg(aAt));
    }

    const QByteArray &FData;
    QString FFileName;
    qsizetype FPos = 0;
};

// Turns the walk into displayable name and value pairs, marking NotStored fields as not held in
// the file.
class TLister
{
public:
    QList<TFMField> Fields;

    bool Group() const { return true; }
    // Text bytes are decoded from Windows-1250 for display.
    void Text(TName aName, const QByteArray &aValue) { add(aName, cp1250ToUnicode(aValue)); }
    template <class T> void Num(TName aName, const T &aValue, qint64 = 0, qint64 = 0)
    {
        add(aName, numText(aValue));
    }
    void Date(TName aName, TDateTime aValue) { add(aName, dateText(aValue)); }
    void Bool(TName aName, bool aValue) { add(aName, boolText(aValue)); }

    // These overloads cover the types VisitFields passes to NotStored: byte text, tax states and
    // dates.
    void NotStored(TName aName, const QByteArray &aValue) { add(aName, cp1250ToUnicode(aValue), false); }
    void NotStored(TName aName, TTaxState aValue) { add(aName, numText(aValue), false); }
    void NotStored(TName aName, TDateTime aValue) { add(aName, dateText(aValue), false); }

private:
    void add(TName aName, const QString &aValue, bool aStored = true)
    {
        Fields.append(TFMField{aName.text(), aValue, aStored});
    }

    // Record types and tax states are shown by their enum names; other numbers are shown in
    // decimal.
    template <class T> static QString numText(const T &aValue)
    {
        if constexpr (std::is_same_v<T, TFMRecordType>)
            return QString::fromLatin1(FMRecordTypeName(aValue));
        else if constexpr (std::is_same_v<T, TTaxState>)
            return QString::fromLatin1(TaxStateName(aValue));
        else
            return QString::number(aValue);
    }

    static QString dateText(TDateTime aValue)
    {
        // A zero date is shown empty rather than formatted as a real date.
        return aValue == 0 ? QString() : FormatDateTime(QStringLiteral("dd-mm-yyyy hh:nn:ss"), aValue);
    }

    static QString boolText(bool aValue) { return aValue ? QStringLiteral("true") : QStringLiteral("false"); }
};

} // namespace

// The 512-byte reservation only sets the initial capacity; the array still grows as needed.
QByteArray FMRecordToBytes(const RFMRecord &aRecord)
{
    TWriter w;
    w.Data.reserve(512);
    VisitFields(w, aRecord);
    return w.Data;
}

void SaveFMRecord(const QString &aFileName, const RFMRecord &aRecord)
{
    WriteFileAtomic(aFileName, FMRecordToBytes(aRecord));
}

// Bytes left after the last group are not examined. Because the copy starts from aRecord, fields
// the file does not hold keep their values.
void LoadFMRecordFromBytes(const QByteArray &aData, const QString &aFileName, RFMRecord &aRecord)
{
    // Filled on a copy so that a broken file leaves the caller's record as it was.
    RFMRecord r = aRecord;
    TReader reader(aData, aFileName);
    VisitFields(reader, r);
    aRecord = std::move(r);
}

void LoadFMRecord(const QString &aFileName, RFMRecord &aRecord)
{
    LoadFMRecordFromBytes(ReadWholeFile(aFileName), aFileName, aRecord);
}

QList<TFMField> FMRecordFields(const RFMRecord &aRecord)
{
    TLister l;
    VisitFields(l, aRecord);
    return l.Fields;
}

// The type's numeric value indexes the table. A value at or past its 21 names, e.g. 21, comes back
// as its decimal digits, "21".
QByteArray FMRecordTypeName(TFMRecordType aType)
{
    static const char *const names[] = {
        "fmrtUnknown",
        "fmrtStdDailyReport",
        "fmrtNewDailyReport",
        "fmrtMacedonianDailyReport",
        "fmrtNewMacedonianDailyReport",
        "fmrtPhmDailyReport",
        "fmrtPTUChange",
        "fmrtRAMReset",
        "fmrtSaleInit",
        "fmrtSummary",
        "fmrtCurrencyChange",
        "fmrtCurrencyDeclaration",
        "fmrtFirstCurrencySet",
        "fmrtCloseCard",
        "fmrtEndOfData",
        "fmrtNewDailyReportWithTotals",
        "fmrtNewPhmDailyReportWithTotals",
        "fmrtNewDailyReport2013",
        "fmrtNewPhmDailyReport2013",
        "fmrtCloseCard2013",
        "fmrtRAMReset2013",
    };
    const int i = static_cast<int>(aType);
    return i < int(std::size(names)) ? QByteArray(names[i]) : QByteArray::number(i);
}

// Uses the same lookup for the five tax states, so an unknown value is shown as its number.
QByteArray TaxStateName(TTaxState aState)
{
    static const char *const names[] = {"tsEmpty", "tsTax", "tsFree", "tsMix", "tsZero"};
    const int i = static_cast<int>(aState);
    return i < int(std::size(names)) ? QByteArray(names[i]) : QByteArray::number(i);
}

// Each of the six text parts must parse as decimal after trimming, and the year is two-digit with
// 2000 added. Example: "24", "3", "15", "8", "5", "0" gives 15-03-2024 08:05:00. A blank part, or
// parts that TryEncodeDate or TryEncodeTime refuse, return false and leave aDate unchanged.
bool RecordDateTime(const RFMRecord &aRecord, TDateTime &aDate)
{
    bool ok[6];
    const int y = aRecord.Year.trimmed().toInt(&ok[0]), mo = aRecord.Month.trimmed().toInt(&ok[1]),
              d = aRecord.Day.trimmed().toInt(&ok[2]), h = aRecord.Hour.trimmed().toInt(&ok[3]),
              mi = aRecord.Minute.trimmed().toInt(&ok[4]), s = aRecord.Second.trimmed().toInt(&ok[5]);
    if (!std::all_of(std::begin(ok), std::end(ok), [](bool b) { return b; }))
        return false;
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(y + 2000, mo, d, date) || !TryEncodeTime(h, mi, s, 0, time))
        return false;
    aDate = ComposeDateTime(date, time);
    return true;
}

} // namespace pelmar
