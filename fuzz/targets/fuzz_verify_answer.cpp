// The verdict of the printer's verification answer (@EV), as framed on the line and as a body.
#include "devices/printer/FiscalPrinter.h"

#include "FuzzUtil.h"

#include <cstdlib>

using namespace pelmar;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize)
{
    const QByteArray body = fuzz::bytes(aData, aSize);
    const TVerifyResult verdict = TFPrinter::ParseVerdict(body);
    // A confirmation is never given without the printer's "@EV1/".
    if (verdict == TVerifyResult::Confirmed && !body.contains("@EV1/"))
        std::abort();
    const QByteArray frame = fuzz::printerFrame(body);
    if (!body.isEmpty() && !TFPrinter::CheckPacketCRC(frame))
        std::abort();
    TFPrinter::ParseVerdict(frame.mid(2, frame.size() - 6));
    return 0;
}
