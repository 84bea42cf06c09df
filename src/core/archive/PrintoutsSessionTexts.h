/*
 * Inline helpers for CP1250 byte text: numbers padded to a fixed width, a short date in the
 * locale's form, and raw bytes split into lines and decoded to Unicode.
 */
#pragma once

// Texts the printouts session's source files share.

#include "core/common/DateTimeUtils.h"
#include "core/common/FormatSettings.h"
#include "core/common/TextCodecs.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QStringList>

namespace pelmar::sessiontexts
{

// Pads on the left to eleven columns and never cuts, so 42 becomes nine spaces then "42".
inline QByteArray Number11(int aValue)
{
    return QByteArray::number(aValue).rightJustified(11, ' ');
}

// "%*s": right-aligned to the width, never cut.
inline QByteArray RightAligned(const QByteArray &aText, int aWidth)
{
    return aText.size() >= aWidth ? aText : QByteArray(aWidth - aText.size(), ' ') + aText;
}

inline QByteArray ShortDate(TDateTime aDate)
{
    return unicodeToCp1250(ToQDate(aDate).toString(FormatSettings().ShortDateFormat));
}

// Drops a CR before each LF, so CRLF and LF files give the same lines; the empty piece after a
// final line end is removed, so "a\r\nb\r\n" gives two lines.
inline QByteArrayList SplitLines(const QByteArray &aData)
{
    QByteArrayList lines = aData.split('\n');
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

inline QStringList Decode(const QByteArrayList &aLines)
{
    QStringList out;
    out.reserve(aLines.size());
    for (const QByteArray &l : aLines)
        out << cp1250ToUnicode(l);
    return out;
}

} // namespace pelmar::sessiontexts
