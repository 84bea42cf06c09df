#include "Cli.h"
#include "CliDevice.h"
#include "CliDeviceCommands.h"
#include "CliJson.h"

#include "core/common/DateTimeUtils.h"
#include "core/common/Logger.h"
#include "core/common/TextCodecs.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/printer/PrinterLinkAdapter.h"

namespace pelmar::cli
{

namespace
{

// Seconds included: the printer gives them and a test compares them.
QString dateText(TDateTime aValue)
{
    return aValue == 0 ? QString() : ToQDateTime(aValue).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

int runPorts(const QStringList &aArgs)
{
    TArgs args(aArgs, {});
    args.requirePositional(0, 0);
    const QStringList ports = TRQTCommDevice::AvailablePorts();
    for (const QString &p : ports)
        out() << p << '\n';
    return 0;
}

// Opens the line the options name; false after the driver has shown why.
bool openLine(TFPrinter &aPrinter, const TArgs &aArgs)
{
    const int chosen = int(aArgs.has(QStringLiteral("port"))) + int(aArgs.has(QStringLiteral("tcp"))) +
                       int(aArgs.has(QStringLiteral("hub")));
    if (chosen != 1)
        throw EUsage(QStringLiteral("Podaj dokładnie jedno z: --port, --tcp, --hub"));
    if (aArgs.has(QStringLiteral("tcp"))) {
        if (!SplitHostPort(aArgs.value(QStringLiteral("tcp")), aPrinter.IP, aPrinter.TCPPort))
            throw EUsage(QStringLiteral("--tcp wymaga postaci HOST:PORT"));
        aPrinter.SetUseTCPConnection(true);
        return true;
    }
    if (aArgs.has(QStringLiteral("hub"))) {
        aPrinter.HubServer = aArgs.value(QStringLiteral("hub"));
        return aPrinter.Open(aArgs.value(QStringLiteral("channel"), QStringLiteral("ZELCOMMHUB BRAVEN")));
    }
    return aPrinter.Open(aArgs.value(QStringLiteral("port")));
}

int runDeviceInfo(const QStringList &aArgs)
{
    TArgs args(aArgs, {{QStringLiteral("port"), TArgs::Value},
                       {QStringLiteral("tcp"), TArgs::Value},
                       {QStringLiteral("hub"), TArgs::Value},
                       {QStringLiteral("channel"), TArgs::Value},
                       {QStringLiteral("baud"), TArgs::Value},
                       {QStringLiteral("timeout"), TArgs::Value},
                       {QStringLiteral("log"), TArgs::Value},
                       {QStringLiteral("no-fm"), TArgs::Flag},
                       {QStringLiteral("json"), TArgs::Flag}});
    args.requirePositional(0, 0);
    if (args.has(QStringLiteral("log")))
        Logger().StartIn(args.value(QStringLiteral("log")));
    TFPrinter printer;
    printer.COMPort().SetLineOptions(SerialLineOptions(args));
    if (args.has(QStringLiteral("timeout")))
        printer.SetAllTimeouts(qMax(1, args.intValue(QStringLiteral("timeout"), 6000)));
    if (!openLine(printer, args))
        return 1;
    TPrinterLinkAdapter link(printer);
    printer.SetErrorMode(1);
    const QByteArray unique = link.ReadPrinterUniqueNo();
    if (unique.isEmpty()) {
        err() << "Drukarka nie podała numeru unikatowego." << Qt::endl;
        return 1;
    }
    qint64 time = 0;
    const QByteArray version = link.ReadVersion(time);
    if (version.isEmpty()) {
        err() << "Drukarka nie podała wersji." << Qt::endl;
        return 1;
    }
    const quint8 status = link.ReadStatusByte();
    if (args.has(QStringLiteral("json"))) {
        TJsonWriter json;
        json.Field("UniqueNo", cp1250ToUnicode(unique))
            .Field("Version", cp1250ToUnicode(version))
            .Field("FiscalMode", (status & 0x08) != 0);
        if (!args.has(QStringLiteral("no-fm"))) {
            const TFiscalMemoryInfo i = link.ReadFiscalMemoryInfo();
            json.BeginObject("FiscalMemory")
                .Field("MemorySize", qint64(i.MemorySize))
                .Field("RecordSize", qint64(i.RecordSize))
                .Field("FiscalState", int(i.FiscalState))
                .Field("UniqueNO", cp1250ToUnicode(i.UniqueNO))
                .Field("NIP", cp1250ToUnicode(i.NIP))
                .Field("MaxRecordsCount", qint64(i.MaxRecordsCount))
                .Field("RecordsCount", qint64(i.RecordsCount))
                .Field("MaxReportCount", qint64(i.MaxReportCount))
                .Field("DailyReportCount", qint64(i.DailyReportCount))
                .Field("MaxRamResetCount", qint64(i.MaxRamResetCount))
                .Field("RamResetCount", qint64(i.RamResetCount))
                .Field("MaxPTUChangeCount", qint64(i.MaxPTUChangeCount))
                .Field("PTUChangeCount", qint64(i.PTUChangeCount))
                .Field("MaxCurrencyChangeCount", qint64(i.MaxCurrencyChangeCount))
                .Field("CurrencyChangeCount", qint64(i.CurrencyChangeCount))
                .FieldOrNull("FiscalizationDate", dateText(i.FiscalizationDate))
                .FieldOrNull("FiscalCloseDate", dateText(i.FiscalCloseDate))
                .Field("CurrencyName", cp1250ToUnicode(i.CurrencyName))
                .EndObject();
        }
        json.Write();
        return 0;
    }
    out() << "UniqueNo;" << cp1250ToUnicode(unique) << '\n';
    out() << "Version;" << cp1250ToUnicode(version) << '\n';
    out() << "FiscalMode;" << ((status & 0x08) ? 1 : 0) << '\n';
    if (!args.has(QStringLiteral("no-fm"))) {
        const TFiscalMemoryInfo i = link.ReadFiscalMemoryInfo();
        auto line = [](const char *aName, const QString &aValue) { out() << aName << ';' << aValue << '\n'; };
        line("MemorySize", QString::number(i.MemorySize));
        line("RecordSize", QString::number(i.RecordSize));
        line("FiscalState", QString::number(int(i.FiscalState)));
        line("UniqueNO", cp1250ToUnicode(i.UniqueNO));
        line("NIP", cp1250ToUnicode(i.NIP));
        line("MaxRecordsCount", QString::number(i.MaxRecordsCount));
        line("RecordsCount", QString::number(i.RecordsCount));
        line("MaxReportCount", QString::number(i.MaxReportCount));
        line("DailyReportCount", QString::number(i.DailyReportCount));
        line("MaxRamResetCount", QString::number(i.MaxRamResetCount));
        line("RamResetCount", QString::number(i.RamResetCount));
        line("MaxPTUChangeCount", QString::number(i.MaxPTUChangeCount));
        line("PTUChangeCount", QString::number(i.PTUChangeCount));
        line("MaxCurrencyChangeCount", QString::number(i.MaxCurrencyChangeCount));
        line("CurrencyChangeCount", QString::number(i.CurrencyChangeCount));
        line("FiscalizationDate", dateText(i.FiscalizationDate));
        line("FiscalCloseDate", dateText(i.FiscalCloseDate));
        line("CurrencyName", cp1250ToUnicode(i.CurrencyName));
    }
    return 0;
}

TRegistrar r1(DeviceCommand(QStringLiteral("ports"), runPorts));
TRegistrar r2(DeviceCommand(QStringLiteral("device info"), runDeviceInfo));

} // namespace

} // namespace pelmar::cli
