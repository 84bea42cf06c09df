#include "Cli.h"

#include "core/archive/PrintoutsSession.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"
#include "core/config/Config.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/taxi/TaxiLinkAdapter.h"

#include <QDate>
#include <QDir>

namespace pelmar::cli
{

namespace
{

QStringList takePair(QStringList &aArgs, const QString &aOption)
{
    const qsizetype i = aArgs.indexOf(aOption);
    if (i < 0)
        return {};
    if (i + 2 >= aArgs.size())
        throw EUsage(QStringLiteral("Opcja %1 wymaga dwóch wartości").arg(aOption));
    QStringList pair{aArgs[i + 1], aArgs[i + 2]};
    aArgs.remove(i, 3);
    return pair;
}

TDateTime dayArg(const QString &aText)
{
    const QDate d = QDate::fromString(aText, QStringLiteral("dd-MM-yyyy"));
    if (!d.isValid())
        throw EUsage(QStringLiteral("Zła data: %1 (oczekiwano dd-mm-rrrr)").arg(aText));
    return FromQDate(d);
}

int numberArg(const QString &aText)
{
    bool ok = false;
    const int n = aText.toInt(&ok);
    if (!ok || n < 0 || n > LastReportNumber)
        throw EUsage(QStringLiteral("Zły numer raportu: %1").arg(aText));
    return n;
}

int runImportTaxi(const QStringList &aArgs)
{
    QStringList rest = aArgs;
    const QStringList numbers = takePair(rest, QStringLiteral("--numbers"));
    const QStringList dates = takePair(rest, QStringLiteral("--dates"));
    if (!numbers.isEmpty() && !dates.isEmpty())
        throw EUsage(QStringLiteral("Podaj zakres wg numerów albo wg dat, nie oba"));
    TArgs args(rest, {{QStringLiteral("port"), TArgs::Value},
                      {QStringLiteral("tcp"), TArgs::Value},
                      {QStringLiteral("baud"), TArgs::Value},
                      {QStringLiteral("timeout"), TArgs::Value}});
    args.requirePositional(0, 0);
    if (args.has(QStringLiteral("port")) == args.has(QStringLiteral("tcp")))
        throw EUsage(QStringLiteral("Podaj dokładnie jedno z: --port, --tcp"));

    TFPrinter printer(&Interaction());
    printer.COMPort().SetBaudRate(args.intValue(QStringLiteral("baud"), 9600));
    const int timeout = qMax(1, args.intValue(QStringLiteral("timeout"), Config().Timeout));
    printer.SetAllTimeouts(timeout);
    if (args.has(QStringLiteral("tcp"))) {
        const QString hostPort = args.value(QStringLiteral("tcp"));
        const qsizetype colon = hostPort.lastIndexOf(u':');
        bool ok = false;
        const int port = colon > 0 ? hostPort.mid(colon + 1).toInt(&ok) : 0;
        if (!ok || port <= 0 || port > 65535)
            throw EUsage(QStringLiteral("--tcp wymaga postaci HOST:PORT"));
        printer.IP = hostPort.left(colon);
        printer.TCPPort = quint16(port);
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
        session.FromNo = numberArg(numbers[0]);
        session.ToNo = numberArg(numbers[1]);
    } else if (!dates.isEmpty()) {
        session.RangeType = rtFromDate;
        session.FromDate = dayArg(dates[0]);
        session.ToDate = dayArg(dates[1]);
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
    if (session.Rows().isEmpty())
        return 0;
    if (session.RangeType == rtFromDate)
        session.FilterByDates(session.FromDate, session.ToDate);
    else if (!session.FilterByNumbers(QString::number(session.FromNo), QString::number(session.ToNo)))
        return 1;
    for (const QByteArray &l : session.ReportLines())
        out() << cp1250ToUnicode(l) << '\n';
    return 0;
}

TRegistrar r({QStringLiteral("import taxi"),
              QStringLiteral("import taxi --port ŚCIEŻKA|--tcp HOST:PORT [--numbers A B | --dates D1 D2] "
                             "[--timeout MS]"),
              QStringLiteral("pobiera pamięć fiskalną taksometru do archiwum i wypisuje listę plików oraz "
                             "podsumowanie raportu okresowego"),
              runImportTaxi});

} // namespace

} // namespace pelmar::cli
