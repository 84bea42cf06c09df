/*
 * Converts amounts between text and TAmount, an integer count of ten-thousandths, in both
 * directions. Parsing keeps four fractional digits, rounds half up on a fifth and drops any digits
 * after that. The Try functions and runValue walk the bytes in place and return false on failure.
 * AmountAtEnd and ParseSignedAmount fall back to the raising ParseAmount only to get its error.
 * The formatters take the magnitude in unsigned arithmetic so that the most negative value negates
 * without overflow.
 */
#include "core/common/Amounts.h"

#include "core/common/Errors.h"
#include "core/common/FormatSettings.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"

#include <limits>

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

[[noreturn]] void currencyFormatError()
{
    throw EConvertError(QStringLiteral("Currency format exception"));
}

// A signed decimal number with the given separator, as StrToCurr reads it.
bool tryDecimal(QByteArrayView aText, char aSeparator, TAmount &aValue)
{
    qsizetype i = 0;
    const qsizetype n = aText.size();
    bool negative = false;
    if (i < n && (aText[i] == '-' || aText[i] == '+')) {
        negative = aText[i] == '-';
        ++i;
    }
    qint64 whole = 0;
    int digits = 0;
    for (; i < n && isDigit(aText[i]); ++i, ++digits) {
        // Refuses any whole part whose scaled value, plus fraction and rounding, could leave the
        // qint64 range.
        if (whole > (std::numeric_limits<qint64>::max() / AmountScale - 10) / 10)
            return false;
        whole = whole * 10 + (aText[i] - '0');
    }
    qint64 frac = 0;
    int fracDigits = 0;
    bool roundUp = false;
    if (i < n && aText[i] == aSeparator) {
        for (++i; i < n && isDigit(aText[i]); ++i, ++fracDigits) {
            // Only the fifth fractional digit decides rounding and later digits are ignored:
            // '1,00005' gives 10001 and '1,000049' gives 10000.
            if (fracDigits < 4)
                frac = frac * 10 + (aText[i] - '0');
            else if (fracDigits == 4)
                roundUp = aText[i] >= '5';
        }
    }
    if (i != n || digits + fracDigits == 0)
        return false;
    for (int k = fracDigits; k < 4; ++k)
        frac *= 10;
    qint64 v = whole * AmountScale + frac + (roundUp ? 1 : 0);
    aValue = negative ? -v : v;
    return true;
}

} // namespace

// Scans backward from the end over digits and separators and stops at the first other byte, so a
// label or a minus in front is ignored: 'Suma -12,5' gives 125000. A second separator raises, and
// so does an empty side of the separator.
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
    // One below the limit leaves room for the fraction added below.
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

// The number of a run of digits with at most one separator, as ParseAmount converts it; false
// where ParseAmount fails.
bool runValue(const char *aBegin, const char *aEnd, bool aSkipBlanks, TAmount &aValue)
{
    constexpr qint64 kMaxWhole = std::numeric_limits<qint64>::max() / AmountScale - 1;
    qint64 whole = 0;
    int wholeDigits = 0;
    qint64 frac = 0;
    int fracDigits = 0;
    bool separator = false;
    bool roundUp = false;
    for (const char *p = aBegin; p != aEnd; ++p) {
        const char c = *p;
        if (aSkipBlanks && c == ' ')
            continue;
        if (c == ',' || c == '.') {
            if (separator)
                return false;
            separator = true;
        } else if (!separator) {
            if (whole > (kMaxWhole - (c - '0')) / 10)
                return false;
            whole = whole * 10 + (c - '0');
            ++wholeDigits;
        } else {
            if (fracDigits < 4)
                frac = frac * 10 + (c - '0');
            else if (fracDigits == 4)
                roundUp = c >= '5';
            ++fracDigits;
        }
    }
    if (wholeDigits == 0 || (separator && fracDigits == 0))
        return false;
    for (int k = fracDigits; k < 4; ++k)
        frac *= 10;
    aValue = whole * AmountScale + frac + (roundUp ? 1 : 0);
    return true;
}

bool isAmountChar(char c)
{
    return isDigit(c) || c == ',' || c == '.';
}

} // namespace

// Drops trailing control bytes and blanks, then walks back over the number. With aIgnoreBlanks,
// 'Razem 1 234,50' takes ' 1 234,50' and runValue skips the blanks, giving 12345000. A second
// separator gives false instead of stopping before it.
bool TryAmountAtEnd(QByteArrayView aText, TAmount &aValue, bool aIgnoreBlanks)
{
    const char *b = aText.data();
    const char *e = b + aText.size();
    while (e > b && static_cast<unsigned char>(e[-1]) <= ' ')
        --e;
    const char *s = e;
    int separators = 0;
    while (s > b && (isAmountChar(s[-1]) || (aIgnoreBlanks && s[-1] == ' '))) {
        if (s[-1] == ',' || s[-1] == '.')
            if (++separators > 1)
                return false;
        --s;
    }
    return runValue(s, e, aIgnoreBlanks, aValue);
}

TAmount AmountAtEnd(QByteArrayView aText)
{
    TAmount v = 0;
    if (TryAmountAtEnd(aText, v, false))
        return v;
    return ParseAmount(AsBytes(aText)); // raises the same error as ParseAmount
}

// Takes the first run of digits and separators. Only a minus right before that run makes the value
// negative: 'Rabat -3,20' gives -32000, '- 3,20' gives 32000.
bool TryParseSignedAmount(QByteArrayView aText, TAmount &aValue)
{
    qsizetype i = 0;
    const qsizetype n = aText.size();
    while (i < n && !isAmountChar(aText[i]))
        ++i;
    if (i == n)
        return false;
    qsizetype e = i;
    while (e < n && isAmountChar(aText[e]))
        ++e;
    TAmount v = 0;
    if (!runValue(aText.data() + i, aText.data() + e, false, v))
        return false;
    aValue = i > 0 && aText[i - 1] == '-' ? -v : v;
    return true;
}

TAmount ParseSignedAmount(QByteArrayView aText)
{
    TAmount v = 0;
    if (TryParseSignedAmount(aText, v))
        return v;
    // The slow path only tells which error it was.
    qsizetype i = 0;
    const qsizetype n = aText.size();
    while (i < n && !isAmountChar(aText[i]))
        ++i;
    if (i == n)
        currencyFormatError();
    qsizetype e = i;
    bool separator = false;
    // A run with two separators, like text with no amount byte, raises the format error; anything
    // else goes to ParseAmount, which raises on an empty side.
    for (; e < n && isAmountChar(aText[e]); ++e) {
        if (aText[e] == ',' || aText[e] == '.') {
            if (separator)
                currencyFormatError();
            separator = true;
        }
    }
    return ParseAmount(AsBytes(aText.sliced(i, e - i)));
}

// Reads the trimmed text with a comma first. On failure, dots become commas (or, with no dot,
// commas become dots) and the text is read again, so '1234.5' gives 12345000. The error quotes the
// altered text.
TAmount ParseCurrencyText(QByteArrayView aText)
{
    const QByteArrayView s = TrimView(aText);
    TAmount v = 0;
    if (tryDecimal(s, ',', v))
        return v;
    QByteArray other = s.toByteArray();
    if (other.contains('.'))
        other.replace('.', ',');
    else
        other.replace(',', '.');
    if (tryDecimal(other, ',', v))
        return v;
    throw EConvertError(QStringLiteral("'%1' nie jest poprawną liczbą").arg(cp1250ToUnicode(other)));
}

// Blank text gives aDefault without parsing, and so does any EPelmarError from the parse.
TAmount ParseCurrencyTextDef(QByteArrayView aText, TAmount aDefault)
{
    if (TrimView(aText).isEmpty())
        return aDefault;
    try {
        return ParseCurrencyText(aText);
    } catch (const EPelmarError &) {
        return aDefault;
    }
}

// Never raises: any text TryAmountAtEnd refuses gives aDefault.
TAmount ParseAmountDef(QByteArrayView aText, TAmount aDefault)
{
    TAmount v = 0;
    return TryAmountAtEnd(aText, v, false) ? v : aDefault;
}

QByteArray FormatAmount(TAmount aAmount)
{
    const bool negative = aAmount < 0;
    const quint64 a = negative ? 0 - static_cast<quint64>(aAmount) : static_cast<quint64>(aAmount);
    const quint64 cents = (a + 50) / 100; // half away from zero
    QByteArray r;
    // The minus is left out when the amount rounds to zero, so -49 units print as 0.00.
    if (negative && cents != 0)
        r.append('-');
    // From the rounded cents: 12350 units give 124 cents, printed as 1.24.
    r.append(QByteArray::number(cents / 100));
    r.append('.');
    const int c = static_cast<int>(cents % 100);
    r.append(static_cast<char>('0' + c / 10));
    r.append(static_cast<char>('0' + c % 10));
    return r;
}

// Keeps up to four decimals without rounding and drops trailing zeros: 12345000 gives 1234,5,
// 10000 gives 1, and 50 gives 0,005.
QByteArray AmountToText(TAmount aAmount)
{
    const bool negative = aAmount < 0;
    const quint64 a = negative ? 0 - static_cast<quint64>(aAmount) : static_cast<quint64>(aAmount);
    QByteArray r;
    if (negative)
        r.append('-');
    r.append(QByteArray::number(a / AmountScale));
    quint64 frac = a % AmountScale;
    if (frac != 0) {
        QByteArray f = QByteArray::number(frac).rightJustified(4, '0');
        while (f.endsWith('0'))
            f.chop(1);
        r.append(',');
        r.append(f);
    }
    return r;
}

// Rounds as FormatAmount does and pads the cents to two digits, so 10500 units give 1,05 under a
// comma separator.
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

} // namespace pelmar
