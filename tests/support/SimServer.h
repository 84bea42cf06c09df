#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace pelmar::test
{

// pelmar-sim serving a device for one test: started with the given arguments, its first line of
// standard output read (the pseudo-terminal path, the TCP port or the hub name), killed in the
// destructor. A simulator that is missing or does not start fails the test.
//
//   TSimServer sim({"printer", "--tcp", "0", "--reports", "3"});
//   ASSERT_TRUE(sim.ok()) << sim.error();
//   socket.connectToHost("127.0.0.1", sim.tcpPort());
class TSimServer
{
public:
    explicit TSimServer(const QStringList &aArgs, int aStartTimeoutMs = 60000);
    ~TSimServer();
    TSimServer(const TSimServer &) = delete;
    TSimServer &operator=(const TSimServer &) = delete;

    // A printer on a pseudo-terminal or on TCP with further printer options.
    static std::unique_ptr<TSimServer> printerPty(const QStringList &aOptions = {});
    static std::unique_ptr<TSimServer> printerTcp(const QStringList &aOptions = {});

    bool ok() const { return FOk; }
    QString error() const { return FError; }
    QString firstLine() const { return FFirstLine; }
    // The slave path of a pseudo-terminal ("/dev/pts/7"), empty otherwise.
    QString portPath() const;
    // The TCP port, 0 otherwise.
    quint16 tcpPort() const;
    // The hub's service name.
    QString hubName() const { return FFirstLine; }
    // What the simulator wrote on standard error so far.
    QByteArray standardError();
    bool isRunning() const;
    // Kills the simulator now (the destructor does it otherwise).
    void stop();

private:
    // The simulator's temporary folder (TMPDIR): a killed simulator cannot remove what it made
    // there, so it goes with this object.
    QTemporaryDir FTemp;
    QProcess FProcess;
    QString FFirstLine;
    QString FError;
    bool FOk = false;
};

} // namespace pelmar::test
