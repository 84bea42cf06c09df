// Electronic-copy packets of FiscalPrinter: requests, answers, payload decoding, the packet loop.
#include "devices/printer/ECopyPackets.h"

namespace pelmar
{

namespace
{

const QString NoAnswer = QStringLiteral("Brak odpowiedzi drukarki podczas przesyłania pliku.");
const QString BadAnswer = QStringLiteral("Błędna odpowiedź drukarki podczas przesyłania pliku.");
const QString PassMismatch =
    QStringLiteral("Pakiety ponownego przesyłania nie zgadzają się z pierwszym przesłaniem pliku.");

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A field that must be a plain decimal number.
std::optional<int> Decimal(const QByteArray &aText)
{
    if (aText.isEmpty() || aText.size() > 9)
        return std::nullopt;
    int v = 0;
    for (char c : aText) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

} // namespace

QByteArray ECopyRequestBody(bool aBigPackets, bool aCache, int aOperation, int aKind, const QByteArray &aPath,
                            const QByteArray &aFirstName, const QByteArray &aSecondName, int aDataMode)
{
    QByteArray b;
    b.reserve(48 + aPath.size() + aFirstName.size() + aSecondName.size());
    b += aBigPackets ? '1' : '0';
    if (aCache)
        b += ";1;0";
    b += "@EP";
    b += QByteArray::number(aOperation) + '/' + QByteArray::number(aKind) + '/';
    b += aPath + '\r' + aFirstName + '\r' + aSecondName + '\r';
    b += QByteArray::number(aDataMode) + '/';
    return b;
}

std::optional<QByteArray> ExtractData(const QByteArray &aPayload, int aDataMode)
{
    QByteArray out;
    if (aDataMode == ecmHex) {
        out.reserve(aPayload.size() / 2);
        for (qsizetype i = 0; i + 1 < aPayload.size(); i += 2) {
            const int hi = HexDigit(aPayload[i]);
            const int lo = HexDigit(aPayload[i + 1]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += char(hi << 4 | lo);
        }
        return out;
    }
    out.reserve(aPayload.size());
    for (qsizetype i = 0; i < aPayload.size(); ++i) {
        const char c = aPayload[i];
        if (quint8(c) != 0x86) {
            out += c;
            continue;
        }
        if (++i >= aPayload.size())
            return std::nullopt; // an escape with nothing to escape
        out += char(aPayload[i] ^ 0x20);
    }
    return out;
}

bool ECopyFrameValid(const QByteArray &aFrame)
{
    if (aFrame.size() < 7 || aFrame[0] != '\x1b' || aFrame[1] != 'P' || aFrame[aFrame.size() - 2] != '\x1b' ||
        aFrame[aFrame.size() - 1] != '\\')
        return false;
    quint8 sum = 0xFF;
    for (qsizetype i = 2; i < aFrame.size() - 4; ++i)
        sum ^= quint8(aFrame[i]);
    static const char digits[] = "0123456789ABCDEF";
    return aFrame[aFrame.size() - 4] == digits[sum >> 4] && aFrame[aFrame.size() - 3] == digits[sum & 15];
}

std::optional<TECopyAnswer> ParseECopyAnswer(const QByteArray &aFrame)
{
    if (aFrame.size() < 7)
        return std::nullopt;
    const QByteArray body = aFrame.mid(2, aFrame.size() - 6);
    qsizetype p = body.indexOf("@EP");
    if (p < 0)
        return std::nullopt;
    p += 3;
    auto field = [&](char aEnd) -> std::optional<QByteArray> {
        const qsizetype e = body.indexOf(aEnd, p);
        if (e < 0)
            return std::nullopt;
        QByteArray f = body.mid(p, e - p);
        p = e + 1;
        return f;
    };
    TECopyAnswer a;
    const auto number = field('/');
    const auto status = field('/');
    const auto name = field('\r');
    const auto f1 = field('/');
    const auto f2 = field('/');
    if (!number || !status || !name || !f1 || !f2)
        return std::nullopt;
    const auto n = Decimal(*number);
    const auto s = Decimal(*status);
    if (!n || !s || *s > 2)
        return std::nullopt;
    // The payload runs to the CR that closes the body; it may hold CR LF line ends itself.
    if (body.isEmpty() || body.back() != '\r' || p > body.size() - 1)
        return std::nullopt;
    a.Number = *n;
    a.Status = *s;
    a.FileName = *name;
    a.Payload = body.mid(p, body.size() - 1 - p);
    return a;
}

TECopyPacketLoop::TECopyPacketLoop()
    : TECopyPacketLoop(TLimits{})
{
}

TECopyPacketLoop::TECopyPacketLoop(TLimits aLimits)
    : FLimits(aLimits)
{
}

TECopyPacketLoop::TAction TECopyPacketLoop::Fail(const QString &aError)
{
    FError = aError;
    return TAction::Failed;
}

TECopyPacketLoop::TAction TECopyPacketLoop::Send(int aOperation)
{
    FOperation = aOperation;
    return TAction::Send;
}

TECopyPacketLoop::TAction TECopyPacketLoop::OnAnswer(const QByteArray &aFrame)
{
    FLastDecoded = 0;
    if (aFrame.isEmpty() || !ECopyFrameValid(aFrame))
        return OnNothing();
    const auto answer = ParseECopyAnswer(aFrame);
    const auto data = answer ? ExtractData(answer->Payload, FDataMode) : std::nullopt;
    if (!answer || !data) {
        // A frame that checks but does not parse may be a stale answer of another mode or file:
        // asked again like a lost one, and a failure once the repeats are used up.
        FError = BadAnswer;
        return OnNothing();
    }
    // The late answer to an earlier request and the answer to its repeat both arrive: the second
    // copy of a packet already taken is dropped.
    if (FLastAnswer && FLastAnswer->Number == answer->Number && FLastAnswer->Status == answer->Status &&
        FLastAnswer->Payload == answer->Payload) {
        if (++FDuplicatesInRow <= FLimits.DuplicatesInRow)
            return TAction::ReadAgain;
        return OnNothing();
    }
    // A late answer to an earlier request (another packet, or a packet of the file read before)
    // must never be taken for the packet asked for: its data would land in the wrong place.
    if (!Expected(*answer)) {
        FError = BadAnswer;
        if (++FDuplicatesInRow <= FLimits.DuplicatesInRow)
            return TAction::ReadAgain;
        return OnNothing();
    }
    return OnPacket(*answer, *data);
}

bool TECopyPacketLoop::Expected(const TECopyAnswer &aAnswer) const
{
    // Packet 0 is the printer's "nothing (more)": only an answer to the first request of a file.
    if (aAnswer.Number == 0)
        return aAnswer.Status != 0 && !FSecondPass && FIndex < 0;
    if (aAnswer.Number != FIndex + 2)
        return false;
    if (FSecondPass)
        return aAnswer.FileName == FFileName;
    return FIndex < 0 || aAnswer.FileName == FPassFileName;
}

TECopyPacketLoop::TAction TECopyPacketLoop::OnPacket(const TECopyAnswer &aAnswer, const QByteArray &aData)
{
    FRetries = 0;
    FSkipsInRow = 0;
    FDuplicatesInRow = 0;
    FError.clear();
    ++FIndex;
    if (!FSecondPass) {
        FItems.append(TItem{aData, true});
        if (!aData.isEmpty())
            ++FNonEmpty;
    } else {
        if (FIndex >= FItems.size())
            return Fail(PassMismatch);
        TItem &item = FItems[FIndex];
        if (item.Received) {
            if (item.Data != aData)
                return Fail(PassMismatch);
        } else {
            // An empty packet cannot stand for a lost one, and the last packet must end the file.
            if (aData.isEmpty())
                return Fail(PassMismatch);
            if ((aAnswer.Status != 0) != (FIndex == FFirstPassCount - 1))
                return Fail(PassMismatch);
            item.Data = aData;
            item.Received = true;
            ++FNonEmpty;
        }
    }
    if (FIndex == 0)
        FPassFileName = aAnswer.FileName;
    FLastAnswer = aAnswer;
    FLastDecoded = aData.size();
    if (aAnswer.Status != 0)
        return FinishPass(aAnswer);
    if (FSecondPass) {
        // Every lost packet is filled and the packet after the last filled one matched: the rest
        // is known already.
        int lastFilled = -1;
        bool complete = true;
        for (int i = 0; i < FItems.size(); ++i)
            if (!FItems[i].Received)
                complete = false;
        for (int i : FLostIndexes)
            lastFilled = qMax(lastFilled, i);
        if (complete && FIndex > lastFilled) {
            return FinishPass(aAnswer);
        }
        if (FIndex >= FFirstPassCount - 1)
            return Fail(PassMismatch);
    }
    return Send(ecoNext);
}

TECopyPacketLoop::TAction TECopyPacketLoop::FinishPass(const TECopyAnswer &aAnswer)
{
    if (!FSecondPass) {
        FFileName = aAnswer.FileName;
        if (FLost) {
            FFirstPassCount = FIndex + 1;
            FSecondPass = true;
            FDataMode = ecmHex;
            FIndex = -1;
            FLost = false;
            FRetries = 0;
            FSkipsInRow = 0;
            FLastAnswer.reset();
            return Send(ecoStart);
        }
    } else {
        for (const TItem &item : FItems)
            if (!item.Received)
                return Fail(PassMismatch);
        if (aAnswer.Status != 0 && FIndex != FFirstPassCount - 1)
            return Fail(PassMismatch);
    }
    FFileData.clear();
    qsizetype size = 0;
    for (const TItem &item : FItems)
        size += item.Data.size();
    FFileData.reserve(size);
    for (const TItem &item : FItems)
        FFileData += item.Data;
    if (HasData() && FOnFileDownloaded)
        FOnFileDownloaded(FFileData, FFileName);
    return TAction::Done;
}

TECopyPacketLoop::TAction TECopyPacketLoop::OnNothing()
{
    ++FRetries;
    if (FRetries <= FLimits.Repeats)
        return Send(ecoRepeat);
    const QString why = FError.isEmpty() ? NoAnswer : FError;
    if (!FSecondPass) {
        // A start that never answers is no transfer at all: nothing to skip to.
        if (FIndex < 0)
            return Fail(why);
        // Skipped now, fetched again in hex when the file has ended.
        if (++FSkipsInRow > FLimits.SkipsInRow)
            return Fail(why);
        FLost = true;
        FItems.append(TItem{});
        ++FIndex;
        FLostIndexes.append(FIndex);
        FRetries = 0;
        FError.clear();
        return Send(ecoNext);
    }
    const int pending = FIndex + 1;
    if (pending >= FItems.size())
        return Fail(PassMismatch);
    if (FItems[pending].Received && FSkipsInRow < FLimits.SkipsInRow) {
        // The first pass has this one; only the lost ones must come.
        ++FSkipsInRow;
        ++FIndex;
        FRetries = 0;
        FError.clear();
        return Send(ecoNext);
    }
    if (FRetries > FLimits.Repeats + FLimits.SecondPassReads)
        return Fail(why);
    return Send(ecoRepeat);
}

} // namespace pelmar
