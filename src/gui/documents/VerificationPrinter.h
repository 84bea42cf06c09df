// The printer the verification windows ask to confirm documents and files.
#pragma once

#include <functional>

namespace pelmar
{

class IPrinterLink;

// The program's own printer driver on the configured line (port name and port settings of the
// configuration, prepared again before every check, as a changed setting must take effect), or
// the link handed in by SetVerificationPrinter.
IPrinterLink &VerificationPrinter();
// nullptr goes back to the configured printer. The caller keeps the link alive while it is set.
void SetVerificationPrinter(IPrinterLink *aLink);
// The desktop program's own driver, prepared for every check, instead of a printer of the
// verification's own that would hold the same line; an empty function goes back to that one.
void SetVerificationPrinterSource(std::function<IPrinterLink &()> aSource);

} // namespace pelmar
