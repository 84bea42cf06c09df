// Electronic-copy transfer (@EP): files of the card and of the internal copy, the ID files, the
// cache and the search of a date range, cut into packets by decoded bytes.
#include "printer/PacketCodec.h"
#include "printer/PrinterServer.h"

namespace pelmar::sim
{

namespace
{

// Request operations: start a transfer, send the next packet, or send the current packet again.
enum { opStart = 0, opNext = 1, opRepeat = 2 };
enum { kindSearch = 1, kindFile = 5, kindCache = 7 };
enum { modeEscaped = 1, modeHex = 2 };

// A parsed @EP request. Big and Cache come from the leading fields; Op, Kind, Path, First, Second
// and Mode come from the trailing text.
struct TRequest {
    bool Big = false;
    bool Cache = false;
    int Op = -1;
    int Kind = -1;
    QByteArray Path, First, Second;
    int Mode = 0;
};

bool toInt(const QByteArray &aText, int &aOut)
{
    bool ok = false;
    aOut = aText.toInt(&ok);
    return ok;
}

// The trailing text is "op/kind/" followed by four CR-separated parts, the last ending in '/'. For
// example, "0/5/dir\r0001.txt\r\r1/" gives Op 0, Kind 5, Path "dir", First "0001.txt", an empty
// Second and Mode 1. A bad checksum, a mode other than 1 or 2, or any other shape is refused.
bool parseRequest(const TPrinterCommand &c, TRequest &r)
{
    if (!c.ChecksumOk)
        return false;
    // Leading fields are either the single size flag, or the size flag followed by "1" and "0",
    // which asks for the cache. The size flag must be "0" or "1".
    if (c.Leading.size() == 1)
        r.Cache = false;
    else if (c.Leading.size() == 3 && c.Leading[1] == "1" && c.Leading[2] == "0")
        r.Cache = true;
    else
        return false;
    if (c.Leading[0] != "0" && c.Leading[0] != "1")
        return false;
    r.Big = c.Leading[0] == "1";
    const QByteArray t = c.trailingUnsigned();
    const qsizetype s1 = t.indexOf('/');
    const qsizetype s2 = s1 < 0 ? -1 : t.indexOf('/', s1 + 1);
    if (s2 < 0 || !toInt(t.left(s1), r.Op) || !toInt(t.mid(s1 + 1, s2 - s1 - 1), r.Kind))
        return false;
    const QList<QByteArray> parts = t.mid(s2 + 1).split('\r');
    if (parts.size() != 4 || !parts[3].endsWith('/') || !toInt(parts[3].chopped(1), r.Mode))
        return false;
    r.Path = parts[0];
    r.First = parts[1];
    r.Second = parts[2];
    return r.Mode == modeEscaped || r.Mode == modeHex;
}

class TECopyGroup : public TCommandGroup
{
public:
    explicit TECopyGroup(TPrinterServer &aServer)
        : FServer(aServer)
    {
    }

    void command(const TPrinterCommand &c)
    {
        TRequest r;
        if (!parseRequest(c, r)) {
            FServer.note("@EP refused: " + c.Body);
            return;
        }
        // Next and repeat reuse the state left by the last start, but take the packet size from
        // their own Mode. A request in a different mode therefore cuts the data at different
        // boundaries.
        switch (r.Op) {
        case opStart:
            start(r);
            break;
        case opNext:
            // Next moves on only while packets remain. After the last packet, or with no transfer
            // active, the answer is the empty final packet.
            if (!FActive || FPacket + 1 >= packetCount(r.Mode))
                return nothingMore();
            ++FPacket;
            sendPacket(r.Mode);
            break;
        case opRepeat:
            // Repeat resends packet FPacket unchanged, after the same checks as next.
            if (!FActive || FPacket < 0)
                return nothingMore();
            sendPacket(r.Mode);
            break;
        default:
            FServer.note("@EP refused (operation): " + c.Body);
            break;
        }
    }

    void reset() override
    {
        FActive = false;
        FPacket = -1;
        FFault.clear();
    }

private:
    void start(const TRequest &r)
    {
        // Any earlier transfer and its fault are dropped before the new request chooses its own
        // fault.
        reset();
        TPrinterDevice &d = FServer.device();
        FFault = FServer.ecopyOptions().Faults.value(faultTarget(r));
        // A search gets one answer: the number of the first report between the two dates, as
        // "NNNN.txt", or "brak". FActive stays false, so a following next or repeat gets the empty
        // final packet.
        if (r.Kind == kindSearch) {
            const QDate from = QDate::fromString(QString::fromLatin1(r.First), QStringLiteral("ddMMyyyy"));
            const QDate to = QDate::fromString(QString::fromLatin1(r.Second), QStringLiteral("ddMMyyyy"));
            const int n = from.isValid() && to.isValid() ? d.firstReportBetween(from, to) : 0;
            const QByteArray name = n > 0 ? QByteArray::number(n).rightJustified(4, '0') + ".txt" : "brak";
            answer("1@EP1/2/" + name + "\r0/0/\r");
            return;
        }
        bool found = false;
        // The cache is served only with the cache leading fields, and a card file only without
        // them. Any other pairing is treated as a missing file.
        if (r.Kind == kindCache && r.Cache) {
            FData = d.cache();
            FName = "cache.txt";
            FLastOfLast = true;
            found = true;
        } else if (r.Kind == kindFile && !r.Cache) {
            FData = d.cardFile(r.Path, r.First, found);
            FName = r.First;
            // Reports.last() needs at least one report. The final packet carries status 2 when the
            // requested name has the same first four characters as the last report's file name and
            // the path is not empty.
            const QByteArray last = d.Reports.last().FileName;
            FLastOfLast = !r.Path.isEmpty() && r.First.left(4) == last.mid(last.lastIndexOf('/') + 1, 4);
        }
        if (!found) {
            FServer.note("@EP: no such file " + r.Path + ' ' + r.First);
            FName = r.First;
            return nothingMore();
        }
        FActive = true;
        FBig = r.Big;
        FPacket = 0;
        sendPacket(r.Mode);
    }

    // Packet sizes come from the options. In hex mode with HexBoundariesDiffer the size shrinks to
    // three quarters, but never below 1: 1024 becomes 768, and 1 becomes 1.
    int packetSize(int aMode) const
    {
        const TECopyOptions &o = FServer.ecopyOptions();
        int size = FBig ? o.BigPacket : o.SmallPacket;
        if (aMode == modeHex && o.HexBoundariesDiffer)
            size = qMax(1, size * 3 / 4);
        return size;
    }
    // Ceiling of data size over packet size, at least 1, so empty data still gives one empty
    // packet. For 2000 bytes in 768-byte packets, the count is 3.
    int packetCount(int aMode) const
    {
        const int size = packetSize(aMode);
        return qMax<int>(1, int((FData.size() + size - 1) / size));
    }

    void sendPacket(int aMode)
    {
        const int size = packetSize(aMode);
        // For 2000 bytes in 768-byte packets, packet index 2 starts at 1536 and holds 464 bytes,
        // and its header reads "1@EP3/…/name\r1536/464/". The clipping keeps an index past the end
        // from slicing outside the data.
        const qsizetype offset = qsizetype(FPacket) * size;
        const QByteArrayView chunk = QByteArrayView(FData).sliced(
            qMin(offset, FData.size()), qMin<qsizetype>(size, qMax<qsizetype>(0, FData.size() - offset)));
        const bool last = FPacket + 1 >= packetCount(aMode);
        // Status 0 means more packets follow, 1 marks the last packet of a file, and 2 the last
        // packet of the last file.
        const char status = last ? (FLastOfLast ? '2' : '1') : '0';
        QByteArray body = "1@EP" + QByteArray::number(FPacket + 1) + '/' + status + '/' + FName + '\r' +
                          QByteArray::number(offset) + '/' + QByteArray::number(chunk.size()) + '/';
        body += aMode == modeHex ? hexPacketData(chunk) : escapePacketData(chunk);
        body += '\r';
        answer(body);
    }

    // A missing file, "next" after the last packet, "repeat" before any: the last packet of the
    // last file, with nothing in it.
    void nothingMore() { answer("1@EP0/2/" + (FActive ? FName : QByteArray()) + "\r0/0/\r"); }

    // Which of the spoilable answers a start request asks for.
    static QByteArray faultTarget(const TRequest &r)
    {
        if (r.Kind == kindSearch)
            return "search";
        if (r.Kind == kindCache)
            return "cache";
        if (r.Path.isEmpty())
            return r.First == "id.txt" ? "id" : r.First == "idhist.txt" ? "idhist" : QByteArray();
        return "report";
    }

    // Every answer of the current request goes out here, spoiled when the options say so.
    void answer(const QByteArray &aBody)
    {
        // "silent" sends nothing. "checksum" sends a frame whose second checksum character is
        // swapped between '0' and '1'. "malformed" sends the bare "1@EP/". Any other value sends
        // the answer unchanged. The fault applies to every answer until the next start or reset.
        if (FFault == "silent") {
            FServer.note("@EP answer withheld");
        } else if (FFault == "checksum") {
            QByteArray sum = checksumText(aBody);
            sum[1] = sum[1] == '0' ? '1' : '0';
            FServer.note("@EP answer with a wrong checksum");
            FServer.answerRaw("\x1bP" + aBody + sum + "\x1b\\");
        } else if (FFault == "malformed") {
            FServer.note("@EP answer malformed");
            FServer.answerFrame("1@EP/");
        } else {
            FServer.answerFrame(aBody);
        }
    }

    TPrinterServer &FServer;
    QByteArray FData, FName;
    QByteArray FFault; // how the answers of the current request are spoiled ("" not at all)
    bool FActive = false, FBig = false, FLastOfLast = false;
    int FPacket = -1;
};

} // namespace

void registerECopyCommands(TPrinterServer &aServer)
{
    // The command lambda keeps the raw pointer returned by addGroup, so the group has to stay
    // alive as long as the "@EP" handler is registered.
    auto *g = aServer.addGroup(std::make_unique<TECopyGroup>(aServer));
    aServer.registerCommand("@EP", [g](const TPrinterCommand &c) { g->command(c); });
}

} // namespace pelmar::sim
