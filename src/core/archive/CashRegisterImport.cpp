// Import procedures of the printouts window for cash registers: electronic copy, cache and
// fiscal memory, read through the cash register driver.
#include "core/archive/ArchiveLayout.h"
#include "core/archive/CashRegisterLink.h"
#include "core/archive/FolderWriters.h"
#include "core/archive/PrintoutsSession.h"
#include "core/analysis/DailyReportFormatter.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FileUtils.h"
#include "core/common/Interaction.h"
#include "core/common/Logger.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"
#include "core/formats/DeviceInfo.h"
#include "core/formats/FMRecord.h"
#include "core/formats/IDFile.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

namespace pelmar
{

namespace
{

// Text a user break may arrive with. An error that matches it is treated as a user break even when
// it is not of type EUserBreak.
const QString kUserBreakText = QStringLiteral("Błędna komunikacja z kasą przerwana przez użytkownika");

// ECopyGetCashFileRange uses this test to rethrow a cancel rather than log it and return false
// like a failed file.
bool isUserBreak(const EPelmarError &e)
{
    return dynamic_cast<const EUserBreak *>(&e) != nullptr || e.message() == kUserBreakText;
}

// A file name the register sends becomes a path only in the form the archive uses.
bool isPlainReportName(const QByteArray &aName)
{
    // Four ASCII digits and a lower-case ".txt", nothing more. "0057.txt" passes. "0000.txt"
    // matches the pattern but its number is 0, so it is refused. "0057.TXT" and any name with a
    // folder part are refused too.
    static const QRegularExpression re(QStringLiteral("^[0-9]{4}\\.txt$"));
    return re.match(QString::fromLatin1(aName)).hasMatch() && aName.left(4).toInt() > 0;
}

// Collects the packets of one file: a packet sent again after a lost acknowledgement is kept
// once, a missing one fails the transfer, and a file ends only with its end sign.
class TCashFileAssembler
{
public:
    // arAdded: the packet was appended and the file goes on. arDuplicate: the packet repeats the
    // last one and was ignored. arComplete: the packet carried end sign 1 or 2.
    enum TResult { arAdded, arDuplicate, arComplete };

    // Trace: (A,0), (A,1), then (A,1) again with the same bytes gives arDuplicate. Another (A,1)
    // with different bytes throws. (A,3) after (A,1) throws "Brak pakietu nr 2". (B,2) while A is
    // open throws "przerwany".
    TResult Add(const QByteArray &aName, int aIndex, int aEndSign, const QByteArray &aData)
    {
        // The last packet is remembered across NextFile. A resend of the final packet of a file
        // that has already ended is therefore still recognised as a duplicate.
        if (FHaveLast && aIndex == FLastIndex && aName == FLastName) {
            if (aData != FLastData)
                throw EFileFormatError(QStringLiteral("Pakiet nr %1 pliku %2 powtórzony z innymi danymi")
                                           .arg(aIndex)
                                           .arg(text(aName)));
            return arDuplicate;
        }
        // FPackets > 0 means a file is in progress, so a packet that continues it must keep its
        // name and the next index.
        if (FPackets > 0) {
            if (aName != FName)
                throw EFileFormatError(QStringLiteral("Plik %1 przerwany przed końcem").arg(text(FName)));
            if (aIndex != FLastIndex + 1)
                throw EFileFormatError(
                    QStringLiteral("Brak pakietu nr %1 pliku %2").arg(FLastIndex + 1).arg(text(FName)));
        } else {
            // The first packet of a file sets its name, and its index is not checked, so a file
            // may start at any index.
            FName = aName;
        }
        FData += aData;
        ++FPackets;
        FHaveLast = true;
        FLastIndex = aIndex;
        FLastName = aName;
        FLastData = aData;
        // Only end signs 1 and 2 close the file; any other value keeps it open.
        return aEndSign == 1 || aEndSign == 2 ? arComplete : arAdded;
    }
    bool Pending() const { return FPackets > 0; }
    const QByteArray &Name() const { return FName; }
    const QByteArray &Data() const { return FData; }
    // Clears only the current file. FLastName, FLastIndex and FLastData stay for the duplicate
    // test.
    void NextFile()
    {
        FPackets = 0;
        FData.clear();
        FName.clear();
    }

private:
    static QString text(const QByteArray &a) { return cp1250ToUnicode(a); }
    QByteArray FName, FData, FLastName, FLastData;
    int FPackets = 0;
    int FLastIndex = -1;
    bool FHaveLast = false;
};

// Reads the electronic-copy fields of received packet aNo and adds it to the assembler.
TCashFileAssembler::TResult addPacket(ICashRegisterLink &aLink, TQ5PacketType aType, int aNo,
                                      TCashFileAssembler &aFile, QByteArray *aIndexText = nullptr)
{
    // Index and end sign must both parse as integers or the whole transfer fails. The name is
    // trimmed. The data field is read in the kptECopyByFile layout whatever aType is.
    const QByteArray indexText = aLink.GetResultPacketField(aType, aNo, kbfIndex);
    int index = 0, endSign = 0;
    if (!TryStrToInt(indexText, index) ||
        !TryStrToInt(aLink.GetResultPacketField(aType, aNo, kbfEndSign), endSign))
        throw EFileFormatError(QStringLiteral("Błędny nagłówek pakietu kopii elektronicznej"));
    const QByteArray name = Trim(aLink.GetResultPacketField(aType, aNo, kbfName));
    const QByteArray data = aLink.GetResultPacketField(kptECopyByFile, aNo, kbfData);
    // The raw index text is passed back only for the status line.
    if (aIndexText)
        *aIndexText = indexText;
    return aFile.Add(name, index, endSign, data);
}

} // namespace

// Every cash import starts here, so without a chosen connection it fails before anything is
// requested.
ICashRegisterLink &TPrintoutsSession::CashLink() const
{
    if (!CashRegister)
        throw EPelmarError(QStringLiteral("Nie wybrano połączenia z kasą"));
    return *CashRegister;
}

// FIsFiscal is reset first, so a register that does not answer the status request counts as
// non-fiscal. An empty result means the identity request brought no packet. The number is item 1
// of the fiscal ID field.
QByteArray TPrintoutsSession::ReadCashIdentity()
{
    ICashRegisterLink &link = CashLink();
    FIsFiscal = false;
    if (link.LoadPackets(kptFiscalIDEx, {}, {}, false, true, false) == 0)
        return {};
    QByteArray number = link.GetResultPacketField(kptFiscalIDEx, 0, kbfFiscalID, 1);
    // A register that does not know the status request answers nothing: asked silently.
    if (link.LoadPackets(kptSVersionInfo, {}, {}, false, false, false) > 0)
        FIsFiscal = Trim(link.GetResultPacketField(kptSVersionInfo, 0, kbfFiscalFlag)).startsWith('1');
    return number;
}

// Does the same as PrepareNewDataRange but creates and clears nothing. A bad FFiscalNo still
// raises EArchiveError through DeviceDataDir. Example: an electronic-copy folder whose highest
// file is 0057.txt gives FromNo 58 and ClearData false, with the listed rows kept.
TNewDataRange TPrintoutsSession::CashNewDataRange() const
{
    // Only reads: the folder is changed by the import itself, through its staging folder.
    TNewDataRange range;
    if (!SourceKeepsStoredFiles(SourceType))
        return range;
    const QString folder = DeviceDataDir(FFiscalNo, FECopy, FIsFiscal, ExternalData);
    TStoredFiles stored = ListStoredFiles(folder, FirstReportNumber, LastReportNumber);
    if (!FECopy)
        stored = {}; // the records of a fiscal-memory folder are all read again
    if (stored.Highest > 0) {
        range.FullRange = false;
        range.FromNo = stored.Highest + 1;
        range.ClearData = false;
    }
    range.StoredRows = std::move(stored.Rows);
    return range;
}

bool TPrintoutsSession::ECopyGetCashFile(const QByteArray &aFileName, const QString &aSaveFile,
                                         const QByteArray &aUniqueID)
{
    Q_UNUSED(aUniqueID);
    // One named file is a range request with the name as its first argument and an empty second
    // one.
    return ECopyGetCashFileRange(kptECopyByFile, aSaveFile, aFileName, {});
}

// All packets are loaded first, then fed in order to one assembler, so only a single file is
// expected. Any failure other than a user break is logged under "ECopyGetCashFile" and gives
// false.
bool TPrintoutsSession::ECopyGetCashFileRange(TQ5PacketType aPacket, const QString &aSaveFile,
                                              const QByteArray &aFrom, const QByteArray &aTo)
{
    ICashRegisterLink &link = CashLink();
    try {
        const int count = link.LoadPackets(aPacket, aFrom, aTo, false, true, false);
        TCashFileAssembler file;
        bool complete = false;
        for (int i = 0; i < count; ++i) {
            // After the file has ended, anything but a resent packet means the reply holds more
            // than one file.
            if (complete) {
                // Only a packet sent again may follow the end of the file.
                if (addPacket(link, aPacket, i, file) != TCashFileAssembler::arDuplicate)
                    throw EFileFormatError(QStringLiteral("Dane po końcu pliku"));
                continue;
            }
            complete = addPacket(link, aPacket, i, file) == TCashFileAssembler::arComplete;
        }
        // Received packets are dropped before the write, and also when the file turned out
        // incomplete.
        link.ClearReceivedData();
        // Nothing, or a file without its end, is no file: the previous one stays.
        if (!complete)
            return false;
        WriteFileAtomic(aSaveFile, file.Data());
        return true;
    } catch (const EPelmarError &e) {
        if (isUserBreak(e))
            throw;
        Logger().Log(QByteArrayLiteral("ECopyGetCashFile"), unicodeToCp1250(e.message()));
        return false;
    }
}

// Staged import of the electronic copy. The two ID files are fetched first and each may fail
// alone. Then the range request runs, and packets are taken one at a time, each finished report
// file written into the stage. After Commit the cards are loaded and rows are added for the
// received files.
void TPrintoutsSession::TransferDataFromCash()
{
    ICashRegisterLink &link = CashLink();
    // The register's own fiscal flag, as the new-data range lists the folder with it.
    TECopyFolderWriter stage(FFiscalNo, FIsFiscal, ExternalData);
    const QString &folder = stage.Folder();

    // The status shows the path in the device folder, not in the stage the file is written to.
    Status(QStringLiteral("Pobieranie pliku z historią"),
           unicodeToCp1250(folder + QStringLiteral("idhist.txt")));
    const bool hist = ECopyGetCashFile("idhist.txt", stage.File(QStringLiteral("idhist.txt")), FFiscalNo);
    Status(QStringLiteral("Pobieranie pliku id"), unicodeToCp1250(folder + QStringLiteral("id.txt")));
    const bool id = ECopyGetCashFile("id.txt", stage.File(QStringLiteral("id.txt")), FFiscalNo);

    TQ5PacketType request;
    QByteArray first;
    if (RangeType == rtFromNumber) {
        request = kptECopyByNo;
        // Five zero-padded digits per end. FromNo 58 and ToNo 99 give "0005800099". The date form
        // is two yymmdd strings joined.
        first = QByteArray::number(FromNo).rightJustified(5, '0') +
                QByteArray::number(ToNo).rightJustified(5, '0');
    } else {
        request = kptECopyByDate;
        first = unicodeToCp1250(FormatDateTime(QStringLiteral("yymmdd"), FromDate) +
                                FormatDateTime(QStringLiteral("yymmdd"), ToDate));
    }
    link.LoadPackets(request, first, "000", false, true, true);

    QStringList received; // relative paths, in order
    TCashFileAssembler file;
    QElapsedTimer rate;
    rate.start();
    qint64 bytes = 0;
    // Only the newest packet is read, then the received data is cleared, so at most one packet is
    // held at a time.
    while (link.GetPackets(true)) {
        QByteArray indexText;
        const int newest = link.GetPacketsCount() - 1;
        const TCashFileAssembler::TResult r = addPacket(link, request, newest, file, &indexText);
        link.ClearReceivedData();
        if (r == TCashFileAssembler::arDuplicate)
            continue;
        bytes = file.Data().size();
        // The status is shown only once the current file has taken more than 500 ms, since the
        // timer restarts with each file. Example: 12000 bytes after 1.5 s shows 8000.00 B/sec.
        if (OnUpdateStatus && rate.elapsed() > 500) {
            const double perSecond = bytes / (rate.elapsed() / 1000.0);
            Status(QStringLiteral("Plik: ") + cp1250ToUnicode(file.Name()) +
                       QStringLiteral("   Pakiet nr: ") + cp1250ToUnicode(Trim(indexText)) +
                       QStringLiteral("   ") + QString::asprintf("%10.2f", perSecond) +
                       QStringLiteral(" B/sec"),
                   unicodeToCp1250(folder) + file.Name());
        }
        if (r != TCashFileAssembler::arComplete)
            continue;
        // The name is checked before any path is made from it.
        if (!isPlainReportName(file.Name()))
            throw EFileFormatError(
                QStringLiteral("Kasa podała niedozwoloną nazwę pliku: %1").arg(cp1250ToUnicode(file.Name())));
        // "0123.txt" becomes "0100/0123.txt", the hundreds folder the listing and the audit
        // expect.
        const QString rel = ArchiveSubPath(QString::fromLatin1(file.Name()));
        // A second copy of the same report in one transfer throws before Commit is reached.
        if (received.contains(rel))
            throw EFileFormatError(QStringLiteral("Plik %1 przesłany dwukrotnie").arg(rel));
        WriteFileAtomic(stage.File(rel), file.Data());
        received.append(rel);
        file.NextFile();
        rate.restart();
    }
    // The loop ended with a file still open, so the transmission was cut inside it.
    if (file.Pending())
        throw EFileFormatError(
            QStringLiteral("Transmisja przerwana przed końcem pliku %1").arg(cp1250ToUnicode(file.Name())));

    // Both ID files, or the folder keeps the ones it had; nothing else of it is touched.
    stage.Commit();
    // The cards are the history's with the current card after them, each listed once; without a
    // history the list stays at "Wszystkie".
    if (hist && LoadCardHistory(folder + QStringLiteral("idhist.txt"))) {
        // The current card is loaded only on top of a loaded history.
        if (id)
            FIDFileReader->LoadFromFile(folder + QStringLiteral("id.txt"), true);
    } else {
        // A new reader drops the cards of any earlier device.
        FIDFileReader = std::make_unique<TIDFileReader>();
    }

    TDisplayFreeze freeze(*this);
    // Rows follow the order the files arrived in. A file whose header cannot be read is skipped
    // without an error. FNewData is set only when a row is added.
    for (const QString &rel : received) {
        const QString path = folder + rel;
        TReportFileHeader header;
        if (!ReadReportFileHeader(path, header, true))
            continue;
        AppendRow({header.ReportNo, header.FirstPrintoutDate, path, {}});
        FNewData = true;
    }
    Status(QStringLiteral("Koniec"));
}

void TPrintoutsSession::TransferDataFromCashCache()
{
    TECopyFolderWriter stage(FFiscalNo, FIsFiscal, ExternalData);
    const QString &folder = stage.Folder();
    Status(QStringLiteral("Pobieranie danych z pamięci podręcznej"));
    // The whole cache is asked for as one file, from "0" to "99999999". It is committed and opened
    // only when it arrived complete.
    if (ECopyGetCashFileRange(kptECopyFromCache, stage.File(QStringLiteral("cache.txt")), "0", "99999999")) {
        stage.Commit();
        OpenFile(folder + QStringLiteral("cache.txt"));
    } else {
        // Reported as the failure it is, never followed by "Koniec".
        throw EPelmarError(QStringLiteral("Błąd odczytu z pamięci podręcznej"));
    }
    Status(QStringLiteral("Koniec"));
}

namespace
{

TDateTime requireDate(ICashRegisterLink &aLink, TQ5PacketType aType, int aNo)
{
    const std::optional<TDateTime> d = aLink.GetResultPacketDate(aType, aNo, kbfDate);
    // The record is reported by its 1-based position.
    if (!d)
        throw EConvertError(QStringLiteral("Brak daty w rekordzie nr %1").arg(aNo + 1));
    return *d;
}

// Strips zero padding, so "00012" becomes "12". Text that is not a number stays as it is.
QByteArray plainNumber(const QByteArray &aText)
{
    qint64 v = 0;
    return TryStrToInt64(aText, v) ? QByteArray::number(v) : aText;
}

// "hh" separator "mm" or "hhmm" as a time of day.
TDateTime timeOf(const QByteArray &aText)
{
    const QByteArray t = Trim(aText);
    if (t.isEmpty())
        return 0;
    int h = 0, m = 0;
    // The first two and the last two characters are taken, so "12:30" and "1230" both give 12 h 30
    // min. Empty text gives 0, and fewer than four characters throws.
    if (t.size() < 4 || !TryStrToInt(t.left(2), h) || !TryStrToInt(t.right(2), m))
        throw EConvertError(QStringLiteral("Zły format czasu"));
    return EncodeTime(h, m, 0, 0);
}

// The yymmdd of a currency or card record ("20" + yy), straight to a date value.
TDateTime shortDate(const QByteArray &aText)
{
    const QByteArray t = Trim(aText);
    int v = 0;
    if (t.size() != 6 || !TryStrToInt(t, v))
        throw EConvertError(QStringLiteral("'%1' nie jest poprawną datą").arg(QString::fromLatin1(t)));
    // The six characters must form one integer. The first two are added to 2000 for the year.
    return EncodeDate(2000 + t.left(2).toInt(), t.mid(2, 2).toInt(), t.mid(4, 2).toInt());
}

} // namespace

namespace
{

// What the register's model and version decide: the formatter's settings and the layout of its
// fiscal records.
struct TCashModel {
    // NewFormat chooses the Ex00 requests and Y2013 the Ex01 ones; see CashRequest.
    bool NewFormat = true;
    bool Y2013 = false;
};

// Without the extended version request the model is taken to be "Corvin". Model names are matched
// exactly first, then by substring in upper case. The PrimoEPlus check runs last and overrides the
// chain. Example: "PrimoEPlus" version 305 first falls to NewFormat false, then gets NewFormat,
// Y2013 and NewTaxCalc set.
TCashModel ReadCashModel(ICashRegisterLink &link, TDailyReportFormatter &f, bool aFiscal)
{
    TCashModel m;
    QByteArray model, version;
    if (link.LoadPackets(kptSVersionInfo, {}, {}, false, false, false) > 0) {
        model = link.GetResultPacketField(kptSVersionInfo, 0, kbfName);
        version = link.GetResultPacketField(kptSVersionInfo, 0, kbfApplVersion);
    } else {
        link.LoadPackets(kptVersionInfo, {}, {}, false, false, false);
        model = "Corvin";
    }

    // No tax number means no report can be formatted, so the read stops here.
    if (link.LoadPackets(kptNIP, "0", "0", false, true, false) == 0)
        throw EPelmarError(QStringLiteral("Nie można odczytać numeru NIP"));
    f.NIP = link.GetResultPacketField(kptNIP, 0, kbfNo);
    f.LineLen = 48;
    f.AddTotals = false;
    f.AddInvoice = false;
    f.PharmacyVersion = false;
    f.IsFiscal = aFiscal;
    f.NewTaxCalc = false;
    f.FiscalStartDate = 0;
    f.FiscalEndDate = 0;

    // Only a 2013 register knows the extended tax number request; others are not asked aloud.
    if (link.LoadPackets(kptNIPEx, "0", "0", false, false, false) > 0) {
        // An absent date or one that does not convert counts as 0, the same as no fiscal period.
        auto dateOrZero = [&](TQ5DBField aField) -> TDateTime {
            try {
                return link.GetResultPacketDate(kptNIPEx, 0, aField).value_or(0);
            } catch (const EConvertError &) {
                return 0;
            }
        };
        f.FiscalStartDate = dateOrZero(kbfStartDateTime);
        f.FiscalEndDate = dateOrZero(kbfEndDateTime);
        f.ResetFullDateFormat = true;
        m.Y2013 = true;
        f.NewTaxCalc = true;
    }

    // A version that is not a number counts as 0, so none of the version thresholds is met.
    const int ver = StrToIntDef(Trim(version), 0);
    const QByteArray upper = model.toUpper();
    if (model == "Primo Plus") {
        if (ver > 310)
            f.NewTaxCalc = true;
    } else if (model == "Primo") {
        f.LineLen = 48;
    } else if (model == "DYNA") {
        f.LineLen = 40;
    } else if (model == "DYNA PLUS") {
        if (ver > 210)
            f.NewTaxCalc = true;
    } else if (upper.contains("LUMAR")) {
        f.LineLen = 42;
        f.NewTaxCalc = true;
    } else if (upper.contains("VX-700")) {
        f.LineLen = 40;
        f.NewTaxCalc = true;
    } else if (model != "Corvin") {
        m.NewFormat = false;
    }
    if (upper.contains("PRIMOEPLUS") && ver > 300) {
        f.NewTaxCalc = true;
        m.NewFormat = true;
        m.Y2013 = true;
    }
    return m;
}

// The request of the fiscal records of a range, in the model's layout.
struct TCashRequest {
    TQ5PacketType Packet;
    QByteArray First, Last;
};

// Numbers are sent unpadded in decimal, and dates as yymmdd. Y2013 wins over NewFormat.
TCashRequest CashRequest(const TCashModel &aModel, bool aByNumber, int aFromNo, int aToNo,
                         TDateTime aFromDate, TDateTime aToDate)
{
    if (aByNumber)
        return {aModel.Y2013       ? kptNoTermRepEx01
                : aModel.NewFormat ? kptNoTermRepEx00
                                   : kptNoTermRepEx,
                QByteArray::number(aFromNo), QByteArray::number(aToNo)};
    return {aModel.Y2013       ? kptDateTermRepEx01
            : aModel.NewFormat ? kptDateTermRepEx00
                               : kptDateTermRepEx,
            unicodeToCp1250(FormatDateTime(QStringLiteral("yymmdd"), aFromDate)),
            unicodeToCp1250(FormatDateTime(QStringLiteral("yymmdd"), aToDate))};
}

} // namespace

void TPrintoutsSession::OpenDataFromCash()
{
    ICashRegisterLink &link = CashLink();
    // The device's lock from the start: a second import of the same register is refused at once.
    TFMFolderWriter writer(FFiscalNo, true, ExternalData);
    const QString folder = writer.Folder();
    // full means the range asked for covers every report. Only then does Commit replace the whole
    // folder's records, and only a partial read shows its range afterwards.
    const bool full = RangeType == rtFromNumber && FromNo <= 1 && ToNo >= LastReportNumber;
    const bool askedByNumbers = RangeType == rtFromNumber;
    const int askedFrom = FromNo, askedTo = ToNo;
    const TDateTime askedFromDate = FromDate, askedToDate = ToDate;
    // Unlike Status, this passes an empty first argument and -1.
    auto status = [this](const QString &aText) {
        if (OnUpdateStatus)
            OnUpdateStatus({}, unicodeToCp1250(aText), -1);
    };

    status(QStringLiteral("Odczyt wersji kasy..."));
    TDailyReportFormatter &f = *FDailyReportFormatter;
    const TCashModel model = ReadCashModel(link, f, FIsFiscal);

    status(QStringLiteral("Transmisja danych..."));
    const TCashRequest req = CashRequest(model, RangeType == rtFromNumber, FromNo, ToNo, FromDate, ToDate);
    const TQ5PacketType request = req.Packet;
    const bool y2013 = model.Y2013;
    const bool newFormat = model.NewFormat;
    const int count = link.LoadPackets(request, req.First, req.Last, false, true, false);
    // Nothing came back, so the writer is never committed.
    if (count == 0)
        return;
    const bool extended = request == kptNoTermRepEx01 || request == kptNoTermRepEx00 ||
                          request == kptDateTermRepEx01 || request == kptDateTermRepEx00;
    // Records of a request without the extended layout are all read in the kptNoTermRepEx layout,
    // for number and date requests alike.
    const TQ5PacketType layout = extended ? request : kptNoTermRepEx;
    f.AddTotals = extended;
    f.IsFiscal = FIsFiscal;

    f.Init();
    status(QStringLiteral("Zapisywanie danych..."));

    auto field = [&](TQ5PacketType aLayout, int aNo, TQ5DBField aField, int aItem = 0) {
        return link.GetResultPacketField(aLayout, aNo, aField, aItem);
    };
    // firstNo and firstDate come from the first daily report met, and highest is the largest
    // number so far. With reports 5, 6, 7 the status of report 7 spans 5..7 and ends at its date.
    int firstNo = 0, highest = 0;
    TDateTime firstDate = 0;
    bool dailyMet = false;
    // What the register's records do not repeat and the report needs: the rates in force for
    // each daily report and the rate states from one rate change to the next.
    RFMStats rateStatus;
    TRateTexts rates;
    for (int i = 0; i < count; ++i) {
        Progress(i, count - 1);
        Interaction().keepAlive();
        const QByteArray type = field(layout, i, kbfType);
        RFMRecord r;
        // Each record starts with the rate states left by the last rate change.
        r.Status = rateStatus;
        bool store = true;
        // Dispatch is on the first character of the type. Empty or unknown types are skipped, not
        // stored.
        switch (type.isEmpty() ? '\0' : type[0]) {
        case '1': {
            r.RecordType = y2013      ? fmrtNewDailyReport2013
                           : extended ? fmrtNewDailyReportWithTotals
                                      : fmrtNewDailyReport;
            r.ReportNumber = field(layout, i, kbfNo);
            r.PTU = rates;
            const int number = StrToIntDef(r.ReportNumber, 0);
            Status(QStringLiteral("Raport nr ") + QString::fromLatin1(r.ReportNumber));
            r.Date = requireDate(link, layout, i);
            for (int k = 0; k < RateCount; ++k)
                r.Total[k] = field(layout, i, kbfSale, k);
            r.TotalSale = field(layout, i, kbfTotalSale);
            r.TotalTax = field(layout, i, kbfTotalVAT);
            // Counters come zero-padded; the reports print them as numbers.
            r.ReceiptCount = plainNumber(field(layout, i, kbfBillCount));
            r.PrintoutCount = plainNumber(field(layout, i, kbfDocCount));
            r.LastPrintoutNo = plainNumber(field(layout, i, kbfLastDoc));
            r.CancelledReceiptCount = plainNumber(field(layout, i, kbfRcpCancels));
            r.CancelledReceiptTotal = field(layout, i, kbfCancRcpV);
            const QByteArray flags = field(layout, i, kbfPLUChgFlg);
            // Bit 2 of the flag byte marks a change of the goods database. Bit 128 marks the end
            // of fiscal mode.
            const quint8 flag = flags.isEmpty() ? 0 : quint8(flags[0]);
            if (flag & 2)
                r.DBChangeCount = "TAK";
            if (extended) {
                for (int k = 0; k < RateCount; ++k) {
                    r.TotalPTURate[k] = field(layout, i, kbfSaleFromBegin, k);
                    // A rate total containing '-' counts as absent.
                    if (r.TotalPTURate[k].contains('-'))
                        r.TotalPTURate[k].clear();
                }
                r.TotalTaxFromBegin = field(layout, i, kbfSaleFromBeginTax);
                r.TotalSaleFromBegin = field(layout, i, kbfSaleFromBeginTotal);
            }
            if (y2013)
                r.ECopyCRC = field(layout, i, kbfCRC);
            if (!dailyMet) {
                firstNo = number;
                firstDate = r.Date;
            }
            // The texts are made from what is stored: the first report keeps the fiscalization.
            if (number == 1)
                r.FiscalizationDate = f.FiscalStartDate;
            dailyMet = true;
            highest = std::max(highest, number);
            r.Status.BeginNo = firstNo;
            r.Status.EndNo = highest;
            r.Status.BeginDate = firstDate;
            r.Status.EndDate = r.Date;
            // Stored too (the texts are made from what is stored): the end of fiscal mode.
            if (flag & 128) {
                // The end record is added before the report it came with, so it precedes that
                // report in the writer.
                RFMRecord end;
                end.RecordType = fmrtEndOfData;
                end.Date = r.Date;
                writer.Add(end);
            }
            break;
        }
        case '2':
        case '3': {
            r.RecordType = y2013 ? fmrtRAMReset2013 : fmrtRAMReset;
            // The record's date plus its time of day, which may be empty, giving midnight.
            r.Date = requireDate(link, layout, i) + timeOf(field(layout, i, kbfTime));
            r.ResetNumber = field(layout, i, kbfNo);
            r.ResetReason =
                Trim(field(layout, i, kbfReset)).startsWith('1') ? W1250("Zewnętrzne") : W1250("Wewnętrzne");
            if (field(layout, i, kbfResetType) == "1")
                r.ResetDBCount = "1";
            if (y2013) {
                bool ok = false;
                // The reset kind is hexadecimal. SaleAfterReset is false only when the field reads
                // "FFFF" in any case.
                r.ResetType = quint16(Trim(field(layout, i, kbfResetKind)).toUInt(&ok, 16));
                r.SaleAfterReset = Trim(field(layout, i, kbfSaleAfterReset)).toUpper() != "FFFF";
            }
            break;
        }
        case '4': {
            r.RecordType = fmrtPTUChange;
            r.Date = requireDate(link, layout, i);
            for (int k = 0; k < RateCount; ++k) {
                r.PTU[k] = field(layout, i, kbfTAXRate, k);
                // The old format sends "99" where the others give "99,99".
                if (!newFormat && r.PTU[k] == "99")
                    r.PTU[k] = "99,99";
            }
            // A rate change before any daily report starts from unset rates, "99,99", with every
            // usage empty.
            if (!dailyMet) {
                for (int k = 0; k < RateCount; ++k) {
                    r.Status.PTUStat[k] = "99,99";
                    r.Status.PTUUsed[k] = tsEmpty;
                    r.Status.FlatPTUUsed[k] = tsEmpty;
                }
            }
            // The formatter learns of the change, and the new states and rates carry over to the
            // records that follow.
            f.AddTaxChange(r);
            rateStatus = r.Status;
            rates = r.PTU;
            break;
        }
        case '5':
        case '8': {
            r.RecordType = type[0] == '5' ? fmrtCurrencyChange : fmrtFirstCurrencySet;
            const TQ5PacketType cl = extended ? kptCurrencyChangedEX00 : kptCurrencyChanged;
            const QByteArray d = Trim(field(cl, i, kbfDate));
            // The first currency setting may come without a date: an all-zero date leaves
            // RecordDate unset, while a change record always needs one.
            if (type[0] == '5' || StrToIntDef(d, 0) != 0)
                r.Currency.RecordDate = shortDate(d);
            r.Currency.Name = field(cl, i, kbfName);
            break;
        }
        case '9': {
            const TQ5PacketType cl = y2013 ? kptCloseCardEX01 : kptCloseCard;
            r.RecordType = y2013 ? fmrtCloseCard2013 : fmrtCloseCard;
            // The card record's own yymmdd date plus its time.
            r.Card.CloseDate = shortDate(field(cl, i, kbfDate)) + timeOf(field(cl, i, kbfTime));
            r.Card.CardNo = StrToIntDef(field(cl, i, kbfNo), 0);
            if (y2013) {
                r.Card.ID = field(cl, i, kbfCardID);
                r.ECopyCRC = field(cl, i, kbfCRC);
            }
            break;
        }
        default:
            store = false;
            break;
        }
        if (!store)
            continue;
        writer.Add(r);
    }

    TDeviceInfo info;
    info.NIP = f.NIP;
    info.HasTotals = f.AddTotals;
    info.HasInvoices = f.AddInvoice;
    info.LineLen = f.LineLen;
    info.PharmacyVersion = f.PharmacyVersion;
    info.NewCalcTax = f.NewTaxCalc;
    // Set before Commit, whose callback builds the texts with this folder as the target.
    DeviceFolder = folder;
    // The texts are made in the stage from every record the folder keeps, as opening the folder
    // makes them.
    writer.Commit(full, info,
                  [this, &folder](const QString &aStage) { BuildFromFMFiles(aStage, aStage, folder); });
    // Shows the range that was asked for, as saved before the import began.
    if (!full)
        ShowReadRange(askedByNumbers, askedFrom, askedTo, askedFromDate, askedToDate);
    status(QStringLiteral("Koniec."));
}

} // namespace pelmar
