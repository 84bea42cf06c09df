/*
 * Reads a taxi meter's reports through a fiscal printer connection, either over a serial port or
 * over TCP. It lists the files the session received, then prints the report for the asked range.
 * The range is given by numbers or by dates, each taken as a pair before option parsing, and
 * neither means the full range. Once OpenData has run, the report is narrowed by the same range
 * before its lines are printed.
 */
#include "Cli.h"
#include "CliDevice.h"
#include "CliDeviceCommands.h"

#include "core/analysis/DailyReportFormatter.h"
#include "core/archive/PrintoutsSession.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"
#include "core/config/Config.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/taxi/TaxiLinkAdapter.h"

#include <QDir>

namespace pelmar::cli
{

namespace
{

int runImportTaxi(const QStringList &aArgs)
{
    QStringList rest = aArgs;
    // TakePair removes the option and its two values from rest and returns an empty list when the
    // option is absent.
    const QStringList numbers = TakePair(rest, QStringLiteral("--numbers"));
    const QStringList dates = TakePair(rest, QStringLiteral("--dates"));
    if (!numbers.isEmpty() && !dates.isEmpty())
        throw EUsage(QStringLiteral("Podaj zakres wg numerów albo wg dat, nie oba"));
    TArgs args(rest, {{QStringLiteral("port"), TArgs::Value},
                      {QStringLiteral("tcp"), TArgs::Value},
                      {QStringLiteral("baud"), TArgs::Value},
                      {QStringLiteral("timeout"), TArgs::Value}});
    args.requirePositional(0, 0);
    // Exactly one connection is required: giving both or neither is a usage error.
    if (args.has(QStringLiteral("port")) == args.has(QStringLiteral("tcp")))
        throw EUsage(QStringLiteral("Podaj dokładnie jedno z: --port, --tcp"));

    TFPrinter printer(&Interaction());
    printer.COMPort().SetLineOptions(SerialLineOptions(args));
    // The timeout is at least 1; for example, --timeout 0 becomes 1.
    const int timeout = qMax(1, args.intValue(QStringLiteral("timeout"), Config().Timeout));
    printer.SetAllTimeouts(timeout);
    if (args.has(QStringLiteral("tcp"))) {
        // For TCP only the host, the port and the TCP mode are set here. On the serial path, a
        // failed Open ends with status 1.
        if (!SplitHostPort(args.value(QStringLiteral("tcp")), printer.IP, printer.TCPPort))
            throw EUsage(QStringLiteral("--tcp wymaga postaci HOST:PORT"));
        printer.SetUseTCPConnection(true);
    } else if (!printer.Open(args.value(QStringLiteral("port")))) {
        return 1;
    }
    TTaxiLinkAdapter taxi(printer, timeout);
    TPrintoutsSession session;
    session.TaxiLink = &taxi;
    session.SourceType = OrbaTaxiTransmission;
    session.FullData = false;
    if (!numbers.isEmpty()) {
        session.RangeType = rtFromNumber;
        session.FromNo = ParseReportNumberArg(numbers[0], LastReportNumber);
        session.ToNo = ParseReportNumberArg(numbers[1], LastReportNumber);
    } else if (!dates.isEmpty()) {
        session.RangeType = rtFromDate;
        session.FromDate = ParseDayArg(dates[0]);
        session.ToDate = ParseDayArg(dates[1]);
    } else {
        session.FullRange = true;
    }
    session.OnUpdateStatus = [](const QByteArray &, const QByteArray &aMessage, int) {
        err() << cp1250ToUnicode(aMessage) << Qt::endl;
    };
    session.OpenData();
    out() << session.Caption() << '\n' << session.RangeLabel() << '\n' << "PrintoutNo;Date;File\n";
    for (const TPrintoutRow &r : session.Rows())
        out() << r.PrintoutNo << ';' << FormatFiscalDateTime(r.Date) << ';'
              << QDir::toNativeSeparators(r.File) << '\n';
    out() << '\n';
    // When nothing was received, the status is 0 and no report is printed.
    if (session.Rows().isEmpty())
        return 0;
    // The asked range is shown; the folder's range.txt stays the report of all it holds.
    session.Formatter().SetReportFileName({});
    // By dates the filter's result is not checked; by numbers, a failed filter gives status 1 and
    // no report lines.
    if (session.RangeType == rtFromDate)
        session.FilterByDates(session.FromDate, session.ToDate);
    else if (!session.FilterByNumbers(QString::number(session.FromNo), QString::number(session.ToNo)))
        return 1;
    for (const QByteArray &l : session.ReportLines())
        out() << cp1250ToUnicode(l) << '\n';
    return 0;
}

TRegistrar r(DeviceCommand(QStringLiteral("import taxi"), runImportTaxi));

} // namespace

} // namespace pelmar::cli
