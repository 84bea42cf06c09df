// Unit uIDFile: ID files and report-file headers.
#pragma once

#include "core/common/PelmarTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace pelmar
{

using TRateAmounts = std::array<TAmount, RateCount>;

// One data holder (memory card) of a device, as its ID file describes it.
struct TIDFileRecord {
    int CardNo = 0;
    QString UniqueNo;
    TDateTime OpenDate = 0;
    TDateTime FirstReportDate = 0;
    TDateTime LastReportDate = 0;
    int FirstReportNo = 0;
    int LastReportNo = 0;
    TDateTime FirstPrintoutDate = 0;
    TDateTime LastPrintoutDate = 0;
    int FirstPrintoutNo = 0;
    int LastPrintoutNo = 0;
    TDateTime FirstReceiptDate = 0;
    TDateTime LastReceiptDate = 0;
    int FirstReceiptNo = 0;
    int LastReceiptNo = 0;
    TDateTime FirstInvoiceDate = 0;
    TDateTime LastInvoiceDate = 0;
    int FirstInvoiceNo = 0;
    int LastInvoiceNo = 0;
    TDateTime CloseDate = 0;
    TRateAmounts PTUs{};
    TRateAmounts InvoicesPTUs{};
    TRateAmounts Totals{};
    TRateAmounts InvoicesTotals{};
    QString FileName;
    QString Content;
    QString Version;
    QString DeviceType;
    int LineLen = 0;
    QString Device;
    QString ECopyVersion;
    QString ECopyDataHolder;
    TDateTime FileCreateDate = 0;
    int HeaderSize = 0;
    QString CloseSign;
    QString SignN;
    QString SignNP;
    TDateTime FirstNonFiscalDate = 0;
    TDateTime LastNonFiscalDate = 0;
    int FirstNonFiscalNo = 0;
    int LastNonFiscalNo = 0;
};

// Reads "idhist.txt" (the history of the device's data holders) and "id.txt" (the data holder
// in use), checking the MD5 digest of every signed block.
class TIDFileReader
{
public:
    TIDFileReader();
    ~TIDFileReader();
    TIDFileReader(const TIDFileReader &) = delete;
    TIDFileReader &operator=(const TIDFileReader &) = delete;

    // Appends the file's entries and then one open-range entry. aSkipHeader: true for "id.txt".
    // On any failure the whole list (earlier loads included) is emptied and false returned;
    // LastError() then says why.
    bool LoadFromFile(const QString &aFileName, bool aSkipHeader);
    bool LoadFromData(const QByteArray &aData, bool aSkipHeader);

    int Count() const { return int(FList.size()); }
    // The entry at aIndex, or nullptr outside 0..Count()-1.
    const TIDFileRecord *GetItem(int aIndex) const;
    QString LastError() const { return FLastError; }

    // The history file's header.
    QString FileName;
    QString Content;
    QString Version;
    QString DeviceType;
    int LineLen = 0;
    QString Device;
    QString UniqueNo;
    QString ECopyVersion;
    QString ECopyDataHolder;
    TDateTime FileCreateDate = 0;
    int FileHeaderSize = 0;
    int ListPos = 0;
    int ItemsCount = 0;
    int ItemSize = 0;
    int LabelSize = 0;
    int ListSize = 0;
    QString SignN;
    QString SignNP;

private:
    class TLines;
    bool Load(TLines &aLines, bool aSkipHeader);
    QByteArray ReadLine(TLines &aLines);
    QString ReadText(TLines &aLines, const QByteArray &aLabel);
    int ReadInteger(TLines &aLines, const QByteArray &aLabel);
    TDateTime ReadDateTime(TLines &aLines, const QByteArray &aLabel);
    void ReadRate(TLines &aLines, TAmount &aTotal, TAmount &aTax);
    void StartChecking();
    void CheckDigest(const QString &aSignNP);

    std::vector<std::unique_ptr<TIDFileRecord>> FList;
    QByteArray FCurrentCheckData;
    bool FChecking = false;
    QString FLastError;
};

// The 34-line header of an electronic-copy data file (report file).
struct TReportFileHeader {
    int ReportNo = 0;
    TDateTime ReportDate = 0;
    TDateTime FirstPrintoutDate = 0;
    TDateTime LastPrintoutDate = 0;
    int FirstPrintout = 0;
    int LastPrintout = 0;
    int FirstReceipt = 0;
    int LastReceipt = 0;
    int FirstReset = 0;
    int LastReset = 0;
    TDateTime FirstReceiptDate = 0;
    TDateTime LastReceiptDate = 0;
    QString Version;
    TDateTime FirstInvoiceDate = 0;
    TDateTime LastInvoiceDate = 0;
    int FirstInvoiceNo = 0;
    int LastInvoiceNo = 0;
    int DataSize = 0;
    QString FileName;
    QString FileType;
    QString DeviceType;
    int LineLen = 0;
    QString Device;
    QString UniqueNo;
    QString ECopyVersion;
    QString ECopyDataHolder;
    TDateTime FileCreateDate = 0;
    int FileHeaderSize = 0;
    int LabelDataSize = 0;
    int PrintoutDataPos = 0;
    int TableOfContentsPos = 0;
    int TableOfContentsSize = 0;
    QString SignN;
    QString SignNP;
};

// Reads the header into aHeader (fields read before a failure keep their values). On failure
// returns false and, unless aSilent, shows the reason through Interaction(); aError (when
// given) receives it either way.
bool ReadReportFileHeader(const QString &aFileName, TReportFileHeader &aHeader, bool aSilent,
                          QString *aError = nullptr);
// The same over the file's first bytes (at least its 34 lines); raises EPelmarError.
void ParseReportFileHeader(const QByteArray &aData, TReportFileHeader &aHeader);

// The header's 34 fields in the order of the file's lines, each with its member's name.
using THeaderValue = std::variant<QString, int, TDateTime>;
std::vector<std::pair<const char *, THeaderValue>> ReportHeaderValues(const TReportFileHeader &aHeader);

} // namespace pelmar
