#include "core/archive/ReceiptSearch.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/analysis/DailyReportFormatter.h"
#include "core/analysis/ECopyTexts.h"
#include "core/analysis/ReceiptHits.h"
#include "core/archive/ArchiveLayout.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FileBytes.h"
#include "core/common/FileUtils.h"
#include "core/common/FormatSettings.h"
#include "core/common/Interaction.h"
#include "core/common/OrderedParallel.h"
#include "core/common/TextCodecs.h"
#include "core/formats/IDFile.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace pelmar
{

namespace
{

constexpr int kNoPrintoutLimit = 268435455;
constexpr int kNoDocumentLimit = 16777215;
constexpr int kDumpLast = 2147483647;

// "−1 when the field is empty or not a number".
int fieldNumber(const QString &aText)
{
    bool ok = false;
    const int v = aText.trimmed().toInt(&ok);
    return ok ? v : -1;
}

QString shortDate(TDateTime aValue)
{
    return ToQDate(aValue).toString(FormatSettings().ShortDateFormat);
}

const QByteArray &crlf()
{
    static const QByteArray s("\r\n");
    return s;
}

// A receipt that sold nothing in a rate prints no rate for it; the rate last printed stays.
void AddReceiptTotals(TDumpTotals &aTotals, const TReceipt &aReceipt)
{
    for (size_t x = 0; x < RateCount; ++x) {
        aTotals.Taxes[x] += aReceipt.Taxes[x];
        aTotals.TotalsInTax[x] += aReceipt.SaleInPTU[x];
        if (aReceipt.TaxRates[x] != 0)
            aTotals.TaxRates[x] = aReceipt.TaxRates[x];
    }
    aTotals.FileTotal += aReceipt.Total;
    aTotals.FileTaxTotal += aReceipt.TotalTax;
}

// One row found in a file, as plain numbers (the file is the result's).
struct THit {
    int FirstLine = 0;
    int LastLine = 0;
    int PrintoutNo = 0;
    int RcpNo = 0;
    int DocType = 0;
    int Line = 0; // as the scanner reports it: 0-based
    TDateTime Date = 0;
};

// What one file of a search gave, kept until its turn comes.
struct TFileResult {
    QString HeaderError; // shown when the header did not read
    std::vector<THit> Hits;
    QByteArray Text; // the rows formatted on the worker thread
    bool HasSummary = false;
    TDumpTotals Sums; // per-rate sums and the last rates of the file's receipts
};

// A found row's fields from a hit, all but the file's name; the type's text is set only when the
// type changes, so a row kept for a file's hits takes no copy of a text per hit.
void setFoundRow(TFoundRow &row, const THit &aHit)
{
    row.RCPNo = aHit.RcpNo;
    row.PrintoutNo = aHit.PrintoutNo;
    row.Date = aHit.Date;
    row.StartLine = aHit.FirstLine;
    row.EndLine = aHit.LastLine;
    // The scanner reports 0-based lines; the list keeps a hit 1-based and a document without
    // a hit at its first line, which never is a hit itself.
    row.Line = aHit.Line == aHit.FirstLine ? aHit.Line : aHit.Line + 1;
    if (row.Type.isNull() || row.DocType != aHit.DocType) {
        row.DocType = aHit.DocType;
        row.Type = DocTypeText(aHit.DocType);
    }
}

TFoundRow foundRow(const THit &aHit, const QString &aFile)
{
    TFoundRow row;
    row.File = aFile;
    setFoundRow(row, aHit);
    return row;
}

THit hitOf(const TRcpData &aData, int aLine)
{
    return {aData.FirstLine, aData.LastLine, aData.PrintoutNo, aData.RcpNo, aData.DocType, aLine, aData.Date};
}

// Reads what the search needs of a file into a buffer: the whole file, or, when the filters may
// reject the file by its header, the header's lines first and the rest only for a file they
// accept. Returns false for a file the filters reject; r.HeaderError for a header that does not
// read.
bool readFile(const QString &aFile, const TFileFilter &aFilter, bool aDumpFile, TFileBytes &f, TFileResult &r,
              TReportFileHeader &h)
{
    f.Open(aFile);
    const qint64 size = f.Size();
    const auto readUpTo = [&](qint64 aEnd) { f.ReadUpTo(aEnd); };
    const QByteArray &buffer = f.Bytes();
    if (aDumpFile) {
        readUpTo(size);
        return aFilter.Accepts(DumpFileHeader());
    }
    // The header is a few hundred bytes at the top; it reads the same from its complete lines
    // as from the whole file, and when those do not give it, it is read as the header reader
    // reads it (from the first megabyte), errors included.
    constexpr qint64 kHeaderPart = 64 * 1024;
    bool parsed = false;
    if (aFilter.ByPrintout || aFilter.ByDocument || aFilter.ByDate) {
        readUpTo(kHeaderPart);
        const qsizetype lastLf = buffer.lastIndexOf('\n');
        if (f.Got() < size && lastLf >= 0) {
            try {
                ParseReportFileHeader(QByteArray::fromRawData(buffer.constData(), lastLf + 1), h);
                parsed = true;
            } catch (const EPelmarError &) {
            }
        }
    } else {
        readUpTo(size);
    }
    if (!parsed) {
        readUpTo(1 << 20);
        try {
            ParseReportFileHeader(
                QByteArray::fromRawData(buffer.constData(), std::min<qsizetype>(buffer.size(), 1 << 20)), h);
        } catch (const EPelmarError &e) {
            r.HeaderError = e.message();
            return false;
        }
    }
    if (!aFilter.Accepts(h))
        return false;
    readUpTo(size);
    return true;
}

// The containers of the files' results, handed back by the delivering thread once it has taken
// their rows and reused by the workers. A container freed on another thread than the one that
// filled it goes back to that thread's heap, which then returns the memory to the system and
// faults it in again for the next files (a page fault and a flush of the other core's address
// cache each time).
class TResultBuffers
{
public:
    void Take(TFileResult &r)
    {
        std::lock_guard lock(FMutex);
        if (!FHits.empty()) {
            r.Hits = std::move(FHits.back());
            FHits.pop_back();
        }
        if (!FTexts.empty()) {
            r.Text = std::move(FTexts.back());
            FTexts.pop_back();
        }
    }
    void Give(TFileResult &r)
    {
        r.Hits.clear();
        r.Text.resize(0); // keeps the memory
        std::lock_guard lock(FMutex);
        if (r.Hits.capacity() > 0 && FHits.size() < kMost)
            FHits.push_back(std::move(r.Hits));
        if (r.Text.capacity() > 0 && FTexts.size() < kMost)
            FTexts.push_back(std::move(r.Text));
    }

private:
    // More than the files a search holds at once.
    static constexpr size_t kMost = 1024;
    std::mutex FMutex;
    std::vector<std::vector<THit>> FHits;
    std::vector<QByteArray> FTexts;
};

// Scans one file into r (empty, its containers perhaps reused); runs on any thread, touches
// nothing shared.
void scanFile(const TReceiptCriteria &aRec, const std::vector<TByteFinder> &aSignature,
              const TFileFilter &aFilter, const QString &aFile, bool aDumpFile, TFileResult &r)
{
    // One buffer per thread, reused from file to file: fresh buffers of a file's size would
    // cost a page fault per 4 KB.
    thread_local TFileBytes bytes;
    TReportFileHeader header;
    const bool read = readFile(aFile, aFilter, aDumpFile, bytes, r, header);
    bytes.Close();
    if (!read)
        return;
    const QByteArray &buffer = bytes.Bytes();
    TReceipt receipt;
    TAddRcpSummary summary;
    if (aDumpFile) {
        summary = [&r](TReceipt &aReceipt) {
            r.HasSummary = true;
            AddReceiptTotals(r.Sums, aReceipt);
        };
    }
    // With a text (goods, storno) to look for, only the printouts around its places are read.
    ExtractReceiptFromData(
        aRec, aSignature, buffer, aFile, receipt,
        [&r](const TRcpData &aData, int aLine) { r.Hits.push_back(hitOf(aData, aLine)); }, summary,
        aDumpFile ? nullptr : &header);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Criteria

QStringList DocTypeNames()
{
    return {QStringLiteral("Paragon"), QStringLiteral("Faktura"), QStringLiteral("Paragon Apteczny"),
            QStringLiteral("Wszystkie Paragony"), QStringLiteral("Wszystkie")};
}

int DocTypeOfIndex(int aIndex)
{
    static const int types[] = {dtReceipt, dtInvoice, dtPharmacyReceipt, dtAnyReceipt, dtAnyDocument};
    return aIndex >= 0 && aIndex < 5 ? types[aIndex] : dtAnyDocument;
}

TSearchRec MakeSearchRec(const TSearchCriteria &aCriteria)
{
    const TSearchCriteria &c = aCriteria;
    TSearchRec r;
    r.PrintoutNoFrom = fieldNumber(c.PrintoutNoFrom);
    r.PrintoutNoTo = fieldNumber(c.PrintoutNoTo);
    r.DocNoFrom = fieldNumber(c.DocNoFrom);
    r.DocNoTo = fieldNumber(c.DocNoTo);
    r.DocType = DocTypeOfIndex(c.DocTypeIndex);
    r.Text = c.Text;
    r.PTU = unicodeToCp1250(c.PTU);
    r.PrintoutDateFrom = (c.UseDateFrom ? DateOf(c.DateFrom) : 0) + (c.UseTimeFrom ? TimeOf(c.TimeFrom) : 0);
    r.PrintoutDateTo = (c.UseDateTo ? DateOf(c.DateTo) : 0) + (c.UseTimeTo ? TimeOf(c.TimeTo) : 0);
    for (const TItemCriterion &i : c.Items) {
        if (!i.Name.trimmed().isEmpty())
            r.Items.AddItem(i.Name.trimmed().toUpper(), i.PTU.trimmed().toUpper());
    }
    r.AllItems = c.AllItems;
    r.HasStorno = c.OnlyStorno;
    r.OneDocMode = false;
    return r;
}

bool RangeOverlaps(double aFileFrom, double aFileTo, double aFrom, double aTo)
{
    return (aFileFrom >= aFrom && aFileTo <= aTo) || (aFrom >= aFileFrom && aFrom <= aFileTo) ||
           (aTo >= aFileFrom && aTo <= aFileTo);
}

TFileFilter TFileFilter::FromCriteria(const TSearchCriteria &aCriteria)
{
    TFileFilter f;
    const int pf = fieldNumber(aCriteria.PrintoutNoFrom);
    const int pt = fieldNumber(aCriteria.PrintoutNoTo);
    f.ByPrintout = pf != -1 || pt != -1;
    f.PrintoutFrom = pf != -1 ? pf : 0;
    f.PrintoutTo = pt != -1 ? pt : kNoPrintoutLimit;
    const int df = fieldNumber(aCriteria.DocNoFrom);
    const int dt = fieldNumber(aCriteria.DocNoTo);
    f.ByDocument = df != -1 || dt != -1;
    f.DocType = DocTypeOfIndex(aCriteria.DocTypeIndex);
    f.DocFrom = df != -1 ? df : 0;
    f.DocTo = dt != -1 ? dt : kNoDocumentLimit;
    f.ByDate = aCriteria.UseDateFrom || aCriteria.UseDateTo;
    f.DateFrom = aCriteria.UseDateFrom ? DateOf(aCriteria.DateFrom) : MinDateTime;
    f.DateTo = aCriteria.UseDateTo ? DateOf(aCriteria.DateTo) : MaxDateTime;
    return f;
}

bool TFileFilter::Accepts(const TReportFileHeader &aHeader) const
{
    const TReportFileHeader &h = aHeader;
    if (ByPrintout && !RangeOverlaps(h.FirstPrintout, h.LastPrintout, PrintoutFrom, PrintoutTo))
        return false;
    if (ByDocument) {
        int from = 0, to = 0;
        if (DocType == dtReceipt || DocType == dtPharmacyReceipt) {
            from = h.FirstReceipt;
            to = h.LastReceipt;
        } else if (DocType == dtInvoice) {
            from = h.FirstInvoiceNo;
            to = h.LastInvoiceNo;
        } else {
            // A file without invoices (or without receipts) gives 0-0 for them; from a positive
            // number that range can hold nothing, and taken into the union it would stretch the
            // file's range down to 0 and let it through.
            const bool receipts = h.FirstReceipt != 0 || h.LastReceipt != 0;
            const bool invoices = h.FirstInvoiceNo != 0 || h.LastInvoiceNo != 0;
            if (DocFrom > 0 && receipts && !invoices) {
                from = h.FirstReceipt;
                to = h.LastReceipt;
            } else if (DocFrom > 0 && invoices && !receipts) {
                from = h.FirstInvoiceNo;
                to = h.LastInvoiceNo;
            } else {
                from = std::min(h.FirstReceipt, h.FirstInvoiceNo);
                to = std::max(h.LastReceipt, h.LastInvoiceNo);
            }
        }
        if (!RangeOverlaps(from, to, DocFrom, DocTo))
            return false;
    }
    if (ByDate && !RangeOverlaps(DateOf(h.FirstPrintoutDate), DateOf(h.LastPrintoutDate), DateFrom, DateTo))
        return false;
    return true;
}

TReportFileHeader DumpFileHeader()
{
    TReportFileHeader h;
    h.ReportNo = 1;
    h.FirstPrintout = 1;
    h.LastPrintout = kDumpLast;
    h.FirstReceipt = 1;
    h.LastReceipt = kDumpLast;
    // A dump holds invoices as well; without their range a search for invoice numbers would
    // skip the whole dump.
    h.FirstInvoiceNo = 1;
    h.LastInvoiceNo = kDumpLast;
    h.FirstPrintoutDate = MinDateTime;
    h.LastPrintoutDate = Now();
    return h;
}

// ---------------------------------------------------------------------------------------------
// Search

void TReceiptSearch::Clear()
{
    FRows.clear();
    FTotals = TDumpTotals();
    FRowCount = 0;
}

void TReceiptSearch::AddRcpData(const TRcpData &aRcpData, int aLine)
{
    if (KeepRows)
        FRows.append(foundRow(hitOf(aRcpData, aLine), aRcpData.FileName));
    countRow(aRcpData.RcpNo, aRcpData.Date);
}

void TReceiptSearch::countRow(int aRcpNo, TDateTime aDate)
{
    ++FRowCount;
    if (aRcpNo != 0) {
        if (FTotals.FirstReceiptNo == 0) {
            FTotals.FirstReceiptNo = aRcpNo;
            FTotals.FirstReceiptDate = aDate;
        }
        if (aRcpNo > FTotals.LastReceiptNo) {
            FTotals.LastReceiptNo = aRcpNo;
            FTotals.LastReceiptDate = aDate;
        }
    }
}

void TReceiptSearch::AddTotals(const TReceipt &aRcpSummary)
{
    AddReceiptTotals(FTotals, aRcpSummary);
}

int TReceiptSearch::Search(const TSearchCriteria &aCriteria, const QList<TSearchFile> &aFiles, bool aDumpFile)
{
    return runSearch(aCriteria, aFiles, aDumpFile, true);
}

int TReceiptSearch::SearchSequential(const TSearchCriteria &aCriteria, const QList<TSearchFile> &aFiles,
                                     bool aDumpFile)
{
    return runSearch(aCriteria, aFiles, aDumpFile, false);
}

int TReceiptSearch::runSearch(const TSearchCriteria &aCriteria, const QList<TSearchFile> &aFiles,
                              bool aDumpFile, bool aParallel)
{
    FCriteria = aCriteria;
    const TReceiptCriteria rec(MakeSearchRec(aCriteria));
    const std::vector<TByteFinder> signature = ReceiptSignature(rec);
    const TFileFilter filter = TFileFilter::FromCriteria(aCriteria);
    Clear();

    TResultBuffers buffers;
    // Takes one file's result into the list, in file order.
    const auto deliver = [this, &buffers](TFileResult &r, const QString &aFile) {
        if (!r.HeaderError.isEmpty()) {
            Interaction().message(QString(), r.HeaderError, TMsgIcon::Error);
            return;
        }
        for (const THit &h : r.Hits) {
            if (KeepRows)
                FRows.append(foundRow(h, aFile));
            countRow(h.RcpNo, h.Date);
        }
        if (RowsText && !r.Text.isEmpty())
            RowsText(r.Text);
        buffers.Give(r);
        if (r.HasSummary) {
            for (size_t x = 0; x < RateCount; ++x) {
                FTotals.Taxes[x] += r.Sums.Taxes[x];
                FTotals.TotalsInTax[x] += r.Sums.TotalsInTax[x];
                if (r.Sums.TaxRates[x] != 0)
                    FTotals.TaxRates[x] = r.Sums.TaxRates[x];
            }
            FTotals.FileTotal += r.Sums.FileTotal;
            FTotals.FileTaxTotal += r.Sums.FileTaxTotal;
        }
    };
    int threads = Threads > 0 ? Threads : static_cast<int>(std::thread::hardware_concurrency());
    threads = aParallel ? std::clamp(threads, 1, 16) : 1;
    // Files go to the threads in runs of a few, so that the delivering thread wakes once a run
    // rather than once a file; an error of a file arrives after the files before it.
    const int count = static_cast<int>(aFiles.size());
    const int run = std::clamp(count / (threads * 16), 1, 16);
    struct TRun {
        std::vector<TFileResult> Files;
        std::exception_ptr Error;
    };
    const auto scan = [&](int k) {
        TRun r;
        const int end = std::min(count, (k + 1) * run);
        r.Files.reserve(static_cast<size_t>(end - k * run));
        try {
            for (int i = k * run; i < end; ++i) {
                TFileResult &f = r.Files.emplace_back();
                buffers.Take(f);
                scanFile(rec, signature, filter, aFiles[i].File, aDumpFile, f);
                if (FormatRow && !f.Hits.empty()) {
                    f.Text.reserve(static_cast<qsizetype>(f.Hits.size()) * (aFiles[i].File.size() + 128));
                    TFoundRow row;
                    row.File = aFiles[i].File;
                    for (const THit &h : f.Hits) {
                        setFoundRow(row, h);
                        if (Passes(row))
                            FormatRow(row, f.Text);
                    }
                }
            }
        } catch (...) {
            r.Error = std::current_exception();
        }
        return r;
    };
    const auto deliverRun = [&](int k, TRun &r) {
        for (size_t i = 0; i < r.Files.size(); ++i)
            deliver(r.Files[i], aFiles[k * run + static_cast<int>(i)].File);
        if (r.Error)
            std::rethrow_exception(r.Error);
    };
    // A few runs ahead of the delivery per thread: the memory held stays a few files' worth
    // whatever the archive's size.
    OrderedParallelFor<TRun>((count + run - 1) / run, threads, threads * 4, scan, deliverRun,
                             [] { Interaction().keepAlive(); });

    if (FRowCount == 0) {
        const bool invoices = DocTypeOfIndex(aCriteria.DocTypeIndex) == dtInvoice;
        Interaction().message(QStringLiteral("Informacja"),
                              QStringLiteral("Nie znaleziono ") +
                                  (invoices ? QStringLiteral("faktur") : QStringLiteral("paragonów")) +
                                  QStringLiteral(" spełniających zadane kryteria"),
                              TMsgIcon::Warning);
    }
    return FRowCount;
}

QString TReceiptSearch::ReportTitle(const QByteArray &aDeviceKey) const
{
    const TSearchCriteria &c = FCriteria;
    const QString nl = QStringLiteral("\r\n");
    QString t = QStringLiteral("Wyniki wyszukiwania (") + QString::fromLatin1(aDeviceKey) + u')' + nl;
    const auto field = [&](const QString &aLabel, const QString &aText) {
        if (!aText.isEmpty())
            t += aLabel + aText + nl;
    };
    field(QStringLiteral("Nr wydruku od: "), c.PrintoutNoFrom);
    field(QStringLiteral("Nr wydruku do: "), c.PrintoutNoTo);
    field(QStringLiteral("Zawiera tekst: "), c.Text);
    field(QStringLiteral("Nr dokumentu od: "), c.DocNoFrom);
    field(QStringLiteral("Nr dokumentu do: "), c.DocNoTo);
    t += QStringLiteral("Typ dokumentu: ") + DocTypeNames().value(c.DocTypeIndex) + nl;
    field(QStringLiteral("Zawiera towar w stawce: "), c.PTU);
    if (c.UseDateFrom)
        t += QStringLiteral("Data wydruku od: ") + shortDate(c.DateFrom) + nl;
    if (c.UseDateTo)
        t += QStringLiteral("Data wydruku do: ") + shortDate(c.DateTo) + nl;
    for (const TItemCriterion &i : c.Items) {
        if (i.Name.trimmed().isEmpty())
            continue;
        t += QStringLiteral("Zawiera towar \"") + i.Name.toUpper() + u'"';
        if (!i.PTU.trimmed().isEmpty())
            t += QStringLiteral(" w stawce ") + i.PTU.toUpper();
        t += nl;
    }
    if (t.endsWith(nl))
        t.chop(2);
    return t;
}

QByteArray QuickTaxReport(TDailyReportFormatter &aFormatter, const TDumpTotals &aTotals)
{
    const TDumpTotals &t = aTotals;
    if (aFormatter.LineLen == 0)
        aFormatter.LineLen = 44;
    // The report splits each rate's gross by the rate itself.
    return aFormatter.FastTaxReport(t.FileTotal, t.FileTaxTotal, t.TaxRates[0], t.TaxRates[1], t.TaxRates[2],
                                    t.TaxRates[3], t.TaxRates[4], t.TaxRates[5], t.TaxRates[6],
                                    t.TotalsInTax[0], t.TotalsInTax[1], t.TotalsInTax[2], t.TotalsInTax[3],
                                    t.TotalsInTax[4], t.TotalsInTax[5], t.TotalsInTax[6], t.FirstReceiptNo,
                                    t.FirstReceiptDate, t.LastReceiptNo, t.LastReceiptDate);
}

bool SavePeriodicalReport(const QString &aFileName, const QByteArrayList &aLines)
{
    try {
        QByteArray data;
        for (const QByteArray &l : aLines)
            data += l + crlf();
        WriteFileAtomic(aFileName, data);
        return true;
    } catch (const EPelmarError &e) {
        Interaction().message(QStringLiteral("Błąd"),
                              QStringLiteral("Nie można zapisać pliku raportu: ") + e.message(),
                              TMsgIcon::Error);
        return false;
    }
}

bool SavePeriodicalReport(const QString &aFileName, const QStringList &aLines)
{
    QByteArrayList lines;
    for (const QString &l : aLines)
        lines << unicodeToCp1250(l);
    return SavePeriodicalReport(aFileName, lines);
}

} // namespace pelmar
