#include "Cli.h"
#include "CliDevice.h"
#include "CliDeviceCommands.h"

#include "core/archive/PrintoutsSession.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"
#include "devices/cashregister/Q5Device.h"
#include "devices/transport/HubChannel.h"

#include <QDate>
#include <QDir>

namespace pelmar::cli
{

namespace
{

// A register numbers its reports with four digits.
int numberArg(const QString &aText)
{
    return ParseReportNumberArg(aText, 9999);
}

int runImportCash(const QStringList &aArgs)
{
    QStringList rest = aArgs;
    const QStringList numbers = TakePair(rest, QStringLiteral("--numbers"));
    const QStringList dates = TakePair(rest, QStringLiteral("--dates"));
    TArgs args(rest, {{QStringLiteral("fm"), TArgs::Flag},
                      {QStringLiteral("all"), TArgs::Flag},
                      {QStringLiteral("new"), TArgs::Flag},
                      {QStringLiteral("cache"), TArgs::Flag},
                      {QStringLiteral("port"), TArgs::Value},
                      {QStringLiteral("baud"), TArgs::Value},
                      {QStringLiteral("tcp"), TArgs::Value},
                      {QStringLiteral("hub"), TArgs::Value},
                      {QStringLiteral("channel"), TArgs::Value},
                      {QStringLiteral("timeout"), TArgs::Value}});
    args.requirePositional(0, 0);
    const int ranges = int(!numbers.isEmpty()) + int(!dates.isEmpty()) +
                       int(args.has(QStringLiteral("all"))) + int(args.has(QStringLiteral("new")));
    if (ranges > 1)
        throw EUsage(QStringLiteral("Podaj jeden zakres: --all, --new, --numbers albo --dates"));
    if (args.has(QStringLiteral("fm")) && args.has(QStringLiteral("cache")))
        throw EUsage(QStringLiteral("Podaj --fm albo --cache, nie oba"));
    const int lines = int(args.has(QStringLiteral("port"))) + int(args.has(QStringLiteral("tcp"))) +
                      int(args.has(QStringLiteral("hub")));
    if (lines != 1)
        throw EUsage(QStringLiteral("Podaj jedno połączenie: --port, --tcp albo --hub"));

    TQ5Device device;
    if (args.has(QStringLiteral("port"))) {
        // The register keeps its own frame and takes the printer port's rate, as in the desktop
        // program.
        device.SetSerialLine(args.value(QStringLiteral("port")), SerialLineOptions(args).BaudRate);
    } else if (args.has(QStringLiteral("tcp"))) {
        QString host;
        quint16 port = 0;
        if (!SplitHostPort(args.value(QStringLiteral("tcp")), host, port))
            throw EUsage(QStringLiteral("Podaj --tcp HOST:PORT"));
        device.SetTcpLine(host, port);
    } else {
        // The register's channel of the hub ("Przeglądarka - Kasa") unless another is named.
        THubChannelInfo channel;
        LookupHubChannel(QStringLiteral("ZELCOMMHUB FOXEN"), channel);
        if (args.has(QStringLiteral("channel"))) {
            channel.ChannelID = args.intValue(QStringLiteral("channel"), channel.ChannelID);
            if (channel.ChannelID <= 0)
                throw EUsage(QStringLiteral("Podaj --channel N (numer kanału)"));
        }
        device.SetHubLine(args.value(QStringLiteral("hub")), channel);
    }
    if (args.has(QStringLiteral("timeout")))
        device.SetTimeout(args.intValue(QStringLiteral("timeout"), 6000));

    TPrintoutsSession session;
    session.CashRegister = &device;
    session.SourceType = args.has(QStringLiteral("fm"))      ? CashFiscalMemory
                         : args.has(QStringLiteral("cache")) ? CashCacheMemory
                                                             : CDCardCashTransmission;
    session.OnlyNew = args.has(QStringLiteral("new"));
    session.FullRange = ranges == 0 || args.has(QStringLiteral("all"));
    if (!numbers.isEmpty()) {
        session.RangeType = rtFromNumber;
        session.FromNo = numberArg(numbers[0]);
        session.ToNo = numberArg(numbers[1]);
    } else if (!dates.isEmpty()) {
        session.RangeType = rtFromDate;
        session.FromDate = ParseDayArg(dates[0]);
        session.ToDate = ParseDayArg(dates[1]);
    }
    session.OnUpdateStatus = [](const QByteArray &, const QByteArray &aMessage, int) {
        err() << cp1250ToUnicode(aMessage) << Qt::endl;
    };
    // TClose closes the port in its destructor, so the port is closed after OpenData, the printing
    // and the statistics, on a normal return and when any of them throws.
    struct TClose {
        TQ5Device &D;
        ~TClose() { D.CloseComPort(); }
    } close{device};
    session.OpenData();

    out() << session.Caption() << '\n' << "PrintoutNo;Date;File\n";
    for (const TPrintoutRow &r : session.Rows())
        out() << r.PrintoutNo << ';' << FormatFiscalDateTime(r.Date) << ';'
              << QDir::toNativeSeparators(r.File) << '\n';
    const TStatistics &s = device.Statistics();
    err() << QStringLiteral("WACK %1, NAK %2, RVI %3, retransmisje %4")
                 .arg(s.Counters.WACK)
                 .arg(s.Counters.NAK)
                 .arg(s.Counters.RVI)
                 .arg(s.Counters.Retransmissions)
          << Qt::endl;
    return 0;
}

TRegistrar r(DeviceCommand(QStringLiteral("import cash"), runImportCash));

} // namespace

} // namespace pelmar::cli
