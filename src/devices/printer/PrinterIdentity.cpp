/*
 * Asks the printer who it is: its unique number, version and fiscal-memory summary. Each reader
 * clears the line, writes a short command and takes the checksummed answer body from
 * ReadAnswerBody, then hands that body to a static parser. Because the parsers take plain bodies,
 * they can be run on stored answers without a printer. ReadVersion also measures how long the
 * answer took and keeps the fiscal and application versions in FiscVersion and ApplVersion.
 */
#include "devices/printer/FiscalPrinter.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/StrUtils.h"
#include "core/common/TextValues.h"

#include <QElapsedTimer>

namespace pelmar
{

QByteArray TFPrinter::ParseUniqueNo(const QByteArray &aBody)
{
    // The last '/' is used, so slashes earlier in the body do not matter.
    const qsizetype slash = aBody.lastIndexOf('/');
    if (slash < 0)
        return {};
    // At most 11 bytes are taken, fewer when the body ends sooner.
    return aBody.mid(slash + 1, 11);
}

QByteArray TFPrinter::ParseVersion(const QByteArray &aBody, bool aPosNet, QByteArray *aFiscVersion,
                                   QByteArray *aApplVersion)
{
    // PosNet answers are marked "#R", others "#V". Without the marker an empty text is returned
    // and the version fields are left as they were.
    const QByteArray marker = aPosNet ? QByteArray("#R") : QByteArray("#V");
    const qsizetype at = aBody.indexOf(marker);
    if (at < 0)
        return {};
    QByteArray text = aBody.mid(at + 2);
    // The text ends at the first ESC, which drops the frame end if one is still present.
    const qsizetype esc = text.indexOf(ESC);
    if (esc >= 0)
        text.truncate(esc);
    if (!aPosNet) {
        // Non-PosNet text is split on '/': "1.02/3.4" gives "1.02" and "3.4", and text without a
        // slash gives an empty application version.
        const QList<QByteArray> parts = text.split('/');
        if (aFiscVersion)
            *aFiscVersion = parts.value(0);
        if (aApplVersion)
            *aApplVersion = parts.size() > 1 ? parts.at(1) : QByteArray();
    }
    return text;
}

// The positions are 1-based: year 1-4, month 6-7, day 9-10, hour 12-13, minute 15-16, second
// 18-19. The characters between them are not checked. Text shorter than 19 bytes, any field that
// is not a number, or a date or time that cannot be encoded gives 0.
TDateTime TFPrinter::ParseFixedDateTime(const QByteArray &aText)
{
    if (aText.size() < 19)
        return 0;
    auto number = [&](int aFrom, int aLen, int &aValue) {
        bool ok = false;
        aValue = aText.mid(aFrom - 1, aLen).toInt(&ok);
        return ok;
    };
    int y, mo, d, h, mi, s;
    if (!number(1, 4, y) || !number(6, 2, mo) || !number(9, 2, d) || !number(12, 2, h) ||
        !number(15, 2, mi) || !number(18, 2, s))
        return 0;
    TDateTime date = 0, time = 0;
    if (!TryEncodeDate(y, mo, d, date) || !TryEncodeTime(h, mi, s, 0, time))
        return 0;
    return date + time;
}

TFiscalMemoryInfo TFPrinter::ParseFiscalMemoryInfo(const QByteArray &aBody)
{
    static const QByteArray cr("\r");
    TFiscalMemoryInfo info;
    // The fields are read in the order the answer gives them, each ended by a CR, so adding or
    // moving one here moves every later field.
    NextToken(aBody, QByteArray("$I"));
    info.MemorySize = StrToInt(NextToken(cr));
    info.RecordSize = StrToInt(NextToken(cr));
    const int state = StrToInt(NextToken(cr));
    // An unknown state raises EConvertError before the remaining fields are read.
    if (state < fsNonFiscal || state > fsFiscalClose)
        throw EConvertError(QStringLiteral("Nieznany stan pamięci fiskalnej: %1").arg(state));
    info.FiscalState = TFiscalState(state);
    info.UniqueNO = NextToken(cr);
    info.NIP = NextToken(cr);
    info.MaxRecordsCount = StrToInt(NextToken(cr));
    info.RecordsCount = StrToInt(NextToken(cr));
    info.MaxReportCount = StrToInt(NextToken(cr));
    info.DailyReportCount = StrToInt(NextToken(cr));
    info.MaxRamResetCount = StrToInt(NextToken(cr));
    info.RamResetCount = StrToInt(NextToken(cr));
    info.MaxPTUChangeCount = StrToInt(NextToken(cr));
    info.PTUChangeCount = StrToInt(NextToken(cr));
    info.MaxCurrencyChangeCount = StrToInt(NextToken(cr));
    info.CurrencyChangeCount = StrToInt(NextToken(cr));
    info.FiscalizationDate = ParseFixedDateTime(NextToken(cr));
    info.FiscalCloseDate = ParseFixedDateTime(NextToken(cr));
    info.CurrencyName = NextToken(cr);
    return info;
}

QByteArray TFPrinter::ReadPrinterUniqueNo()
{
    ResetCommunication();
    // Mode 2 frames the command without a checksum.
    Write("#u", 2);
    return ParseUniqueNo(ReadAnswerBody(1024));
}

void TFPrinter::ReadVersion(bool aPosNet, QByteArray &aVersionText, qint64 &aTime)
{
    ResetCommunication();
    if (aPosNet)
        Write("#v", 2);
    else
        Write("1$v", 3);
    // aTime is the milliseconds from after the command was sent until the answer was read and its
    // checksum checked.
    QElapsedTimer timer;
    timer.start();
    const QByteArray body = ReadAnswerBody(256);
    aTime = timer.elapsed();
    aVersionText = ParseVersion(body, aPosNet, &FiscVersion, &ApplVersion);
}

TFiscalMemoryInfo TFPrinter::ReadFiscalMemoryInfo()
{
    // Stale bytes of an earlier answer would be read as this one.
    ResetCommunication();
    Write("1$i", 3);
    return ParseFiscalMemoryInfo(ReadAnswerBody(2048));
}

} // namespace pelmar
