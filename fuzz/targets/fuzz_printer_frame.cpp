// The printer's frame reader and checksum check, fed a byte stream in reads of varying size as a
// line delivers it. Every frame taken must be whole and within the limit, and the two checksum
// checks of the driver must agree on it.
#include "devices/printer/ECopyPackets.h"
#include "devices/printer/FiscalPrinter.h"

#include "FuzzUtil.h"

#include <cstdlib>

using namespace pelmar;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize)
{
    if (aSize < 1)
        return 0;
    const int step = 1 + (aData[0] & 0x0F);
    const int limit = (aData[0] & 0x10) ? 64 : 4096;
    const QByteArray stream = fuzz::bytes(aData + 1, aSize - 1);
    QByteArray pending;
    qsizetype scanned = 0;
    for (qsizetype at = 0; at < stream.size(); at += step) {
        pending += stream.mid(at, step);
        for (;;) {
            QByteArray frame;
            const int taken = TFPrinter::TakeFrameFrom(pending, scanned, frame, limit);
            if (taken < 0) {
                pending.clear(); // the driver resets the line
                scanned = 0;
                break;
            }
            if (taken == 0)
                break;
            if (frame.size() > limit || !frame.startsWith("\x1bP") || !frame.endsWith("\x1b\\"))
                std::abort();
            if (TFPrinter::CheckPacketCRC(frame) != ECopyFrameValid(frame))
                std::abort();
        }
        if (pending.size() > limit + step)
            std::abort(); // what waits for the rest of a frame stays bounded
    }
    return 0;
}
