/*
 * Builds the texts and byte paths used by the printer's electronic-copy download: the progress
 * line, and the card path and file name of one daily report.
 */
#include "core/archive/PrinterECopy.h"

#include "core/archive/ArchiveLayout.h"
#include "core/common/TextCodecs.h"

namespace pelmar
{

QString ECopyProgressText(qint64 aTotalData, qint64 aSpeed)
{
    QString s = QStringLiteral("Przesłano: ");
    // Sizes below 1024 bytes are shown as they are; larger ones in whole kB, so 2047 gives "1kB ".
    // The speed switches to kB/s only from 10240 B/s.
    if (aTotalData < 1024)
        s += QString::number(aTotalData) + QStringLiteral("B ");
    else
        s += QString::number(aTotalData / 1024) + QStringLiteral("kB ");
    s += QStringLiteral(", ");
    if (aSpeed < 10240)
        s += QString::number(aSpeed) + QStringLiteral(" B/s");
    else
        s += QString::number(aSpeed / 1024) + QStringLiteral(" kB/s");
    return s;
}

QByteArray ECopyCardPath(const QByteArray &aUniqueID, bool aFiscal, bool aInternal, int aReportNo)
{
    QByteArray key = Trim(aUniqueID);
    // Outside fiscal mode the key's first character becomes '-': "ABC12345678" turns into
    // "-BC12345678".
    if (!key.isEmpty() && !aFiscal)
        key[0] = '-';
    QByteArray path = aInternal ? QByteArrayLiteral("2:") : QByteArrayLiteral("1:");
    // An 11-character key "ABC12345678" becomes "ABC12345.678\" before the hundreds folder is
    // appended.
    path += key.left(8) + '.' + key.mid(8, 3) + '\\';
    path += HundredsFolder(aReportNo).toLatin1();
    return path;
}

QByteArray ECopyReportFileName(int aReportNo, bool aInternal)
{
    // 57 gives "0057"; a number with more than four digits keeps them all, since rightJustified
    // does not truncate here.
    return QByteArray::number(aReportNo).rightJustified(4, '0') +
           (aInternal ? QByteArrayLiteral(".bz") : QByteArrayLiteral(".txt"));
}

} // namespace pelmar
