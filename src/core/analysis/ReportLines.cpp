// Unit uDailyReportFormatter: report lines: the texts they are made of and the line primitives.

#include "core/analysis/ReportLines.h"

#include "core/analysis/DailyReportFormatter.h"

#include "core/analysis/ECopyTexts.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/Errors.h"
#include "core/common/FormatSettings.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"

#include <QDate>

#include <limits>

namespace pelmar::reportlines
{

// What "read" means for record fields: 0 for an empty text or one that is not a number.
TAmount readAmount(const QByteArray &aText)
{
    return ParseCurrencyTextDef(aText, 0);
}

// The value of a rate text; false for a text that is not a number.
bool rateValue(const QByteArray &aTax, TAmount &aValue)
{
    // The lowest TAmount marks "not a number", so a text whose value is exactly that minimum also
    // gives false.
    constexpr TAmount noValue = std::numeric_limits<TAmount>::min();
    aValue = ParseCurrencyTextDef(aTax, noValue);
    return aValue != noValue;
}

void addAmountText(QByteArray &aField, TAmount aValue)
{
    // An empty or unreadable field counts as 0, so the first addition simply writes aValue's text.
    aField = AmountToText(readAmount(aField) + aValue);
}

qint64 readCount(const QByteArray &aText)
{
    qint64 v = 0;
    // A text that fails to parse, including an empty one, reads as 0.
    return TryStrToInt64(aText, v) ? v : 0;
}

void addCount(QByteArray &aField, const QByteArray &aValue)
{
    // Both sides read through readCount, so an unreadable value adds nothing: field "3" plus value
    // "x" stays "3", and an empty field plus "5" becomes "5".
    aField = QByteArray::number(readCount(aField) + readCount(aValue));
}

// ---- texts ---------------------------------------------------------------------------------

QByteArray letter(int aIndex)
{
    return QByteArray(1, RateLetter(aIndex));
}

// "%4.4d"
QByteArray number4(qint64 aValue)
{
    // Only the magnitude is padded, and the sign goes in front: -7 gives "-0007". Longer values
    // are not cut, so 12345 stays "12345".
    const QByteArray digits = QByteArray::number(aValue < 0 ? -aValue : aValue).rightJustified(4, '0');
    return aValue < 0 ? '-' + digits : digits;
}

// "%10d %10d"
QByteArray twoNumbers(qint64 aFrom, qint64 aTo)
{
    // Each number is right-aligned in ten places and the two are joined by one space: 5 and 120
    // give nine spaces, "5", one space, seven spaces, "120". Wider numbers are not cut.
    return QByteArray::number(aFrom).rightJustified(10, ' ') + ' ' +
           QByteArray::number(aTo).rightJustified(10, ' ');
}

QByteArray dateText(TDateTime aValue)
{
    // Report lines are byte texts, so the fiscal date text is converted to CP1250.
    return unicodeToCp1250(FormatFiscalDate(aValue));
}

QByteArray dateTimeText(TDateTime aValue)
{
    return unicodeToCp1250(FormatFiscalDateTime(aValue));
}

QByteArray withoutLastChar(QByteArray aText)
{
    // aText is taken by value, so the caller's text is unchanged; an empty text stays empty.
    aText.chop(1);
    return aText;
}

QByteArray periodTaxLabel(TTaxState aState, const QByteArray &aName)
{
    // A mixed state marks the label with a trailing '+'. Any state other than tax or mix gives an
    // empty label.
    switch (aState) {
    case tsTax:
        return "Kwota PTU " + aName;
    case tsMix:
        return "Kwota PTU " + aName + '+';
    default:
        return {};
    }
}

// The platform's date-and-time text: short date, long time; midnight shows the date alone.
QByteArray platformDateTimeText(TDateTime aValue)
{
    const TFormatSettings &fs = FormatSettings();
    QString s = ToQDate(aValue).toString(fs.ShortDateFormat);
    int h = 0, n = 0, sec = 0, ms = 0;
    DecodeTime(aValue, h, n, sec, ms);
    // The milliseconds are tested only to decide whether the time is midnight; the time shown has
    // hours, minutes and seconds, each two digits.
    if (h != 0 || n != 0 || sec != 0 || ms != 0) {
        const auto two = [](int v) { return QString::number(v).rightJustified(2, u'0'); };
        s += u' ' + two(h) + fs.TimeSeparator + two(n) + fs.TimeSeparator + two(sec);
    }
    return unicodeToCp1250(s);
}

TDateTime parseRangeDate(const QByteArray &aText)
{
    // The text is trimmed and decoded from CP1250 first. The platform short date is tried before
    // the fixed day-month-year form, and when neither parses, EConvertError is thrown with the
    // decoded text.
    const QString s = cp1250ToUnicode(Trim(aText));
    QDate d = QDate::fromString(s, FormatSettings().ShortDateFormat);
    if (!d.isValid())
        d = QDate::fromString(s, QStringLiteral("dd-MM-yyyy"));
    if (!d.isValid())
        throw EConvertError(QStringLiteral("'%1' nie jest poprawną datą").arg(s));
    return FromQDate(d);
}

bool isResetRecord(TFMRecordType aType)
{
    // Both reset record types count as a reset.
    return aType == fmrtRAMReset || aType == fmrtRAMReset2013;
}

} // namespace pelmar::reportlines

namespace pelmar
{

// ---- line primitives -----------------------------------------------------------------------

void TDailyReportFormatter::addLine(const QByteArray &aLine, bool aHeld)
{
    // In text mode, a line that is not held goes straight into FText with CRLF. A held line always
    // waits in FBufferedLines, and in list mode other lines go to FLines.
    if (FAsText && !aHeld) {
        FText.Append(aLine);
        FText.Append("\r\n");
        return;
    }
    (aHeld ? FBufferedLines : FLines).append(aLine);
}

void TDailyReportFormatter::AddSeparator(bool aHeld)
{
    // One separator shared by every line that shows it (a report over years has tens of
    // thousands).
    thread_local QByteArray separator;
    // A negative LineLen gives an empty separator. The cached text is rebuilt only when the width
    // changes.
    const qsizetype width = qMax(LineLen, 0);
    if (separator.isNull() || separator.size() != width)
        separator = QByteArray(width, '~');
    addLine(separator, aHeld);
}

void TDailyReportFormatter::AddCentred(const QByteArray &aText, bool aHeld)
{
    // The integer division centres text, rounding left: with LineLen 40 and an 11-character text,
    // indent is (40-11)/2 = 14.
    const qsizetype indent = (LineLen - aText.size()) / 2;
    if (FAsText && !aHeld) {
        FText.Append(' ', indent);
        FText.Append(aText);
        FText.Append("\r\n");
        return;
    }
    // Text as long as the line or longer is added as it is, with no indent.
    if (indent <= 0) {
        addLine(aText, aHeld);
        return;
    }
    QByteArray line;
    line.reserve(indent + aText.size());
    line.append(indent, ' ');
    line.append(aText);
    addLine(line, aHeld);
}

void TDailyReportFormatter::AddPair(const QByteArray &aLeft, const QByteArray &aRight, bool aHeld)
{
    // The gap is clamped at 0, so an overlong pair is simply joined: LineLen 40 with a 10- and an
    // 8-character text gives 22 spaces.
    const qsizetype gap = qMax<qsizetype>(LineLen - aLeft.size() - aRight.size(), 0);
    if (FAsText && !aHeld) {
        FText.Append(aLeft);
        FText.Append(' ', gap);
        FText.Append(aRight);
        FText.Append("\r\n");
        return;
    }
    QByteArray line;
    line.reserve(aLeft.size() + gap + aRight.size());
    line.append(aLeft);
    line.append(gap, ' ');
    line.append(aRight);
    addLine(line, aHeld);
}

void TDailyReportFormatter::AddAmount(const QByteArray &aLabel, TAmount aAmount, bool aHeld)
{
    AddPair(aLabel, FormatAmount(aAmount), aHeld);
}

void TDailyReportFormatter::FlushHeldLines()
{
    // Held lines come out in the order they were added, going to FText in text mode and to FLines
    // otherwise. Clearing the buffer afterwards means a second flush adds nothing.
    if (FAsText) {
        for (const QByteArray &line : std::as_const(FBufferedLines))
            addLine(line, false);
    } else {
        FLines.append(FBufferedLines);
    }
    FBufferedLines.clear();
}

} // namespace pelmar
