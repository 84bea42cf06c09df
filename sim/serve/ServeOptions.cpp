/*
 * Parses the options that every served line shares and runs the event loop until a stop signal
 * arrives or standard input ends. SIGTERM and SIGINT are turned into a byte on a pipe. The event
 * loop sees that byte through a socket notifier, so quitting and cleanup happen outside the signal
 * handler.
 */
#include "serve/ServeOptions.h"

#include "SimCommand.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pelmar::sim
{

const char *const kLineOptionsHelp =
    "  --baud N                tempo linii: N/10 bajtów na sekundę (bez: bez ograniczeń)\n"
    "  --seed S                ziarno urządzenia i błędów\n"
    "  --transcript PLIK       zapis każdego bajtu w obie strony\n"
    "  --drop P                część odpowiedzi pomijanych (0..1)\n"
    "  --corrupt P             część odpowiedzi z przekłamanym bajtem\n"
    "  --late P                część odpowiedzi spóźnionych o --late-ms (1500)\n"
    "  --garbage P             część odpowiedzi ze śmieciami przed ramką\n"
    "  --duplicate P           część odpowiedzi wysyłanych dwukrotnie\n"
    "  --cut-after N           zerwanie linii po N wysłanych bajtach\n";

namespace
{

// Accepts a fraction from 0 to 1 inclusive: "0.25" passes, while "1.5" or "abc" throw a usage
// error that names the option and the value.
double share(const QString &aOption, const QString &aText)
{
    bool ok = false;
    const double v = aText.toDouble(&ok);
    if (!ok || v < 0 || v > 1)
        throw TUsageError(
            QStringLiteral("Błędna wartość opcji %1: %2 (dozwolone 0..1)").arg(aOption, aText).toStdString());
    return v;
}

int gStopPipe[2] = {-1, -1};

void onStopSignal(int)
{
    // Only write() is called, which is async-signal-safe. errno is restored so the interrupted
    // code does not see the handler's result. A failed write on a full non-blocking pipe is
    // harmless, because a byte is already waiting there.
    const int saved = errno;
    const char c = 0;
    [[maybe_unused]] const ssize_t n = ::write(gStopPipe[1], &c, 1);
    errno = saved;
}

} // namespace

int stopSignalDescriptor()
{
    // Later calls return the same read end without installing the handlers again.
    if (gStopPipe[0] >= 0)
        return gStopPipe[0];
    // O_NONBLOCK keeps the handler from blocking on a full pipe. O_CLOEXEC keeps the pipe out of
    // any process started by exec.
    if (::pipe2(gStopPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1; // the signals keep their default action
    struct sigaction a {
    };
    a.sa_handler = onStopSignal;
    sigemptyset(&a.sa_mask);
    ::sigaction(SIGTERM, &a, nullptr);
    ::sigaction(SIGINT, &a, nullptr);
    return gStopPipe[0];
}

bool parseLineOption(const QStringList &aArgs, int &i, TLineOptions &o)
{
    const QString opt = aArgs[i];
    // Takes the argument after the option and moves i onto it. An option given last, without a
    // value, throws.
    auto value = [&]() -> QString {
        if (i + 1 >= aArgs.size())
            throw TUsageError(QStringLiteral("Brak wartości opcji %1").arg(opt).toStdString());
        return aArgs[++i];
    };
    if (opt == u"--baud") {
        o.Baud = intValue(opt, value(), 50, 10000000);
    } else if (opt == u"--transcript") {
        o.Transcript = value();
    } else if (opt == u"--drop") {
        o.Faults.Drop = share(opt, value());
    } else if (opt == u"--corrupt") {
        o.Faults.Corrupt = share(opt, value());
    } else if (opt == u"--late") {
        o.Faults.Late = share(opt, value());
    } else if (opt == u"--late-ms") {
        o.Faults.LateMs = intValue(opt, value(), 0, 600000);
    } else if (opt == u"--garbage") {
        o.Faults.Garbage = share(opt, value());
    } else if (opt == u"--duplicate") {
        o.Faults.Duplicate = share(opt, value());
    } else if (opt == u"--cut-after") {
        o.Faults.CutAfter = intValue(opt, value(), 0, 2000000000);
    } else {
        // i is left unchanged, so the caller can try its own options on the same argument.
        return false;
    }
    return true;
}

int runUntilStopped()
{
    struct stat st {
    };
    QSocketNotifier *watch = nullptr;
    // A regular file or /dev/null would read as ended at once and quit right away, so only a pipe,
    // socket or terminal is watched.
    if (::fstat(STDIN_FILENO, &st) == 0 &&
        (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || ::isatty(STDIN_FILENO))) {
        watch = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(watch, &QSocketNotifier::activated, [watch] {
            char buf[256];
            const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
            // End of input or a read error. The notifier is disabled first so it does not fire
            // again before the loop returns.
            if (n <= 0) {
                watch->setEnabled(false);
                QCoreApplication::quit();
            }
        });
    }
    QSocketNotifier *stop = nullptr;
    if (const int fd = stopSignalDescriptor(); fd >= 0) {
        stop = new QSocketNotifier(fd, QSocketNotifier::Read);
        QObject::connect(stop, &QSocketNotifier::activated, [stop] {
            // The byte is never read from the pipe, so the notifier would stay readable; disabling
            // it prevents repeated quits.
            stop->setEnabled(false);
            QCoreApplication::quit();
        });
    }
    const int rc = QCoreApplication::exec();
    // The notifiers have no parent and are deleted here, after the loop has returned.
    delete stop;
    delete watch;
    return rc;
}

} // namespace pelmar::sim
