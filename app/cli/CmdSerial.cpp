/*
 * Two commands each print one value that the daily report extractor reads from a data file: serial
 * prints the device's unique number, and hash prints the control code of the file's last printout.
 * Both go through printOrFail, which decides the output and the exit status.
 */
#include "Cli.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/common/TextCodecs.h"

namespace pelmar::cli
{

namespace
{

// An empty value counts as not found: the message goes to the error stream with status 1.
// Otherwise the CP1250 value goes to the output with status 0.
int printOrFail(const QByteArray &aValue, const QString &aMissing)
{
    if (aValue.isEmpty()) {
        err() << aMissing << Qt::endl;
        return 1;
    }
    out() << cp1250ToUnicode(aValue) << '\n';
    return 0;
}

int runSerial(const QStringList &aArgs)
{
    TArgs args(aArgs, {});
    args.requirePositional(1, 1);
    TDailyReportExtractor e;
    return printOrFail(e.ExtractSerialNumber(args.positional(0)),
                       QStringLiteral("Brak numeru unikatowego w pliku"));
}

int runHash(const QStringList &aArgs)
{
    TArgs args(aArgs, {});
    args.requirePositional(1, 1);
    TDailyReportExtractor e;
    return printOrFail(e.ExtractDailyHashNumber(args.positional(0)),
                       QStringLiteral("Brak kodu kontrolnego w pliku"));
}

TRegistrar r1({QStringLiteral("serial"), QStringLiteral("serial PLIK"),
               QStringLiteral("numer unikatowy urządzenia wydrukowany w pliku"), runSerial});
TRegistrar r2({QStringLiteral("hash"), QStringLiteral("hash PLIK"),
               QStringLiteral("kod kontrolny ostatniego wydruku pliku"), runHash});

} // namespace

} // namespace pelmar::cli
