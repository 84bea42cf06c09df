/*
 * Keeps one table of the device and disc commands (name, synopsis and summary) that both programs
 * read, so the listing text is written only once. The archive program registers these entries with
 * an empty Run, as CliHandOver.cpp does. The device program instead takes each entry through
 * DeviceCommand and attaches its Run. HandOverTo replaces the running process with the program
 * that sits in the same folder.
 */
#include "CliDeviceCommands.h"

#include <QFile>

#include <cerrno>

#include <limits.h>
#include <unistd.h>

namespace pelmar::cli
{

const QList<TCommand> &DeviceCommands()
{
    // Built on first use: the commands' own files register while statics are made.
    const QString kVerifyExit = QStringLiteral(
        " Kod wyjścia: 0 weryfikacja pozytywna, 1 negatywna, 3 brak weryfikacji (brak odpowiedzi, błąd "
        "łącza, to nie drukarka fiskalna), 4 błędne dane lub plik (nic nie wysłano).");
    // Every entry leaves Run empty. Names such as "device info" are single strings and are
    // compared whole.
    static const QList<TCommand> commands{
        {QStringLiteral("ports"),
         QStringLiteral("ports"),
         QStringLiteral("porty szeregowe widziane przez system, po jednym w wierszu"),
         {}},
        {QStringLiteral("device info"),
         QStringLiteral("device info --port ŚCIEŻKA|--tcp HOST:PORT|--hub NAZWA [--channel NAZWA] "
                        "[--baud N] [--timeout MS] [--log FOLDER] [--no-fm] [--json]"),
         QStringLiteral("numer unikatowy, wersja, tryb fiskalny i informacje o pamięci fiskalnej drukarki"),
         {}},
        {QStringLiteral("import cash"),
         QStringLiteral("import cash [--fm | --cache] [--all | --new | --numbers A B | --dates D1 D2] "
                        "--port ŚCIEŻKA [--baud N] | --tcp HOST:PORT | --hub NAZWA [--channel N] "
                        "[--timeout MS]"),
         QStringLiteral("pobiera kopię elektroniczną, pamięć podręczną lub pamięć fiskalną z kasy"),
         {}},
        {QStringLiteral("import printer"),
         QStringLiteral("import printer [--fm [--full] | --all | --new | --numbers A B | "
                        "--dates D1 D2 | --cache] [--internal] [--big-packets|--small-packets] "
                        "--port PATH|--tcp HOST:PORT|--hub NAME [--channel PORTNAME] "
                        "[--from N --to N] [--baud N] [--timeout MS]"),
         QStringLiteral("Odczyt drukarki do archiwum: kopia elektroniczna, pamięć podręczna "
                        "albo (--fm) pamięć fiskalna"),
         {}},
        {QStringLiteral("import taxi"),
         QStringLiteral("import taxi --port ŚCIEŻKA|--tcp HOST:PORT [--numbers A B | --dates D1 D2] "
                        "[--baud N] [--timeout MS]"),
         QStringLiteral("pobiera pamięć fiskalną taksometru do archiwum i wypisuje listę plików oraz "
                        "podsumowanie raportu okresowego"),
         {}},
        {QStringLiteral("verify receipt"),
         QStringLiteral("verify receipt (PLIK.rcp [--invoice] | PLIK --printout N) (--port ŚCIEŻKA | --tcp "
                        "HOST:PORT | --hub NAZWA [--channel KANAŁ]) [--baud N] [--timeout MS] [--json]"),
         QStringLiteral("drukarka sprawdza paragon lub fakturę: z pliku .rcp albo wydruk nr N pliku kopii "
                        "elektronicznej.") +
             kVerifyExit,
         {}},
        {QStringLiteral("verify report"),
         QStringLiteral("verify report (PLIK.drp | PLIK) (--port ŚCIEŻKA | --tcp HOST:PORT | --hub NAZWA "
                        "[--channel KANAŁ]) [--baud N] [--timeout MS] [--json]"),
         QStringLiteral("drukarka sprawdza raport dobowy: z pliku .drp albo z pliku kopii elektronicznej.") +
             kVerifyExit,
         {}},
        {QStringLiteral("verify file"),
         QStringLiteral("verify file PLIK (--port ŚCIEŻKA | --tcp HOST:PORT | --hub NAZWA [--channel KANAŁ]) "
                        "[--baud N] [--timeout MS] [--json]"),
         QStringLiteral("drukarka sprawdza cały plik kopii elektronicznej (kod MD5 danych wydruków).") +
             kVerifyExit,
         {}},
        {QStringLiteral("burn"),
         QStringLiteral("burn [KLUCZ|--all] (--iso PLIK | --drive NAPĘD) [--simulate]"),
         QStringLiteral("nagrywa archiwum kopii elektronicznej na płytę lub do pliku obrazu ISO (Joliet)"),
         {}},
    };
    return commands;
}

TCommand DeviceCommand(const QString &aName, std::function<int(const QStringList &aArgs)> aRun)
{
    // The search is linear and matches the exact name. The result is a copy with Run replaced, so
    // the table itself keeps an empty Run.
    for (const TCommand &c : DeviceCommands()) {
        if (c.Name == aName) {
            TCommand command = c;
            command.Run = std::move(aRun);
            return command;
        }
    }
    // A programming error: every device command has its line in the table above.
    qFatal("Brak opisu polecenia %s", qPrintable(aName));
}

int HandOverTo(const char *aProgram, char **aArgv)
{
    // The folder of this very program, not of whatever argv[0] names.
    char self[PATH_MAX];
    // readlink does not add a terminating NUL, so the length n builds the array; sizeof - 1 only
    // leaves spare room. If readlink fails, n is -1 and the folder part stays empty.
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    QByteArray program;
    if (n > 0) {
        program = QByteArray(self, n);
        // Keeps everything up to and including the last '/': "/a/b/pelmar-cli" becomes "/a/b/",
        // and aProgram is appended to that.
        program.truncate(program.lastIndexOf('/') + 1);
    }
    program += aProgram;
    ::execv(program.constData(), aArgv);
    // execv returns only on failure. errno is saved before the stream output, which could change
    // it.
    const int e = errno;
    err() << "Nie można uruchomić programu " << QFile::decodeName(program) << ": " << qt_error_string(e)
          << Qt::endl;
    return 1;
}

} // namespace pelmar::cli
