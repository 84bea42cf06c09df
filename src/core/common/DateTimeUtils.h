#pragma once

#include "core/common/PelmarTypes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

namespace pelmar
{

// Conversions between TDateTime and calendar values. Years run from 1 to 9999.
bool TryEncodeDate(int aYear, int aMonth, int aDay, TDateTime &aResult);
bool TryEncodeTime(int aHour, int aMin, int aSec, int aMSec, TDateTime &aResult);
TDateTime EncodeDate(int aYear, int aMonth, int aDay);          // EConvertError
TDateTime EncodeTime(int aHour, int aMin, int aSec, int aMSec); // EConvertError
TDateTime EncodeDateTime(int aYear, int aMonth, int aDay, int aHour, int aMin, int aSec = 0,
                         int aMSec = 0); // EConvertError
// Joins a date and a time of day as the format does (before 1899 the time is subtracted).
TDateTime ComposeDateTime(TDateTime aDate, TDateTime aTime);

void DecodeDate(TDateTime aValue, int &aYear, int &aMonth, int &aDay);
void DecodeTime(TDateTime aValue, int &aHour, int &aMin, int &aSec, int &aMSec);
TDateTime DateOf(TDateTime aValue);
TDateTime TimeOf(TDateTime aValue);

QDate ToQDate(TDateTime aValue);
QDateTime ToQDateTime(TDateTime aValue);
TDateTime FromQDate(const QDate &aDate);
TDateTime FromQDateTime(const QDateTime &aDateTime);
TDateTime Now();

// Delphi-style patterns: d dd m mm yy yyyy h hh n nn s ss z zzz, text in quotes is literal.
QString FormatDateTime(const QString &aPattern, TDateTime aValue);

// The fiscal forms: dd-mm-yyyy and dd-mm-yyyy hh:nn.
QString FormatFiscalDate(TDateTime aValue);
QString FormatFiscalDateTime(TDateTime aValue);

// Dates and times read from device text (Windows-1250).

// dd-mm-yyyy read by position after trimming; EConvertError on a bad date.
TDateTime ParseDate(QByteArrayView aText);
// hh:mm after trimming; EConvertError "Zły format czasu".
TDateTime ParseTime(QByteArrayView aText);
// dd-mm-yyyy hh:nn read by character position; all zero gives 0.
TDateTime ParseDateTimeLenient(const QByteArray &aText, TDateTime aDefault);
TDateTime ParseDateTimeStrict(const QByteArray &aText);

} // namespace pelmar
