#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pelmar
{

// "@EP" operations, kinds and data modes.
enum TECopyOperation { ecoStart = 0, ecoNext = 1, ecoRepeat = 2 };
enum TECopyKind { eckDateSearch = 1, eckFile = 5, eckCache = 7 };
enum TECopyDataMode { ecmEscaped = 1, ecmHex = 2 };

// The body of one "@EP" request (the caller frames it with its checksum).
QByteArray ECopyRequestBody(bool aBigPackets, bool aCache, int aOperation, int aKind, const QByteArray &aPath,
                            const QByteArray &aFirstName, const QByteArray &aSecondName, int aDataMode);

// The payload decoded: escaped bytes (0x86 drops itself and flips bit 5 of the next byte) or hex
// pairs (an odd last digit ignored). nullopt for a lone 0x86 at the end or a non-hex pair.
std::optional<QByteArray> ExtractData(const QByteArray &aPayload, int aDataMode);

// One answer frame (ESC P ... checksum ESC \) taken apart. Status: 0 more, 1 last of the file,
// 2 last of the last file.
struct TECopyAnswer {
    int Number = 0;
    int Status = 0;
    QByteArray FileName;
    QByteArray Payload; // still encoded
};
// The checksum of a frame: two upper-case hex digits of 0xFF XOR every body byte.
bool ECopyFrameValid(const QByteArray &aFrame);
// nullopt for anything that is not an "@EP" answer of the expected form.
std::optional<TECopyAnswer> ParseECopyAnswer(const QByteArray &aFrame);

using TOnFileDownloaded = std::function<void(const QByteArray &aFileData, const QByteArray &aFileName)>;

// The packet loop of one file, without the line: it says which request to send next and takes
// each answer read (an empty frame when nothing usable arrived). A lost packet is repeated, then
// skipped and fetched again by a second pass in hex that fills only the skipped packets. Every
// wait is bounded: skips in a row, repeats in the second pass.
class TECopyPacketLoop
{
public:
    struct TLimits {
        int Repeats = 3;          // repeat requests per packet before it counts as lost
        int SkipsInRow = 6;       // lost packets in a row before the line counts as gone
        int SecondPassReads = 12; // failed reads of one packet in the second pass
        int DuplicatesInRow = 4;  // stale copies of the previous packet read in a row
    };
    enum class TAction { Send, ReadAgain, Done, Failed };

    TECopyPacketLoop();
    explicit TECopyPacketLoop(TLimits aLimits);

    // The handler gets the whole file once, when every packet is there.
    void SetOnFileDownloaded(TOnFileDownloaded aHandler) { FOnFileDownloaded = std::move(aHandler); }

    // The first request: a start in the escaped mode.
    int StartOperation() { return ecoStart; }
    // Starts the first pass in hex instead of escaped bytes.
    void StartInHex() { FDataMode = ecmHex; }
    TAction OnAnswer(const QByteArray &aFrame);

    // After Send: what to send.
    int Operation() const { return FOperation; }
    int DataMode() const { return FDataMode; }
    // Bytes the last taken packet brought (for progress).
    qint64 LastDecoded() const { return FLastDecoded; }
    bool SecondPass() const { return FSecondPass; }

    // After Done: whether any byte came (false: the printer has no such file).
    bool HasData() const { return FNonEmpty > 0; }
    QByteArray FileData() const { return FFileData; }
    QByteArray FileName() const { return FFileName; }
    // After Failed: why, in Polish.
    QString Error() const { return FError; }

private:
    struct TItem {
        QByteArray Data;
        bool Received = false;
    };
    TAction Fail(const QString &aError);
    TAction Send(int aOperation);
    TAction OnPacket(const TECopyAnswer &aAnswer, const QByteArray &aData);
    TAction OnNothing();
    TAction FinishPass(const TECopyAnswer &aAnswer);
    // The answer is the packet asked for: the next number of this pass, the same file.
    bool Expected(const TECopyAnswer &aAnswer) const;

    TLimits FLimits;
    TOnFileDownloaded FOnFileDownloaded;
    QList<TItem> FItems;
    QList<int> FLostIndexes;
    int FFirstPassCount = -1; // packets of the file, known when the first pass ended
    int FIndex = -1;          // last packet taken in this pass
    int FRetries = 0;
    int FSkipsInRow = 0;
    int FDuplicatesInRow = 0;
    int FNonEmpty = 0;
    int FOperation = ecoStart;
    int FDataMode = ecmEscaped;
    bool FLost = false;
    bool FSecondPass = false;
    std::optional<TECopyAnswer> FLastAnswer;
    qint64 FLastDecoded = 0;
    QByteArray FFileData;
    QByteArray FFileName;
    QByteArray FPassFileName; // the file the first packet of this pass named
    QString FError;
};

} // namespace pelmar
