#pragma once

#include "core/common/PelmarTypes.h"

#include <QByteArray>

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

// The number at the end of the text, "," or "." as separator, never negative.
TAmount ParseAmount(const QByteArray &aText);

// dd-mm-yyyy hh:nn read by character position; all zero gives 0.
TDateTime ParseDateTimeLenient(const QByteArray &aText, TDateTime aDefault);
TDateTime ParseDateTimeStrict(const QByteArray &aText);

} // namespace pelmar
