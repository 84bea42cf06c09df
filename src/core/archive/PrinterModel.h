// The printer models as the fiscal-memory import tells them from the version text.
#pragma once

#include "core/common/PelmarTypes.h"

#include <QByteArray>

namespace pelmar
{

// How reports of a printer model are rebuilt and how its fiscal memory is read.
struct TPrinterModel {
    int LineLen = 44;
    bool Invoices = false;
    bool NewFirmware = false;
    bool NewTaxCalc = false;
    bool ReadFMInfo = false; // the model answers the fiscal-memory information query
    bool Pharmacy = false;
    int VersionEx = 1; // reading variant of the fiscal-memory commands
    bool SkipEmptyInvoices = false;

    bool operator==(const TPrinterModel &) const = default;
};

// All tests are "contains" on the upper-cased version text (the answer to "#v").
TPrinterModel PrinterModelFromVersion(const QByteArray &aVersionText);

// The number that ends the version text: its trailing digits with at most one '.' or ','
// ("TESK E/2.01" -> 20100); 0 when it ends otherwise.
TAmount TrailingVersionNumber(const QByteArray &aVersionText);

} // namespace pelmar
