/*
 * Tests the electronic-copy packet exchange: payload decoding in escaped and hex modes, request
 * bodies, answer parsing and frame checks, card paths and names, progress texts, and the
 * TECopyPacketLoop that fetches one file packet by packet. The loop tests either feed OnAnswer
 * hand-built answers directly or let RunTransfer drive the loop against TScriptedPrinter, which
 * plays the printer's side and loses answers by a rule. After each answer the loop returns an
 * action. Send means the printer is asked with the loop's current Operation and DataMode,
 * ReadAgain means no new request goes out, and Done or Failed ends the transfer. Frame, Answer and
 * Escape build the printer's bytes here without calling the code under test.
 */
#include "core/archive/PrinterECopy.h"
#include "devices/printer/ECopyPackets.h"

#include <gtest/gtest.h>

#include <QMap>

#include <functional>

using namespace pelmar;

namespace
{

// Wraps a body as the printer frames it: ESC "P", the body, the checksum, then ESC "\". The
// checksum starts at 0xFF and XORs in every body byte, and is written as two upper-case hex
// digits. A body of "A" (0x41) gives 0xFF ^ 0x41 = 0xBE, written "BE", and a sum of 0x0A is padded
// to "0A".
QByteArray Frame(const QByteArray &aBody)
{
    quint8 sum = 0xFF;
    for (char c : aBody)
        sum ^= quint8(c);
    return QByteArray("\x1bP") + aBody + QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') +
           QByteArray("\x1b\\");
}

// Builds an "@EP" answer: packet number, status and file name on the first line, then "0/0/" and
// the payload ending in CR. Here status 0 is a packet with more to follow, 1 is the last packet,
// and 2 with number 0 is the printer's nothing more. The payload goes in as given, so callers
// escape or hex-encode it first.
QByteArray Answer(int aNumber, int aStatus, const QByteArray &aName, const QByteArray &aPayload)
{
    return Frame("@EP" + QByteArray::number(aNumber) + '/' + QByteArray::number(aStatus) + '/' + aName +
                 "\r0/0/" + aPayload + '\r');
}

// Each of these four bytes becomes 0x86 followed by the byte XOR 0x20. So 0x1B goes out as 0x86
// 0x3B and 0x86 itself as 0x86 0xA6, the pairs ExtractData is expected to turn back.
QByteArray Escape(const QByteArray &aData)
{
    QByteArray out;
    for (char c : aData) {
        const quint8 b = quint8(c);
        if (b == 0x1B || b == 0x86 || b == 0x11 || b == 0x13) {
            out += char(0x86);
            out += char(b ^ 0x20);
        } else {
            out += c;
        }
    }
    return out;
}

// A printer's side of "@EP" for one file, as the tests need it: the file cut into packets (the
// hex pass may be cut differently), answers dropped by a rule.
struct TScriptedPrinter {
    QList<QByteArray> Packets;
    QList<QByteArray> HexPackets; // empty: the same cut as Packets
    // Decides per request whether the answer is lost. aAttempt counts from 0 the earlier requests
    // for the same packet in the same mode, so a rule can lose only the first tries.
    std::function<bool(int aMode, int aIndex, int aAttempt)> Drop = [](int, int, int) { return false; };
    // Index of the packet being served; -1 until the first start request.
    int Current = -1;
    int Mode = 1;
    // Requests so far per (mode, packet index); read before Drop is asked and incremented in the
    // same step.
    QMap<QPair<int, int>, int> Attempts;
    QList<int> HexServed; // packets answered in the hex pass
    // Every call counts, lost or not, so the tests can bound how long the loop keeps asking.
    int Requests = 0;

    // A start resets to packet 0 and takes the mode, and a next moves one packet on. Any other
    // operation, such as a repeat, serves the current packet again. Past the last packet it
    // answers status 2 with number 0. Numbers count from 1 and only the last packet has status 1:
    // four packets go out as 1 to 4 with statuses 0, 0, 0, 1.
    QByteArray Respond(int aOperation, int aMode)
    {
        ++Requests;
        if (aOperation == ecoStart) {
            Current = 0;
            Mode = aMode;
        } else if (aOperation == ecoNext) {
            ++Current;
        }
        const QList<QByteArray> &cut = Mode == ecmHex && !HexPackets.isEmpty() ? HexPackets : Packets;
        if (Current >= cut.size())
            return Answer(0, 2, "x.txt", {});
        const int attempt = Attempts[{Mode, Current}]++;
        // A lost answer comes back as an empty byte array.
        if (Drop(Mode, Current, attempt))
            return {};
        if (Mode == ecmHex)
            HexServed.append(Current);
        // Hex mode sends each raw byte as two upper-case digits; escaped mode sends the escaped
        // bytes.
        const QByteArray payload = Mode == ecmHex ? cut[Current].toHex().toUpper() : Escape(cut[Current]);
        return Answer(Current + 1, Current + 1 == cut.size() ? 1 : 0, "0057.txt", payload);
    }
};

// Data is the handler's copy until Done, when FileData replaces it. Handled counts handler calls,
// which the tests expect to be one for a finished file and zero for a failed one.
struct TRunResult {
    TECopyPacketLoop::TAction Action;
    QByteArray Data;
    int Handled = 0;
    QString Error;
};

// Each Send asks the printer with the loop's current Operation and DataMode. ReadAgain feeds an
// empty answer without a new request, as if a read got nothing. The 10000 steps only keep a
// looping transfer from hanging the test; Done and Failed end it earlier.
TRunResult RunTransfer(TScriptedPrinter &aPrinter, TECopyPacketLoop::TLimits aLimits = {})
{
    TECopyPacketLoop loop(aLimits);
    TRunResult r;
    loop.SetOnFileDownloaded([&](const QByteArray &aData, const QByteArray &) {
        ++r.Handled;
        r.Data = aData;
    });
    // The first request comes from StartOperation, before there is any answer to react to.
    QByteArray answer = aPrinter.Respond(loop.StartOperation(), loop.DataMode());
    for (int step = 0; step < 10000; ++step) {
        r.Action = loop.OnAnswer(answer);
        if (r.Action == TECopyPacketLoop::TAction::Send)
            answer = aPrinter.Respond(loop.Operation(), loop.DataMode());
        else if (r.Action == TECopyPacketLoop::TAction::ReadAgain)
            answer.clear();
        else
            break;
    }
    if (r.Action == TECopyPacketLoop::TAction::Done)
        r.Data = loop.FileData();
    r.Error = loop.Error();
    return r;
}

} // namespace

// ExtractData gives no value for a payload it cannot decode: a lone 0x86 at the end, or in hex
// mode any non-hex character, a space included. Hex digits are read in either case, and an empty
// hex payload is empty data, not a failure.
TEST(ECopyData, EscapedAndHexPayloadsDecode)
{
    struct TCase {
        QByteArray Payload;
        int Mode;
        std::optional<QByteArray> Expected;
    };
    const TCase cases[] = {
        {QByteArray("\x86\x3B"), ecmEscaped, QByteArray("\x1B")},
        {QByteArray("a\x86\xA6z"), ecmEscaped, QByteArray("a\x86z")},
        {QByteArray("\r\nAB"), ecmEscaped, QByteArray("\r\nAB")},
        {QByteArray("abc\x86"), ecmEscaped, std::nullopt}, // a lone escape at the end
        {QByteArray("41420"), ecmHex, QByteArray("AB")},   // the odd last digit is ignored
        {QByteArray("4a4B"), ecmHex, QByteArray("JK")},
        {QByteArray("4G"), ecmHex, std::nullopt},
        {QByteArray(" 41"), ecmHex, std::nullopt},
        {QByteArray(), ecmHex, QByteArray()},
    };
    for (const TCase &c : cases)
        EXPECT_EQ(ExtractData(c.Payload, c.Mode), c.Expected) << c.Payload.toHex().constData();
}

TEST(ECopyData, RequestBodies)
{
    // The two flags select the prefix before "@EP": "0" for neither, "1" for the first alone,
    // "1;1;0" for both. ecoStart, ecoNext and ecoRepeat are written 0, 1 and 2, and eckFile and
    // eckCache 5 and 7. Path, name and the third field each end in CR, and the last argument
    // closes the body as "1/" or "2/".
    EXPECT_EQ(ECopyRequestBody(false, false, ecoStart, eckFile, "1:ABC12345.678\\0001", "0057.txt", {}, 1),
              QByteArray("0@EP0/5/1:ABC12345.678\\0001\r0057.txt\r\r1/"));
    EXPECT_EQ(ECopyRequestBody(true, false, ecoNext, eckFile, {}, {}, {}, 2), QByteArray("1@EP1/5/\r\r\r2/"));
    EXPECT_EQ(ECopyRequestBody(true, true, ecoStart, eckCache, {}, "0", "99999999", 1),
              QByteArray("1;1;0@EP0/7/\r0\r99999999\r1/"));
    EXPECT_EQ(ECopyRequestBody(false, false, ecoRepeat, eckFile, {}, {}, {}, 1),
              QByteArray("0@EP2/5/\r\r\r1/"));
}

TEST(ECopyData, AnswersParseAndMalformedOnesAreRefused)
{
    // A well-formed answer gives back its number, status, file name and the payload between "0/0/"
    // and the final CR, with the CR LF inside the payload kept.
    const auto a = ParseECopyAnswer(Answer(7, 1, "0057.txt", "line 1\r\nline 2\r\n"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Number, 7);
    EXPECT_EQ(a->Status, 1);
    EXPECT_EQ(a->FileName, QByteArray("0057.txt"));
    EXPECT_EQ(a->Payload, QByteArray("line 1\r\nline 2\r\n"));
    EXPECT_TRUE(ECopyFrameValid(Answer(7, 1, "0057.txt", "x")));

    // Each body is refused for one fault: a prefix other than "@EP", a non-numeric number, status
    // 3, a payload without its closing CR, or an answer cut after "0/", before its second line, or
    // right after "@EP".
    for (const QByteArray &body : {QByteArray("#EP1/0/a\r0/0/x\r"), QByteArray("@EPx/0/a\r0/0/x\r"),
                                   QByteArray("@EP1/3/a\r0/0/x\r"), QByteArray("@EP1/0/a\r0/0/x"),
                                   QByteArray("@EP1/0/a\r0/"), QByteArray("@EP1/0/a"), QByteArray("@EP")})
        EXPECT_FALSE(ParseECopyAnswer(Frame(body))) << body.constData();
    // Checksum 0xFF ^ "@EP1/0/b\r0/0/x\r" has a letter digit; written in lower case it fails.
    QByteArray lower = Answer(1, 0, "b", "x");
    // The checksum digits are the two bytes just before the closing ESC "\", four from the end.
    const QByteArray digits = lower.mid(lower.size() - 4, 2);
    // Lowering changes only a checksum with a letter digit, so this answer must have one for the
    // case to mean anything.
    ASSERT_NE(digits, digits.toLower());
    lower.replace(lower.size() - 4, 2, digits.toLower());
    // The frame counts as invalid once its digits are lower case, though they name the same value.
    EXPECT_FALSE(ECopyFrameValid(lower));
    // A frame with an empty body and no checksum digits at all is invalid too.
    EXPECT_FALSE(ECopyFrameValid("\x1bP\x1b\\"));
}

TEST(ECopyData, CardPathsAndNames)
{
    // The folder is the report number rounded down to hundreds, but never below 1: 57 gives 0001,
    // 100 gives 0100 and 1257 gives 1200. The serial is split into eight characters, a dot and
    // three.
    EXPECT_EQ(ECopyCardPath("ABC12345678", true, false, 57), QByteArray("1:ABC12345.678\\0001"));
    EXPECT_EQ(ECopyCardPath("ABC12345678", true, false, 100), QByteArray("1:ABC12345.678\\0100"));
    EXPECT_EQ(ECopyCardPath("ABC12345678", true, false, 1257), QByteArray("1:ABC12345.678\\1200"));
    // The last flag set puts the path on drive "2:" instead of "1:".
    EXPECT_EQ(ECopyCardPath("ABC12345678", true, true, 1257), QByteArray("2:ABC12345.678\\1200"));
    // With the second flag clear, the spaces around the serial are gone and its first character
    // shows as '-'.
    EXPECT_EQ(ECopyCardPath(" ABC12345678 ", false, false, 5), QByteArray("1:-BC12345.678\\0001"));
    // Report names are the number in four digits with ".txt", or with ".bz" when the flag is set.
    EXPECT_EQ(ECopyReportFileName(57, false), QByteArray("0057.txt"));
    EXPECT_EQ(ECopyReportFileName(1257, true), QByteArray("1257.bz"));
}

TEST(ECopyData, ProgressTexts)
{
    // Sizes switch to kB from 1024 bytes, rates only from 10240 B/s, both by whole division. So
    // 2048000 B is 2000 kB and 20480 B/s is 20 kB/s, while 10239 B/s stays in bytes.
    EXPECT_EQ(ECopyProgressText(512, 300), QStringLiteral("Przesłano: 512B , 300 B/s"));
    EXPECT_EQ(ECopyProgressText(2048000, 20480), QStringLiteral("Przesłano: 2000kB , 20 kB/s"));
    EXPECT_EQ(ECopyProgressText(1023, 10239), QStringLiteral("Przesłano: 1023B , 10239 B/s"));
    EXPECT_EQ(ECopyProgressText(1024, 10240), QStringLiteral("Przesłano: 1kB , 10 kB/s"));
}

TEST(ECopyLoop, ThreeCleanPacketsCallTheHandlerOnce)
{
    TScriptedPrinter p;
    // The second packet holds ESC and 0x86, which go out escaped and must come back as the raw
    // bytes.
    p.Packets = {"first\r\n", QByteArray("sec\x1bond\x86\r\n"), "third\r\n"};
    const TRunResult r = RunTransfer(p);
    EXPECT_EQ(r.Action, TECopyPacketLoop::TAction::Done);
    EXPECT_EQ(r.Handled, 1);
    EXPECT_EQ(r.Data, p.Packets.join());
    EXPECT_TRUE(p.HexServed.isEmpty());
}

TEST(ECopyLoop, SecondPassTakesOnlyTheLostPacket)
{
    TScriptedPrinter p;
    p.Packets = {"one ", "two ", "three ", "four"};
    // Packet 1 is lost on every escaped try, so it can only arrive in a hex pass.
    p.Drop = [](int aMode, int aIndex, int) { return aMode == ecmEscaped && aIndex == 1; };
    const TRunResult r = RunTransfer(p);
    ASSERT_EQ(r.Action, TECopyPacketLoop::TAction::Done) << r.Error.toStdString();
    EXPECT_EQ(r.Handled, 1);
    EXPECT_EQ(r.Data, QByteArray("one two three four"));
    // Packet 1 is filled; 0 and 2 are read only to check that the hex pass is cut the same way.
    EXPECT_EQ(p.HexServed, (QList<int>{0, 1, 2}));
}

TEST(ECopyLoop, FewLostAnswersAreRepeatedNotSkipped)
{
    TScriptedPrinter p;
    p.Packets = {"a", "b", "c"};
    // Three losses of packet 1 stay within the repeats: the fourth try answers and no hex pass
    // starts.
    p.Drop = [](int, int aIndex, int aAttempt) { return aIndex == 1 && aAttempt < 3; };
    const TRunResult r = RunTransfer(p);
    ASSERT_EQ(r.Action, TECopyPacketLoop::TAction::Done);
    EXPECT_EQ(r.Data, QByteArray("abc"));
    EXPECT_TRUE(p.HexServed.isEmpty());
}

TEST(ECopyLoop, SilentLineEndsInBoundedTime)
{
    struct TCase {
        const char *Name;
        std::function<bool(int, int, int)> Drop;
    };
    const TCase cases[] = {
        {"silent from the start", [](int, int, int) { return true; }},
        {"cut after one packet", [](int, int aIndex, int) { return aIndex >= 1; }},
        {"silent in the second pass",
         [](int aMode, int aIndex, int) { return aMode == ecmHex || aIndex == 2; }},
        {"lost packet never comes in hex", [](int, int aIndex, int) { return aIndex == 2; }},
    };
    for (const TCase &c : cases) {
        TScriptedPrinter p;
        // Two hundred small packets, so one pass is 200 requests.
        for (int i = 0; i < 200; ++i)
            p.Packets.append(QByteArray::number(i) + ' ');
        p.Drop = c.Drop;
        const TRunResult r = RunTransfer(p);
        EXPECT_EQ(r.Action, TECopyPacketLoop::TAction::Failed) << c.Name;
        EXPECT_FALSE(r.Error.isEmpty()) << c.Name;
        EXPECT_LT(p.Requests, 450) << c.Name; // one pass is 200 requests; no endless repeats
    }
    // A printer that never answers the start is given up after the repeats of that one request.
    TScriptedPrinter silent;
    silent.Packets = {"a"};
    silent.Drop = [](int, int, int) { return true; };
    EXPECT_EQ(RunTransfer(silent).Action, TECopyPacketLoop::TAction::Failed);
    // The start request plus three repeats make four requests, then the loop fails.
    EXPECT_EQ(silent.Requests, 4);
}

TEST(ECopyLoop, HexPassCutDifferentlyFails)
{
    TScriptedPrinter p;
    p.Packets = {"aaaa", "bbbb", "cccc", "dddd"};
    // Hex packet 0 ("aaa") is one byte shorter than the stored escaped packet 0 ("aaaa"), so the
    // cuts disagree before the lost packet.
    p.HexPackets = {"aaa", "abbbb", "cccc", "dddd"};
    p.Drop = [](int aMode, int aIndex, int) { return aMode == ecmEscaped && aIndex == 1; };
    const TRunResult r = RunTransfer(p);
    EXPECT_EQ(r.Action, TECopyPacketLoop::TAction::Failed);
    EXPECT_EQ(r.Handled, 0);

    // A lost first packet is checked against the packet after it.
    TScriptedPrinter q;
    q.Packets = {"aaaa", "bbbb", "cccc"};
    // Packet 0 has nothing before it, so hex packet 1 ("bbb") is compared with the stored "bbbb".
    q.HexPackets = {"aaaab", "bbb", "cccc"};
    q.Drop = [](int aMode, int aIndex, int) { return aMode == ecmEscaped && aIndex == 0; };
    EXPECT_EQ(RunTransfer(q).Action, TECopyPacketLoop::TAction::Failed);
}

TEST(ECopyLoop, StaleCopyOfATakenPacketIsDropped)
{
    // The late answer and the answer to its repeat both arrive: the copy is not stored twice.
    TECopyPacketLoop loop;
    // Packet 1 is taken and the next one is asked for; the same packet arriving again is skipped
    // with ReadAgain rather than appended.
    EXPECT_EQ(loop.OnAnswer(Answer(1, 0, "f", "AAA")), TECopyPacketLoop::TAction::Send);
    EXPECT_EQ(loop.OnAnswer(Answer(1, 0, "f", "AAA")), TECopyPacketLoop::TAction::ReadAgain);
    EXPECT_EQ(loop.OnAnswer(Answer(2, 1, "f", "BBB")), TECopyPacketLoop::TAction::Done);
    EXPECT_EQ(loop.FileData(), QByteArray("AAABBB"));
}

TEST(ECopyLoop, LateAnswersToOtherRequestsAreNotTaken)
{
    using A = TECopyPacketLoop::TAction;
    struct TCase {
        const char *Name;
        QByteArray Late; // arrives where packet 2 of "0002.txt" is expected
    };
    const TCase cases[] = {
        {"a packet of the file read before", Answer(2, 0, "idhist.txt", "HIST")},
        {"the last packet of the file read before", Answer(4, 1, "idhist.txt", "HIST")},
        {"a later packet of the same file", Answer(3, 0, "0002.txt", "CCC")},
        {"the printer's nothing more", Answer(0, 2, "0002.txt", {})},
    };
    for (const TCase &c : cases) {
        TECopyPacketLoop loop;
        EXPECT_EQ(loop.OnAnswer(Answer(1, 0, "0002.txt", "AAA")), A::Send) << c.Name;
        // Each late answer belongs to another file, carries a number other than the expected 2, or
        // has status 2. It is skipped without a new request, and the expected packet 2 is still
        // taken afterwards.
        EXPECT_EQ(loop.OnAnswer(c.Late), A::ReadAgain) << c.Name;
        EXPECT_EQ(loop.OnAnswer(Answer(2, 0, "0002.txt", "BBB")), A::Send) << c.Name;
        EXPECT_EQ(loop.OnAnswer(Answer(3, 1, "0002.txt", "CCC")), A::Done) << c.Name;
        EXPECT_EQ(loop.FileData(), QByteArray("AAABBBCCC")) << c.Name;
    }
    // Nothing but stale answers: asked again, then given up; never a file made of them.
    TECopyPacketLoop loop;
    int handled = 0;
    loop.SetOnFileDownloaded([&](const QByteArray &, const QByteArray &) { ++handled; });
    EXPECT_EQ(loop.OnAnswer(Answer(1, 0, "0002.txt", "AAA")), A::Send);
    A a = A::Send;
    // Two hundred stale answers are more than the loop allows: it must reach Failed before this
    // ends, and the handler is never called.
    for (int i = 0; i < 200 && (a == A::Send || a == A::ReadAgain); ++i)
        a = loop.OnAnswer(Answer(7, 1, "idhist.txt", "HIST"));
    EXPECT_EQ(a, A::Failed);
    EXPECT_EQ(handled, 0);
}

TEST(ECopyLoop, MissingFileEndsWithoutData)
{
    TECopyPacketLoop loop;
    // Status 2 at the start means the file is not there: the transfer ends as Done but holds no
    // data.
    EXPECT_EQ(loop.OnAnswer(Answer(0, 2, "0001.txt", {})), TECopyPacketLoop::TAction::Done);
    EXPECT_FALSE(loop.HasData());
}

TEST(ECopyLoop, MalformedAnswersFailWithoutCrashing)
{
    using A = TECopyPacketLoop::TAction;
    // A lone escape at the end of every packet: repeated, skipped, and the line counts as gone.
    {
        TECopyPacketLoop loop;
        A a = A::Send;
        int steps = 0;
        // Each answer has a new number but a payload ExtractData refuses, so the loop repeats and
        // moves on until it gives up; staying under 100 steps shows it stops.
        while (a == A::Send && ++steps < 1000)
            a = loop.OnAnswer(Answer(steps, 0, "f", QByteArray("abc\x86")));
        EXPECT_EQ(a, A::Failed);
        EXPECT_FALSE(loop.Error().isEmpty());
        EXPECT_LT(steps, 100);
    }
    // Packet 2 unreadable in the first pass, and the hex pass answers digits that are not hex.
    {
        TECopyPacketLoop loop;
        EXPECT_EQ(loop.OnAnswer(Answer(1, 0, "f", "A")), A::Send);
        // The first try and three repeats of packet 2 are all unreadable, and each still gets a
        // Send.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(loop.OnAnswer(Answer(2, 0, "f", QByteArray("b\x86"))), A::Send);
        // After the last packet, the lost packet 2 starts a hex pass: a start request in hex mode.
        EXPECT_EQ(loop.OnAnswer(Answer(3, 1, "f", "C")), A::Send);
        EXPECT_EQ(loop.Operation(), int(ecoStart));
        EXPECT_EQ(loop.DataMode(), int(ecmHex));
        A a = A::Send;
        int steps = 0;
        while (a == A::Send && ++steps < 1000)
            a = loop.OnAnswer(Answer(steps, 0, "f", "4G"));
        EXPECT_EQ(a, A::Failed);
        EXPECT_LT(steps, 100);
    }
}
