// pelmar-cli alone: the device and disc commands are listed with the others and run by the
// device program beside it (an empty Run hands the command over).
#include "Cli.h"
#include "CliDeviceCommands.h"

namespace pelmar::cli
{

namespace
{

const bool registered = [] {
    for (const TCommand &c : DeviceCommands())
        TRegistrar{c};
    return true;
}();

} // namespace

} // namespace pelmar::cli
