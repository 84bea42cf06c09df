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

// The settings in force: the system's locale unless a caller (a test) sets others.
TFormatSettings &FormatSettings();

} // namespace pelmar
