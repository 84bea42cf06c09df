#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

namespace pelmar::fuzz
{

// Readers that take a file name get the input through one scratch file per process.
inline QString scratchFile(const QByteArray &aData, const char *aName)
{
    const QString path =
        QStringLiteral("/tmp/pelmar-fuzz-%1-%2").arg(getpid()).arg(QString::fromLatin1(aName));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(aData);
    return path;
}

inline QByteArray bytes(const unsigned char *aData, size_t aSize)
{
    return QByteArray(reinterpret_cast<const char *>(aData), static_cast<qsizetype>(aSize));
}

// Splits an input into pieces at a separator byte sequence (the seeds keep one answer per piece).
inline QList<QByteArray> pieces(const QByteArray &aData, QByteArrayView aSeparator = "\n--\n")
{
    QList<QByteArray> out;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = aData.indexOf(aSeparator, from);
        if (at < 0) {
            out.append(aData.mid(from));
            return out;
        }
        out.append(aData.mid(from, at - from));
        from = at + aSeparator.size();
    }
}

// A printer answer frame around aBody with a correct checksum (0xFF XOR every body byte), so that
// the fuzzer reaches the decoding behind the check.
inline QByteArray printerFrame(const QByteArray &aBody)
{
    quint8 sum = 0xFF;
    for (char c : aBody)
        sum ^= quint8(c);
    static const char digits[] = "0123456789ABCDEF";
    return QByteArray("\x1bP", 2) + aBody + digits[sum >> 4] + digits[sum & 15] + QByteArray("\x1b\\", 2);
}

} // namespace pelmar::fuzz
