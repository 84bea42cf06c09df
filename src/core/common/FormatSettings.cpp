#include "core/common/FormatSettings.h"

namespace pelmar
{

TFormatSettings TFormatSettings::FromLocale(const QLocale &aLocale)
{
    TFormatSettings s;
    const QString dp = aLocale.decimalPoint();
    s.DecimalSeparator = dp.isEmpty() ? QChar(u'.') : dp.at(0);
    s.ShortDateFormat = aLocale.dateFormat(QLocale::ShortFormat);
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

QString FormatLocaleAmount(TAmount aAmount)
{
    const bool negative = aAmount < 0;
    const quint64 a = negative ? 0 - static_cast<quint64>(aAmount) : static_cast<quint64>(aAmount);
    const quint64 cents = (a + 50) / 100;
    QString r;
    if (negative && cents != 0)
        r += u'-';
    r += QString::number(cents / 100);
    r += FormatSettings().DecimalSeparator;
    r += QStringLiteral("%1").arg(cents % 100, 2, 10, QChar(u'0'));
    return r;
}

TFormatSettings &FormatSettings()
{
    static TFormatSettings settings = TFormatSettings::FromLocale(QLocale::system());
    return settings;
}

} // namespace pelmar
