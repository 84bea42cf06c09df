// The two XML settings files: config.xml and device.xml.
#include "core/common/Errors.h"
#include "core/config/Config.h"
#include "core/formats/DeviceInfo.h"

#include "FuzzUtil.h"

using namespace pelmar;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize)
{
    // The same file is given to both loaders, so each sees the other's format as well.
    const QString file = fuzz::scratchFile(fuzz::bytes(aData, aSize), "settings.xml");
    TConfig config;
    // TConfig::LoadFromFile is not guarded, while an EPelmarError from TDeviceInfo is expected and
    // swallowed.
    config.LoadFromFile(file);
    TDeviceInfo info;
    try {
        info.LoadFromFile(file);
    } catch (const EPelmarError &) {
    }
    return 0;
}
