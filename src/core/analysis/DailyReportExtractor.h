// Unit uDailyReportExtractor: daily reports read from printout text.
#pragma once

#include "core/analysis/ECopyTexts.h"
#include "core/analysis/Receipt.h"
#include "core/analysis/ReceiptScanner.h"

#include "core/formats/FMRecord.h"

#include <QByteArrayList>
#include <QString>

#include <functional>
#include <vector>

namespace pelmar
{

// The record is the callee's to keep: it may be moved from.
using TAddRecord = std::function<void(RFMRecord &&aRecord)>;

// Whether a data file (its image from the start) has a header that names a copy version whose
// lines carry an 8-character prefix.
bool HasECopyLinePrefix(const QByteArray &aData);

// Reads the printout text of electronic-copy data files: daily reports into fiscal-memory
// records, receipts for the search. Holds the lines of the last file it read. One instance per
// thread; instances share nothing.
class TDailyReportExtractor
{
public:
    explicit TDailyReportExtractor(TAddRecord aAddRecord = {})
        : FAddRecord(std::move(aAddRecord))
    {
    }

    // Loads a data file as printout lines: newer files lose their 8-character line prefix and,
    // with aWithMarkers, have their markers blanked for display. EInOutError when unreadable.
    static TPrintoutLines FilterECopyFile(const QString &aFileName, bool aWithMarkers);
    // The same for a file image already in memory.
    static TPrintoutLines FilterECopyData(QByteArray aData, bool aWithMarkers);

    // Parses one daily-report file; every record built goes to the callback, the daily report
    // last, and is returned. Only the lines from the day's report on (and from a rate change
    // printed that day) are split; a file that does not read that way is read as ParseWhole
    // reads it, so records and errors are the same.
    RFMRecord Parse(const QString &aFileName, bool aFirstFile);
    // The same from every line of the file.
    RFMRecord ParseWhole(const QString &aFileName, bool aFirstFile);
    // The same over a file image already in memory (aFileName names it in messages), for
    // callers that read the file's bytes for work of their own.
    RFMRecord ParseData(const QString &aFileName, const QByteArray &aData, bool aFirstFile);
    // Whether the last Parse read the lines of the file's end only.
    bool ParsedTailOnly() const { return FTailOnly; }

    QByteArray ExtractNIP(const QString &aFileName);
    // The device's unique number, blanks removed; empty when not found.
    QByteArray ExtractSerialNumber(const QString &aFileName);
    // The control code of the file's last printout; empty when not found.
    QByteArray ExtractDailyHashNumber(const QString &aFileName);
    // The width of a printout line.
    int GetPrintoutLen(const QString &aFileName);

    // Scans one file for the printouts that meet aSearchRec and delivers each through the
    // callbacks. aLines, when given, receives the lines of every accepted printout.
    bool ExtractReceipt(const TSearchRec &aSearchRec, const QString &aFileName, QByteArrayList *aLines,
                        TReceipt &aReceipt, const TAddRcpData &aAddRcpData,
                        const TAddRcpSummary &aAddRcpSummary);
    // The same with the criteria worked out once for a whole search.
    bool ExtractReceipt(const TReceiptCriteria &aCriteria, const QString &aFileName, QByteArrayList *aLines,
                        TReceipt &aReceipt, const TAddRcpData &aAddRcpData,
                        const TAddRcpSummary &aAddRcpSummary);

    // The held lines of aFileName (loaded with markers kept unless already held).
    const TPrintoutLines &Lines(const QString &aFileName);
    // Puts lines in the cache under a name, for callers that hold the text already.
    void SetLines(const QString &aFileName, TPrintoutLines aLines);

    int LineLen() const { return FLineLen; }

private:
    static void filterLines(TPrintoutLines &aLines, bool aWithMarkers);
    void addRecord(const RFMRecord &aRecord) const;
    void addRecord(RFMRecord &&aRecord) const;
    int computeLineLen();
    void readRateTable(qsizetype &q, RFMRecord &aRecord, bool aFirstFile);
    void readBody(qsizetype &q, RFMRecord &aRecord);
    void readReset(qsizetype &q);
    // Parse over the lines held in FLines; aRateChange is the line of the first rate change's
    // title when the caller knows it (-1 for none).
    static constexpr qsizetype kFindRateChange = -2;
    RFMRecord parseLines(bool aFirstFile, qsizetype aRateChange = kFindRateChange);
    // Parse over the end of the file only; false when the whole file has to be read.
    bool parseTail(const QString &aFileName, bool aFirstFile, RFMRecord &aResult);
    bool parseTailData(const QByteArray &aBytes, bool aFirstFile, RFMRecord &aResult);

    QString FFileNameLoaded;
    bool FLoaded = false;
    TAddRecord FAddRecord;
    int FLineLen = 0;
    TPrintoutLines FLines;
    std::vector<RFMRecord> *FHeldRecords = nullptr; // records wait here until the tail has read
    bool FTailOnly = false;
};

} // namespace pelmar
