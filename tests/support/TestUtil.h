#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

namespace pelmar::test
{

// A committed fixture under tests/data.
QString dataPath(const QString &aRelative);
QByteArray readFile(const QString &aPath);
void writeFile(const QString &aPath, const QByteArray &aData);

struct TRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};
// Runs a program to its end (at most aTimeoutMs) with the given arguments.
TRun run(const QString &aProgram, const QStringList &aArgs, int aTimeoutMs = 120000,
         const QByteArray &aStdin = {});
// The programs under test, from this build tree.
QString cliPath();
QString simPath();
inline TRun cli(const QStringList &aArgs)
{
    return run(cliPath(), aArgs);
}
inline TRun sim(const QStringList &aArgs)
{
    return run(simPath(), aArgs);
}

// Text of Windows-1250 bytes written in readable source.
QByteArray cp1250(const QString &aText);

// CR LF lines joined into one file image.
QByteArray crlf(const QStringList &aLines);

// Every file below aDir (hidden ones too) by its path relative to aDir, with its bytes; empty
// folders as "path/" with no bytes. Two snapshots compare equal when the trees are identical.
QMap<QString, QByteArray> snapshotTree(const QString &aDir);

} // namespace pelmar::test
