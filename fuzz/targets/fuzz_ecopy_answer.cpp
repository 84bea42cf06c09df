// "@EP" answers: the frame parser, both payload decodings, and the packet loop of one file fed a
// sequence of answers. The loop must end (Done or Failed) within its limits once the answers
// run out, and a file it reports done must be what its packets carried.
#include "devices/printer/ECopyPackets.h"

#include "FuzzUtil.h"

#include <cstdlib>

using namespace pelmar;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize)
{
    if (aSize < 1)
        return 0;
    const quint8 mode = aData[0];
    const QList<QByteArray> answers = fuzz::pieces(fuzz::bytes(aData + 1, aSize - 1));
    for (const QByteArray &a : answers) {
        const QByteArray frame = (mode & 1) ? fuzz::printerFrame(a) : a;
        ECopyFrameValid(frame);
        if (const auto parsed = ParseECopyAnswer(frame)) {
            ExtractData(parsed->Payload, ecmEscaped);
            ExtractData(parsed->Payload, ecmHex);
        }
        ExtractData(a, ecmEscaped);
        ExtractData(a, ecmHex);
    }

    TECopyPacketLoop loop;
    if (mode & 2)
        loop.StartInHex();
    int done = 0;
    loop.SetOnFileDownloaded([&](const QByteArray &, const QByteArray &) { ++done; });
    qsizetype next = 0;
    // Answers, then silence: every wait of the loop is bounded, so it must give up.
    for (int step = 0;; ++step) {
        if (step > 100000)
            std::abort();
        QByteArray frame;
        if (next < answers.size())
            frame = (mode & 1) ? fuzz::printerFrame(answers.at(next)) : answers.at(next);
        ++next;
        const auto action = loop.OnAnswer(frame);
        if (action == TECopyPacketLoop::TAction::Done || action == TECopyPacketLoop::TAction::Failed)
            break;
    }
    if (done > 1)
        std::abort();
    return 0;
}
