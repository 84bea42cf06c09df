// pelmar-cli import printer: reading a fiscal printer into the archive.
#include "Cli.h"
#include "CliDeviceCommands.h"
#include "CliDevice.h"

#include "core/archive/PrintoutsSession.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"
#include "core/config/Config.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/printer/PrinterLinkAdapter.h"

#include <QDir>
#include <QElapsedTimer>

namespace pelmar::cli
{

namespace
{

// Writes the session's rows as semicolon-separated lines under a header, with file paths in the
// platform's separators; it flushes at the end so the listing is already written when the caller
// goes on to rethrow a failure.
void listRows(const TPrintoutsSession &aSession)
{
    out() << "PrintoutNo;Date;File\n";
    for (const TPrintoutRow &r : aSession.Rows())
        out() << r.PrintoutNo << ';' << FormatFiscalDateTime(r.Date) << ';'
              << QDir::toNativeSeparators(r.File) << '\n';
    out().flush();
}

// The electronic copy (all, new data, a range), the internal copy or the cache.
int runImportECopy(const TArgs &aArgs, const TRangeOptions &aRange, const TDeviceOptions &aDevice)
{
    const bool onlyNew = aArgs.has(QStringLiteral("new"));
    const bool cache = aArgs.has(QStringLiteral("cache"));
    if (int(onlyNew) + int(cache) + int(aArgs.has(QStringLiteral("all"))) + int(aRange.Given) > 1)
        throw EUsage(
            QStringLiteral("Podaj jeden zakres: --all, --new, --numbers A B, --dates D1 D2 albo --cache"));
    // These settings go into the global Config before the printer is made, so they apply to this
    // transfer. --small-packets is checked last and wins when both packet flags are given.
    if (aArgs.has(QStringLiteral("big-packets")))
        Config().BigPackets = true;
    if (aArgs.has(QStringLiteral("small-packets")))
        Config().BigPackets = false;
    // A timeout of zero or less keeps the configured one.
    if (aDevice.Timeout > 0)
        Config().Timeout = aDevice.Timeout;

    TFPrinter printer(&Interaction());
    OpenPrinterLine(printer, aDevice);
    TPrinterLinkAdapter link(printer);
    if (aArgs.has(QStringLiteral("hex")))
        link.ECopyOperations().ForceHex = true;

    // The session holds only a pointer to link, which lives on this frame, so the session must not
    // outlive it.
    TPrintoutsSession session;
    session.PrinterLink = &link;
    // --cache takes precedence over --internal; with neither, the data is read as an SD card
    // transmission.
    session.SourceType = cache                                   ? PrinterCacheMemory
                         : aArgs.has(QStringLiteral("internal")) ? PrinterInternalCard
                                                                 : SDCardTransmission;
    session.OnlyNew = onlyNew;
    // FullRange is set when no range and no --new are given, including with --all alone.
    session.FullRange = !aRange.Given && !onlyNew;
    session.RangeType = aRange.ByDates ? rtFromDate : rtFromNumber;
    session.FromNo = aRange.FromNo;
    session.ToNo = aRange.ToNo;
    session.FromDate = aRange.FromDate;
    session.ToDate = aRange.ToDate;
    // The transfer reports every packet: a progress line at most twice a second.
    QElapsedTimer shown;
    shown.start();
    // Messages arrive as CP1250 bytes. Only lines starting with "Przesłano: " are throttled, and
    // every shown line restarts the window. For example, with the timer started before OpenData,
    // messages at 100, 300 and 700 ms drop the first two, show the third, and show the next one no
    // earlier than 1200 ms.
    session.OnUpdateStatus = [&shown](const QByteArray &, const QByteArray &aMessage, int) {
        const QString text = cp1250ToUnicode(aMessage);
        if (text.startsWith(QStringLiteral("Przesłano: ")) && shown.elapsed() < 500)
            return;
        shown.restart();
        err() << text << Qt::endl;
    };
    try {
        session.OpenData();
    } catch (...) {
        // What came is listed; the failure itself is the command's message and exit status.
        listRows(session);
        throw;
    }
    // The printer is closed only on success, and the rows are listed after it is closed.
    printer.Close();
    listRows(session);
    return 0;
}

// Without --fm the electronic copy is read; with --fm the fiscal memory is read and every
// electronic-copy flag is refused.
int runImportPrinter(const QStringList &aArgs)
{
    QStringList rest = aArgs;
    // "--numbers A B" is "--from A --to B".
    if (const qsizetype i = rest.indexOf(QStringLiteral("--numbers")); i >= 0) {
        // Two values must follow --numbers. For example, ["--numbers","5","9"] with i=0 passes (2
        // < 3) and becomes "--from 5 --to 9", while a single value makes i+2 equal the size and
        // fails.
        if (i + 2 >= rest.size())
            throw EUsage(QStringLiteral("Opcja --numbers wymaga dwóch numerów"));
        rest[i] = QStringLiteral("--from");
        rest.insert(i + 2, QStringLiteral("--to"));
    }
    // The range options are taken out of rest before TArgs parses the remaining options.
    const TRangeOptions range = TakeRangeOptions(rest);
    QMap<QString, TArgs::TKind> kinds = DeviceOptionKinds();
    kinds.insert(QStringLiteral("fm"), TArgs::Flag);
    kinds.insert(QStringLiteral("full"), TArgs::Flag);
    for (const char *flag : {"all", "new", "cache", "internal", "big-packets", "small-packets", "hex"})
        kinds.insert(QString::fromLatin1(flag), TArgs::Flag);
    TArgs args(rest, kinds);
    // No positional arguments are accepted.
    args.requirePositional(0, 0);
    const TDeviceOptions device = ReadDeviceOptions(args);
    if (!args.has(QStringLiteral("fm")))
        return runImportECopy(args, range, device);
    for (const char *flag : {"all", "new", "cache", "internal", "big-packets", "small-packets", "hex"})
        if (args.has(QString::fromLatin1(flag)))
            throw EUsage(
                QStringLiteral("Opcja --%1 dotyczy kopii elektronicznej, nie pamięci fiskalnej (--fm)")
                    .arg(QString::fromLatin1(flag)));

    TFPrinter printer(&Interaction());
    OpenPrinterLine(printer, device);
    TPrinterLinkAdapter link(printer);
    // For fiscal memory the timeout goes to the link's read timeout, not to Config.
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
    // Unlike the electronic copy path, a failure here propagates without listing any rows.
    session.OpenData();
    printer.Close();

    out() << session.Caption() << '\n';
    listRows(session);
    out() << '\n';
    for (const QByteArray &l : session.ReportLines())
        out() << cp1250ToUnicode(l) << '\n';
    return 0;
}

const TRegistrar registrar(DeviceCommand(QStringLiteral("import printer"), runImportPrinter));

} // namespace

} // namespace pelmar::cli
