// Verification (@EV): the host sends a document text or a whole file in packets; after the
// closing packet the printer says whether the control code belongs to it.
#include "printer/PrinterServer.h"

#include <QCryptographicHash>

namespace pelmar::sim
{

namespace
{

// Type field of the packet text: 2 is file data sent as hex, 3 is document text sent as it is.
enum { typeFile = 2, typeText = 3 };

class TVerifyGroup : public TCommandGroup
{
public:
    explicit TVerifyGroup(TPrinterServer &aServer)
        : FServer(aServer)
    {
    }

    void command(const TPrinterCommand &c)
    {
        // No answer is sent here, even for a closing packet, because the sequence number is never
        // read for such a packet.
        if (!c.ChecksumOk) {
            // A packet the printer could not read: the document can no longer be confirmed.
            FServer.note("@EV packet with a wrong checksum");
            FBroken = true;
            return;
        }
        // Leading[0] is the packet sequence: "1" clears all earlier state and starts a document,
        // and "99" closes it. Any other value continues the current document.
        const QByteArray seq = c.Leading.value(0);
        const bool closing = seq == "99";
        if (seq == "1")
            startDocument();
        else if (!FStarted)
            return refuse("@EV packet without a first packet", closing);
        // Two leading fields carry the document kind, which must stay the same in every packet.
        // Only a closing packet may leave it out and have one field.
        if (c.Leading.size() == 2) {
            bool ok = false;
            const int kind = c.Leading[1].toInt(&ok);
            if (!ok || (FKind && kind != FKind))
                FBroken = true;
            FKind = kind;
        } else if (!closing || c.Leading.size() != 1) {
            return refuse("@EV packet malformed", closing);
        }
        // identity CR control code CR type "/" length "/" data CR
        const QByteArray t = c.trailingUnsigned();
        // Example: "ABC\rXYZ\r3/5/hello\r" gives identity "ABC", code "XYZ", type 3, length 5 and
        // data "hello". Only the first two slashes after the second CR are searched for, so
        // slashes inside the data are kept, and the trailing CR is dropped by the size - s2 - 2
        // count.
        const qsizetype cr1 = t.indexOf('\r');
        const qsizetype cr2 = cr1 < 0 ? -1 : t.indexOf('\r', cr1 + 1);
        const qsizetype s1 = cr2 < 0 ? -1 : t.indexOf('/', cr2 + 1);
        const qsizetype s2 = s1 < 0 ? -1 : t.indexOf('/', s1 + 1);
        if (s2 < 0 || !t.endsWith('\r'))
            return refuse("@EV packet malformed", closing);
        const QByteArray identity = t.left(cr1);
        const QByteArray code = t.mid(cr1 + 1, cr2 - cr1 - 1);
        bool okType = false, okLength = false;
        const int type = t.mid(cr2 + 1, s1 - cr2 - 1).toInt(&okType);
        const int length = t.mid(s1 + 1, s2 - s1 - 1).toInt(&okLength);
        QByteArray data = t.mid(s2 + 1, t.size() - s2 - 2);
        if (!okType || !okLength || (type != typeFile && type != typeText))
            return refuse("@EV packet malformed", closing);
        if (FType && FType != type)
            FBroken = true;
        FType = type;
        FIdentity = identity;
        // An empty code keeps the one from an earlier packet, so the control code needs to arrive
        // only once per document.
        if (!code.isEmpty())
            FCode = code;
        // The closing packet of a one-packet document repeats the length and carries no data.
        const bool closingOnly = closing && data.isEmpty() && FPackets == 1;
        if (!closingOnly) {
            if (type == typeFile) {
                const QByteArray bytes = QByteArray::fromHex(data);
                // The hex must be exactly 2*length uppercase digits. For length 3, "0A1B2C"
                // passes, while lowercase "0a1b2c" marks the document broken even though fromHex
                // would decode it.
                if (data.size() != 2 * length || bytes.size() != length || !isHex(data))
                    FBroken = true;
                FData += bytes;
            } else {
                if (data.size() != length)
                    FBroken = true;
                FData += data;
            }
            ++FPackets;
        }
        if (closing)
            verdict();
    }

    // Everything is cleared and then marked as not started, so after a new peer any packet other
    // than "1" is refused.
    void reset() override { startDocument(), FStarted = false; }

private:
    static bool isHex(const QByteArray &a)
    {
        for (char c : a)
            if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
                return false;
        return true;
    }

    void startDocument()
    {
        FStarted = true;
        FBroken = false;
        FKind = 0;
        FType = 0;
        FPackets = 0;
        FData.clear();
        FCode.clear();
        FIdentity.clear();
    }

    void refuse(const QByteArray &aWhy, bool aClosing)
    {
        FServer.note(aWhy);
        FBroken = true;
        if (aClosing)
            verdict();
    }

    void verdict()
    {
        TPrinterDevice &d = FServer.device();
        // Confirmation needs no broken packet, a started document, an identity equal to the
        // device's UniqueNo and a non-empty code. Files then compare the uppercase hex MD5 of the
        // decoded bytes with the code. Texts are checked by the device with their kind, after
        // conversion from the printer charset.
        bool confirmed = !FBroken && FStarted && FIdentity == d.UniqueNo && !FCode.isEmpty();
        if (confirmed) {
            if (FType == typeFile)
                confirmed = QCryptographicHash::hash(FData, QCryptographicHash::Md5).toHex().toUpper() ==
                            FCode.toUpper();
            else
                confirmed = d.confirmsText(FKind, d.fromPrinterCharset(FData), FCode.toUpper());
        }
        FServer.answerFrame(QByteArray("1@EV") + (confirmed ? '1' : '0') + '/');
        // The document ends with its verdict, so later packets without a new "1" are refused
        // instead of being added to it.
        FStarted = false;
    }

    TPrinterServer &FServer;
    bool FStarted = false, FBroken = false;
    int FKind = 0, FType = 0, FPackets = 0;
    QByteArray FData, FCode, FIdentity;
};

} // namespace

void registerVerifyCommands(TPrinterServer &aServer)
{
    // The server owns the group; the handler keeps only a raw pointer, which stays valid as long
    // as the server lives.
    auto *g = aServer.addGroup(std::make_unique<TVerifyGroup>(aServer));
    aServer.registerCommand("@EV", [g](const TPrinterCommand &c) { g->command(c); });
}

} // namespace pelmar::sim
