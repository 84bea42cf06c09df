// Fiscal-memory record files.
#include "core/common/Errors.h"
#include "core/formats/FMRecord.h"

#include "FuzzUtil.h"

using namespace pelmar;

// Only EPelmarError is caught below, so any other exception type or a memory fault escapes to the
// fuzzer and counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize)
{
    RFMRecord record;
    try {
        LoadFMRecordFromBytes(fuzz::bytes(aData, aSize), QStringLiteral("fuzz.fmr"), record);
    } catch (const EPelmarError &) {
    }
    return 0;
}
