// Graphics rows of printouts: hexadecimal pictures.
#include "core/analysis/ECopyTexts.h"

#include "FuzzUtil.h"

using namespace pelmar;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize)
{
    const QByteArray data = fuzz::bytes(aData, aSize);
    // All three helpers get the same bytes; CollapseGraphics gets them split at 0x0A, which keeps
    // empty pieces for consecutive or trailing line feeds.
    DecodeGraphicsLine(QByteArrayView(data));
    CollapseGraphics(data.split(0x0A));
    BlankMarkers(QByteArrayView(data));
    return 0;
}
