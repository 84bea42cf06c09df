/*
 * Creates named line edits and date and time pickers, and converts picker values to and from
 * TDateTime.
 */
#include "gui/documents/DocumentWidgets.h"

#include "gui/common/GuiSupport.h"

#include "core/common/DateTimeUtils.h"

#include <QDateEdit>
#include <QDateTime>
#include <QLineEdit>
#include <QTimeEdit>

namespace pelmar
{

QLineEdit *NamedEdit(QWidget *aParent, const QString &aName)
{
    auto *edit = new QLineEdit(aParent);
    edit->setObjectName(aName);
    return edit;
}

QDateEdit *NewDatePicker(QWidget *aParent)
{
    auto *picker = new QDateEdit(QDate::currentDate(), aParent);
    UseDisplayDateFormat(picker);
    picker->setCalendarPopup(true);
    picker->setMinimumDate(QDate(1899, 12, 30));
    return picker;
}

QTimeEdit *NewTimePicker(QWidget *aParent)
{
    auto *picker = new QTimeEdit(QTime::currentTime(), aParent);
    // Only hours and minutes are shown, but the seconds taken from the current time stay in time()
    // and reach PickerTime.
    picker->setDisplayFormat(QStringLiteral("HH:mm"));
    return picker;
}

TDateTime PickerDate(const QDateEdit *aPicker)
{
    return FromQDate(aPicker->date());
}

TDateTime PickerTime(const QTimeEdit *aPicker)
{
    const QTime t = aPicker->time();
    // Milliseconds are always passed as zero, whatever the picker holds.
    return EncodeTime(t.hour(), t.minute(), t.second(), 0);
}

void SetPicker(QDateEdit *aPicker, TDateTime aValue)
{
    aPicker->setDate(ToQDate(aValue));
}

void SetPicker(QTimeEdit *aPicker, TDateTime aValue)
{
    const QTime t = ToQDateTime(aValue).time();
    // The time is rebuilt from hour, minute and second, so any milliseconds in aValue are dropped
    // before they reach the picker.
    aPicker->setTime(QTime(t.hour(), t.minute(), t.second()));
}

} // namespace pelmar
