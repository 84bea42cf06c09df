#pragma once

#include "core/common/PelmarTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>

namespace pelmar
{

// Kinds of fiscal-memory records; the value is the code stored in files.
enum TFMRecordType : std::uint8_t {
    fmrtUnknown = 0,
    fmrtStdDailyReport = 1,
    fmrtNewDailyReport = 2,
    fmrtMacedonianDailyReport = 3,
    fmrtNewMacedonianDailyReport = 4,
    fmrtPhmDailyReport = 5,
    fmrtPTUChange = 6,
    fmrtRAMReset = 7,
    fmrtSaleInit = 8,
    fmrtSummary = 9,
    fmrtCurrencyChange = 10,
    fmrtCurrencyDeclaration = 11,
    fmrtFirstCurrencySet = 12,
    fmrtCloseCard = 13,
    fmrtEndOfData = 14,
    fmrtNewDailyReportWithTotals = 15,
    fmrtNewPhmDailyReportWithTotals = 16,
    fmrtNewDailyReport2013 = 17,
    fmrtNewPhmDailyReport2013 = 18,
    fmrtCloseCard2013 = 19,
    fmrtRAMReset2013 = 20,
};

// The state of a tax rate.
enum TTaxState : std::uint8_t { tsEmpty = 0, tsTax = 1, tsFree = 2, tsMix = 3, tsZero = 4 };

// Per-rate values are arrays indexed 0..6 for the rate letters A..G.
using TRateTexts = std::array<QByteArray, RateCount>;
using TRateStates = std::array<TTaxState, RateCount>;

struct RFMStats {
    TDateTime BeginDate = 0;
    TDateTime EndDate = 0;
    qint32 BeginNo = 0;
    qint32 EndNo = 0;
    TRateTexts PTUStat;    // PTUAStat .. PTUGStat
    TRateStates PTUUsed{}; // not stored in .fmr files
    TRateStates FlatPTUUsed{};
    TRateTexts FlatPTUStat;

    bool operator==(const RFMStats &) const = default;
};

struct RFMCurrency {
    QByteArray Name;
    TDateTime ChangeDate = 0;
    TDateTime RecordDate = 0;

    bool operator==(const RFMCurrency &) const = default;
};

struct RFMCloseCard {
    qint32 CardNo = 0;
    TDateTime CloseDate = 0;
    QByteArray ID; // not stored in .fmr files

    bool operator==(const RFMCloseCard &) const = default;
};

// One event of the fiscal memory. Texts are Windows-1250 bytes exactly as the source gave them;
// empty means absent.
struct RFMRecord {
    TFMRecordType RecordType = fmrtUnknown;
    RFMStats Status;
    RFMCurrency Currency;
    QByteArray Year, Month, Day, Hour, Minute, Second; // Year is the year minus 2000
    QByteArray ReceiptCount, InvoiceCount, CancelledReceiptCount, ValuationCount;
    QByteArray CancelledReceiptTotal, TotalPayment;
    TRateTexts Total;           // TotalA .. TotalG
    TRateTexts TotalInvoice;    // TotalInvoiceA .. TotalInvoiceG
    TRateTexts InvoiceSale;     // InvoiceSaleA .. InvoiceSaleG
    TRateTexts Sale;            // SaleA .. SaleG
    TRateTexts PTU;             // PTUA .. PTUG: the rates themselves
    QByteArray TotalPTU;        // total tax
    TRateTexts TotalPTURate;    // TotalPTUA .. TotalPTUG
    TRateTexts TotalInvoicePTU; // TotalInvoicePTUA .. TotalInvoicePTUG
    QByteArray TotalInvoiceTax, TotalInvoiceSale, SumTotalInvoiceSale;
    QByteArray ResetReason, ResetNumber, ResetCount, ResetDBCount, ResetDBCtrlCount, DBMemChangeCount,
        DBChangeCount;
    QByteArray ReportNumber, ReportPrintoutNo;
    QByteArray ReceiptTotal, ReturnReceiptTotal, MacedonianReturnReceiptTotal;
    QByteArray PrintoutCount, LastReceipt, LastPrintoutNo, ReturnReceiptCount, MacedonianReturnReceiptCount;
    QByteArray TotalTax, TotalSale;
    QByteArray TotalSaleFromBegin, TotalTaxFromBegin, TotalInvoiceSaleFromBegin, TotalInvoiceTaxFromBegin;
    TDateTime Date = 0;
    QByteArray TotalFree, TotalInvoiceFree, SaleFree, FreeRatesNames;
    RFMCloseCard Card;
    std::array<qint32, RateCount> TaxType{}; // TaxTypeA .. TaxTypeG
    qint32 PricingCount = 0;
    qint32 CanceledPricingCount = 0;
    QByteArray Charge;
    TDateTime FiscalizationDate = 0;
    QByteArray ECopyCRC;
    quint16 ResetType = 0;
    bool SaleAfterReset = false;
    TDateTime CloseFiscalDate = 0;

    bool operator==(const RFMRecord &) const = default;
};

inline char RateLetter(int aIndex)
{
    return static_cast<char>('A' + aIndex);
}

// The ".fmr" file of one record: tagged little-endian values, the trailing groups optional.
// Writes through a temporary file, so a failed write keeps the previous file; EInOutError.
// The record's year (minus 2000) to second as the device gave them; false when they make no date.
bool RecordDateTime(const RFMRecord &aRecord, TDateTime &aDate);

void SaveFMRecord(const QString &aFileName, const RFMRecord &aRecord);
// Fills aRecord from the file; fields of groups the file lacks keep their values, and so does
// the whole record when reading fails (EInOutError, EFileFormatError).
void LoadFMRecord(const QString &aFileName, RFMRecord &aRecord);
// The same from the bytes of a file; aFileName only names it in messages.
void LoadFMRecordFromBytes(const QByteArray &aData, const QString &aFileName, RFMRecord &aRecord);
QByteArray FMRecordToBytes(const RFMRecord &aRecord);

// Every field of the record by name ("TotalA", "Status.BeginDate"), values as readable text;
// Stored is false for the fields a file does not keep.
struct TFMField {
    QByteArray Name;
    QString Value;
    bool Stored = true;
};
QList<TFMField> FMRecordFields(const RFMRecord &aRecord);

QByteArray FMRecordTypeName(TFMRecordType aType); // "fmrtNewDailyReport"
QByteArray TaxStateName(TTaxState aState);        // "tsTax"

} // namespace pelmar
