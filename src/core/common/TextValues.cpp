/*
 * Parses and slices numeric and version texts. Integer parsing is strict and checks for overflow,
 * and the throwing and defaulting wrappers are built on it. Versions, trailing digits and colon
 * fields are cut out of the text as well. All of it works on 8-bit text, and the error message
 * shows the text decoded from Windows-1250.
 */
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
    // Only blanks may lead. A tab, any trailing blank, or a sign with no digits makes the text
    // invalid.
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
    // For a negative value, 0 - v wraps in unsigned arithmetic and the cast then gives -v.
    if (n - i <= 18) {
        // Eighteen digits or fewer never overflow.
        for (; i < n; ++i) {
            if (!isDigit(aText[i]))
                return false;
            v = v * 10 + static_cast<unsigned>(aText[i] - '0');
        }
        aValue = negative ? static_cast<qint64>(0 - v) : static_cast<qint64>(v);
        return true;
    }
    // The negative limit is one larger, so "-9223372036854775808" parses. Leading zeros also take
    // this path: "0000000000000000000001" gives 1.
    const quint64 limit = negative ? quint64(std::numeric_limits<qint64>::max()) + 1
                                   : quint64(std::numeric_limits<qint64>::max());
    for (; i < n; ++i) {
        if (!isDigit(aText[i]))
            return false;
        const unsigned d = static_cast<unsigned>(aText[i] - '0');
        // The check comes before the multiplication. Example at the positive limit with v =
        // 922337203685477580: (limit - 7) / 10 equals v, so the digit 7 passes, while (limit - 8)
        // / 10 is one less, so 8 is refused.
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
    // Dots and blanks both separate: "1.02 345" gives 1, 2, 345. Two separators in a row leave an
    // empty part, which fails, and parts after the third are ignored.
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
    // Example: "ABC123" gives "123". A text that ends in no digit gives an empty result, because
    // mid at the end is empty.
    while (i > 0 && isDigit(s[i - 1]))
        --i;
    if (i == 0) // only digits, or empty
        return {};
    return s.mid(i);
}

QByteArray TextBetween(const QByteArray &aText)
{
    // Example: "Kasa: 12 szt" gives "12", the text after the first colon up to the last blank.
    // With no blank, the rest from the colon on, colon included, is trimmed; a last blank before
    // the colon gives an empty result.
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

QByteArrayView TrimView(QByteArrayView aText)
{
    // Trims by the same rule as Trim, but the result views aText's bytes and must not outlive
    // them.
    qsizetype b = 0;
    qsizetype e = aText.size();
    while (b < e && static_cast<unsigned char>(aText[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(aText[e - 1]) <= ' ')
        --e;
    return aText.sliced(b, e - b);
}

QByteArray RemoveBlanks(QByteArrayView aText)
{
    QByteArray r;
    r.reserve(aText.size());
    // Only the blank itself is removed; tabs and other control bytes stay.
    for (const char c : aText)
        if (c != ' ')
            r.append(c);
    return r;
}

} // namespace pelmar
