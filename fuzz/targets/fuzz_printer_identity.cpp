// The identity answers: unique number (#u), version (#v) and fiscal-memory information (1$i).
#include "core/common/Errors.h"
#include "devices/printer/FiscalPrinter.h"

#include "FuzzUtil.h"

using namespace pelmar;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize)
{
    const QByteArray body = fuzz::bytes(aData, aSize);
    // Each parser has its own try, so a rejection by one does not keep the others from running.
    try {
        TFPrinter::ParseUniqueNo(body);
    } catch (const EPelmarError &) {
    }
    // ParseVersion is tried with posNet both off and on, on the same body.
    for (bool posNet : {false, true}) {
        try {
            QByteArray fisc;
            QByteArray appl;
            TFPrinter::ParseVersion(body, posNet, &fisc, &appl);
        } catch (const EPelmarError &) {
        }
    }
    try {
        TFPrinter::ParseFiscalMemoryInfo(body);
    } catch (const EPelmarError &) {
    }
    // ParseFixedDateTime is called without a try, so any exception it throws counts as a finding.
    TFPrinter::ParseFixedDateTime(body);
    return 0;
}
