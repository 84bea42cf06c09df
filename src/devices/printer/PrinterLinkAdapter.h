#pragma once

#include "core/archive/PrinterLink.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/printer/PrinterECopyLine.h"

#include <memory>

namespace pelmar
{

// IPrinterLink over the real driver: what the core's sessions get from the device library.
class TPrinterLinkAdapter : public IPrinterLink
{
public:
    explicit TPrinterLinkAdapter(TFPrinter &aPrinter)
        : FPrinter(aPrinter)
    {
    }
    TFPrinter &Printer() { return FPrinter; }

    QByteArray ReadPrinterUniqueNo() override { return FPrinter.ReadPrinterUniqueNo(); }
    QByteArray ReadVersion(qint64 &aTimeMs) override;
    // The status byte carries no checksum: it is asked until two answers in a row agree.
    quint8 ReadStatusByte() override;
    TFiscalMemoryInfo ReadFiscalMemoryInfo() override { return FPrinter.ReadFiscalMemoryInfo(); }

    // --- fiscal-memory reading (PrinterFiscalMemory.cpp)
    // Both read time limits of the line while the memory is read (4000 ms; tests lower it).
    int FMReadTimeout = 4000;
    void PrepareFiscalMemoryReading() override;
    void FMSetFirstRecord(const QByteArray &aYear, const QByteArray &aMonth, const QByteArray &aDay,
                          const QByteArray &aHour, const QByteArray &aMinute, const QByteArray &aSecond,
                          int aVersionEx) override
    {
        FPrinter.FMSetFirstRecord(aYear, aMonth, aDay, aHour, aMinute, aSecond, aVersionEx);
    }
    void FMSetFirstRecord(const QByteArray &aNumber, int aVersionEx) override
    {
        FPrinter.FMSetFirstRecord(aNumber, aVersionEx);
    }
    void FMReadRecord(RFMRecord &aRecord, bool aNewMacedonianVersion) override
    {
        FPrinter.FMReadRecord(aRecord, aNewMacedonianVersion);
    }
    bool FMEOF() const override { return FPrinter.FMEOF(); }

    // --- electronic-copy transfer (PrinterECopyLine.cpp)
    // Made on first use, from the configuration then in force (BigPackets, Timeout).
    IPrinterECopy *ECopy() override { return &ECopyOperations(); }
    TPrinterECopy &ECopyOperations()
    {
        if (!FECopy)
            FECopy = std::make_unique<TFPrinterECopy>(FPrinter);
        return FECopy->ECopy();
    }

    // --- verification by the printer (PrinterVerify.cpp)
    TVerifyResult CheckReceipt(const QByteArray &aData, const QByteArray &aHashCode, int aID,
                               const QByteArray &aUniqueID) override
    {
        return FPrinter.CheckReceipt(aData, aHashCode, aID, aUniqueID);
    }
    TVerifyResult CheckFile(const QByteArray &aData, const QByteArray &aHashCode, int aID,
                            const QByteArray &aUniqueID) override
    {
        return FPrinter.CheckFile(aData, aHashCode, aID, aUniqueID);
    }

private:
    TFPrinter &FPrinter;
    std::unique_ptr<TFPrinterECopy> FECopy;
};

} // namespace pelmar
