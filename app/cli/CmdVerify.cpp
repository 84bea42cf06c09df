// pelmar-cli verify receipt|report|file: the printer confirms a document or a whole data file.
#include "Cli.h"
#include "CliDeviceCommands.h"
#include "CliDevice.h"
#include "CliJson.h"

#include "core/analysis/Receipt.h"
#include "core/archive/DocumentVerification.h"
#include "core/archive/FileVerification.h"
#include "core/common/TextCodecs.h"
#include "devices/printer/FiscalPrinter.h"
#include "devices/printer/PrinterLinkAdapter.h"

#include <functional>

namespace pelmar::cli
{

namespace
{

// Exit statuses: the verdict first, then what kept the printer from giving one.
constexpr int kConfirmed = 0;
// Status 3 means the printer gave no verdict; status 4 means the input could not be used.
constexpr int kRejected = 1;
constexpr int kNotVerified = 3;
constexpr int kBadData = 4;

// Adds the device options and --json to a command's own options; an entry of aOwn with the same
// key is overwritten by the inserted one.
QMap<QString, TArgs::TKind> options(QMap<QString, TArgs::TKind> aOwn)
{
    aOwn.insert(DeviceOptionKinds());
    aOwn.insert(QStringLiteral("json"), TArgs::Flag);
    return aOwn;
}

// Opens the line and asks; the document's own faults are caught before the line is touched.
int ask(const TDeviceOptions &aDevice, const std::function<void()> &aCheckInput,
        const std::function<TVerifyResult(IPrinterLink &)> &aAsk, bool aJson)
{
    // The input check runs before any line is opened, so an unusable document gives status 4
    // without touching the device.
    try {
        aCheckInput();
    } catch (const EVerifyInputError &e) {
        err() << VerifyInputCaption() << ": " << e.message() << Qt::endl;
        return kBadData;
    }
    // The result starts as NotVerified, so an EPelmarError while opening or asking still prints a
    // result and gives status 3.
    TVerifyResult result = TVerifyResult::NotVerified;
    try {
        // The printer and the link are scoped to the try block; Close is reached only when the
        // request returns.
        TFPrinter printer(&Interaction());
        OpenPrinterLine(printer, aDevice);
        TPrinterLinkAdapter link(printer);
        result = aAsk(link);
        printer.Close();
    } catch (const EVerifyInputError &e) {
        err() << VerifyInputCaption() << ": " << e.message() << Qt::endl;
        return kBadData;
    } catch (const EPelmarError &e) {
        // A line that cannot be opened or a device that is no fiscal printer: no verdict.
        err() << e.message() << Qt::endl;
    }
    if (aJson) {
        // The index is 0 for Confirmed, 1 for Rejected and 2 for anything else.
        static const char *const names[] = {"Confirmed", "Rejected", "NotVerified"};
        const int at = result == TVerifyResult::Confirmed ? 0 : result == TVerifyResult::Rejected ? 1 : 2;
        TJsonWriter()
            .Field("Result", QString::fromLatin1(names[at]))
            .Field("Text", VerifyResultText(result))
            .Write();
    } else {
        out() << VerifyResultText(result) << Qt::endl;
    }
    // NotVerified, and any other value, falls through to kNotVerified after the switch.
    switch (result) {
    case TVerifyResult::Confirmed:
        return kConfirmed;
    case TVerifyResult::Rejected:
        return kRejected;
    case TVerifyResult::NotVerified:
        break;
    }
    return kNotVerified;
}

// A document or file that cannot be read is bad data, never a verdict: errors that leave aRun
// (all but wrong usage) give exit status 4. The line's own errors are caught inside ask.
int guarded(const std::function<int()> &aRun)
{
    // EUsage is rethrown so the caller handles wrong usage; any other EPelmarError prints its
    // message and gives status 4. Other exception types pass through.
    try {
        return aRun();
    } catch (const EUsage &) {
        throw;
    } catch (const EPelmarError &e) {
        err() << e.message() << Qt::endl;
        return kBadData;
    }
}

int runVerifyFile(const QStringList &aArgs)
{
    TArgs args(aArgs, options({}));
    args.requirePositional(1, 1);
    const TDeviceOptions device = ReadDeviceOptions(args);
    const QString file = args.positional(0);
    RequireExists(file);
    // The file is read before the line is opened; a read error reaches guarded and gives status 4.
    const TFileVerificationData data = ReadFileForVerification(file);
    return ask(
        device, [&data] { VerifiedUniqueNo(cp1250ToUnicode(data.UniqueNo)); },
        [&data](IPrinterLink &aLink) { return VerifyECopyFile(aLink, data); },
        args.has(QStringLiteral("json")));
}

int runVerifyReceipt(const QStringList &aArgs)
{
    TArgs args(aArgs, options({{QStringLiteral("printout"), TArgs::Value},
                               {QStringLiteral("invoice"), TArgs::Flag}}));
    args.requirePositional(1, 1);
    const TDeviceOptions device = ReadDeviceOptions(args);
    const QString file = args.positional(0);
    RequireExists(file);
    TReceiptDocument document;
    if (args.has(QStringLiteral("printout"))) {
        // The default is -1, so a missing or negative number is refused as wrong usage.
        const int printout = args.intValue(QStringLiteral("printout"), -1);
        if (printout < 0)
            throw EUsage(QStringLiteral("Zły numer wydruku: %1").arg(args.value(QStringLiteral("printout"))));
        TReceipt receipt;
        // A printout number with no matching receipt in the file gives status 4.
        if (!ReadDocument(file, printout, receipt)) {
            err() << "Nie znaleziono paragonu spełniającego zadane kryteria" << Qt::endl;
            return kBadData;
        }
        document = ReceiptDocumentFrom(receipt);
    } else {
        // The file does not keep the document type.
        document.DocType = args.has(QStringLiteral("invoice")) ? 2 : 1;
        if (!LoadReceiptDocument(file, document)) {
            err() << "Nie można otworzyć pliku" << Qt::endl;
            return kBadData;
        }
    }
    return ask(
        device, [&document] { ReceiptVerificationText(document); },
        [&document](IPrinterLink &aLink) { return VerifyReceiptDocument(aLink, document); },
        args.has(QStringLiteral("json")));
}

int runVerifyReport(const QStringList &aArgs)
{
    TArgs args(aArgs, options({}));
    args.requirePositional(1, 1);
    const TDeviceOptions device = ReadDeviceOptions(args);
    const QString file = args.positional(0);
    RequireExists(file);
    TDailyReportDocument document;
    // A .drp file, matched case-insensitively, is loaded as a saved document; any other file is
    // made into one by ReportDocumentFromFile.
    if (file.endsWith(QStringLiteral(".drp"), Qt::CaseInsensitive)) {
        if (!LoadReportDocument(file, document)) {
            err() << "Błędny format pliku" << Qt::endl;
            return kBadData;
        }
    } else {
        document = ReportDocumentFromFile(file);
    }
    return ask(
        device, [&document] { ReportVerificationText(document); },
        [&document](IPrinterLink &aLink) { return VerifyReportDocument(aLink, document); },
        args.has(QStringLiteral("json")));
}

// Each verify command runs inside guarded, so read failures become status 4 and usage errors still
// propagate.
TRegistrar r1(DeviceCommand(QStringLiteral("verify receipt"), [](const QStringList &aArgs) {
    return guarded([&aArgs] { return runVerifyReceipt(aArgs); });
}));
TRegistrar r2(DeviceCommand(QStringLiteral("verify report"), [](const QStringList &aArgs) {
    return guarded([&aArgs] { return runVerifyReport(aArgs); });
}));
TRegistrar r3(DeviceCommand(QStringLiteral("verify file"), [](const QStringList &aArgs) {
    return guarded([&aArgs] { return runVerifyFile(aArgs); });
}));

} // namespace

} // namespace pelmar::cli
