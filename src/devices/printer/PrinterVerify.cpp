// Verification by the printer: the @EV packets and the verdict.
#include "core/common/Logger.h"
#include "devices/printer/FiscalPrinter.h"

namespace pelmar
{

namespace
{

constexpr char kCr = 0x0D;
constexpr char kAck = 0x06;
// Text goes 256 bytes per packet. File bytes go 128 per packet, and hex encoding doubles that to
// 256 characters.
constexpr int kTextChunk = 256;
constexpr int kFileChunk = 128;

} // namespace

bool TFPrinter::CheckIfPrinter()
{
    // A closed port gets one reopen attempt; if that fails, the device counts as not a printer.
    if (!IsOpen() && !Reopen())
        return false;
    quint8 status = 0;
    ReadStatusByte(ENQ, status);
    // Any status byte other than ACK is taken as the printer protocol.
    return status != quint8(kAck);
}

QList<QByteArray> TFPrinter::VerifyPackets(const QByteArray &aData, const QByteArray &aHashCode, int aID,
                                           const QByteArray &aUniqueID, bool aFile)
{
    const int chunkSize = aFile ? kFileChunk : kTextChunk;
    const QByteArray type = aFile ? QByteArrayLiteral("2/") : QByteArrayLiteral("3/");
    QList<QByteArray> packets;
    qsizetype pos = 0;
    // The do-while makes even an empty document produce packets: one "1" packet with length 0 and
    // the hash, then the closing "99" packet.
    do {
        const QByteArray chunk = aData.mid(pos, chunkSize);
        const bool first = pos == 0;
        pos += chunk.size();
        const bool last = pos >= aData.size();
        // Sequence "1" marks the first packet, "99" the last and "2" each one between; a one-chunk
        // document gets "1", so first wins. Example: 600 bytes of text go as 256, 256 and 88 bytes
        // under "1", "2" and "99".
        const QByteArray sequence = first  ? QByteArrayLiteral("1")
                                    : last ? QByteArrayLiteral("99")
                                           : QByteArrayLiteral("2");
        const QByteArray length = QByteArray::number(chunk.size());
        // Only the last chunk's packet carries the hash code. The length counts raw chunk bytes,
        // before any hex encoding of file data.
        packets << sequence + ';' + QByteArray::number(aID) + "@EV" + aUniqueID + kCr +
                       (last ? aHashCode : QByteArray()) + kCr + type + length + '/' +
                       (aFile ? chunk.toHex().toUpper() : chunk) + kCr;
        // A one-packet document still needs a last packet to close it.
        if (first && last)
            packets << "99@EV" + aUniqueID + kCr + aHashCode + kCr + type + length + '/' + kCr;
    } while (pos < aData.size());
    return packets;
}

TVerifyResult TFPrinter::ParseVerdict(const QByteArray &aBody)
{
    // The verdict is the text between "@EV" and the next slash, and it must be all digits. "@EV1/"
    // is Confirmed, "@EV0/" or "@EV01/" is Rejected, and a missing slash or an empty or non-digit
    // verdict is NotVerified.
    const qsizetype at = aBody.indexOf("@EV");
    if (at < 0)
        return TVerifyResult::NotVerified;
    const qsizetype slash = aBody.indexOf('/', at + 3);
    if (slash < 0)
        return TVerifyResult::NotVerified;
    const QByteArray verdict = aBody.mid(at + 3, slash - at - 3);
    if (verdict.isEmpty())
        return TVerifyResult::NotVerified;
    for (char c : verdict)
        if (c < '0' || c > '9')
            return TVerifyResult::NotVerified;
    return verdict == "1" ? TVerifyResult::Confirmed : TVerifyResult::Rejected;
}

TVerifyResult TFPrinter::SendForVerification(const QByteArray &aData, const QByteArray &aHashCode, int aID,
                                             const QByteArray &aUniqueID, bool aFile)
{
    try {
        // Text is converted with StrPQ470 before chunking; file data goes unconverted and is hex
        // encoded in each packet.
        const QList<QByteArray> packets =
            VerifyPackets(aFile ? aData : StrPQ470(aData), aHashCode, aID, aUniqueID, aFile);
        for (qsizetype i = 0; i < packets.size(); ++i) {
            Write(packets.at(i), 3);
            // A failed transfer ends verification without reading any verdict.
            if (!FLastTransferOK)
                return TVerifyResult::NotVerified;
            // The printer takes a file packet by packet; the status between them paces it.
            const bool closing = i + 1 < packets.size() && packets.at(i + 1).startsWith("99@EV");
            // The status exchange runs only between file packets: never after the last one, and
            // never before the closing "99" packet of a one-chunk document.
            if (aFile && i + 1 < packets.size() && !closing) {
                // Not ReadStatusByte: its purge would throw away a packet still on its way.
                FSentSequence = QByteArray(1, ENQ);
                DoWrite();
                QByteArray status(1, '\0');
                Read(status, 1, false);
                // No status byte within the read means the pacing broke, so the remaining packets
                // are not sent.
                if (status.size() != 1)
                    return TVerifyResult::NotVerified;
            }
        }
        // The verdict is read once, after every packet has been sent; an empty body means there is
        // no verdict.
        const QByteArray body = ReadAnswerBody(128);
        if (body.isEmpty())
            return TVerifyResult::NotVerified;
        return ParseVerdict(body);
    } catch (const EPelmarError &e) {
        Logger().Log(QByteArray("TFPrinter"), QByteArray("verification failed: ") + e.message().toUtf8());
        return TVerifyResult::NotVerified;
    }
}

TVerifyResult TFPrinter::CheckReceipt(const QByteArray &aData, const QByteArray &aHashCode, int aID,
                                      const QByteArray &aUniqueID)
{
    // Verification needs the printer protocol; any other device gets an exception rather than
    // NotVerified.
    if (!CheckIfPrinter())
        throw EPQ470CommError(QStringLiteral(
            "Weryfikacja możliwa tylko po protokole drukarki oraz w przypadku kas protokole PC2"));
    return SendForVerification(aData, aHashCode, aID, aUniqueID, false);
}

TVerifyResult TFPrinter::CheckFile(const QByteArray &aData, const QByteArray &aHashCode, int aID,
                                   const QByteArray &aUniqueID)
{
    if (!CheckIfPrinter())
        throw EPQ470CommError(QStringLiteral("Weryfikacja możliwa tylko na protokole drukarki / PC2"));
    return SendForVerification(aData, aHashCode, aID, aUniqueID, true);
}

} // namespace pelmar
