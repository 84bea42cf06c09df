/*
 * Builds and reads frames on the printer link: ESC P, then the body, then an optional two-digit
 * hex checksum, then ESC backslash. The checksum is 0xFF XORed with every body byte. parseCommand
 * finds the first command code in a body and splits the body around it. TFrameSplitter buffers
 * incoming bytes and hands out ENQ bytes and complete frame bodies one at a time, discarding
 * everything else.
 */
#include "printer/PrinterFrame.h"

namespace pelmar::sim
{

namespace
{

const char kHex[] = "0123456789ABCDEF";
constexpr qsizetype kMaxFrame = 1 << 20; // nothing a host sends comes near it

bool isUpperHex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

} // namespace

quint8 frameChecksum(QByteArrayView aBody)
{
    // Starting at 0xFF makes an empty body sum to 0xFF, and body "A" (0x41) gives 0xBE.
    quint8 x = 0xFF;
    for (char c : aBody)
        x ^= quint8(c);
    return x;
}

QByteArray checksumText(QByteArrayView aBody)
{
    const quint8 x = frameChecksum(aBody);
    const char digits[2] = {kHex[x >> 4], kHex[x & 15]};
    return QByteArray(digits, 2);
}

QByteArray buildFrame(QByteArrayView aBody, bool aWithChecksum)
{
    QByteArray f;
    f.reserve(aBody.size() + 6);
    f.append(kEsc).append('P').append(aBody);
    if (aWithChecksum)
        f.append(checksumText(aBody));
    f.append(kEsc).append('\\');
    return f;
}

bool hasValidChecksum(QByteArrayView aBody)
{
    // A body shorter than two bytes cannot carry checksum digits.
    if (aBody.size() < 2)
        return false;
    const char hi = aBody[aBody.size() - 2], lo = aBody[aBody.size() - 1];
    // Lower-case hex digits are rejected, even when their value would match.
    if (!isUpperHex(hi) || !isUpperHex(lo))
        return false;
    const QByteArray sum = checksumText(aBody.first(aBody.size() - 2));
    return sum[0] == hi && sum[1] == lo;
}

bool parseCommand(const QByteArray &aBody, TPrinterCommand &aOut)
{
    aOut = TPrinterCommand();
    aOut.Body = aBody;
    qsizetype at = -1, len = 0;
    // The first position that starts "@EP" or "@EV", or a '#' or '$' followed by a letter, is the
    // code; a bare '#' at the end does not count.
    for (qsizetype i = 0; i < aBody.size(); ++i) {
        const char c = aBody[i];
        if (c == '@' && i + 2 < aBody.size() && aBody[i + 1] == 'E' &&
            (aBody[i + 2] == 'P' || aBody[i + 2] == 'V')) {
            at = i;
            len = 3;
            break;
        }
        if ((c == '#' || c == '$') && i + 1 < aBody.size()) {
            const char l = aBody[i + 1];
            if ((l >= 'a' && l <= 'z') || (l >= 'A' && l <= 'Z')) {
                at = i;
                len = 2;
                break;
            }
        }
    }
    if (at < 0)
        return false;
    // Everything before the code is Leading, split on ';'. Everything after it is Trailing, which
    // keeps the checksum digits.
    const QByteArray lead = aBody.left(at);
    if (!lead.isEmpty())
        aOut.Leading = lead.split(';');
    aOut.Code = aBody.mid(at, len);
    aOut.Trailing = aBody.mid(at + len);
    // The checksum is checked over the whole body, so when it holds, the last two bytes of
    // Trailing are the digits.
    aOut.ChecksumOk = hasValidChecksum(aBody);
    return true;
}

void TFrameSplitter::feed(QByteArrayView aBytes)
{
    FBuf.append(aBytes);
}

bool TFrameSplitter::next(TUnit &aUnit)
{
    // Scans from FPos and returns one unit per call. Stray bytes, and any ESC not followed by 'P',
    // are stepped over one at a time.
    while (FPos < FBuf.size()) {
        const char c = FBuf[FPos];
        if (c == kEnq) {
            ++FPos;
            aUnit = TUnit{true, {}};
            return true;
        }
        if (c == kEsc) {
            // An ESC as the last buffered byte stays unconsumed until its next byte arrives.
            if (FPos + 1 >= FBuf.size())
                break; // wait for the byte after ESC
            if (FBuf[FPos + 1] != 'P') {
                ++FPos;
                continue;
            }
            // A frame: find its ESC backslash.
            qsizetype end = -1;
            for (qsizetype i = FPos + 2; i + 1 < FBuf.size(); ++i)
                if (FBuf[i] == kEsc && FBuf[i + 1] == '\\') {
                    end = i;
                    break;
                }
            // When the frame's end has not arrived yet, the splitter waits for more input. If more
            // than kMaxFrame bytes are pending, the whole buffer, including any bytes after the
            // frame start, is thrown away.
            if (end < 0) {
                if (FBuf.size() - FPos > kMaxFrame) { // a frame that never ends: drop it
                    FBuf.clear();
                    FPos = 0;
                }
                break;
            }
            aUnit = TUnit{false, FBuf.mid(FPos + 2, end - FPos - 2)};
            FPos = end + 2;
            return true;
        }
        ++FPos;
    }
    // Consumed bytes are removed only on the false return, so callers should call next until it
    // returns false.
    if (FPos > 0) {
        FBuf.remove(0, FPos);
        FPos = 0;
    }
    return false;
}

void TFrameSplitter::clear()
{
    FBuf.clear();
    FPos = 0;
}

} // namespace pelmar::sim
