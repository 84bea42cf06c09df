#pragma once

#include "core/common/PelmarTypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace pelmar
{

// Amounts (TAmount, 1/10000 of the currency) read from and written as text: the one home of
// their parsing and formatting.

// The number at the end of the text, "," or "." as separator, never negative.
TAmount ParseAmount(const QByteArray &aText);

// The first number in the text, negative when a minus stands before it.
TAmount ParseSignedAmount(QByteArrayView aText);
// A signed decimal with a comma, or failing that with a dot; EConvertError.
TAmount ParseCurrencyText(QByteArrayView aText);
TAmount ParseCurrencyTextDef(QByteArrayView aText, TAmount aDefault);
// ParseAmount without copying the text (AmountAtEnd raises as ParseAmount does); with
// aIgnoreBlanks the blanks inside the number are skipped, as in ParseAmount of the text
// without blanks.
bool TryAmountAtEnd(QByteArrayView aText, TAmount &aValue, bool aIgnoreBlanks);
TAmount AmountAtEnd(QByteArrayView aText);
bool TryParseSignedAmount(QByteArrayView aText, TAmount &aValue);
// ParseAmount, aDefault on failure.
TAmount ParseAmountDef(QByteArrayView aText, TAmount aDefault);
// Two decimals with a dot: 1234.50.
QByteArray FormatAmount(TAmount aAmount);
// Shortest decimal with a comma: 1234,5 or 100. The form summaries keep their sums in; it is
// read back, so it is never locale text.
QByteArray AmountToText(TAmount aAmount);
// An amount with the pattern 0.00 and the decimal separator in force, without grouping; halves
// of a cent round away from zero.
QString FormatLocaleAmount(TAmount aAmount);

} // namespace pelmar
