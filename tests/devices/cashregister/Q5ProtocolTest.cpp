/*
 * Covers the Q5 frame layer and packet descriptions. It tests CalcCRC vectors, FrameChecksumOk and
 * FrameComplete on ETX and ETB frames, the NAK modes of TQ5CrcCheck, StartPacketBody padding,
 * packet tags and answer types, error-code texts and GetPacketInfo. As the expected bytes show, a
 * frame is STX, the body, ETX or ETB, and then a four-character hex checksum.
 */
#include "core/common/FormatSettings.h"
#include "core/common/TextCodecs.h"
#include "devices/cashregister/Q5Device.h"
#include "devices/cashregister/Q5Fields.h"
#include "devices/cashregister/Q5Protocol.h"

#include <gtest/gtest.h>

namespace pelmar
{
namespace
{

// CalcCRC covers the terminating byte, so the vectors append ETX to the body.
QByteArray withEtx(const QByteArray &a)
{
    return a + q5::ETX;
}

TEST(Q5Checksum, KnownVectors)
{
    // From the register's documentation.
    EXPECT_EQ(CalcCRC(withEtx("abc")), "0131");
    EXPECT_EQ(CalcCRC(withEtx("abc"), true), "0132");
    // Computed by hand: ETB is covered like ETX (0x17 << 3 = 0xB8).
    EXPECT_EQ(CalcCRC(QByteArray("abc") + q5::ETB), "0191");
    // A byte above 0x7F must count as unsigned: a signed char would give FFBF.
    EXPECT_EQ(CalcCRC(QByteArray("\xB9") + q5::ETX), "00BF");
    // Eleven CP852 letters: shifts wrap after 8.
    EXPECT_EQ(CalcCRC(QByteArray("\xA5\x86\xA9\x88\xE4\xA2\xAB\xBE\x8D\x9D\x03")), "E516");
    // The cache request as sent.
    EXPECT_EQ(BuildFrame(StartPacketBody('@', 0, "0", "99999999", 39)),
              QByteArray("\x02S@#390                 0          99999999\x03") + "1120");
}

TEST(Q5Checksum, FrameCheckTakesEtbAndLowerCase)
{
    EXPECT_TRUE(FrameChecksumOk(QByteArray("\x02"
                                           "abc\x17"
                                           "0191")));
    EXPECT_TRUE(FrameChecksumOk(QByteArray("\x02"
                                           "abc\x03"
                                           "0131")));
    EXPECT_FALSE(FrameChecksumOk(QByteArray("\x02"
                                            "abc\x03"
                                            "0132")));
    EXPECT_TRUE(FrameComplete(QByteArray("\x02"
                                         "abc\x17"
                                         "0191")));
    // Only two of the four checksum characters have arrived, so the frame is not complete yet.
    EXPECT_FALSE(FrameComplete(QByteArray("\x02"
                                          "abc\x03"
                                          "01")));
    // A hex checksum with letters, sent in lower case.
    const QByteArray body = QByteArray("\xB9") + q5::ETX;
    // The hex checksum is compared without regard to case.
    EXPECT_TRUE(FrameChecksumOk(q5::STX + body + "00bf"));
}

TEST(Q5Checksum, NakAdvanceRefusesThenAccepts)
{
    // With two NAKs and one ACK allowed, even a good frame is refused twice and then accepted, in
    // a cycle of three, so calls 3 and 6 succeed.
    TQ5CrcCheck check;
    check.Mode = NAK_ADVANCE;
    check.MaxNakCount = 2;
    check.MaxAckCount = 1;
    const QByteArray good = BuildFrame("abc");
    QList<bool> got;
    for (int i = 0; i < 7; ++i)
        got << check.Check(good);
    EXPECT_EQ(got, (QList<bool>{false, false, true, false, false, true, false}));
    check.Mode = NAK_ALWAYS;
    // NAK_ALWAYS refuses a good frame at once.
    EXPECT_FALSE(check.Check(good));
}

TEST(Q5StartPacket, Bodies)
{
    // Without a subtype the body is "S", the type letter, the number 0 and two empty 18-character
    // fields, 39 bytes in all.
    EXPECT_EQ(StartPacketBody('M', 0, {}, {}), QByteArray("SM0") + QByteArray(36, ' '));
    // A subtype follows '#' as two digits, 39 here and 02 below. Each field is right-aligned in 18
    // characters, so "x" follows 17 spaces.
    EXPECT_EQ(StartPacketBody('@', 0, "x", {}, 39),
              QByteArray("S@#390") + QByteArray(17, ' ') + "x" + QByteArray(18, ' '));
    EXPECT_EQ(StartPacketBody('@', 0, "0000100005", "000", 2).mid(0, 6), "S@#020");
    // Without a subtype the body has no '#'.
    EXPECT_FALSE(StartPacketBody('z', 2, "1", "2").contains('#'));
    // Cut to 18 characters, then right-aligned.
    EXPECT_EQ(StartPacketBody('y', 0, "12345678901234567890", {}).mid(3, 18), "123456789012345678");
}

TEST(Q5Requests, TagsAndSubtypes)
{
    const struct {
        TQ5PacketType Type;
        const char *Tag;
    } table[] = {{kptECopyFromCache, "@#39"}, {kptECopyByFile, "@#05"}, {kptECopyByNo, "@#02"},
                 {kptECopyByDate, "@#01"},    {kptFiscalIDEx, "1"},     {kptNIPEx, "N#00"},
                 {kptNoTermRepEx01, "z#01"},  {kptTermRep, ""},         {kptCloseCard, ""}};
    for (const auto &t : table)
        EXPECT_EQ(Q5PacketTag(t.Type), QByteArray(t.Tag)) << t.Tag;
    // Each request maps to the packet type its answer arrives as, and extended subtypes such as
    // kptNoTermRepEx01 map to themselves.
    EXPECT_EQ(Q5AnswerType(kptLastDayRep), kptDayRep);
    EXPECT_EQ(Q5AnswerType(kptNoTermRep), kptTermRep);
    EXPECT_EQ(Q5AnswerType(kptSumNoTermRepEx), kptTermRepEx);
    EXPECT_EQ(Q5AnswerType(kptNoTermRepEx01), kptNoTermRepEx01);
    TQ5Device device;
    // LoadPackets refuses kptTermRep with EPelmarError.
    EXPECT_THROW(device.LoadPackets(kptTermRep, {}, {}, false, false, false), EPelmarError);
}

TEST(Q5Errors, CodeTable)
{
    // Codes are looked up without regard to case. The message is the fixed prefix, the code in
    // upper case, a line break and the code's text.
    EXPECT_EQ(ErrorPacketMessage("0d"),
              QStringLiteral(
                  "Kasa odesłała kod błędu 0D\nNiewłaściwy tryb pracy - zmień tryb. W kasach RT3000 oraz "
                  "Kurlet należy wyjść z menu."));
    // The expected text holds a backslash and an n, not a line break.
    EXPECT_EQ(ErrorCodeText("B7"), QStringLiteral("Niezaprogramowa-\\nny zegar"));
    EXPECT_EQ(ErrorCodeText("ff"), QStringLiteral("Operacja anulowana przez kasę"));
    // A code missing from the table and non-hex input both give the generic text.
    EXPECT_EQ(ErrorPacketMessage("12"), QStringLiteral("Nieznany błąd"));
    EXPECT_EQ(ErrorPacketMessage("zz"), QStringLiteral("Nieznany błąd"));
}

TEST(Q5PacketInfo, Descriptions)
{
    // A start packet is described by its type letter and subtype; the unknown type '~' below gives
    // an empty string.
    EXPECT_EQ(GetPacketInfo(BuildFrame(StartPacketBody('z', 0, "1", "2", 1))),
              QStringLiteral("Raport okresowy wg numerów"));
    EXPECT_EQ(GetPacketInfo(BuildFrame("SM0")), QStringLiteral("Numer unikatowy"));
    // The cashier name is decoded from CP852, as the expected "ćł" shows.
    EXPECT_EQ(GetPacketInfo(BuildFrame("DD#00x\x86\x88")), QStringLiteral("Kasjer - ćł"));
    EXPECT_EQ(GetPacketInfo(BuildFrame("S~0")), QString());
}

} // namespace
} // namespace pelmar
