#pragma once

#include "core/common/PelmarTypes.h"

#include <QChar>
#include <QLocale>
#include <QString>

namespace pelmar
{

// Locale-dependent output: the decimal separator, the short date format, the time separator.
struct TFormatSettings {
    QChar DecimalSeparator = u',';
    QChar DateSeparator = u'-';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("dd-MM-yyyy");

    static TFormatSettings FromLocale(const QLocale &aLocale);
    static TFormatSettings Polish();
};

// An amount with the pattern 0.00 and the decimal separator in force, without grouping; halves
// of a cent round away from zero.
QString FormatLocaleAmount(TAmount aAmount);

// The settings in force: the system's locale unless a caller (a test) sets others.
TFormatSettings &FormatSettings();

} // namespace pelmar
