/*
 * Turns the shared device options into a TDeviceOptions and opens a printer's line from it. A
 * command merges DeviceOptionKinds into its own table and parses with TArgs. ReadDeviceOptions
 * then checks the result and fills in the serial settings through SerialLineOptions, and
 * OpenPrinterLine applies them to a TFPrinter. TakeRangeOptions works on the raw word list before
 * TArgs sees it, because "--dates" takes two words and TArgs takes one per option.
 */
#include "CliDevice.h"

#include "core/config/Config.h"
#include "devices/PortPreparation.h"
#include "devices/printer/FiscalPrinter.h"

#include <limits>

namespace pelmar::cli
{

QMap<QString, TArgs::TKind> DeviceOptionKinds()
{
    return {{QStringLiteral("port"), TArgs::Value}, {QStringLiteral("tcp"), TArgs::Value},
            {QStringLiteral("hub"), TArgs::Value},  {QStringLiteral("channel"), TArgs::Value},
            {QStringLiteral("baud"), TArgs::Value}, {QStringLiteral("timeout"), TArgs::Value}};
}

TDeviceOptions ReadDeviceOptions(const TArgs &aArgs)
{
    TDeviceOptions o;
    // Each kind counts once however often it is repeated, since these are Value options; none
    // given, or two kinds together, is a usage error.
    const int lines = int(aArgs.has(QStringLiteral("port"))) + int(aArgs.has(QStringLiteral("tcp"))) +
                      int(aArgs.has(QStringLiteral("hub")));
    if (lines != 1)
        throw EUsage(QStringLiteral("Podaj dokładnie jedno połączenie: --port, --tcp albo --hub"));
    // Options that are absent give empty strings, so only the chosen line's field is filled.
    // Channel keeps its default unless --channel is given.
    o.Port = aArgs.value(QStringLiteral("port"));
    o.Hub = aArgs.value(QStringLiteral("hub"));
    o.Channel = aArgs.value(QStringLiteral("channel"), o.Channel);
    if (aArgs.has(QStringLiteral("tcp"))) {
        const QString t = aArgs.value(QStringLiteral("tcp"));
        if (!SplitHostPort(t, o.TcpHost, o.TcpPort))
            throw EUsage(QStringLiteral("Zły adres TCP: %1 (oczekiwano HOST:PORT)").arg(t));
    }
    if (aArgs.has(QStringLiteral("timeout"))) {
        // The -1 default is never used because has() was checked first; intValue already rejects
        // text that is not a number, and this check rejects 0 and negatives.
        o.Timeout = aArgs.intValue(QStringLiteral("timeout"), -1);
        if (o.Timeout <= 0)
            throw EUsage(
                QStringLiteral("Zły czas oczekiwania: %1").arg(aArgs.value(QStringLiteral("timeout"))));
    }
    o.Line = SerialLineOptions(aArgs);
    return o;
}

TRQTCommLineOptions SerialLineOptions(const TArgs &aArgs)
{
    // Starts from the configured line settings, so --baud is the only part the command line can
    // override.
    TRQTCommLineOptions o = LineOptionsFromConfig(Config(), TRQTCommLineOptions());
    if (aArgs.has(QStringLiteral("baud"))) {
        o.BaudRate = aArgs.intValue(QStringLiteral("baud"), 0);
        if (o.BaudRate <= 0)
            throw EUsage(QStringLiteral("Zła prędkość: %1").arg(aArgs.value(QStringLiteral("baud"))));
    }
    return o;
}

void OpenPrinterLine(TFPrinter &aPrinter, const TDeviceOptions &aOptions)
{
    TPortSettings settings;
    // For TCP this stays empty, because --port cannot be given together with --tcp.
    QString name = aOptions.Port;
    if (!aOptions.TcpHost.isEmpty()) {
        // The TCP branch sets PortTypeID to 1, and the check after OpenPort tests that same value.
        settings.PortTypeID = 1;
        settings.TCPHost = aOptions.TcpHost;
        settings.TCPPort = aOptions.TcpPort;
    } else if (!aOptions.Hub.isEmpty()) {
        // For a hub the hub name goes on the printer, and the channel becomes the port name
        // OpenPort receives.
        aPrinter.HubServer = aOptions.Hub;
        name = aOptions.Channel;
    }
    // The line options are set before OpenPort so that the port is opened with them.
    aPrinter.COMPort().SetLineOptions(aOptions.Line);
    // TCP connects when switched on (EPQ470CommError when it cannot) and opens no line.
    const bool opened = OpenPort(aPrinter, name, settings);
    // A false result from OpenPort is an error only for the serial and hub branches.
    if (settings.PortTypeID != 1 && !opened)
        throw EPelmarError(QStringLiteral("Nie można otworzyć portu %1").arg(name));
    if (aOptions.Timeout > 0)
        aPrinter.SetAllTimeouts(aOptions.Timeout);
}

TRangeOptions TakeRangeOptions(QStringList &aArgs)
{
    TRangeOptions r;
    // Finds the first occurrence of aOption, requires aCount words after it, then removes the
    // option and its values from aArgs.
    auto take = [&aArgs](const QString &aOption, int aCount) -> QStringList {
        const qsizetype i = aArgs.indexOf(aOption);
        if (i < 0)
            return {};
        if (i + aCount >= aArgs.size())
            throw EUsage(QStringLiteral("Opcja %1 wymaga wartości").arg(aOption));
        QStringList v = aArgs.mid(i + 1, aCount);
        aArgs.remove(i, aCount + 1);
        return v;
    };
    const QStringList from = take(QStringLiteral("--from"), 1);
    const QStringList to = take(QStringLiteral("--to"), 1);
    const QStringList dates = take(QStringLiteral("--dates"), 2);
    // All three options are removed before this check, so none of them is left over for TArgs
    // whichever way the check goes.
    if (!dates.isEmpty() && (!from.isEmpty() || !to.isEmpty()))
        throw EUsage(QStringLiteral("Podaj zakres wg numerów albo wg dat, nie oba"));
    if (!dates.isEmpty()) {
        r.Given = r.ByDates = true;
        r.FromDate = ParseDayArg(dates[0]);
        r.ToDate = ParseDayArg(dates[1]);
        // Equal dates are allowed, which gives a single day.
        if (r.ToDate < r.FromDate)
            throw EUsage(QStringLiteral("Data końcowa przed początkową"));
    } else if (!from.isEmpty() || !to.isEmpty()) {
        r.Given = true;
        if (!from.isEmpty())
            r.FromNo = ParseReportNumberArg(from[0], std::numeric_limits<int>::max());
        if (!to.isEmpty())
            r.ToNo = ParseReportNumberArg(to[0], std::numeric_limits<int>::max());
        if (r.ToNo < r.FromNo)
            throw EUsage(QStringLiteral("Numer końcowy mniejszy od początkowego"));
    }
    return r;
}

} // namespace pelmar::cli
