/*
 * Parses the pelmar-sim command line and dispatches it to help, the served devices (cash, printer,
 * hub, taxi) or the three file generators (archive, ecb, dump). For a generator, parseOptions
 * passes every argument after the target through parseArchiveOption, then checkArchiveOptions
 * checks the combined values and the defect SPEC before anything is written. Errors travel as
 * exceptions: TUsageError becomes exit status 2 followed by the usage text, and any other
 * std::exception becomes status 1 with only its message. On success it prints the report count,
 * the byte count, the elapsed seconds and the throughput.
 */
#include "SimCommand.h"

#include "serve/ServeOptions.h"

#include "SimArchive.h"
#include "SimArchiveDefects.h"
#include "cash/SimCashCommand.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTextStream>

#include <stdexcept>

namespace pelmar::sim
{

namespace
{

// Usage text, in Polish like every message here; it goes to aOut for help and to aErr after each
// usage error.
const char *const kUsage =
    "Użycie:\n"
    "  pelmar-sim archive KATALOG [OPCJE]   kopia elektroniczna urządzenia w KATALOG\n"
    "  pelmar-sim ecb PLIK [OPCJE]          plik ECB z wydrukami\n"
    "  pelmar-sim dump PLIK [OPCJE]         plik zrzutu wydruków\n"
    "  pelmar-sim printer --pty|--tcp PORT [OPCJE]  drukarka fiskalna na linii (--help)\n"
    "  pelmar-sim hub --name NAZWA --channel N=printer:OPCJE...  usługa kanałów (--help)\n"
    "  pelmar-sim cash --pty|--tcp PORT     kasa fiskalna na łączu (cash --help)\n"
    "  pelmar-sim taxi --pty|--tcp PORT [OPCJE]     taksometr na linii (--help)\n"
    "Opcje:\n"
    "  --seed N                ziarno losowania (1)\n"
    "  --unique-no ABC12345678 numer unikatowy urządzenia\n"
    "  --reports N             liczba raportów dobowych (5)\n"
    "  --first-report N        numer pierwszego raportu (1)\n"
    "  --receipts-per-day N    średnia liczba paragonów na dzień (40)\n"
    "  --cards N               liczba nośników kopii (1)\n"
    "  --line-len 40|44|48     szerokość wydruku (40)\n"
    "  --ecopy-version X       wersja kopii elektronicznej (1.00.300)\n"
    "  --invoices              drukuje także faktury\n"
    "  --pharmacy              wariant apteczny\n"
    "  --card-layout           katalog urządzenia jak na karcie pamięci (ABC12345.678)\n"
    "  --start-date RRRR-MM-DD data pierwszego raportu (2014-03-03)\n"
    "  --defects SPEC          usterki do wykrycia przez kontrolę archiwum (archive), np.\n"
    "                          missing:5,duplicate:7,unreadable:9,receipt:11,fmday:12,gap:2,\n"
    "                          overlap:3,stray albo all; prawda o nich w manifest.txt (wiersze X)\n";

} // namespace

// Accepts aText only when toInt parses all of it and the value lies in aMin..aMax inclusive; both
// "5x" and --line-len 50 against 40..48 throw the same message, which shows the allowed range.
int intValue(const QString &aOption, const QString &aText, int aMin, int aMax)
{
    bool ok = false;
    const int v = aText.toInt(&ok);
    if (!ok || v < aMin || v > aMax)
        throw TUsageError(QStringLiteral("Błędna wartość opcji %1: %2 (dozwolone %3..%4)")
                              .arg(aOption, aText)
                              .arg(aMin)
                              .arg(aMax)
                              .toStdString());
    return v;
}

// Returns true when aArgs[i] was consumed. The value lambda advances i past the option's value, so
// the caller's ++i lands on the next option; flags such as --invoices take no value and leave i
// unchanged.
bool parseArchiveOption(const QStringList &aArgs, int &i, TSimOptions &o)
{
    {
        const QString opt = aArgs[i];
        // Throws when the option is the last argument, so aArgs is never read past its end.
        auto value = [&]() -> QString {
            if (i + 1 >= aArgs.size())
                throw TUsageError(QStringLiteral("Brak wartości opcji %1").arg(opt).toStdString());
            return aArgs[++i];
        };
        if (opt == u"--seed") {
            bool ok = false;
            const QString v = value();
            // A seed that toULongLong cannot parse throws rather than silently becoming 0.
            o.Seed = v.toULongLong(&ok);
            if (!ok)
                throw TUsageError(QStringLiteral("Błędna wartość opcji --seed: %1").arg(v).toStdString());
        } else if (opt == u"--unique-no") {
            const QString v = value();
            // Three capital ASCII letters and eight digits, e.g. ABC12345678; only ASCII can
            // match, so toLatin1 below loses nothing.
            static const QRegularExpression re(QStringLiteral("^[A-Z]{3}[0-9]{8}$"));
            if (!re.match(v).hasMatch())
                throw TUsageError(QStringLiteral("Numer unikatowy to trzy wielkie litery i osiem cyfr: %1")
                                      .arg(v)
                                      .toStdString());
            o.UniqueNo = v.toLatin1();
        } else if (opt == u"--reports") {
            o.Reports = intValue(opt, value(), 1, 2143);
        } else if (opt == u"--first-report") {
            o.FirstReport = intValue(opt, value(), 1, 2143);
        } else if (opt == u"--receipts-per-day") {
            o.ReceiptsPerDay = intValue(opt, value(), 0, 100000);
        } else if (opt == u"--cards") {
            o.Cards = intValue(opt, value(), 1, 2143);
        } else if (opt == u"--line-len") {
            // intValue rejects text that is not a number or lies outside 40..48; the second test
            // narrows this to the three widths, so 42 passes intValue but throws here.
            o.LineLen = intValue(opt, value(), 40, 48);
            if (o.LineLen != 40 && o.LineLen != 44 && o.LineLen != 48)
                throw TUsageError("Szerokość wydruku to 40, 44 albo 48");
        } else if (opt == u"--ecopy-version") {
            const QString v = value();
            // Any three dot-separated digit runs, e.g. 1.00.300; the text is kept as typed,
            // leading zeros included.
            static const QRegularExpression re(QStringLiteral("^[0-9]+\\.[0-9]+\\.[0-9]+$"));
            if (!re.match(v).hasMatch())
                throw TUsageError(QStringLiteral("Wersja kopii to trzy liczby rozdzielone kropkami: %1")
                                      .arg(v)
                                      .toStdString());
            o.ECopyVersion = v.toLatin1();
        } else if (opt == u"--invoices") {
            o.Invoices = true;
        } else if (opt == u"--pharmacy") {
            o.Pharmacy = true;
        } else if (opt == u"--defects") {
            // Only stored here. Parse takes the whole TSimOptions, so it runs in
            // checkArchiveOptions after every option has been read, wherever --defects appears on
            // the line.
            o.Defects = value().toLatin1();
        } else if (opt == u"--card-layout") {
            o.CardLayout = true;
        } else if (opt == u"--start-date") {
            const QString v = value();
            // ISO dates only; an impossible date such as 2014-02-30 fails isValid, and the year
            // must also fall in 2000..2090.
            o.StartDate = QDate::fromString(v, Qt::ISODate);
            if (!o.StartDate.isValid() || o.StartDate.year() < 2000 || o.StartDate.year() > 2090)
                throw TUsageError(QStringLiteral("Błędna data (RRRR-MM-DD): %1").arg(v).toStdString());
        } else {
            // parseOptions treats false as an unknown option.
            return false;
        }
    }
    return true;
}

void checkArchiveOptions(const TSimOptions &o)
{
    // Each value can pass its own range while their sum does not: --first-report 2140 --reports 5
    // ends at 2144 and throws.
    if (o.FirstReport + o.Reports - 1 > 2143)
        throw TUsageError("Numery raportów wykraczają poza 2143");
    // The result is discarded and the call is kept only for its TUsageError, so a wrong SPEC stops
    // the command before any file is written.
    if (!o.Defects.isEmpty())
        TSimDefects::Parse(QString::fromLatin1(o.Defects), o);
}

namespace
{

// aFrom is 2 for the generators, skipping the command and the target.
TSimOptions parseOptions(const QStringList &aArgs, int aFrom)
{
    TSimOptions o;
    for (int i = aFrom; i < aArgs.size(); ++i)
        if (!parseArchiveOption(aArgs, i, o))
            throw TUsageError(QStringLiteral("Nieznana opcja: %1").arg(aArgs[i]).toStdString());
    checkArchiveOptions(o);
    return o;
}

} // namespace

int runSimCommand(const QStringList &aArgs, QTextStream &aOut, QTextStream &aErr)
{
    // Help is checked before the argument count, so "pelmar-sim --help" on its own succeeds with
    // status 0.
    if (!aArgs.isEmpty() && (aArgs[0] == u"--help" || aArgs[0] == u"help")) {
        aOut << QString::fromUtf8(kUsage);
        return 0;
    }
    // A served device ended by a signal still removes what it wrote into the temporary folder.
    if (!aArgs.isEmpty() &&
        (aArgs[0] == u"cash" || aArgs[0] == u"printer" || aArgs[0] == u"hub" || aArgs[0] == u"taxi"))
        stopSignalDescriptor();
    // cash receives all its remaining arguments, even none, before the count check below.
    if (!aArgs.isEmpty() && aArgs[0] == u"cash")
        return cash::runCashCommand(aArgs.mid(1), aOut, aErr);
    // Only printer, hub and taxi may run with nothing after the command; "pelmar-sim archive"
    // alone prints the usage and returns 2 without entering the try block.
    if (aArgs.size() < 2 &&
        !(aArgs.size() == 1 && (aArgs[0] == u"printer" || aArgs[0] == u"hub" || aArgs[0] == u"taxi"))) {
        aErr << QString::fromUtf8(kUsage);
        return 2;
    }
    const QString command = aArgs[0];
    if (command == u"printer")
        return runPrinterCommand(aArgs.mid(1), aOut, aErr);
    if (command == u"hub")
        return runHubCommand(aArgs.mid(1), aOut, aErr);
    if (command == u"taxi")
        return runTaxiCommand(aArgs.mid(1), aOut, aErr);
    // Only the generators reach this point, and the check above guarantees that aArgs[1] exists.
    const QString target = aArgs[1];
    try {
        if (command != u"archive" && command != u"ecb" && command != u"dump")
            throw TUsageError(QStringLiteral("Nieznane polecenie: %1").arg(command).toStdString());
        // Rejects an option in the target's place, e.g. "archive --seed 3", instead of using
        // "--seed" as a folder name.
        if (target.startsWith(u"--"))
            throw TUsageError("Brak nazwy katalogu lub pliku");
        const TSimOptions o = parseOptions(aArgs, 2);
        QElapsedTimer timer;
        timer.start();
        qint64 bytes = 0;
        if (command == u"archive")
            bytes = writeArchive(o, target);
        else if (command == u"ecb")
            bytes = writeEcb(o, target);
        else
            bytes = writeDump(o, target);
        // Elapsed milliseconds are floored at 1, so the rate below never divides by zero; a run
        // under 1 ms counts as 0.001 s.
        const double seconds = qMax<qint64>(1, timer.elapsed()) / 1000.0;
        aOut << QStringLiteral("Zapisano %1 raportów, %2 bajtów w %3 s (%4 MB/s)")
                    .arg(o.Reports)
                    .arg(bytes)
                    .arg(seconds, 0, 'f', 2)
                    .arg(bytes / seconds / 1e6, 0, 'f', 1)
             << Qt::endl;
        return 0;
    } catch (const TUsageError &e) {
        aErr << QString::fromUtf8(e.what()) << Qt::endl << QString::fromUtf8(kUsage);
        return 2;
    } catch (const std::exception &e) {
        aErr << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}

} // namespace pelmar::sim
