// ID files: the card history and the current-card file.
#include "core/formats/IDFile.h"

#include "FuzzUtil.h"

using namespace pelmar;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize)
{
    const QByteArray data = fuzz::bytes(aData, aSize);
    TIDFileReader history;
    history.LoadFromData(data, false);
    TIDFileReader current;
    current.LoadFromData(data, true);
    current.LoadFromData(data, true); // into a reader that already holds entries
    for (int i = -1; i <= current.Count(); ++i)
        current.GetItem(i);
    return 0;
}
