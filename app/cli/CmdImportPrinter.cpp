// pelmar-cli import printer: reading a fiscal printer into the archive.
#include "Cli.h"
#include "CliDevice.h"

#include "core/archive/PrintoutsSession.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/printer/PrinterLinkAdapter.h"

#include <QDir>

namespace pelmar::cli
{

namespace
{

int runImportPrinter(const QStringList &aArgs)
{
    QStringList rest = aArgs;
    const TRangeOptions range = TakeRangeOptions(rest);
    QMap<QString, TArgs::TKind> kinds = DeviceOptionKinds();
    kinds.insert(QStringLiteral("fm"), TArgs::Flag);
    kinds.insert(QStringLiteral("full"), TArgs::Flag);
    TArgs args(rest, kinds);
    args.requirePositional(0, 0);
    if (!args.has(QStringLiteral("fm")))
        throw EUsage(QStringLiteral("Wybierz rodzaj danych: --fm (pamięć fiskalna)"));
    const TDeviceOptions device = ReadDeviceOptions(args);

    TFPrinter printer(&Interaction());
    OpenPrinterLine(printer, device);
    TPrinterLinkAdapter link(printer);
    if (device.Timeout > 0)
        link.FMReadTimeout = device.Timeout;

    TPrintoutsSession session;
    session.PrinterLink = &link;
    session.SourceType = PrinterFiscalMemory;
    session.FullData = args.has(QStringLiteral("full"));
    session.FullRange = !range.Given;
    session.RangeType = range.ByDates ? rtFromDate : rtFromNumber;
    session.FromNo = range.FromNo;
    session.ToNo = range.ToNo;
    session.FromDate = range.FromDate;
    session.ToDate = range.ToDate;
    session.OnUpdateStatus = [](const QByteArray &, const QByteArray &aMessage, int) {
        err() << cp1250ToUnicode(aMessage) << '\n';
    };
    session.OpenData();
    printer.Close();

    out() << session.Caption() << '\n' << "PrintoutNo;Date;File\n";
    for (const TPrintoutRow &r : session.Rows())
        out() << r.PrintoutNo << ';' << FormatFiscalDateTime(r.Date) << ';'
              << QDir::toNativeSeparators(r.File) << '\n';
    out() << '\n';
    for (const QByteArray &l : session.ReportLines())
        out() << cp1250ToUnicode(l) << '\n';
    return 0;
}

const TRegistrar registrar({QStringLiteral("import printer"),
                            QStringLiteral("import printer --fm --port PATH|--tcp HOST:PORT|--hub NAME "
                                           "[--channel PORTNAME] [--from N --to N | --dates D1 D2] "
                                           "[--timeout MS] [--full]"),
                            QStringLiteral("Odczyt pamięci fiskalnej drukarki do archiwum"),
                            runImportPrinter});

} // namespace

} // namespace pelmar::cli
