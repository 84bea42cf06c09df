// The edit boxes and date-time pickers the verification windows are made of.
#pragma once

#include "core/common/PelmarTypes.h"

#include <QString>

class QDateEdit;
class QLineEdit;
class QTimeEdit;
class QWidget;

namespace pelmar
{

QLineEdit *NamedEdit(QWidget *aParent, const QString &aName);
QDateEdit *NewDatePicker(QWidget *aParent); // today
QTimeEdit *NewTimePicker(QWidget *aParent); // now, shown "HH:mm"
// The whole day of a date picker and the time of day of a time picker.
TDateTime PickerDate(const QDateEdit *aPicker);
TDateTime PickerTime(const QTimeEdit *aPicker);
void SetPicker(QDateEdit *aPicker, TDateTime aValue);
void SetPicker(QTimeEdit *aPicker, TDateTime aValue);

} // namespace pelmar
