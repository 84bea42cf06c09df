// Taxi-meter answers: the frame check and every decoder of an answer's fields. With the first
// byte odd each piece gets a correct frame and checksum, so the decoders behind the check are
// reached. Seeds: the answers of pelmar-sim taxi (it writes no transcript), first byte 3.
#include "core/common/Errors.h"
#include "devices/taxi/OrbaTaxiCommunication.h"

#include "FuzzUtil.h"

using namespace pelmar;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize)
{
    if (aSize < 1)
        return 0;
    const auto guarded = [](auto aCall) {
        try {
            aCall();
        } catch (const EPelmarError &) {
        }
    };
    for (const QByteArray &piece : fuzz::pieces(fuzz::bytes(aData + 1, aSize - 1))) {
        const QByteArray answer = (aData[0] & 1) ? TOrbaTaxiComm::BuildPacket(piece) : piece;
        if (!TOrbaTaxiComm::CheckPacket(answer) && (aData[0] & 2))
            continue; // as the driver does: a damaged frame is never decoded
        guarded([&] { TOrbaTaxiComm::DecodeReadUniquePacket(answer); });
        guarded([&] { TOrbaTaxiComm::DecodeNIPPacket(answer); });
        guarded([&] { TOrbaTaxiComm::IsFiscalStatus(answer); });
        guarded([&] { TOrbaTaxiComm::DecodeFMPacket(answer); });
        for (const QByteArray &field : piece.split('\r')) {
            guarded([&] { TOrbaTaxiComm::ConvertValue(field); });
            guarded([&] { TOrbaTaxiComm::ConvertTaxFormat(field); });
            guarded([&] { TOrbaTaxiComm::ConvertToTaxType(field); });
        }
    }
    return 0;
}
