#pragma once

#include <QByteArray>
#include <QString>

namespace pelmar
{

// Windows-1250 <-> Unicode for all 256 bytes. Characters without a Windows-1250 byte become '?'.
QString cp1250ToUnicode(const QByteArray &aText);
QChar cp1250ToUnicode(char aByte);
QByteArray unicodeToCp1250(const QString &aText);
char unicodeToCp1250(QChar aChar); // '?' when unmappable

// A Windows-1250 constant from readable UTF-8 source; converted once per call site.
#define W1250(literal)                                                                                       \
    ([]() -> const QByteArray & {                                                                            \
        static const QByteArray s = ::pelmar::unicodeToCp1250(QStringLiteral(literal));                      \
        return s;                                                                                            \
    }())

// The character sets of the devices: only the 18 Polish letters differ from Windows-1250.
enum TCharsetRow { csrWindows1250 = 0, csrMazovia = 1, csrCP852 = 2, csrISO88592 = 7 };

// Replaces every Polish letter of row aFrom by the same letter of row aTo; other bytes pass.
QByteArray ConvertCharset(const QByteArray &aText, TCharsetRow aFrom, TCharsetRow aTo);

inline QByteArray win1250ToMazovia(const QByteArray &a)
{
    return ConvertCharset(a, csrWindows1250, csrMazovia);
}
inline QByteArray mazoviaToWin1250(const QByteArray &a)
{
    return ConvertCharset(a, csrMazovia, csrWindows1250);
}
inline QByteArray win1250ToCp852(const QByteArray &a)
{
    return ConvertCharset(a, csrWindows1250, csrCP852);
}
inline QByteArray cp852ToWin1250(const QByteArray &a)
{
    return ConvertCharset(a, csrCP852, csrWindows1250);
}

// Delphi's Trim: drops characters up to and including the blank at both ends.
QByteArray Trim(const QByteArray &aText);
QString Trim(const QString &aText);

} // namespace pelmar
