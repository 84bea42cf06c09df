// The 34-line header of electronic-copy data files.
#include "core/common/Errors.h"
#include "core/formats/IDFile.h"

#include "FuzzUtil.h"

using namespace pelmar;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize)
{
    TReportFileHeader header;
    try {
        // An EPelmarError is the expected rejection and is swallowed; anything else thrown or
        // crashing reaches the fuzzer as a finding.
        ParseReportFileHeader(fuzz::bytes(aData, aSize), header);
    } catch (const EPelmarError &) {
    }
    return 0;
}
