/*
 * Loads a whole electronic-copy file, takes the printout data at the place its header gives, reads
 * the control code written just after that data and compacts the header's unique number. Every
 * failure, from opening to a missing code, surfaces as one EPelmarError whose text starts the same
 * and adds the detail in parentheses.
 */
#include "core/archive/FileVerification.h"

#include "core/common/Errors.h"
#include "core/formats/IDFile.h"

#include <QFile>

namespace pelmar
{

namespace
{

[[noreturn]] void BadFile(const QString &aDetail)
{
    throw EPelmarError(QStringLiteral("Błędny plik lub brak dostępu") +
                       (aDetail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(aDetail)));
}

} // namespace

QByteArray CompactUniqueNo(const QByteArray &aText)
{
    QByteArray s = aText.trimmed();
    s.replace(' ', QByteArray());
    return s;
}

bool IsValidUniqueNo(const QByteArray &aCompact)
{
    return aCompact.size() == 11;
}

TFileVerificationData ReadFileForVerification(const QString &aFileName)
{
    QFile f(aFileName);
    if (!f.open(QIODevice::ReadOnly))
        BadFile(aFileName);
    const QByteArray all = f.readAll();
    f.close();
    TReportFileHeader h;
    try {
        ParseReportFileHeader(all, h);
    } catch (const EPelmarError &e) {
        BadFile(e.message());
    }
    // A header that points outside the file must not be taken on trust.
    if (h.DataSize < 0 || h.PrintoutDataPos < 0 || qint64(h.PrintoutDataPos) + h.DataSize > all.size())
        BadFile(QStringLiteral("dane wydruku poza plikiem"));
    TFileVerificationData d;
    d.Data = all.mid(h.PrintoutDataPos, h.DataSize);
    const QByteArray tail = all.mid(qint64(h.PrintoutDataPos) + h.DataSize, 100);
    const qsizetype colon = tail.indexOf(':');
    if (colon >= 0) {
        const qsizetype cr = tail.indexOf('\r', colon + 1);
        // Example: a tail "\r\nKOD: ab12\r\n" has its colon at 5 and CR at 11, so mid(6, 5) gives
        // " ab12", kept as "AB12"; without a CR the code runs to the end of the tail.
        d.HashCode = tail.mid(colon + 1, cr < 0 ? -1 : cr - colon - 1).trimmed().toUpper();
    }
    if (d.HashCode.isEmpty())
        BadFile(QStringLiteral("brak kodu kontrolnego"));
    d.UniqueNo = CompactUniqueNo(h.UniqueNo.toLatin1());
    return d;
}

} // namespace pelmar
