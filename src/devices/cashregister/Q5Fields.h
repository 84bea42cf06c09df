// Unit Q5Devices: request tags, answer layouts and field conversions of the cash register.
#pragma once

#include "core/archive/CashRegisterLink.h"

#include <QByteArray>

#include <optional>

namespace pelmar
{

// The request tag of a data set ("M", "@#39"), empty for a set without a request.
QByteArray Q5PacketTag(TQ5PacketType aType);
// The kind of answer a request brings (a last daily report is a daily report, ...).
TQ5PacketType Q5AnswerType(TQ5PacketType aType);
// True for the periodical reports whose records carry "#NN" after the task.
bool Q5IsExtendedReport(TQ5PacketType aType);

// The field as cut from the frame by the layout of aType, not converted; empty when the layout
// does not know the field. An extended report record without "#" gets "#00" inserted (in place).
QByteArray Q5CutField(QByteArray &aFrame, TQ5PacketType aType, TQ5DBField aField, int aItemIndex);
// The field converted and trimmed as the driver hands it out. EConvertError for a malformed
// number, amount or date; EFileFormatError for a data count that runs past the frame.
QByteArray Q5ResultField(QByteArray &aFrame, TQ5PacketType aType, TQ5DBField aField, int aItemIndex);
// Date fields as values: nullopt when blank or all zeros; EConvertError when not a date.
std::optional<TDateTime> Q5FieldDate(QByteArray &aFrame, TQ5PacketType aType, TQ5DBField aField);

// Conversions, exposed for the tests.
QByteArray Q5Amount(const QByteArray &aDigits, int aDecimals); // hundredths: 2, thousandths: 3
QByteArray Q5TaxRate(const QByteArray &aDigits);
QByteArray Q5Number(const QByteArray &aText);
QByteArray Q5Text(const QByteArray &aText);
// yymmdd or yyyymmdd; nullopt for blank or zeros, EConvertError for anything else not a date.
std::optional<TDateTime> Q5ReportDate(const QByteArray &aText);
// yyyymmddhhnn or yyyymmdd.
std::optional<TDateTime> Q5DateTime(const QByteArray &aText);

} // namespace pelmar
