#pragma once

#include "core/common/Amounts.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/PelmarTypes.h"

#include <QByteArray>
#include <QByteArrayView>

namespace pelmar
{

struct TVersion {
    int Major = 0;
    int Minor = 0;
    int Release = 0;
};

// Decimal integer with an optional sign and leading blanks; anything else is an EConvertError.
int StrToInt(const QByteArray &aText);
bool TryStrToInt(const QByteArray &aText, int &aValue);
qint64 StrToInt64(const QByteArray &aText);
bool TryStrToInt64(const QByteArray &aText, qint64 &aValue);
int StrToIntDef(const QByteArray &aText, int aDefault);

// "1.00.020": three numbers separated by dots or blanks, else "TVersion convertion error".
TVersion StrToVersion(const QByteArray &aText);
// Each number compared on its own: 1.01.000 is not at least 1.00.020.
bool VersionAtLeast(const TVersion &a, const TVersion &b);

// The run of digits after the last character that is not a digit.
QByteArray TrailingDigits(const QByteArray &aText);

// The text between the first colon and the last blank ("A: 123,45 23,09" -> "123,45").
QByteArray TextBetween(const QByteArray &aText);

// Views into 8-bit text.

// A view handed to the byte-array helpers without copying; never keep the result.
inline QByteArray AsBytes(QByteArrayView aText)
{
    return QByteArray::fromRawData(aText.data(), aText.size());
}

// Delphi's Trim over a view: drops control characters and blanks at both ends.
QByteArrayView TrimView(QByteArrayView aText);
// The text without any blank.
QByteArray RemoveBlanks(QByteArrayView aText);
// Character aPos (1-based) of the text, 0 outside it.
inline char CharAt(QByteArrayView aText, qsizetype aPos)
{
    return aPos >= 1 && aPos <= aText.size() ? aText[aPos - 1] : '\0';
}

} // namespace pelmar
