#pragma once

#include "TestUtil.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QProcess>

#include <gtest/gtest.h>

namespace pelmar::test
{

// Serial ports and sockets want an application object on the thread that waits on them.
inline void ensureApplication()
{
    static int argc = 1;
    static char name[] = "test";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

// "pelmar-sim cash" on a pseudo-terminal or a loopback port, for as long as the object lives.
class TCashSim
{
public:
    explicit TCashSim(const QStringList &aArgs)
    {
        FProcess.setProgram(simPath());
        FProcess.setArguments(QStringList{QStringLiteral("cash")} + aArgs);
        FProcess.start();
        if (!FProcess.waitForStarted(10000))
            ADD_FAILURE() << "pelmar-sim nie wystartował: " << simPath().toStdString();
        while (FProcess.state() == QProcess::Running && !FProcess.canReadLine())
            FProcess.waitForReadyRead(100);
        Line = QString::fromLocal8Bit(FProcess.readLine()).trimmed();
        if (Line.isEmpty())
            ADD_FAILURE() << "pelmar-sim cash: " << FProcess.readAllStandardError().toStdString();
    }
    ~TCashSim()
    {
        FProcess.closeWriteChannel();
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    QString Line; // the pseudo-terminal's path or the port number

private:
    QProcess FProcess;
};

// Every file below aRoot (relative path -> bytes), optionally without some names.
inline QMap<QString, QByteArray> tree(const QString &aRoot, const QStringList &aSkip = {})
{
    QMap<QString, QByteArray> out;
    QDirIterator it(aRoot, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(aRoot).relativeFilePath(path);
        if (!aSkip.contains(rel))
            out.insert(rel, readFile(path));
    }
    return out;
}

} // namespace pelmar::test
