// Verification of documents and files: @EV.
#include "printer/PrinterServer.h"

namespace pelmar::sim
{

void registerVerifyCommands(TPrinterServer &aServer)
{
    Q_UNUSED(aServer);
}

} // namespace pelmar::sim
