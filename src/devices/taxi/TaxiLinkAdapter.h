#pragma once

#include "core/archive/TaxiLink.h"

namespace pelmar
{

class TFPrinter;

// The taxi meter reached over the printer driver's open line.
class TTaxiLinkAdapter : public ITaxiLink
{
public:
    // aTimeout: the limit of every read (the configuration's time-out).
    TTaxiLinkAdapter(TFPrinter &aPrinter, int aTimeout);

    void Reset() override;
    QByteArray ReadUniqueNo() override;
    QByteArray ReadNip() override;
    bool IsFiscal() override;
    QByteArray ReadVersion() override;
    void ReadFiscalMemory(bool aByDate, int aFromNo, TDateTime aFromDate,
                          const std::function<bool(const RFMRecord &)> &aOnRecord) override;

private:
    void ReadRecords(bool aByDate, int aFromNo, TDateTime aFromDate,
                     const std::function<bool(const RFMRecord &)> &aOnRecord);
    // Sends EOT; aConfirm: waits until the meter has read it (a status round trip).
    void StopMeter(bool aConfirm);

    TFPrinter &FPrinter;
    int FTimeout;
};

} // namespace pelmar
