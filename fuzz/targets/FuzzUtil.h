#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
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

} // namespace pelmar::fuzz
