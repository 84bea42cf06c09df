/*
 * Converts between TDateTime and QDate, QDateTime or separate fields, and reads and writes the
 * fixed date and time texts of devices. TDateTime is a double that counts days from the day
 * kEpochJulian marks, with the time of day as its fraction. Dates before that day are negative and
 * their time part counts away from zero, which ComposeDateTime, DateOf, TimeOf and ToQDate all
 * keep. The Try encoders return false where EncodeDate and EncodeTime raise EConvertError.
 */
#include "core/common/DateTimeUtils.h"

#include "core/common/Errors.h"
#include "core/common/TextValues.h"

#include "core/common/Errors.h"

#include <algorithm>
#include <cmath>

namespace pelmar
{

namespace
{

const qint64 kEpochJulian = QDate(1899, 12, 30).toJulianDay();
constexpr double kMSecPerDay = 86400000.0;

} // namespace

// Years outside 1 to 9999, and days QDate::isValid rejects such as day 31 of month 4, give false.
bool TryEncodeDate(int aYear, int aMonth, int aDay, TDateTime &aResult)
{
    if (aYear < 1 || aYear > 9999 || !QDate::isValid(aYear, aMonth, aDay))
        return false;
    aResult = static_cast<double>(QDate(aYear, aMonth, aDay).toJulianDay() - kEpochJulian);
    return true;
}

bool TryEncodeTime(int aHour, int aMin, int aSec, int aMSec, TDateTime &aResult)
{
    if (aHour < 0 || aHour > 23 || aMin < 0 || aMin > 59 || aSec < 0 || aSec > 59 || aMSec < 0 || aMSec > 999)
        return false;
    // 07:30 is 27000000 ms of 86400000, so 0.3125.
    aResult = (((aHour * 60.0 + aMin) * 60.0 + aSec) * 1000.0 + aMSec) / kMSecPerDay;
    return true;
}

TDateTime EncodeDate(int aYear, int aMonth, int aDay)
{
    TDateTime r = 0;
    if (!TryEncodeDate(aYear, aMonth, aDay, r))
        throw EConvertError(QStringLiteral("Invalid argument to date encode"));
    return r;
}

TDateTime EncodeTime(int aHour, int aMin, int aSec, int aMSec)
{
    TDateTime r = 0;
    if (!TryEncodeTime(aHour, aMin, aSec, aMSec, r))
        throw EConvertError(QStringLiteral("Invalid argument to time encode"));
    return r;
}

TDateTime ComposeDateTime(TDateTime aDate, TDateTime aTime)
{
    // For a negative date the time is subtracted: day -1 at 06:00 becomes -1.25, and from that
    // DateOf gives -1 and TimeOf 0.25.
    return aDate < 0 ? aDate - aTime : aDate + aTime;
}

TDateTime EncodeDateTime(int aYear, int aMonth, int aDay, int aHour, int aMin, int aSec, int aMSec)
{
    return ComposeDateTime(EncodeDate(aYear, aMonth, aDay), EncodeTime(aHour, aMin, aSec, aMSec));
}

TDateTime DateOf(TDateTime aValue)
{
    return std::trunc(aValue);
}

TDateTime TimeOf(TDateTime aValue)
{
    return std::fabs(aValue - std::trunc(aValue));
}

void DecodeDate(TDateTime aValue, int &aYear, int &aMonth, int &aDay)
{
    const QDate d = ToQDate(aValue);
    aYear = d.year();
    aMonth = d.month();
    aDay = d.day();
}

void DecodeTime(TDateTime aValue, int &aHour, int &aMin, int &aSec, int &aMSec)
{
    // Round to the millisecond first so that 07:30 does not come back as 07:29:59.999.
    qint64 ms = std::llround(TimeOf(aValue) * kMSecPerDay);
    // Rounding just before midnight can reach a whole day, and clamping keeps the hour at 23
    // instead of 24.
    if (ms >= static_cast<qint64>(kMSecPerDay))
        ms = static_cast<qint64>(kMSecPerDay) - 1;
    aHour = static_cast<int>(ms / 3600000);
    aMin = static_cast<int>(ms / 60000 % 60);
    aSec = static_cast<int>(ms / 1000 % 60);
    aMSec = static_cast<int>(ms % 1000);
}

QDate ToQDate(TDateTime aValue)
{
    // trunc, as in DateOf, so -1.25 falls on day -1.
    return QDate::fromJulianDay(kEpochJulian + static_cast<qint64>(std::trunc(aValue)));
}

QDateTime ToQDateTime(TDateTime aValue)
{
    int h = 0, n = 0, s = 0, z = 0;
    DecodeTime(aValue, h, n, s, z);
    return QDateTime(ToQDate(aValue), QTime(h, n, s, z));
}

TDateTime FromQDate(const QDate &aDate)
{
    return static_cast<double>(aDate.toJulianDay() - kEpochJulian);
}

TDateTime FromQDateTime(const QDateTime &aDateTime)
{
    const QTime t = aDateTime.time();
    return ComposeDateTime(FromQDate(aDateTime.date()),
                           EncodeTime(t.hour(), t.minute(), t.second(), t.msec()));
}

TDateTime Now()
{
    return FromQDateTime(QDateTime::currentDateTime());
}

// Reads the pattern from left to right. Text in single or double quotes is copied without the
// quotes, and an unclosed quote takes the rest. Each run of d, m, y, h, n, s or z, in either case,
// prints one field, with m always the month and n the minute. Two or more letters pad to two
// digits, so 'h:nn' at 7:05 prints 7:05. y needs three letters for four digits, otherwise two; z
// needs three for three digits, otherwise one.
QString FormatDateTime(const QString &aPattern, TDateTime aValue)
{
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, z = 0;
    DecodeDate(aValue, y, m, d);
    DecodeTime(aValue, h, n, s, z);
    QString out;
    const qsizetype len = aPattern.size();
    qsizetype i = 0;
    auto run = [&](QChar c) {
        qsizetype k = i;
        while (k < len && aPattern[k].toLower() == c)
            ++k;
        return k - i;
    };
    auto num = [](int v, int width) { return QString::number(v).rightJustified(width, u'0'); };
    while (i < len) {
        const QChar c = aPattern[i];
        const QChar lc = c.toLower();
        if (c == u'\'' || c == u'"') {
            const qsizetype end = aPattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? len : end;
            out += aPattern.mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        const qsizetype r =
            (lc == u'd' || lc == u'm' || lc == u'y' || lc == u'h' || lc == u'n' || lc == u's' || lc == u'z')
                ? run(lc)
                : 0;
        if (r == 0) {
            out += c;
            ++i;
            continue;
        }
        switch (lc.unicode()) {
        case u'd':
            out += num(d, r >= 2 ? 2 : 1);
            break;
        case u'm':
            out += num(m, r >= 2 ? 2 : 1);
            break;
        case u'y':
            out += r >= 3 ? num(y, 4) : num(y % 100, 2);
            break;
        case u'h':
            out += num(h, r >= 2 ? 2 : 1);
            break;
        case u'n':
            out += num(n, r >= 2 ? 2 : 1);
            break;
        case u's':
            out += num(s, r >= 2 ? 2 : 1);
            break;
        case u'z':
            out += num(z, r >= 3 ? 3 : 1);
            break;
        default:
            break;
        }
        i += r;
    }
    return out;
}

QString FormatFiscalDate(TDateTime aValue)
{
    return FormatDateTime(QStringLiteral("dd-mm-yyyy"), aValue);
}

QString FormatFiscalDateTime(TDateTime aValue)
{
    return FormatDateTime(QStringLiteral("dd-mm-yyyy hh:nn"), aValue);
}

// ---------------------------------------------------------------------------------------------
// Dates and times of device text

namespace
{

[[noreturn]] void timeFormatError()
{
    throw EConvertError(QStringLiteral("Zły format czasu"));
}

int toInt(QByteArrayView aText, bool &aOk)
{
    int v = 0;
    aOk = TryStrToInt(AsBytes(aText), v);
    return v;
}

} // namespace

// Cuts fixed positions whatever the separators are: the day from 0, the month from 3 and the year
// from 6. A short text gives shorter or empty parts, and EncodeDate raises on an impossible date.
TDateTime ParseDate(QByteArrayView aText)
{
    const QByteArrayView s = TrimView(aText);
    auto part = [&](qsizetype aFrom, qsizetype aLen) {
        const QByteArrayView p =
            aFrom < s.size() ? s.sliced(aFrom, qMin(aLen, s.size() - aFrom)) : QByteArrayView();
        return StrToInt(AsBytes(p));
    };
    const int day = part(0, 2);
    const int month = part(3, 2);
    const int year = part(6, 4);
    return EncodeDate(year, month, day);
}

// Reads hours and minutes on either side of the first colon, with any number of digits each, and
// sets seconds to zero: ' 7:30 ' gives 0.3125. A missing colon, a bad number or a value out of
// range raises 'Zły format czasu'.
TDateTime ParseTime(QByteArrayView aText)
{
    const QByteArrayView s = TrimView(aText);
    const qsizetype colon = s.indexOf(':');
    if (colon < 0)
        timeFormatError();
    bool ok1 = false, ok2 = false;
    const int h = toInt(s.first(colon), ok1);
    const int m = toInt(s.sliced(colon + 1), ok2);
    TDateTime t = 0;
    if (!ok1 || !ok2 || !TryEncodeTime(h, m, 0, 0, t))
        timeFormatError();
    return t;
}

namespace
{

// Takes dd-mm-yyyy hh:nn by position, as FormatFiscalDateTime writes it, without checking the
// separators.
TDateTime parseDateTime(const QByteArray &aText)
{
    // The fields in place (as mid() cuts them, without its copies).
    const auto field = [&aText](qsizetype aPos, qsizetype aLen) {
        // Clamping turns a short text into short or empty fields instead of reads past its end;
        // the views point into aText, which outlives them.
        aPos = std::min(aPos, aText.size());
        return QByteArray::fromRawData(aText.constData() + aPos, std::min(aLen, aText.size() - aPos));
    };
    const int day = StrToInt(field(0, 2));
    const int month = StrToInt(field(3, 2));
    const int year = StrToInt(field(6, 4));
    const int hour = StrToInt(field(11, 2));
    const int minute = StrToInt(field(14, 2));
    // All five fields zero, as in '00-00-0000 00:00', means no date: 0 is returned instead of
    // raising in EncodeDateTime.
    if (day == 0 && month == 0 && year == 0 && hour == 0 && minute == 0)
        return 0;
    return EncodeDateTime(year, month, day, hour, minute, 0, 0);
}

} // namespace

// Any EPelmarError from the fields or the encoding gives aDefault.
TDateTime ParseDateTimeLenient(const QByteArray &aText, TDateTime aDefault)
{
    try {
        return parseDateTime(aText);
    } catch (const EPelmarError &) {
        return aDefault;
    }
}

// EncodeDate(0, 0, 0) always raises because year 0 is out of range, so 0 gets the same error as an
// impossible date. A text naming the epoch day at midnight also comes to 0 and is refused the same
// way.
TDateTime ParseDateTimeStrict(const QByteArray &aText)
{
    const TDateTime v = parseDateTime(aText);
    if (v == 0) // the all-zero date has no calendar day
        return EncodeDate(0, 0, 0);
    return v;
}

} // namespace pelmar
