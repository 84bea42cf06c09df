/*
 * Converts between Windows-1250 and Unicode byte by byte, swaps the Polish letters between device
 * code pages, and trims blanks. The forward direction indexes kHigh by the byte. The reverse
 * direction looks characters up in a hash built once from the same table, so the two directions
 * always agree.
 */
#include "core/common/TextCodecs.h"

#include <QHash>

#include <array>

namespace pelmar
{

namespace
{

// Upper half of Windows-1250. The five bytes the code page leaves undefined map to the C1
// control of the same value, so that every byte survives a round trip.
constexpr std::array<char16_t, 128> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9};

// The table is built on first use as a function-local static, which C++ initialises once even with
// several threads.
const QHash<char16_t, char> &reverseTable()
{
    static const QHash<char16_t, char> table = [] {
        QHash<char16_t, char> t;
        for (int i = 0; i < 128; ++i)
            t.insert(kHigh[i], static_cast<char>(0x80 + i));
        return t;
    }();
    return table;
}

// The 18 Polish letters: a c e l n o s z(acute) z(dot), lower then upper case.
constexpr unsigned char kCharsets[10][18] = {
    {0xB9, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0x9C, 0x9F, 0xBF, 0xA5, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0x8C, 0x8F,
     0xAF}, // Windows-1250
    {0x86, 0x8D, 0x91, 0x92, 0xA4, 0xA2, 0x9E, 0xA6, 0xA7, 0x8F, 0x95, 0x90, 0x9C, 0xA5, 0xA3, 0x98, 0xA0,
     0xA1}, // Mazovia
    {0xA5, 0x86, 0xA9, 0x88, 0xE4, 0xA2, 0x98, 0xAB, 0xBE, 0xA4, 0x8F, 0xA8, 0x9D, 0xE3, 0xE0, 0x97, 0x8D,
     0xBD}, // CP852
    {},
    {},
    {},
    {},
    {0xB1, 0xE6, 0xEA, 0xB3, 0xF1, 0xF3, 0xB6, 0xBC, 0xBF, 0xA1, 0xC6, 0xCA, 0xA3, 0xD1, 0xD3, 0xA6, 0xAC,
     0xAF}, // ISO 8859-2
    {},
    {},
};

} // namespace

QChar cp1250ToUnicode(char aByte)
{
    const auto b = static_cast<unsigned char>(aByte);
    // Bytes below 0x80 map to themselves. The cast to unsigned char keeps a high byte from
    // producing a negative index.
    return b < 0x80 ? QChar(char16_t(b)) : QChar(kHigh[b - 0x80]);
}

QString cp1250ToUnicode(const QByteArray &aText)
{
    // Each byte gives exactly one UTF-16 unit, so the result is sized up front and filled in
    // place.
    QString result(aText.size(), Qt::Uninitialized);
    QChar *out = result.data();
    for (const char c : aText)
        *out++ = cp1250ToUnicode(c);
    return result;
}

char unicodeToCp1250(QChar aChar)
{
    const char16_t u = aChar.unicode();
    if (u < 0x80)
        return static_cast<char>(u);
    const auto &table = reverseTable();
    const auto it = table.constFind(u);
    return it == table.cend() ? '?' : it.value();
}

QByteArray unicodeToCp1250(const QString &aText)
{
    // Each QChar gives one byte, so a character stored as a surrogate pair yields two bytes.
    QByteArray result(aText.size(), Qt::Uninitialized);
    char *out = result.data();
    for (const QChar c : aText)
        *out++ = unicodeToCp1250(c);
    return result;
}

QByteArray ConvertCharset(const QByteArray &aText, TCharsetRow aFrom, TCharsetRow aTo)
{
    // When both rows are the same, the text is returned as is and no map is built.
    if (aFrom == aTo)
        return aText;
    // The map starts as the identity with only aFrom's 18 letter bytes redirected. Each byte
    // passes through it once, so an output byte is never converted again, even when it equals a
    // letter byte of aFrom.
    std::array<unsigned char, 256> map{};
    for (int i = 0; i < 256; ++i)
        map[i] = static_cast<unsigned char>(i);
    for (int i = 0; i < 18; ++i)
        map[kCharsets[aFrom][i]] = kCharsets[aTo][i];
    QByteArray result = aText;
    for (char &c : result)
        c = static_cast<char>(map[static_cast<unsigned char>(c)]);
    return result;
}

QByteArray Trim(const QByteArray &aText)
{
    qsizetype b = 0;
    qsizetype e = aText.size();
    // Bytes are compared unsigned, so everything up to the blank goes, control characters
    // included, while bytes from 0x80 up stay. Example: " \tab\r\n" gives "ab".
    while (b < e && static_cast<unsigned char>(aText[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(aText[e - 1]) <= ' ')
        --e;
    return (b == 0 && e == aText.size()) ? aText : aText.mid(b, e - b);
}

QString Trim(const QString &aText)
{
    qsizetype b = 0;
    qsizetype e = aText.size();
    // The same rule applies to UTF-16 units: only code points up to U+0020 are dropped.
    while (b < e && aText[b].unicode() <= ' ')
        ++b;
    while (e > b && aText[e - 1].unicode() <= ' ')
        --e;
    return (b == 0 && e == aText.size()) ? aText : aText.mid(b, e - b);
}

} // namespace pelmar
