// Cash register packets taken apart by the field layouts of every answer kind, the frame checks,
// and the texts of an error packet's code.
#include "core/common/Errors.h"
#include "devices/cashregister/Q5Fields.h"
#include "devices/cashregister/Q5Protocol.h"

#include "FuzzUtil.h"

using namespace pelmar;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize)
{
    if (aSize < 1)
        return 0;
    // Wraps one call so that an EPelmarError from it does not skip the calls that follow.
    const auto guarded = [](auto aCall) {
        try {
            aCall();
        } catch (const EPelmarError &) {
        }
    };
    // The first byte modulo int(kptNIPEx) + 1 picks a type from 0 to kptNIPEx; the remaining bytes
    // are the packet.
    const auto type = TQ5PacketType(aData[0] % (int(kptNIPEx) + 1));
    const QByteArray input = fuzz::bytes(aData + 1, aSize - 1);
    // These frame checks and message lookups run unguarded, so any exception they throw is a
    // finding.
    FrameComplete(input);
    FrameChecksumOk(input);
    // The message lookup gets both the first two bytes alone and the whole input.
    ErrorPacketMessage(input.left(2));
    ErrorPacketMessage(input);
    GetPacketInfo(input);
    // Fields are cut by the layout of the answer kind that Q5AnswerType gives for the chosen type.
    const TQ5PacketType answer = Q5AnswerType(type);
    // Every field from 0 to kbfSaleAfterReset is tried, with items 0 to 2 for the cut and result
    // variants.
    for (int f = 0; f <= int(kbfSaleAfterReset); ++f) {
        for (int item = 0; item < 3; ++item) {
            guarded([&] {
                // Each call gets its own copy of the input, so nothing one call does to its frame
                // carries into the next.
                QByteArray frame = input;
                Q5CutField(frame, answer, TQ5DBField(f), item);
            });
            guarded([&] {
                QByteArray frame = input;
                Q5ResultField(frame, answer, TQ5DBField(f), item);
            });
        }
        guarded([&] {
            QByteArray frame = input;
            Q5FieldDate(frame, answer, TQ5DBField(f));
        });
    }
    // The value decoders get each piece fuzz::pieces yields for the separator "|", each call
    // guarded on its own.
    for (const QByteArray &piece : fuzz::pieces(input, "|")) {
        // Q5Amount is tried with both 2 and 3 as its second argument.
        guarded([&] { Q5Amount(piece, 2); });
        guarded([&] { Q5Amount(piece, 3); });
        guarded([&] { Q5TaxRate(piece); });
        guarded([&] { Q5Number(piece); });
        guarded([&] { Q5Text(piece); });
        guarded([&] { Q5ReportDate(piece); });
        guarded([&] { Q5DateTime(piece); });
    }
    return 0;
}
