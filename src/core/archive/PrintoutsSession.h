#pragma once

#include "core/archive/CashRegisterLink.h"
#include "core/archive/ReceiptSearch.h"
#include "core/archive/SourceTypes.h"
#include "core/common/PelmarTypes.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pelmar
{

class IPrinterECopy;
class TDailyReportFormatter;
class TIDFileReader;
class IPrinterLink;
class ITaxiLink;
struct RFMRecord;
struct TNewDataRange;

enum eRangeType { rtFromDate = 0, rtFromNumber = 1 };

// One row of the list of files (PrintoutsSet); the columns nobody fills are left out.
struct TPrintoutRow {
    int PrintoutNo = 0;
    TDateTime Date = 0;
    QString File;
    std::optional<int> StartLine; // filled by the search only
};

// The report range of one card of the ID history.
struct TCardRange {
    int FirstNo = 0;
    int LastNo = 0;
    TDateTime FirstDate = 0;
    TDateTime LastDate = 0;
};

// "Uwaga, raporty z zakresu ..." lines, each right-aligned to aLineLen, for every card of the
// history other than the chosen one (1-based, 0 for all) and the last, that the range reaches.
QByteArrayList CardRangeWarnings(const QList<TCardRange> &aHistory, int aSelected, int aLineLen,
                                 bool aByNumbers, int aFromNo, int aToNo, TDateTime aFromDate,
                                 TDateTime aToDate);

// The tabs whose content can be printed or saved.
enum class TPrintoutsTab { Files, PeriodicalReport, Documents };

using TUpdateStatus =
    std::function<void(const QByteArray &aFile, const QByteArray &aMessage, int aRetrCount)>;
using TUpdateProgress = std::function<void(int aCurrent, int aMax)>;

// The data and operations behind one printouts window: the imports of its source, the list of
// files, the card list, the periodical report and what is printed. No widgets: the window and
// pelmar-cli drive the same object.
class TPrintoutsSession
{
public:
    TPrintoutsSession();
    virtual ~TPrintoutsSession();
    TPrintoutsSession(const TPrintoutsSession &) = delete;
    TPrintoutsSession &operator=(const TPrintoutsSession &) = delete;

    // Written before OpenData.
    QString DeviceFolder; // folder to read, or a unique number typed for a device source
    TDateTime FromDate = 0;
    TDateTime ToDate = 0;
    int FromNo = 0;
    int ToNo = 0;
    eRangeType RangeType = rtFromNumber;
    bool FullRange = false;
    bool OnlyNew = false;
    TSourceTypes SourceType = SDCard;
    QString ExternalData;  // external data directory; replaces the archive root when set
    bool FullData = true;  // "Wariant:" "Pełne dane" (true) or "Podsumowanie"
    bool FileDates = true; // the rows of a folder carry their files' times (a report alone needs none)
    // Opening a folder keeps the records the periodical report is made from, for the filters
    // after it; a caller that wants the report of the whole folder only needs none of them.
    bool KeepRecords = true;
    // The periodical report of opening a folder is kept as the text its file holds
    // (ReportText()) instead of as lines (ReportLines()), for a caller that only writes it out.
    bool ReportAsText = false;

    // The cash register the cash-register sources read through (not owned).
    ICashRegisterLink *CashRegister = nullptr;

    TUpdateStatus OnUpdateStatus;
    TUpdateProgress OnProgress;
    // Off while rows are appended in bulk, on again afterwards (also after an error).
    std::function<void(bool aEnabled)> OnDisplayUpdates;

    // The printer the printer sources read (not owned); opened by the caller.
    IPrinterLink *PrinterLink = nullptr;
    // The taxi meter the taxi source reads (not owned), over the printer driver's open line.
    ITaxiLink *TaxiLink = nullptr;

    // Runs the import of SourceType (its importer, core/archive/Importers.h). Errors propagate;
    // the rows appended so far stay.
    void OpenData();
    void ReadDeviceIdentity();

    // The identities of the device sources, for their importers: the key as read, the fiscal
    // state set. The printer's from its link, or as given by SetPrinterIdentity without one.
    QByteArray ReadPrinterSourceIdentity();
    QByteArray ReadCashIdentity();
    QByteArray ReadTaxiSourceIdentity();
    TNewDataRange CashNewDataRange() const;
    bool IsFiscal() const { return FIsFiscal; }

    // Import procedures of files and folders.
    void OpenDataFromFiles();
    void CopyDataFromCardFiles();
    void ExtractDataFromFiles(bool aEcbFormat = false);
    void OpenDataFromFMFiles();
    // The formatter, the rows and the report lines from the records of aRecords; the texts are
    // written into aTexts and the rows name them in aShown (where they are to stay).
    void BuildFromFMFiles(const QString &aRecords, const QString &aTexts, const QString &aShown);
    void OpenFile(const QString &aFileName);
    void OpenECBFile(const QString &aFileName);
    // --- import from a fiscal printer's fiscal memory (PrinterFMImport.cpp)
    // The memory read into FMData/<key> as .fmr files with "range.txt" and "device.xml"; the
    // folder is replaced only when the reading completed.
    void OpenDataFromPrinter();

    // Import procedures of cash registers (CashRegisterImport.cpp).
    void TransferDataFromCash();
    void TransferDataFromCashCache();
    void OpenDataFromCash();
    bool ECopyGetCashFile(const QByteArray &aFileName, const QString &aSaveFile, const QByteArray &aUniqueID);
    bool ECopyGetCashFileRange(TQ5PacketType aPacket, const QString &aSaveFile, const QByteArray &aFrom,
                               const QByteArray &aTo);
    // --- import from a taxi meter (TaxiImport.cpp)
    // The meter's fiscal memory of the range into FMData/<key> as .fmr files, "device.xml" and
    // the report texts, listed; the folder is replaced only when all of it is complete.
    void OpenDataFromTaxiDevice();
    // True when Esc was pressed and the user confirmed the question.
    bool UserBreak();

    // --- Electronic copy from a fiscal printer (PrinterECopyImport.cpp) ---
    // The e-copy driver the printer sources read through (not owned); PrinterLink's by default.
    void SetPrinterECopy(IPrinterECopy *aPrinter) { FPrinterECopy = aPrinter; }
    IPrinterECopy &PrinterECopy() const;
    // The printer's unique number ("#u") and fiscal bit (status byte 5), read by the caller.
    void SetPrinterIdentity(const QByteArray &aUniqueNo, bool aFiscal)
    {
        FPrinterUniqueNo = aUniqueNo;
        FPrinterFiscal = aFiscal;
    }
    // The card's (or with aInternal the internal copy's) data files into the device folder.
    // A failure after the first file raises EPelmarError naming what came and what did not;
    // the files committed so far stay listed.
    void TransferDataFromPrinter(bool aInternal);
    // The cache memory into "cache.txt", opened as a dump file.
    void TransferDataFromPrinterCache();
    // "Przesłano: ..." as the status line.
    void OnProgressHandle(qint64 aTotalData, qint64 aSpeed) const;
    // The files the last printer transfer stored, and the folder it stored them in.
    const QStringList &TransferredFiles() const { return FTransferredFiles; }
    QString SaveFilePath() const { return FSaveFilePath; }
    // --- end of the printer electronic copy ---

    // The list of files.
    const QList<TPrintoutRow> &Rows() const { return FRows; }
    QString Caption() const { return FCaption; }
    QString RangeLabel() const { return FRangeLabel; }
    QByteArray FiscalNo() const { return FFiscalNo; }
    bool IsECopy() const { return FECopy; }
    bool IsDumpFile() const { return FDumpFile; }
    bool NewData() const { return FNewData; }
    bool Loading() const { return FLoading; }

    // The card list: "Wszystkie", then "Karta nr N" for every entry of the ID history.
    QStringList CardItems() const;
    int SelectedCard() const { return FSelectedCard; }
    // Loads the device's ID history (a transfer does so after downloading it).
    bool LoadCardHistory(const QString &aIdHistFile);
    // Lists the stored files of the chosen card's range and rebuilds the periodical report.
    void SelectCard(int aIndex);
    // The cards of the ID history, without its open-range entry.
    QList<TCardRange> CardHistory() const;
    QByteArrayList CardRangeWarnings(bool aByNumbers, int aFromNo, int aToNo, TDateTime aFromDate,
                                     TDateTime aToDate) const;

    // "Filtruj" by numbers: texts of the "Od:" and "Do:" fields. Shows "Wprowadź poprawne dane"
    // and returns false when a field holds something other than a number.
    bool FilterByNumbers(const QString &aFromText, const QString &aToText);
    void FilterByDates(TDateTime aFromDate, TDateTime aToDate);
    // The report view: warnings, an empty line, the report (Windows-1250 lines).
    const QByteArrayList &ReportLines() const { return FReportLines; }
    // With ReportAsText: the report's lines, each ended by CR LF, in pieces; valid while the
    // session lives and builds no other report.
    QList<QByteArrayView> ReportText() const;

    // The file shown in the preview, filtered for display; the raw text when filtering fails.
    QStringList PreviewLines(int aRow) const;
    std::optional<QStringList> GetPrintoutLines(TPrintoutsTab aTab, int aRow) const;
    QString GetReportTitle(TPrintoutsTab aTab, int aRow) const;
    // The preview's lines, each without its first character.
    static void SaveToFile(const QString &aFileName, const QStringList &aPreviewLines);
    // The report view's lines as they are.
    // "Nie można zapisać pliku raportu: ..." and false when it cannot be written.
    bool SaveReportToFile(const QString &aFileName) const;

    // The receipt search of the "Paragony i Faktury" tab over the listed files; a dump search
    // puts its quick tax report in the report view.
    int SearchReceipts(const TSearchCriteria &aCriteria);
    TReceiptSearch &ReceiptSearch() { return FReceiptSearch; }
    const TReceiptSearch &ReceiptSearch() const { return FReceiptSearch; }

    TDailyReportFormatter &Formatter() { return *FDailyReportFormatter; }
    const TIDFileReader &IDFileReader() const { return *FIDFileReader; }

protected:
    void Status(const QString &aMessage, const QByteArray &aFile = {}) const;
    void ReadTaxiIdentity();
    ITaxiLink &Taxi() const;
    void Progress(int aCurrent, int aMax) const;
    void AppendRow(const TPrintoutRow &aRow);
    void ClearRows();
    void AddFMRecord(RFMRecord aRecord);
    void BuildReport(bool aByNumbers, const QByteArray &aFrom, const QByteArray &aTo);
    QString ReportFolder() const;
    void ReadPrinterIdentity();
    ICashRegisterLink &CashLink() const;
    QString FMTextFolder() const;
    // After a narrow reading merged into its folder: the list and the report show the range
    // asked for, while the folder's range.txt stays the report of all it holds.
    void ShowReadRange(bool aByNumbers, int aFromNo, int aToNo, TDateTime aFromDate, TDateTime aToDate);

    // RAII switch for the display updates of a bulk append.
    class TDisplayFreeze
    {
    public:
        explicit TDisplayFreeze(const TPrintoutsSession &aSession);
        ~TDisplayFreeze();

    private:
        const TPrintoutsSession &FSession;
    };

    QList<TPrintoutRow> FRows;
    QByteArrayList FReportLines;
    QString FCaption = QStringLiteral("Wydruki");
    QString FRangeLabel;
    QByteArray FFiscalNo;
    bool FLoading = false;
    bool FClearData = false;
    bool FECopy = true;
    bool FNewData = false;
    bool FIsFiscal = false;
    bool FDumpFile = false;
    bool FNewCalcTax = false;
    QByteArray FTaxiVersion; // as the taxi meter reported it
    int FSelectedCard = 0;
    std::unique_ptr<TIDFileReader> FIDFileReader;
    std::unique_ptr<TDailyReportFormatter> FDailyReportFormatter;
    TReceiptSearch FReceiptSearch;
    // Electronic copy from a fiscal printer.
    IPrinterECopy *FPrinterECopy = nullptr;
    QByteArray FPrinterUniqueNo;
    bool FPrinterFiscal = false;
    QString FSaveFilePath;
    QStringList FTransferredFiles;
};

// Whether a source is an electronic copy (decides the caption and the folder kind).
bool IsECopySource(TSourceTypes aSource);
// Whether a source is read from a cash register.
bool IsCashSource(TSourceTypes aSource);

} // namespace pelmar
