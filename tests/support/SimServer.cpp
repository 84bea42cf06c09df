/*
 * Runs the simulator as a child process and takes the first line it prints. The constructor never
 * throws: it stores a failure in FError, reports it through gtest, and leaves ok() false. The
 * accessors read that first line as a path, a port or a hub name. The destructor and callers share
 * stop, which does nothing once the process has ended.
 */
#include "SimServer.h"

#include "TestUtil.h"

#include <QDeadlineTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace pelmar::test
{

TSimServer::TSimServer(const QStringList &aArgs, int aStartTimeoutMs)
{
    const QString program = simPath();
    if (!QFileInfo(program).isExecutable()) {
        FError = QStringLiteral("pelmar-sim not found at %1").arg(program);
        ADD_FAILURE() << FError.toStdString();
        return;
    }
    FProcess.setProgram(program);
    FProcess.setArguments(aArgs);
    // The simulator's temporary files go into FTemp, so they are removed with this object. If
    // FTemp could not be made, the child inherits the plain system environment.
    if (FTemp.isValid()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TMPDIR"), FTemp.path());
        FProcess.setProcessEnvironment(env);
    }
    // Standard input stays an open pipe: the simulator ends when it closes.
    FProcess.start();
    if (!FProcess.waitForStarted(10000)) {
        FError = QStringLiteral("pelmar-sim did not start: %1").arg(FProcess.errorString());
        ADD_FAILURE() << FError.toStdString();
        return;
    }
    QDeadlineTimer deadline(aStartTimeoutMs);
    // The loop waits for a whole line, because a partly written line is not enough. The wait is
    // clamped to at least 1 ms, so it stays short and positive and is never an unbounded wait.
    while (!FProcess.canReadLine()) {
        if (FProcess.state() != QProcess::Running || deadline.hasExpired() ||
            !FProcess.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))) {
            // A line written just before the process exits or the deadline passes is still
            // accepted.
            if (FProcess.canReadLine())
                break;
            FError = QStringLiteral("pelmar-sim %1 gave no first line: %2")
                         .arg(aArgs.join(u' '), QString::fromUtf8(FProcess.readAllStandardError()));
            ADD_FAILURE() << FError.toStdString();
            // A startup that fails must not leave the simulator running.
            stop();
            return;
        }
    }
    FFirstLine = QString::fromUtf8(FProcess.readLine()).trimmed();
    // Every accessor works from the first line, so an empty one counts as a failed start.
    FOk = !FFirstLine.isEmpty();
    if (!FOk) {
        FError = QStringLiteral("pelmar-sim printed an empty first line");
        ADD_FAILURE() << FError.toStdString();
    }
}

TSimServer::~TSimServer()
{
    stop();
}

std::unique_ptr<TSimServer> TSimServer::printerPty(const QStringList &aOptions)
{
    return std::make_unique<TSimServer>(QStringList{QStringLiteral("printer"), QStringLiteral("--pty")} +
                                        aOptions);
}

std::unique_ptr<TSimServer> TSimServer::printerTcp(const QStringList &aOptions)
{
    return std::make_unique<TSimServer>(
        QStringList{QStringLiteral("printer"), QStringLiteral("--tcp"), QStringLiteral("0")} + aOptions);
}

QString TSimServer::portPath() const
{
    // Only an absolute path counts. A port number such as "5555" gives an empty result here.
    return FFirstLine.startsWith(u'/') ? FFirstLine : QString();
}

quint16 TSimServer::tcpPort() const
{
    bool ok = false;
    const uint port = FFirstLine.toUInt(&ok);
    // A path like "/dev/pts/3" fails toUInt and gives 0, while "5555" gives 5555. A zero or
    // out-of-range number also gives 0.
    return ok && port > 0 && port < 65536 ? quint16(port) : 0;
}

QByteArray TSimServer::standardError()
{
    return FProcess.readAllStandardError();
}

bool TSimServer::isRunning() const
{
    return FProcess.state() == QProcess::Running;
}

void TSimServer::stop()
{
    if (FProcess.state() == QProcess::NotRunning)
        return;
    // Asks the process to end first, and kills it only if it has not finished within 3 s.
    FProcess.terminate();
    if (!FProcess.waitForFinished(3000)) {
        FProcess.kill();
        FProcess.waitForFinished(3000);
    }
}

} // namespace pelmar::test
