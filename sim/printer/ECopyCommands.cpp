// Electronic-copy transfer: @EP.
#include "printer/PrinterServer.h"

namespace pelmar::sim
{

void registerECopyCommands(TPrinterServer &aServer)
{
    Q_UNUSED(aServer);
}

} // namespace pelmar::sim
