// Receiving a paced 115,200-baud stream over a real pseudo-terminal: how much of one core the
// reading side costs (the far end, on its own thread, stands for the device and is not counted).
#include "core/common/Interaction.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/transport/CommDevice.h"

#include <QByteArray>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace
{

using namespace pelmar;

// Counts only the CPU time of the calling thread, so the pacing thread's work stays out of the
// figure; for example, 2 s and 500,000,000 ns give 2.5 seconds.
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A pseudo-terminal pair: the master is the device end that pace writes to, and Path names the
// slave that the code under test opens. The slave is opened here so raw mode can be set on it,
// which makes bytes pass with no line editing or translation.
struct TPacedPty {
    int Master = -1;
    int Slave = -1;
    QString Path;
    TPacedPty()
    {
        Master = posix_openpt(O_RDWR | O_NOCTTY);
        grantpt(Master);
        unlockpt(Master);
        Path = QString::fromLocal8Bit(ptsname(Master));
        Slave = ::open(ptsname(Master), O_RDWR | O_NOCTTY);
        termios t{};
        tcgetattr(Slave, &t);
        cfmakeraw(&t);
        tcsetattr(Slave, TCSANOW, &t);
    }
    // The thread returned by pace writes through this object, so it must be joined before the
    // object is destroyed; both benchmarks join it before their iteration ends.
    ~TPacedPty()
    {
        ::close(Slave);
        ::close(Master);
    }
    // aData at 11,520 bytes per second, in the pieces a 115,200-baud line delivers per millisecond.
    std::thread pace(QByteArray aData)
    {
        return std::thread([this, aData] {
            const auto start = std::chrono::steady_clock::now();
            qsizetype sent = 0;
            while (sent < aData.size()) {
                const double s =
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                // The bytes owed by now at 11,520 bytes per second (115,200 baud at ten bits per
                // byte), plus one so the first byte goes out at once. For example, at 0.5 s that
                // is 5,761 bytes, capped at the data's size.
                const qsizetype due = qMin<qsizetype>(aData.size(), qsizetype(s * 11520.0) + 1);
                if (due > sent) {
                    // The write may be partial or fail; only the bytes actually written advance
                    // sent, and the rest is retried on the next wake.
                    const ssize_t n = ::write(Master, aData.constData() + sent, size_t(due - sent));
                    if (n > 0)
                        sent += n;
                }
                // Waking every millisecond sends about 11 or 12 bytes a time, the pieces the line
                // would deliver.
                std::this_thread::sleep_for(std::chrono::microseconds(1000));
            }
        });
    }
};

// A frame of aBytes as the printer sends an electronic-copy block.
QByteArray bigFrame(int aBytes)
{
    return TFPrinter::Frame(QByteArray(aBytes, 'x'), 3);
}

void BM_ReceiveFrame115200(benchmark::State &aState)
{
    const int bytes = int(aState.range(0));
    double cpu = 0, wall = 0;
    for (auto _ : aState) {
        TPacedPty pty;
        TSilentInteraction ui;
        TFPrinter printer(&ui);
        // A 23,040-byte frame takes about two seconds to arrive, so the 60-second timeouts keep
        // the read from being cut short.
        printer.SetAllTimeouts(60000);
        printer.COMPort().SetBaudRate(115200);
        if (!printer.Open(pty.Path)) {
            aState.SkipWithError("cannot open the pseudo-terminal");
            return;
        }
        const QByteArray data = bigFrame(bytes);
        const auto w0 = std::chrono::steady_clock::now();
        const double c0 = threadCpuSeconds();
        std::thread device = pty.pace(data);
        QByteArray got("\\");
        printer.Read(got, bytes + 16, false);
        // CPU time and wall time cover the same span of this thread; with 0.02 s of CPU over 2 s
        // of wall time, cpu_share_percent is 1.
        cpu += threadCpuSeconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        device.join();
        if (got != data) {
            aState.SkipWithError("frame received wrong");
            return;
        }
    }
    aState.counters["cpu_share_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
    aState.SetBytesProcessed(int64_t(aState.iterations()) * bytes);
}

void BM_ReceiveFixed115200(benchmark::State &aState)
{
    const int bytes = int(aState.range(0));
    double cpu = 0, wall = 0;
    for (auto _ : aState) {
        TPacedPty pty;
        TSilentInteraction ui;
        TRQTCommDevice port(&ui);
        port.SetBaudRate(115200);
        port.SetPortName(pty.Path);
        if (!port.SetActive(true)) {
            aState.SkipWithError("cannot open the pseudo-terminal");
            return;
        }
        port.UseRdTimeouts = true;
        port.RdTimeout = 60000;
        const QByteArray data(bytes, 'y');
        const auto w0 = std::chrono::steady_clock::now();
        const double c0 = threadCpuSeconds();
        std::thread device = pty.pace(data);
        QByteArray got;
        port.Read(got, bytes, {});
        cpu += threadCpuSeconds() - c0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        device.join();
        if (got != data) {
            aState.SkipWithError("block received wrong");
            return;
        }
    }
    aState.counters["cpu_share_percent"] = wall > 0 ? 100.0 * cpu / wall : 0;
    aState.SetBytesProcessed(int64_t(aState.iterations()) * bytes);
}

} // namespace

// 23,040 bytes is two seconds of paced data. Real time is reported because the pacing, not the
// reader, sets how long an iteration takes.
BENCHMARK(BM_ReceiveFrame115200)->Arg(23040)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReceiveFixed115200)->Arg(23040)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
