/*
 * File, process and encoding helpers for tests. The program and data paths come from macros
 * defined at build time. readFile and writeFile throw std::runtime_error on failure, so an I/O
 * problem surfaces as an exception in the test. snapshotTree uses readFile to capture a directory
 * tree whose snapshots can be compared.
 */
#include "TestUtil.h"

#include "core/common/TextCodecs.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <stdexcept>

namespace pelmar::test
{

QString cliPath()
{
    return QStringLiteral(PELMAR_CLI_PATH);
}

QString simPath()
{
    return QStringLiteral(PELMAR_SIM_PATH);
}

QString dataPath(const QString &aRelative)
{
    return QStringLiteral(PELMAR_TEST_DATA_DIR) + u'/' + aRelative;
}

QByteArray readFile(const QString &aPath)
{
    QFile f(aPath);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + aPath.toStdString());
    return f.readAll();
}

void writeFile(const QString &aPath, const QByteArray &aData)
{
    // Missing parent folders are created first, so a fixture can be written into a fresh path.
    QDir().mkpath(QFileInfo(aPath).absolutePath());
    QFile f(aPath);
    // A short write counts as a failure, the same as an open that fails.
    if (!f.open(QIODevice::WriteOnly) || f.write(aData) != aData.size())
        throw std::runtime_error("cannot write " + aPath.toStdString());
}

TRun run(const QString &aProgram, const QStringList &aArgs, int aTimeoutMs, const QByteArray &aStdin)
{
    QProcess p;
    p.start(aProgram, aArgs);
    TRun r;
    // A failed start or a timeout returns the default TRun: ExitCode -1 and no output.
    if (!p.waitForStarted(10000))
        return r;
    if (!aStdin.isEmpty())
        p.write(aStdin);
    // Closing the channel gives the child end-of-file even when there is no input, so a program
    // that reads standard input does not block.
    p.closeWriteChannel();
    if (!p.waitForFinished(aTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // A crash also reports -1, the same as a failed start or a timeout.
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    return r;
}

QByteArray cp1250(const QString &aText)
{
    return unicodeToCp1250(aText);
}

QByteArray crlf(const QStringList &aLines)
{
    QByteArray out;
    for (const auto &l : aLines)
        out += unicodeToCp1250(l) + "\r\n";
    return out;
}

QMap<QString, QByteArray> snapshotTree(const QString &aDir)
{
    QMap<QString, QByteArray> tree;
    const QDir root(aDir);
    QDirIterator it(aDir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString rel = root.relativeFilePath(path);
        // A real directory is recorded only when it is empty, as rel + "/", so a folder with
        // contents appears only through its files. A symbolic link, even one to a directory, is
        // passed to readFile.
        if (info.isDir() && !info.isSymLink()) {
            if (QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
                tree.insert(rel + u'/', {});
        } else {
            tree.insert(rel, readFile(path));
        }
    }
    return tree;
}

} // namespace pelmar::test
