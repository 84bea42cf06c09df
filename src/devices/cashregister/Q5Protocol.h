// Unit Q5Devices: frames, checksum, start packets and error texts of the cash register link.
#pragma once

#include <QByteArray>
#include <QString>

namespace pelmar
{

namespace q5
{
constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char EOT = 0x04;
constexpr char ENQ = 0x05;
constexpr char ACK = 0x06;
constexpr char HT = 0x09;
constexpr char NAK = 0x15;
constexpr char ETB = 0x17;
constexpr char RVI = 0x40; // '@'
} // namespace q5

enum NAK_MODE { NAK_NORMAL, NAK_ALWAYS, NAK_ADVANCE };

// Four upper-case hex digits of the shifted XOR over aText; one too high in the test mode.
QByteArray CalcCRC(const QByteArray &aText, bool aGenerateError = false);
// STX, body, ETX, checksum of body and ETX.
QByteArray BuildFrame(const QByteArray &aBody, bool aGenerateError = false);
// True when the fifth character from the end is ETX or ETB (the frame is complete).
bool FrameComplete(const QByteArray &aFrame);
// Compares the frame's last four characters with the checksum of its body and terminator.
bool FrameChecksumOk(const QByteArray &aFrame);

// The checksum test with the test modes: NAK_ADVANCE refuses MaxNak frames, accepts MaxAck, ...
class TQ5CrcCheck
{
public:
    NAK_MODE Mode = NAK_NORMAL;
    int MaxNakCount = 3;
    int MaxAckCount = 0;
    bool Check(const QByteArray &aFrame);

private:
    int FNakCount = 0;
    int FAckCount = 0;
};

// S, the task, "#" and the subtype in two digits (none when aSubType < 0), the transmission type,
// then both arguments right-aligned and cut to 18 characters.
QByteArray StartPacketBody(char aTask, int aTransType, const QByteArray &aBegNo, const QByteArray &aEndNo,
                           int aSubType = -1);

// "Kasa odesłała kod błędu %s\n%s" for a known code (upper-cased first), "Nieznany błąd" else.
QString ErrorPacketMessage(const QByteArray &aCode);
// The register's text of an error code, empty when the table does not know it.
QString ErrorCodeText(const QByteArray &aCode);

// A description of a sent frame for the refusal question.
QString GetPacketInfo(const QByteArray &aFrame);

} // namespace pelmar
