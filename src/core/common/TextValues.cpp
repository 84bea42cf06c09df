#include "core/common/TextValues.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/TextCodecs.h"

#include <limits>
#include <tuple>

namespace pelmar
{

namespace
{

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

[[noreturn]] void notAnInteger(const QByteArray &aText)
{
    throw EConvertError(
        QStringLiteral("'%1' nie jest poprawną liczbą całkowitą").arg(cp1250ToUnicode(aText)));
}

} // namespace

bool TryStrToInt64(const QByteArray &aText, qint64 &aValue)
{
    qsizetype i = 0;
    const qsizetype n = aText.size();
    while (i < n && aText[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (aText[i] == '-' || aText[i] == '+')) {
        negative = aText[i] == '-';
        ++i;
    }
    if (i == n)
        return false;
    quint64 v = 0;
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < n; ++i) {
        if (!isDigit(aText[i]))
            return false;
        const unsigned d = static_cast<unsigned>(aText[i] - '0');
        if (v > (limit - d) / 10)
            return false;
        v = v * 10 + d;
    }
    aValue = negative ? static_cast<qint64>(0 - v) : static_cast<qint64>(v);
    return true;
}

bool TryStrToInt(const QByteArray &aText, int &aValue)
{
    qint64 v = 0;
    if (!TryStrToInt64(aText, v) || v < std::numeric_limits<int>::min() ||
        v > std::numeric_limits<int>::max())
        return false;
    aValue = static_cast<int>(v);
    return true;
}

int StrToInt(const QByteArray &aText)
{
    int v = 0;
    if (!TryStrToInt(aText, v))
        notAnInteger(aText);
    return v;
}

qint64 StrToInt64(const QByteArray &aText)
{
    qint64 v = 0;
    if (!TryStrToInt64(aText, v))
        notAnInteger(aText);
    return v;
}

int StrToIntDef(const QByteArray &aText, int aDefault)
{
    int v = 0;
    return TryStrToInt(aText, v) ? v : aDefault;
}

TVersion StrToVersion(const QByteArray &aText)
{
    QList<QByteArray> parts;
    QByteArray current;
    for (const char c : Trim(aText)) {
        if (c == '.' || c == ' ') {
            parts.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    parts.append(current);
    TVersion v;
    if (parts.size() < 3 || !TryStrToInt(parts[0], v.Major) || !TryStrToInt(parts[1], v.Minor) ||
        !TryStrToInt(parts[2], v.Release))
        throw EConvertError(QStringLiteral("TVersion convertion error"));
    return v;
}

bool VersionAtLeast(const TVersion &a, const TVersion &b)
{
    // Ordered as tuples: 2.00.000 is later than 1.00.400.
    return std::tie(a.Major, a.Minor, a.Release) >= std::tie(b.Major, b.Minor, b.Release);
}

QByteArray TrailingDigits(const QByteArray &aText)
{
    const QByteArray s = Trim(aText);
    qsizetype i = s.size();
    while (i > 0 && isDigit(s[i - 1]))
        --i;
    if (i == 0) // only digits, or empty
        return {};
    return s.mid(i);
}

QByteArray TextBetween(const QByteArray &aText)
{
    const qsizetype p1 = aText.indexOf(':');
    if (p1 < 0)
        return {};
    const qsizetype p2 = aText.lastIndexOf(' ');
    if (p2 < 0)
        return Trim(aText.mid(p1));
    if (p2 <= p1)
        return {};
    return Trim(aText.mid(p1 + 1, p2 - p1 - 1));
}

TAmount ParseAmount(const QByteArray &aText)
{
    const QByteArray s = Trim(aText);
    qsizetype start = s.size();
    qsizetype sep = -1;
    while (start > 0) {
        const char c = s[start - 1];
        if (c == ',' || c == '.') {
            if (sep >= 0)
                throw EConvertError(QStringLiteral("Currency format exception"));
            sep = start - 1;
        } else if (!isDigit(c)) {
            break;
        }
        --start;
    }
    if (sep < 0) {
        const QByteArray digits = s.mid(start);
        const qint64 v = StrToInt64(digits);
        if (v > std::numeric_limits<qint64>::max() / AmountScale)
            notAnInteger(digits);
        return v * AmountScale;
    }
    const QByteArray intPart = s.mid(start, sep - start);
    const QByteArray fracPart = s.mid(sep + 1);
    if (intPart.isEmpty())
        notAnInteger(intPart);
    if (fracPart.isEmpty())
        notAnInteger(fracPart);
    const qint64 whole = StrToInt64(intPart);
    if (whole > std::numeric_limits<qint64>::max() / AmountScale - 1)
        notAnInteger(intPart);
    // The fraction to four places, rounded half up on the fifth digit.
    qint64 frac = 0;
    for (int k = 0; k < 4; ++k)
        frac = frac * 10 + (k < fracPart.size() ? fracPart[k] - '0' : 0);
    if (fracPart.size() > 4 && fracPart[4] >= '5')
        ++frac;
    return whole * AmountScale + frac;
}

namespace
{

TDateTime parseDateTime(const QByteArray &aText)
{
    const int day = StrToInt(aText.mid(0, 2));
    const int month = StrToInt(aText.mid(3, 2));
    const int year = StrToInt(aText.mid(6, 4));
    const int hour = StrToInt(aText.mid(11, 2));
    const int minute = StrToInt(aText.mid(14, 2));
    if (day == 0 && month == 0 && year == 0 && hour == 0 && minute == 0)
        return 0;
    return EncodeDateTime(year, month, day, hour, minute, 0, 0);
}

} // namespace

TDateTime ParseDateTimeLenient(const QByteArray &aText, TDateTime aDefault)
{
    try {
        return parseDateTime(aText);
    } catch (const EPelmarError &) {
        return aDefault;
    }
}

TDateTime ParseDateTimeStrict(const QByteArray &aText)
{
    const TDateTime v = parseDateTime(aText);
    if (v == 0) // the all-zero date has no calendar day
        return EncodeDate(0, 0, 0);
    return v;
}

} // namespace pelmar
