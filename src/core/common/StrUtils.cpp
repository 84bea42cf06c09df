/*
 * Small helpers for 8-bit text: a per-thread tokenizer, hexadecimal conversion in both directions
 * and character counting.
 */
#include "core/common/StrUtils.h"

#include "core/common/Errors.h"

namespace pelmar
{

namespace
{
// There is one buffer per thread, so tokenizing on one thread never disturbs another. A call with
// a source replaces whatever was left.
thread_local QByteArray tokenBuffer;
}

QByteArray NextToken(const QByteArray &aSource, const QByteArray &aSeparator)
{
    tokenBuffer = aSource;
    return NextToken(aSeparator);
}

QByteArray NextToken(const QByteArray &aSeparator)
{
    // An empty separator counts as not found, so the whole rest is returned. Example: "a;;b" with
    // ";" gives "a", "", "b" and then "" on every later call.
    const qsizetype at = aSeparator.isEmpty() ? -1 : tokenBuffer.indexOf(aSeparator);
    QByteArray result;
    if (at < 0) {
        result = tokenBuffer;
        tokenBuffer.clear();
    } else {
        result = tokenBuffer.left(at);
        tokenBuffer.remove(0, at + aSeparator.size());
    }
    return result;
}

qint64 HexToInt(const QByteArray &aText)
{
    // 16 digits at most: a longer text would overflow silently.
    bool ok = !aText.isEmpty() && aText.size() <= 16;
    quint64 value = 0;
    for (char c : aText) {
        int d = -1;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        // A bad digit ends the loop, and the error is thrown after it together with the empty and
        // length checks.
        if (d < 0) {
            ok = false;
            break;
        }
        value = value * 16 + quint64(d);
    }
    if (!ok)
        throw EConvertError(QStringLiteral("Invalid hex AnsiString (") + QString::fromLatin1(aText) +
                            QStringLiteral(")"));
    return qint64(value);
}

QByteArray HexEncode(const QByteArray &aBytes)
{
    return aBytes.toHex().toUpper();
}

int CountChar(char aChar, const QByteArray &aText)
{
    return int(aText.count(aChar));
}

} // namespace pelmar
