#pragma once

#include "core/analysis/Receipt.h"
#include "core/common/PelmarTypes.h"

#include <QByteArray>
#include <QString>

namespace pelmar
{

// The CSV export's header line and one receipt's line (without the line end).
QByteArray ExportHeaderLine();
QByteArray ExportLine(int aLP, const TReceipt &aReceipt);
// Pattern 0.00 with the locale's decimal separator.
QString FormatExportAmount(TAmount aAmount);

} // namespace pelmar
