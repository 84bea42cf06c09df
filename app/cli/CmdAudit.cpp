/*
 * The "audit" command registers itself through a static TRegistrar. It audits either every device
 * of the archive (--all) or one device folder or key with TArchiveAudit. Findings are printed to
 * standard output as text lines or as JSON, and a one-line summary always goes to standard error.
 * The exit status is 0 for no findings, 1 for findings and 2 when the audit cannot run.
 */
#include "Cli.h"

#include "core/archive/ArchiveAudit.h"
#include "core/archive/ArchiveLayout.h"

#include <QDir>
#include <QFileInfo>

#include <unistd.h>

namespace pelmar::cli
{

namespace
{

// 0 nothing found, 1 findings, 2 an error (the audit could not run).
int runAudit(const QStringList &aArgs)
{
    TArgs args(aArgs, {{QStringLiteral("all"), TArgs::Flag}, {QStringLiteral("json"), TArgs::Flag}});
    args.requirePositional(0, 1);
    const bool all = args.has(QStringLiteral("all"));
    // Exactly one of --all or a folder must be given; both together, or neither, is wrong usage.
    if (all == !args.positional().isEmpty())
        throw EUsage(QStringLiteral("Podaj folder urządzenia albo --all"));

    QList<TAuditDevice> devices;
    if (all) {
        const QString root = GetDataPath();
        // A missing archive root gives status 2, the audit-error code, not the usage code.
        if (!QFileInfo(root).isDir()) {
            err() << QStringLiteral("Nie ma katalogu archiwum %1").arg(QDir::toNativeSeparators(root))
                  << Qt::endl;
            return 2;
        }
        devices = AuditDevicesOfRoot(root);
    } else {
        QString folder = args.positional(0);
        // A bare device key names the device in the archive.
        if (!QFileInfo(folder).exists() && IsValidDeviceKey(folder.toLatin1()))
            folder = GetDataPath() + QStringLiteral("CDData/") + folder;
        // The device key is tried only when no such path exists, so a file or folder of that name
        // in the current directory takes precedence.
        if (!QFileInfo(folder).isDir()) {
            err() << QStringLiteral("Nie ma folderu %1").arg(QDir::toNativeSeparators(folder)) << Qt::endl;
            return 2;
        }
        devices << AuditDeviceOfFolder(folder);
    }

    TArchiveAudit audit;
    // Progress is shown only when standard error is a terminal. The "\r" rewrites the same line
    // each time, and the newline after the run ends it.
    if (::isatty(2))
        audit.Progress = [](int aDone, int aTotal) {
            err() << QStringLiteral("\rSprawdzono %1 z %2 plików").arg(aDone).arg(aTotal);
            err().flush();
        };
    TAuditResult result;
    try {
        result = audit.Run(devices);
    } catch (const EPelmarError &e) {
        err() << e.message() << Qt::endl;
        return 2;
    }
    if (audit.Progress)
        err() << '\n';
    if (args.has(QStringLiteral("json"))) {
        out().flush();
        WriteOut(AuditFindingsJson(result));
    } else {
        for (const QString &line : AuditFindingsLines(result.Findings))
            out() << line << '\n';
    }
    // The summary goes to standard error so that JSON on standard output stays a single object.
    err() << QStringLiteral("Urządzeń: %1, plików: %2, znalezionych niezgodności: %3")
                 .arg(result.Devices)
                 .arg(result.Files)
                 .arg(result.Findings.size())
          << Qt::endl;
    return result.Findings.isEmpty() ? 0 : 1;
}

TRegistrar
    r({QStringLiteral("audit"), QStringLiteral("audit FOLDER-URZĄDZENIA|--all [--json]"),
       QStringLiteral("kontrola archiwum: karty, pliki, numeracja i pamięć fiskalna wobec kopii "
                      "elektronicznej; kod 0 gdy wszystko się zgadza, 1 gdy coś znaleziono, 2 przy błędzie"),
       runAudit});

} // namespace

} // namespace pelmar::cli
