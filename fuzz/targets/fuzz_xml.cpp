// The two XML settings files: config.xml and device.xml.
#include "common/Errors.h"
#include "config/uConfig.h"
#include "formats/QDXDeviceInfo.h"

#include "FuzzUtil.h"

using namespace pelmar;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize)
{
    const QString file = fuzz::scratchFile(fuzz::bytes(aData, aSize), "settings.xml");
    TConfig config;
    config.LoadFromFile(file);
    TDeviceInfo info;
    try {
        info.LoadFromFile(file);
    } catch (const EPelmarError &) {
    }
    return 0;
}
