/*
 * Small helpers for the simulator tests: reading files, splitting CR LF text into lines,
 * snapshotting a folder as relative path to bytes, and reading the semicolon-separated manifest.
 * readManifest takes the first line as column names, and TManifest looks fields up by those names.
 * A missing file reads as empty everywhere, so a missing manifest gives no columns and no rows
 * rather than an error.
 */
#pragma once

#include "SimArchive.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QList>
#include <QMap>
#include <QStringList>

namespace pelmar::sim::test
{

inline QByteArray readAll(const QString &aPath)
{
    QFile f(aPath);
    // A file that cannot be opened reads as empty, the same as an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Lines of a file without their CR LF.
inline QList<QByteArray> crlfLines(const QByteArray &aData)
{
    QList<QByteArray> lines = aData.split('\n');
    // A final newline leaves an empty last piece, which is dropped. "a\r\nb\r\n" gives "a" and
    // "b", and empty data gives no lines.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray &l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

// Every file below aDir, relative path -> bytes.
inline QMap<QString, QByteArray> treeOf(const QString &aDir)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(aDir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        // Keys are paths relative to aDir with '/' separators, so two trees written to different
        // folders compare key by key.
        out.insert(QDir(aDir).relativeFilePath(p), readAll(p));
    }
    return out;
}

// The manifest as rows of named fields.
struct TManifest {
    QList<QByteArray> Columns;
    QList<QList<QByteArray>> Rows;
    QByteArray field(const QList<QByteArray> &aRow, const char *aName) const
    {
        const qsizetype i = Columns.indexOf(QByteArray(aName));
        // An unknown column or a short row gives "<missing>", which fails any equality check
        // against real data.
        return i >= 0 && i < aRow.size() ? aRow[i] : QByteArray("<missing>");
    }
    // Reads a two-decimal amount as whole cents: "12.34" gives 1234. The sign is stripped first so
    // "-0.50" gives -50 rather than losing the sign on a zero whole part. Text with no digits,
    // such as "<missing>", gives 0.
    qint64 cents(const QList<QByteArray> &aRow, const char *aName) const
    {
        const QByteArray t = field(aRow, aName);
        const bool neg = t.startsWith('-');
        const QList<QByteArray> parts = (neg ? t.mid(1) : t).split('.');
        const qint64 v = parts.value(0).toLongLong() * 100 + parts.value(1).toLongLong();
        return neg ? -v : v;
    }
};

inline TManifest readManifest(const QString &aPath)
{
    TManifest m;
    const QList<QByteArray> lines = crlfLines(readAll(aPath));
    if (lines.isEmpty())
        return m;
    // The first line holds the column names and every later line is one row, both split on ';'.
    m.Columns = lines.first().split(';');
    for (int i = 1; i < lines.size(); ++i)
        m.Rows << lines[i].split(';');
    return m;
}

} // namespace pelmar::sim::test
