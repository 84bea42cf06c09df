// The small text-value helpers every reader relies on.
#include "core/common/Errors.h"
#include "core/common/TextValues.h"

#include <cstddef>
#include <cstdint>

using namespace pelmar;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *aData, std::size_t aSize)
{
    // The bytes are copied into the QByteArray, including any zero bytes, because the size is
    // given explicitly.
    const QByteArray s(reinterpret_cast<const char *>(aData), static_cast<qsizetype>(aSize));
    // The three parsers that can reject input are guarded separately; the three calls after them
    // run without a try, so any exception they throw counts as a finding.
    try {
        ParseAmount(s);
    } catch (const EPelmarError &) {
    }
    try {
        ParseDateTimeStrict(s);
    } catch (const EPelmarError &) {
    }
    try {
        StrToVersion(s);
    } catch (const EPelmarError &) {
    }
    ParseDateTimeLenient(s, 0);
    TrailingDigits(s);
    TextBetween(s);
    return 0;
}
