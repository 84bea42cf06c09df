// Unit uDailyReportFormatter: the texts report lines are made of.
#pragma once

#include "core/analysis/DailyRecord.h"
#include "core/common/PelmarTypes.h"
#include "core/formats/FMRecord.h"

#include <QByteArray>

namespace pelmar::reportlines
{

// The texts the report formatter's lines are made of; shared by its source files.

// What "read" means for record fields: 0 for an empty text or one that is not a number.
TAmount readAmount(const QByteArray &aText);
// The value of a rate text; false for a text that is not a number.
bool rateValue(const QByteArray &aTax, TAmount &aValue);
void addAmountText(QByteArray &aField, TAmount aValue);
qint64 readCount(const QByteArray &aText);
void addCount(QByteArray &aField, const QByteArray &aValue);

QByteArray letter(int aIndex);
// "%4.4d"
QByteArray number4(qint64 aValue);
// "%10d %10d"
QByteArray twoNumbers(qint64 aFrom, qint64 aTo);
QByteArray dateText(TDateTime aValue);
QByteArray dateTimeText(TDateTime aValue);
QByteArray withoutLastChar(QByteArray aText);
QByteArray periodTaxLabel(TTaxState aState, const QByteArray &aName);
// The platform's date-and-time text: short date, long time; midnight shows the date alone.
QByteArray platformDateTimeText(TDateTime aValue);
TDateTime parseRangeDate(const QByteArray &aText);
bool isResetRecord(TFMRecordType aType);

} // namespace pelmar::reportlines
