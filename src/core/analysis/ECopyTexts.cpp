// Unit uECopyTexts: printout lines, markers and their text helpers.
#include "core/analysis/ECopyTexts.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

namespace pelmar
{

namespace
{

// Wraps TryStrToInt for a view. aOk tells whether the text was a number, and the result is
// meaningful only when it is true.
int toInt(QByteArrayView aText, bool &aOk)
{
    int v = 0;
    aOk = TryStrToInt(AsBytes(aText), v);
    return v;
}

// Blank[b] is true for each byte BlankMarkersInPlace turns into a blank. Every other entry stays
// false from the value-initialised array.
struct TMarkerTable {
    std::array<bool, 256> Blank{};
    TMarkerTable()
    {
        static constexpr unsigned char kMarkers[] = {
            0xA0, 0xA8, 0xAB, 0xB4, 0xB7, 0xB8, 0xBB, 0xA1, 0xAC, 0xB0, 0xA9, 0xA4, 0x86, 0xA7, 0xA6, 0x91,
            0x85, 0xF8, 0xF6, 0xB1, 0xB2, 0xBD, 0xB6, 0xF7, 0x9B, 0x95, 0xB5, 0xBA, 0x93,
            // the capitals of ř, ö and ş: the replacement ignores letter case
            0xD8, 0xD6, 0xAA};
        for (const unsigned char b : kMarkers)
            Blank[b] = true;
    }
};

// Built on first use as a function-local static; C++ makes that first construction thread-safe,
// and later calls share it.
const TMarkerTable &markerTable()
{
    static const TMarkerTable t;
    return t;
}

// Upper maps each Windows-1250 byte to its capital by a round trip through Unicode: decode,
// toUpper, then encode again.
struct TUpperTable {
    std::array<char, 256> Upper{};
    TUpperTable()
    {
        for (int b = 0; b < 256; ++b) {
            const char c = static_cast<char>(b);
            const QChar u = cp1250ToUnicode(c).toUpper();
            const char back = unicodeToCp1250(u);
            // An encoder answer of '?' for anything other than '?' itself is taken to mean the
            // capital has no Windows-1250 byte, so the byte is kept. 'a' becomes 'A', and '?'
            // stays '?'.
            Upper[b] = (back == '?' && u != QChar(u'?')) ? c : back;
        }
    }
};

const TUpperTable &upperTable()
{
    static const TUpperTable t;
    return t;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TPrintoutLines

TPrintoutLines TPrintoutLines::FromData(QByteArray aData)
{
    // The buffer is moved in and split once; every span indexes into it.
    TPrintoutLines r;
    r.FData = std::move(aData);
    r.split();
    return r;
}

void TPrintoutLines::LoadFile(const QString &aFileName)
{
    QFile f(aFileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Nie można otworzyć pliku %1").arg(aFileName));
    const qint64 size = f.size();
    FSpans.clear();
    // A size in range is read straight into FData and then trimmed to the bytes actually read. A
    // size of zero or less, or one above the limit, falls back to readAll.
    if (size <= 0 || size > std::numeric_limits<qsizetype>::max() / 2) {
        FData = f.readAll();
    } else {
        FData.resize(static_cast<qsizetype>(size)); // keeps the capacity of an unshared buffer
        const qint64 got = f.read(FData.data(), size);
        if (got < 0)
            throw EInOutError(QStringLiteral("Błąd odczytu pliku %1").arg(aFileName));
        FData.resize(static_cast<qsizetype>(got));
    }
    // A device error that read() did not report as -1 still throws after the data was taken.
    if (f.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Błąd odczytu pliku %1").arg(aFileName));
    split();
}

void TPrintoutLines::split()
{
    FSpans.clear();
    const char *base = FData.constData();
    const qsizetype n = FData.size();
    // The reserve guesses one line per 40 bytes, plus 16.
    FSpans.reserve(static_cast<size_t>(n / 40 + 16));
    qsizetype pos = 0;
    while (pos < n) {
        // Each pass takes the stretch up to the next LF, or to the data's end, and cuts it at
        // every CR inside.
        const void *nlp = std::memchr(base + pos, '\n', static_cast<size_t>(n - pos));
        const qsizetype nl = nlp ? static_cast<const char *>(nlp) - base : n;
        // A CR alone also ends a line.
        qsizetype start = pos;
        for (;;) {
            const void *crp = std::memchr(base + start, '\r', static_cast<size_t>(nl - start));
            if (!crp)
                break;
            const qsizetype cr = static_cast<const char *>(crp) - base;
            FSpans.push_back({start, cr - start});
            start = cr + 1;
            // A CR right before the LF means the LF adds no second, empty line. For "a\r\nb\n" the
            // spans are {0,1} and {3,1}.
            if (start == nl) { // CR LF
                start = -1;
                break;
            }
        }
        // The rest after the last CR is pushed when it is non-empty or an LF ends it. So "a\n\nb"
        // gives an empty middle line, while a final LF adds nothing.
        if (start >= 0 && (start < nl || nl < n))
            FSpans.push_back({start, nl - start});
        pos = nl + 1;
    }
}

TPrintoutLines TPrintoutLines::FromList(const QByteArrayList &aLines)
{
    TPrintoutLines r;
    // Lines are concatenated with no separators, and each span records where its line starts.
    // Data() then holds the lines run together.
    qsizetype total = 0;
    for (const QByteArray &l : aLines)
        total += l.size();
    r.FData.reserve(total);
    r.FSpans.reserve(static_cast<size_t>(aLines.size()));
    for (const QByteArray &l : aLines) {
        r.FSpans.push_back({r.FData.size(), l.size()});
        r.FData.append(l);
    }
    return r;
}

QByteArrayView TPrintoutLines::At(qsizetype aIndex) const
{
    if (aIndex < 0 || aIndex >= Count())
        throw EListError(QStringLiteral("Numer wiersza poza zakresem (%1)").arg(aIndex));
    return (*this)[aIndex];
}

// Copies every line out of the shared buffer, cut lines as their kept part.
QByteArrayList TPrintoutLines::ToList() const
{
    QByteArrayList r;
    r.reserve(Count());
    for (qsizetype i = 0; i < Count(); ++i)
        r.append((*this)[i].toByteArray());
    return r;
}

qsizetype TPrintoutLines::IndexOfLineContaining(QByteArrayView aNeedle, qsizetype aFrom) const
{
    // An aFrom below 0 is treated as 0.
    if (aFrom < 0)
        aFrom = 0;
    if (aFrom >= Count())
        return -1;
    // One search over the whole buffer, then the line that holds the match; a match in a cut
    // prefix or across lines does not count.
    const QByteArrayView all(FData);
    qsizetype pos = FSpans[static_cast<size_t>(aFrom)].Offset;
    for (;;) {
        const qsizetype m = all.indexOf(aNeedle, pos);
        if (m < 0)
            return -1;
        // upper_bound finds the first span from aFrom on that starts after m; the span before it
        // is the line starting at or before the match. The match counts only if it ends within
        // that span's length. Otherwise the search resumes one byte after m, so overlapping
        // matches are still tried.
        auto it = std::upper_bound(FSpans.begin() + aFrom, FSpans.end(), m,
                                   [](qsizetype v, const TSpan &s) { return v < s.Offset; });
        if (it != FSpans.begin() + aFrom) {
            const TSpan &s = *(it - 1);
            if (m + aNeedle.size() <= s.Offset + s.Length)
                return (it - 1) - FSpans.begin();
        }
        pos = m + 1;
    }
}

qsizetype TPrintoutLines::LastIndexOfLineContaining(char aChar) const
{
    // Scans from the last line backwards; empty or fully cut lines are skipped.
    for (qsizetype i = Count() - 1; i >= 0; --i) {
        const TSpan &s = FSpans[static_cast<size_t>(i)];
        if (s.Length > 0 && std::memchr(FData.constData() + s.Offset, aChar, static_cast<size_t>(s.Length)))
            return i;
    }
    return -1;
}

void TPrintoutLines::CutPrefix(qsizetype aPrefix, qsizetype aKeep)
{
    // Only the spans change; Data() still holds the full file. A line no longer than aPrefix
    // becomes empty, and the others start aPrefix later and keep at most aKeep bytes, a negative
    // aKeep counting as 0. CutPrefix(4, 20) on a 30-byte line keeps its bytes 4 to 23.
    for (TSpan &s : FSpans) {
        if (s.Length <= aPrefix) {
            s.Length = 0;
            continue;
        }
        s.Offset += aPrefix;
        s.Length = qMin(s.Length - aPrefix, qMax<qsizetype>(aKeep, 0));
    }
}

void TPrintoutLines::BlankAllMarkers()
{
    // data() detaches a shared QByteArray first, so the blanks stay in this list. Only bytes
    // inside spans change, so prefixes cut by CutPrefix keep their markers.
    char *d = FData.data();
    for (const TSpan &s : FSpans)
        BlankMarkersInPlace(d + s.Offset, s.Length);
}

// ---------------------------------------------------------------------------------------------
// Small text helpers

char UpperCp1250(char aChar)
{
    return upperTable().Upper[static_cast<unsigned char>(aChar)];
}

QByteArray UpperCaseCp1250(QByteArrayView aText)
{
    // Each byte is mapped through the table; the length stays the same.
    const auto &t = upperTable().Upper;
    QByteArray r(aText.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < aText.size(); ++i)
        r[i] = t[static_cast<unsigned char>(aText[i])];
    return r;
}

bool ContainsUpper(QByteArrayView aText, QByteArrayView aUpperNeedle)
{
    // An empty needle is contained in any text.
    if (aUpperNeedle.isEmpty())
        return true;
    const auto &t = upperTable().Upper;
    // n is negative when the needle is longer than the text, and the loop then does not run. Only
    // the text is capitalised, so a small letter in the needle that has a capital never matches.
    const qsizetype n = aText.size() - aUpperNeedle.size();
    for (qsizetype i = 0; i <= n; ++i) {
        qsizetype k = 0;
        while (k < aUpperNeedle.size() && t[static_cast<unsigned char>(aText[i + k])] == aUpperNeedle[k])
            ++k;
        if (k == aUpperNeedle.size())
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Display transformations

void BlankMarkersInPlace(char *aData, qsizetype aLength)
{
    const auto &t = markerTable().Blank;
    bool endMark = false;
    for (qsizetype i = 0; i < aLength; ++i) {
        const auto b = static_cast<unsigned char>(aData[i]);
        // A 0x87 at index 0 does not mark the line, and since it is not in the table it stays in
        // the output.
        if (t[b])
            aData[i] = ' ';
        else if (b == 0x87 && i > 0)
            endMark = true;
    }
    // The whole length is blanked after the loop, so the marker and everything before it go too.
    if (endMark)
        std::memset(aData, ' ', static_cast<size_t>(aLength));
}

QByteArray BlankMarkers(QByteArrayView aLine)
{
    // Works on a copy, so aLine is left untouched.
    QByteArray r = aLine.toByteArray();
    BlankMarkersInPlace(r.data(), r.size());
    return r;
}

QByteArrayList CollapseGraphics(const QByteArrayList &aLines)
{
    QByteArrayList r;
    r.reserve(aLines.size());
    bool open = false;
    qsizetype width = 0;
    QByteArray data;
    // The rows of one graphic are the consecutive lines holding mk::Graphics. The text after the
    // marker is trimmed and appended, and width is the trimmed length of the first row.
    for (const QByteArray &line : aLines) {
        const qsizetype p = line.indexOf(mk::Graphics);
        if (p >= 0) {
            const QByteArrayView row = TrimView(QByteArrayView(line).sliced(p + 1));
            if (!open) {
                open = true;
                width = row.size();
                data.clear();
            }
            data.append(row.data(), row.size());
            continue;
        }
        // The first line without the marker closes the graphic, and the collapsed line goes in
        // before it. A width of 12 gives the prefix "#!#%$012 ".
        if (open) {
            open = false;
            QByteArray g = QByteArrayLiteral("#!#%$");
            g.append(QByteArray::number(width).rightJustified(3, '0'));
            g.append(' ');
            g.append(data);
            r.append(g);
        }
        r.append(line);
    }
    return r;
}

bool TMonoBitmap::Pixel(int aX, int aY) const
{
    // Outside the picture a pixel reads as white.
    if (aX < 0 || aY < 0 || aX >= Width || aY >= Height)
        return false;
    // Row aY starts at aY * BytesPerRow(); pixel aX sits in byte aX / 8 at bit 7 - aX % 8.
    const auto b = static_cast<unsigned char>(Rows[aY * BytesPerRow() + aX / 8]);
    return (b >> (7 - aX % 8)) & 1;
}

QByteArray TMonoBitmap::ToStream() const
{
    if (IsEmpty())
        return {};
    // The header is "P4", the width and the height; the packed rows follow as they are, already in
    // PBM bit order.
    QByteArray s = "P4\n" + QByteArray::number(Width) + ' ' + QByteArray::number(Height) + '\n';
    s.append(Rows);
    return s;
}

TMonoBitmap DecodeGraphicsLine(QByteArrayView aLine)
{
    TMonoBitmap bmp;
    // The prefix may sit anywhere in the line. Its next three characters give the number of
    // hexadecimal digits per row, and the data starts after the blank at p + 9.
    const qsizetype p = aLine.indexOf(QByteArrayView("#!#%$"));
    if (p < 0)
        return bmp;
    bool ok = false;
    const QByteArrayView w = aLine.sliced(p + 5, qMin<qsizetype>(3, aLine.size() - p - 5));
    const int width = toInt(w, ok);
    if (!ok || width <= 0)
        return bmp;
    const QByteArrayView data = aLine.size() > p + 9 ? aLine.sliced(p + 9) : QByteArrayView();
    // Trailing digits short of a full row are dropped; fewer digits than one row give an empty
    // picture.
    const qsizetype rows = data.size() / width;
    if (rows == 0)
        return bmp;
    // Each digit is four pixels wide. For "#!#%$002 F0A5" the picture is 8 by 2, with one byte a
    // row: 0xF0, then 0xA5.
    bmp.Width = width * 4;
    bmp.Height = static_cast<int>(rows);
    const int bpr = bmp.BytesPerRow();
    bmp.Rows = QByteArray(bpr * bmp.Height, '\0');
    char *out = bmp.Rows.data();
    for (int r = 0; r < bmp.Height; ++r) {
        for (int d = 0; d < width; ++d) {
            const char c = data[r * width + d];
            int nibble = 0; // a digit that is not hexadecimal stays white
            if (c >= '0' && c <= '9')
                nibble = c - '0';
            else if (c >= 'A' && c <= 'F')
                nibble = c - 'A' + 10;
            else if (c >= 'a' && c <= 'f')
                nibble = c - 'a' + 10;
            // four pixels per digit, the high bit leftmost
            const int x = d * 4;
            // x % 8 is 0 or 4, so a digit at an even index fills the high nibble of its byte and
            // the next one the low nibble.
            out[r * bpr + x / 8] = static_cast<char>(out[r * bpr + x / 8] | (nibble << (4 - x % 8)));
        }
    }
    return bmp;
}

QByteArrayList AddCopyMarks(const QByteArrayList &aLines)
{
    QByteArrayList r;
    if (aLines.isEmpty())
        return r;
    const qsizetype l = aLines.first().size();
    // The mark is centred against the first line's length. For a 40-byte first line, (40 - 9) / 2
    // = 15 blanks precede the nine characters of "K O P I A"; a first line shorter than 9 gives
    // none.
    const QByteArray mark = QByteArray(qMax<qsizetype>((l - 9) / 2, 0), ' ') + "K O P I A";
    static constexpr const char *kTitles[] = {"P A R A G O N   F I S K A L N Y",
                                              "F I S K A L N Y   D O B O W Y", "F A K T U R A",
                                              "R A P O R T   F I S K A L N Y   D O B O W Y"};
    r.reserve(aLines.size() + 8);
    for (const QByteArray &line : aLines) {
        r.append(line);
        // The last title contains the second one, so a daily report title line matches both; the
        // break keeps it to one mark per line.
        for (const char *t : kTitles)
            if (line.contains(t)) {
                r.append(mark);
                break;
            }
    }
    return r;
}

} // namespace pelmar
