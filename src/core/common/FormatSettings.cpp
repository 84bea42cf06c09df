/*
 * Builds separator and date settings from a QLocale, falling back to the struct's defaults where
 * the locale gives none.
 */
#include "core/common/FormatSettings.h"

namespace pelmar
{

TFormatSettings TFormatSettings::FromLocale(const QLocale &aLocale)
{
    TFormatSettings s;
    const QString dp = aLocale.decimalPoint();
    // An empty decimal point falls back to '.'.
    s.DecimalSeparator = dp.isEmpty() ? QChar(u'.') : dp.at(0);
    s.ShortDateFormat = aLocale.dateFormat(QLocale::ShortFormat);
    // The first non-letter of the short date format is taken, e.g. '.' from "dd.MM.yyyy"; with
    // none, DateSeparator keeps '-'.
    for (const QChar c : s.ShortDateFormat)
        if (!c.isLetter()) {
            s.DateSeparator = c;
            break;
        }
    const QString tf = aLocale.timeFormat(QLocale::ShortFormat);
    for (const QChar c : tf)
        if (!c.isLetter() && c != u' ') {
            s.TimeSeparator = c;
            break;
        }
    return s;
}

TFormatSettings TFormatSettings::Polish()
{
    return FromLocale(QLocale(QLocale::Polish, QLocale::Poland));
}

TFormatSettings &FormatSettings()
{
    // Built once on first call; the returned reference lets a caller overwrite it.
    static TFormatSettings settings = TFormatSettings::FromLocale(QLocale::system());
    return settings;
}

} // namespace pelmar
