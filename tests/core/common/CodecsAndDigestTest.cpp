/*
 * Checks the text codecs and the MD5 implementation. The CP1250 round trip covers all 256 byte
 * values, and fixed Polish letters are checked in CP1250, Mazovia, CP852 and ISO-8859-2. MD5 is
 * checked against the RFC 1321 vectors and against Qt's own MD5 on random data, both in one piece
 * and in chunks.
 */
#include "core/common/Md5.h"
#include "core/common/TextCodecs.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace pelmar;

TEST(Cp1250, EveryByteSurvivesTheRoundTrip)
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    // Each CP1250 byte must map to exactly one UTF-16 unit, so the length stays 256.
    const QString u = cp1250ToUnicode(all);
    ASSERT_EQ(u.size(), 256);
    EXPECT_EQ(unicodeToCp1250(u), all);
    EXPECT_EQ(cp1250ToUnicode(QByteArray("\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF")),
              QStringLiteral("ąćęłńóśźż"));
    EXPECT_EQ(unicodeToCp1250(QStringLiteral("ĄĆĘŁŃÓŚŹŻ")),
              QByteArray("\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF"));
    EXPECT_EQ(cp1250ToUnicode(QByteArray("\x80\xA0\xA7\xAC\xA8\xA6\x87")), QStringLiteral("€\u00A0§¬¨¦‡"));
    // A character with no CP1250 code is written as '?'.
    EXPECT_EQ(unicodeToCp1250(QStringLiteral("中")), QByteArray("?"));
    // W1250 must give the same bytes as a runtime conversion of the same text.
    EXPECT_EQ(W1250("Zawartość pliku:"), unicodeToCp1250(QStringLiteral("Zawartość pliku:")));
}

TEST(Cp1250, PolishLettersInTheDeviceCharsets)
{
    const QByteArray win = unicodeToCp1250(QStringLiteral("Zażółć gęślą jaźń ĄĆĘŁŃÓŚŹŻ"));
    const QByteArray maz = win1250ToMazovia(win);
    EXPECT_EQ(maz.left(6), QByteArray("Za\xA7\xA2\x92\x8D"));
    // Each device charset conversion must round-trip back to the original CP1250 bytes.
    EXPECT_EQ(mazoviaToWin1250(maz), win);
    const QByteArray cp852 = win1250ToCp852(win);
    EXPECT_EQ(cp852.left(6), QByteArray("Za\xBE\xA2\x88\x86"));
    EXPECT_EQ(cp852ToWin1250(cp852), win);
    // Only one byte is checked: offset 2, which is the "ż" of the sample text.
    EXPECT_EQ(ConvertCharset(win, csrWindows1250, csrISO88592).mid(2, 1), QByteArray("\xBF"));
}

TEST(MD5, Rfc1321Suite)
{
    // Expected digests are uppercase hex, which is the form MD5Hex returns.
    const std::pair<const char *, const char *> suite[] = {
        {"", "D41D8CD98F00B204E9800998ECF8427E"},
        {"a", "0CC175B9C0F1B6A831C399E269772661"},
        {"abc", "900150983CD24FB0D6963F7D28E17F72"},
        {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
        {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "D174AB98D277D9F5A5611C2C9F419D9F"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57EDF4A22BE3C955AC49DA2E2107B67A"},
    };
    for (const auto &[text, digest] : suite)
        EXPECT_EQ(MD5Hex(text), QByteArray(digest)) << text;
}

TEST(MD5, AgreesWithQtOnRandomInputs)
{
    QRandomGenerator rng(1234);
    for (int i = 0; i < 3000; ++i) {
        // Lengths from 0 to 299 cover empty input and inputs that span several 64-byte blocks.
        QByteArray data(static_cast<qsizetype>(rng.bounded(300)), Qt::Uninitialized);
        for (char &c : data)
            c = static_cast<char>(rng.bounded(256));
        // Qt's toHex gives lowercase, so it is upper-cased before comparing with MD5Hex.
        EXPECT_EQ(MD5Hex(data), QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex().toUpper());
    }
    // Fed in pieces as well as at once.
    TMD5 md5;
    const QByteArray big(100000, 'x');
    // Pieces of 77 bytes never line up with the 64-byte blocks, which exercises buffering across
    // Update calls; 1298 full pieces cover 99946 bytes.
    for (int off = 0; off < big.size(); off += 77)
        md5.Update(big.constData() + off, std::min<qsizetype>(77, big.size() - off));
    const auto d = md5.Final();
    // Final returns the 16 raw digest bytes, so they are compared with Qt's raw hash rather than
    // hex.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(d.data()), 16),
              QCryptographicHash::hash(big, QCryptographicHash::Md5));
}
