/*
 * Builders and assertions for daily-report formatter tests. Byte-string helpers produce
 * Windows-1250 report lines, and record builders fill RFMRecord values for daily reports, rate
 * changes, resets and currency changes. load() feeds the records to a TDailyReportFormatter,
 * passing rate changes through AddTaxChange before Add. EXPECT_LINES compares produced line lists
 * and on failure prints a per-line listing, converted back to readable text.
 */
#pragma once

#include "core/analysis/DailyReportFormatter.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/FormatSettings.h"
#include "core/common/TextCodecs.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <utility>

namespace pelmar::test
{

// Windows-1250 text written in readable source.
inline QByteArray w(const char *aUtf8)
{
    return unicodeToCp1250(QString::fromUtf8(aUtf8));
}

// A line of aLen characters: left, blanks, right (joined when they do not fit).
inline QByteArray pairLine(const QByteArray &aLeft, const QByteArray &aRight, int aLen = 40)
{
    // For aLen 10, "ab" and "cd" give "ab" + 6 blanks + "cd". When gap is 0 or less the parts are
    // joined directly, so the result can be longer than aLen.
    const qsizetype gap = aLen - aLeft.size() - aRight.size();
    return gap > 0 ? aLeft + QByteArray(gap, ' ') + aRight : aLeft + aRight;
}

inline QByteArray separator(int aLen = 40)
{
    return QByteArray(aLen, '~');
}

// A daily report as the extractor leaves it: gross totals per rate, two-decimal day totals.
inline RFMRecord dailyReport(int aNumber, TDateTime aDate,
                             std::initializer_list<std::pair<int, const char *>> aRates,
                             std::initializer_list<std::pair<int, const char *>> aTotals,
                             const char *aTotalTax, const char *aTotalSale, const char *aReceipts = "1")
{
    // PTU and Total are indexed by the int of each pair and keep the given text unchanged; the
    // receipt count defaults to "1".
    RFMRecord r;
    r.RecordType = fmrtNewDailyReport;
    r.ReportNumber = QByteArray::number(aNumber);
    r.Date = aDate;
    for (const auto &[l, rate] : aRates)
        r.PTU[l] = rate;
    for (const auto &[l, total] : aTotals)
        r.Total[l] = total;
    r.TotalTax = aTotalTax;
    r.TotalSale = aTotalSale;
    r.ReceiptCount = aReceipts;
    return r;
}

inline RFMRecord rateChange(TDateTime aDate, std::initializer_list<std::pair<int, const char *>> aRates,
                            bool aFirst = false)
{
    RFMRecord r;
    r.RecordType = fmrtPTUChange;
    r.Date = aDate;
    for (const auto &[l, rate] : aRates)
        r.PTU[l] = rate;
    // Only when aFirst is set is every PTUStat entry filled with "99,99"; otherwise Status stays
    // at its default.
    if (aFirst)
        r.Status.PTUStat.fill(QByteArrayLiteral("99,99"));
    return r;
}

inline RFMRecord resetRecord(TDateTime aDate, const char *aNumber = "1", const char *aReason = "1")
{
    RFMRecord r;
    r.RecordType = fmrtRAMReset;
    r.Date = aDate;
    r.ResetNumber = aNumber;
    r.ResetReason = aReason;
    return r;
}

inline RFMRecord currencyChange(TDateTime aDate, const char *aName)
{
    RFMRecord r;
    r.RecordType = fmrtCurrencyChange;
    r.Date = aDate;
    r.Currency.Name = aName;
    r.Currency.RecordDate = aDate;
    return r;
}

// Defaults to March 2024, so fixtures can give only the day.
inline TDateTime day(int aDay, int aMonth = 3, int aYear = 2024)
{
    return EncodeDate(aYear, aMonth, aDay);
}

// Loads records as the loaders do: rate changes pass AddTaxChange first.
inline void load(TDailyReportFormatter &aFormatter, std::initializer_list<RFMRecord> aRecords)
{
    // Each record is taken by value from the initializer list before being handed on.
    for (RFMRecord r : aRecords) {
        if (r.RecordType == fmrtPTUChange)
            aFormatter.AddTaxChange(r);
        aFormatter.Add(r);
    }
}

// Line lists compared with a readable failure message (Windows-1250 shown as UTF-8).
inline ::testing::AssertionResult linesEqual(const char *aActualExpr, const char *aExpectedExpr,
                                             const QList<QByteArray> &aActual,
                                             const QList<QByteArray> &aExpected)
{
    if (aActual == aExpected)
        return ::testing::AssertionSuccess();
    auto out = ::testing::AssertionFailure();
    out << aActualExpr << " differs from " << aExpectedExpr << "\n";
    for (qsizetype i = 0; i < qMax(aActual.size(), aExpected.size()); ++i) {
        const QByteArray a = i < aActual.size() ? aActual[i] : QByteArray("<none>");
        const QByteArray e = i < aExpected.size() ? aExpected[i] : QByteArray("<none>");
        out << (a == e ? "   " : "!! ") << '"' << cp1250ToUnicode(a).toStdString() << '"';
        if (a != e)
            out << "  expected \"" << cp1250ToUnicode(e).toStdString() << '"';
        out << "\n";
    }
    return out;
}

inline bool hasLine(const QList<QByteArray> &aLines, const QByteArray &aLine)
{
    return aLines.contains(aLine);
}

inline qsizetype indexOfPrefix(const QList<QByteArray> &aLines, const QByteArray &aPrefix,
                               qsizetype aFrom = 0)
{
    // Returns the first index at or after aFrom whose line starts with aPrefix, or -1 when none
    // does.
    for (qsizetype i = aFrom; i < aLines.size(); ++i)
        if (aLines[i].startsWith(aPrefix))
            return i;
    return -1;
}

} // namespace pelmar::test

// Used like EXPECT_EQ; gtest passes both argument expressions as text to linesEqual for the
// failure message.
#define EXPECT_LINES(actual, expected) EXPECT_PRED_FORMAT2(::pelmar::test::linesEqual, actual, expected)
