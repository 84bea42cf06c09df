// ECB files: converted into printout text in a scratch data root, then opened.
#include "core/archive/PrintoutsSession.h"
#include "core/common/Errors.h"
#include "core/config/Config.h"

#include "FuzzUtil.h"

#include <QDir>

using namespace pelmar;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize)
{
    // Runs once per process. It points SaveDirectory at a scratch folder named after the process
    // id, so converted output lands there.
    static const QString root = [] {
        const QString r = QStringLiteral("/tmp/pelmar-fuzz-ecb-%1").arg(getpid());
        QDir().mkpath(r);
        Config().SaveDirectory = r;
        return r;
    }();
    const QString file = fuzz::scratchFile(fuzz::bytes(aData, aSize), "input.ecb");
    // EPelmarError is the expected rejection of bad input; any other exception escapes to the
    // fuzzer.
    try {
        TPrintoutsSession session;
        session.OpenECBFile(file);
    } catch (const EPelmarError &) {
    }
    return 0;
}
