// Unit uDailyReportExtractor: views into printout lines.
#pragma once

#include "core/analysis/ECopyTexts.h"
#include "core/common/TextValues.h"

#include <QByteArray>
#include <QByteArrayView>

namespace pelmar::slices
{

// Small views into printout lines shared by the daily-report reader and the receipt scanner.

// The index of a rate letter A..G, -1 for anything else.
inline int rateIndex(char aLetter)
{
    return aLetter >= 'A' && aLetter <= 'G' ? aLetter - 'A' : -1;
}

// Characters aFrom..aFrom+aLen-1 (1-based), clipped to the text.
inline QByteArrayView mid1(QByteArrayView aText, qsizetype aFrom, qsizetype aLen)
{
    const qsizetype b = aFrom - 1;
    if (b < 0 || b >= aText.size() || aLen <= 0)
        return {};
    return aText.sliced(b, qMin(aLen, aText.size() - b));
}

inline QByteArrayView from0(QByteArrayView aText, qsizetype aFrom)
{
    return aFrom >= aText.size() ? QByteArrayView() : aText.sliced(qMax<qsizetype>(aFrom, 0));
}

inline QByteArray trimmedCopy(QByteArrayView aText)
{
    return TrimView(aText).toByteArray();
}

inline QByteArray trailingDigits(QByteArrayView aText)
{
    const QByteArray t = TrailingDigits(AsBytes(aText));
    return QByteArray(t.constData(), t.size()); // a copy, never a view into the lines
}

} // namespace pelmar::slices
