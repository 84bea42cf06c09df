// Loading a data file as printout lines and parsing its daily report into records.
#include "core/analysis/DailyReportExtractor.h"
#include "core/common/Errors.h"

#include "FuzzUtil.h"

using namespace pelmar;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize)
{
    const QByteArray data = fuzz::bytes(aData, aSize);
    // FilterECopyData runs on the raw bytes and its result is discarded.
    TDailyReportExtractor::FilterECopyData(data, true);
    // Parse and the extractors take a path, so the input is written to a scratch file first.
    const QString file = fuzz::scratchFile(data, "parse.txt");
    int records = 0;
    TDailyReportExtractor extractor([&](const RFMRecord &) { ++records; });
    try {
        // The lowest bit of the first byte picks Parse's second argument, so both modes are
        // reached; an empty input takes false.
        extractor.Parse(file, aSize > 0 && (aData[0] & 1));
        // Once one call in this block throws EPelmarError, the calls after it are skipped for this
        // input.
        extractor.ExtractSerialNumber(file);
        extractor.ExtractDailyHashNumber(file);
        extractor.ExtractNIP(file);
        extractor.GetPrintoutLen(file);
    } catch (const EPelmarError &) {
    }
    return 0;
}
