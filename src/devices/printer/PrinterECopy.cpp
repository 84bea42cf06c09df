// FiscalPrinter: electronic-copy transfer (ECopyRead, ECopyGetFiles, ECopyGetFile, ECopyGetFileByNo,
// ECopyGetReportRange).
#include "devices/printer/PrinterECopy.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/Logger.h"

#include <cmath>

namespace pelmar
{

// The clock starts here as well, so AddProgress has a running timer even when no transfer has
// called ResetProgress yet.
TPrinterECopy::TPrinterECopy(IECopyLine &aLine)
    : FLine(aLine)
{
    FStartTime.start();
}

// ECopyGetFile calls this before each transfer; ECopyGetFileByNo does not, so its progress
// continues from the totals already counted.
void TPrinterECopy::ResetProgress()
{
    FDataTransfered = 0;
    FTransferSpeed = 0;
    FStartTime.restart();
}

// Nothing is counted while no callback is set. Speed is bytes per whole elapsed second: 6000 bytes
// after 2.7 s gives 6000 / 2 = 3000, and under one second it is reported as 0.
void TPrinterECopy::AddProgress(qint64 aBytes)
{
    if (!FOnProgressCallback)
        return;
    FDataTransfered += aBytes;
    const qint64 seconds = FStartTime.elapsed() / 1000;
    FTransferSpeed = seconds > 0 ? FDataTransfered / seconds : 0;
    FOnProgressCallback(FDataTransfered, FTransferSpeed);
}

void TPrinterECopy::ECopyRead(int aKind, const QByteArray &aFirstName, const QByteArray &aSecondName,
                              int aOperation, const QByteArray &aPath, int aDataMode, bool aCache)
{
    // Whatever is still on the line belongs to an earlier request.
    FLine.ECopyClearInput();
    // The body goes to IECopyLine::ECopyWrite, which adds the checksum and the frame; here only
    // the request fields are assembled.
    FLine.ECopyWrite(
        ECopyRequestBody(BigPackets, aCache, aOperation, aKind, aPath, aFirstName, aSecondName, aDataMode));
}

TECopyFile TPrinterECopy::ECopyGetFiles(const QByteArray &aFrom, const QByteArray &aTo,
                                        const QByteArray &aUniqueID, bool aReadCache)
{
    TECopyFile result;
    // The packet loop decides every step from the answers; this method only carries its decisions
    // to the line and reports its result.
    TECopyPacketLoop loop(Limits);
    if (ForceHex)
        loop.StartInHex();
    const int kind = aReadCache ? eckCache : eckFile;
    FRepeats = 0;
    // Only the start request carries the names and the path; every later request (next packet,
    // repeat) sends them empty and relies on the printer's position in the transfer. The data mode
    // is asked of the loop on each send, so a switch to hex takes effect with the next request.
    auto send = [&](int aOperation) {
        if (aOperation == ecoStart)
            ECopyRead(kind, aFrom, aTo, ecoStart, aUniqueID, loop.DataMode(), aReadCache);
        else
            ECopyRead(kind, {}, {}, aOperation, {}, loop.DataMode(), aReadCache);
    };
    try {
        send(ecoStart);
        for (;;) {
            // An empty frame (nothing within TimeoutMs) is handed to the loop like any other
            // answer; the action it returns decides whether a request goes out again.
            const QByteArray frame = FLine.ECopyReadFrame(ReadLimit, TimeoutMs);
            const TECopyPacketLoop::TAction action = loop.OnAnswer(frame);
            if (loop.LastDecoded() > 0)
                AddProgress(loop.LastDecoded());
            switch (action) {
            case TECopyPacketLoop::TAction::Send:
                // Only repeat requests are counted, for the log.
                if (loop.Operation() == ecoRepeat)
                    ++FRepeats;
                send(loop.Operation());
                continue;
            case TECopyPacketLoop::TAction::ReadAgain:
                continue;
            case TECopyPacketLoop::TAction::Done:
                result.FileName = loop.FileName();
                // A finished transfer that delivered no data is NotFound, not Failed.
                if (loop.HasData()) {
                    result.Outcome = TECopyOutcome::Ok;
                    result.Data = loop.FileData();
                } else {
                    result.Outcome = TECopyOutcome::NotFound;
                }
                return result;
            case TECopyPacketLoop::TAction::Failed:
                result.Outcome = TECopyOutcome::Failed;
                result.Error = loop.Error();
                Logger().Log(QStringLiteral("ECopyGetFiles"), loop.Error());
                return result;
            }
        }
    } catch (const std::exception &e) {
        // A user cancellation leaves the transfer as raised; any other error becomes a Failed
        // result, with the driver's message when it is an EPelmarError.
        if (FLine.ECopyUserCancelled())
            throw;
        result.Outcome = TECopyOutcome::Failed;
        const auto *pe = dynamic_cast<const EPelmarError *>(&e);
        result.Error = pe ? pe->message() : QString::fromUtf8(e.what());
        Logger().Log(QStringLiteral("ECopyGetFiles"), result.Error);
    }
    return result;
}

TECopyFile TPrinterECopy::ECopyGetFile(const QByteArray &aFileName, const QByteArray &aUniqueID,
                                       bool aReadCache)
{
    ResetProgress();
    // With aReadCache the whole name range "0" to "99999999" is asked for and aFileName is not
    // used; otherwise the file is asked for by its name alone.
    TECopyFile f = aReadCache ? ECopyGetFiles("0", "99999999", aUniqueID, true)
                              : ECopyGetFiles(aFileName, {}, aUniqueID, false);
    Logger().Log(QByteArrayLiteral("ECopyGetFile"), QByteArrayLiteral("end"));
    return f;
}

TECopyFile TPrinterECopy::ECopyGetFileByNo(int aReportNo, bool aFiscal, const QByteArray &aUniqueID,
                                           bool aInternal)
{
    const QByteArray name = ECopyReportFileName(aReportNo, aInternal);
    TECopyFile f = ECopyGetFiles(name, {}, ECopyCardPath(aUniqueID, aFiscal, aInternal, aReportNo), false);
    // The file is stored under the name asked for, whatever the answer called it.
    f.FileName = name;
    return f;
}

namespace
{

// Day, month and year, zero-padded to two, two and four digits, so day 5 and month 3 give "0503"
// followed by the four-digit year.
QByteArray SearchDate(TDateTime aDate)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(aDate, y, m, d);
    return QByteArray::number(d).rightJustified(2, '0') + QByteArray::number(m).rightJustified(2, '0') +
           QByteArray::number(y).rightJustified(4, '0');
}

} // namespace

// Only aFromNo is looked up; aToNo is always left at 0. The fiscal memory is asked first, and the
// electronic copy's own search is used only when it cannot tell.
bool TPrinterECopy::ECopyGetReportRange(TDateTime aFromDate, TDateTime aToDate, int &aFromNo, int &aToNo)
{
    aFromNo = 0;
    aToNo = 0;
    try {
        if (const auto first = FLine.ECopyFirstReportFromFM(aFromDate)) {
            // Whole days are compared, so the time of day on either side does not matter. A first
            // report after aToDate means the range holds none, and false is returned.
            const double day = std::floor(first->Date);
            if (day < std::floor(aFromDate) || day > std::floor(aToDate))
                return false;
            aFromNo = first->Number;
            return true;
        }
        return ECopySearchDates(aFromDate, aToDate, aFromNo);
    } catch (const EPelmarError &e) {
        if (FLine.ECopyUserCancelled())
            throw;
        const QString text =
            QStringLiteral("Wyszukiwanie raportów z zakresu dat nie powiodło się: ") + e.message();
        Logger().Log(QStringLiteral("ECopyGetReportRange"), text);
        throw EPelmarError(text);
    }
}

bool TPrinterECopy::ECopySearchDates(TDateTime aFromDate, TDateTime aToDate, int &aFromNo)
{
    // Asked again like a lost packet: an answer that does not come or does not read is never
    // taken for "no report in the range".
    QString problem;
    // Limits.Repeats + 1 requests at most: with Repeats 2 the search is sent three times before
    // the last problem is raised.
    for (int attempt = 0; attempt <= Limits.Repeats; ++attempt) {
        ECopyRead(eckDateSearch, SearchDate(aFromDate), SearchDate(aToDate), ecoStart, {}, ecmEscaped, false);
        const QByteArray frame = FLine.ECopyReadFrame(40960, TimeoutMs);
        if (frame.isEmpty()) {
            problem = QStringLiteral("brak odpowiedzi drukarki.");
            continue;
        }
        if (!ECopyFrameValid(frame)) {
            problem = QStringLiteral("błędna suma kontrolna odpowiedzi drukarki.");
            continue;
        }
        const auto answer = ParseECopyAnswer(frame);
        if (!answer) {
            problem = QStringLiteral("błędna odpowiedź drukarki.");
            continue;
        }
        // The printer names the first report of the range, or something that is not a number
        // ("brak") when it holds none.
        bool ok = false;
        // The report number is the first four characters of the name: "0123..." gives 123. A name
        // that does not convert means no report, not an error.
        const int n = answer->FileName.left(4).toInt(&ok);
        if (!ok || n < 0)
            return false;
        aFromNo = n;
        return true;
    }
    // Only reached when every attempt failed, and it carries the reason of the last one.
    throw EPelmarError(problem);
}

} // namespace pelmar
