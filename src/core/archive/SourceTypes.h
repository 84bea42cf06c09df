#pragma once

namespace pelmar
{

// Where a printouts window takes its data from; the value is the ordinal the settings store.
enum TSourceTypes : int {
    CashFiscalMemory = 0,
    SDCard = 1,
    SDCardTransmission = 2,
    PrinterFiscalMemory = 3,
    FMData = 4,
    SDCardFileTransmission = 5,
    OrbaTaxiTransmission = 6,
    CDCardCashTransmission = 7,
    PrinterCacheMemory = 8,
    CashCacheMemory = 9,
    PrinterInternalCard = 10,
};

} // namespace pelmar
