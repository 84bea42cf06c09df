#include "Cli.h"
#include "CliDeviceCommands.h"

#include "core/archive/FolderWriters.h"
#include "core/common/Errors.h"
#include "core/config/Config.h"

#include <QCoreApplication>

#include <algorithm>
#include <vector>

using namespace pelmar;
using namespace pelmar::cli;

namespace
{

// Words of aText on lines of at most 80 columns, each line starting with aIndent spaces.
QString wrapped(const QString &aText, int aIndent)
{
    constexpr int width = 80;
    const QString pad(aIndent, u' ');
    QString result;
    QString line = pad;
    for (const QString &word : aText.split(u' ', Qt::SkipEmptyParts)) {
        if (line.size() > aIndent && line.size() + 1 + word.size() > width) {
            result += line + u'\n';
            line = pad;
        }
        if (line.size() > aIndent)
            line += u' ';
        line += word;
    }
    return result + line + u'\n';
}

void printHelp()
{
    out() << "Użycie: pelmar-cli POLECENIE [OPCJE] [ARGUMENTY]\n\n"
          << "Opcje wspólne: --data-root KATALOG, --config PLIK, --yes, --no\n\nPolecenia:\n";
    QList<TCommand> sorted = Commands();
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.Name < b.Name; });
    for (const auto &c : sorted)
        out() << wrapped(c.Synopsis, 2) << wrapped(c.Summary, 6);
    out().flush();
}

} // namespace

int main(int argc, char **argv)
{
    // The command line as it came, for a command another program runs (the application object
    // may take options of its own out of argv).
    std::vector<char *> original(argv, argv + argc + 1);
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    // Options common to every command, wherever they stand.
    QStringList rest;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if ((a == QStringLiteral("--data-root") || a == QStringLiteral("--config")) && i + 1 < args.size()) {
            (a == QStringLiteral("--data-root") ? Globals().DataRoot : Globals().ConfigFile) = args[++i];
        } else if (a == QStringLiteral("--yes")) {
            Globals().Answer = 1;
        } else if (a == QStringLiteral("--no")) {
            Globals().Answer = -1;
        } else {
            rest << a;
        }
    }
    if (rest.isEmpty() || rest[0] == QStringLiteral("help") || rest[0] == QStringLiteral("--help")) {
#ifdef PELMAR_CLI_DEVICES
        // The device program knows only its own commands; pelmar-cli beside it lists them all.
        // Should that fail, its own list is better than none.
        HandOverTo(ArchiveProgramName, original.data());
#endif
        printHelp();
        return rest.isEmpty() ? 2 : 0;
    }
    if (rest[0] == QStringLiteral("--version")) {
        out() << "KARVENT Pelmar " << PELMAR_VERSION_TEXT << Qt::endl;
        return 0;
    }
    QString name = rest.takeFirst();
    const auto &commands = Commands();
    const auto find = [&](const QString &aName) {
        return std::find_if(commands.begin(), commands.end(), [&](const auto &c) { return c.Name == aName; });
    };
    // Commands with a subcommand register as "import printer", "verify file", ...
    if (find(name) == commands.end() && !rest.isEmpty() && find(name + u' ' + rest[0]) != commands.end())
        name += u' ' + rest.takeFirst();
    const auto it = find(name);
    if (it == commands.end()) {
        err() << "Nieznane polecenie: " << name << Qt::endl;
        return 2;
    }
    if (rest.contains(QStringLiteral("--help"))) {
        out() << wrapped(QStringLiteral("Użycie: pelmar-cli ") + it->Synopsis, 0) << wrapped(it->Summary, 0);
        out().flush();
        return 0;
    }
    if (!it->Run)
        return HandOverToDeviceProgram(original.data());
    // The run's settings: another config.xml, another archive root (not saved).
    if (!Globals().ConfigFile.isEmpty())
        SetConfigFile(Globals().ConfigFile);
    if (!Globals().DataRoot.isEmpty())
        Config().SaveDirectory = Globals().DataRoot;
    // What a killed import left is cleared before anything lists or burns the archive.
    try {
        CleanArchiveLeftovers();
    } catch (const EPelmarError &) {
        // an archive that cannot be cleaned is still read; its leftovers are never listed
    }
    TCliInteraction interaction;
    SetInteraction(&interaction);
    int rc = 1;
    try {
        rc = it->Run(rest);
    } catch (const EUsage &e) {
        err() << e.message() << "\nUżycie: pelmar-cli " << it->Synopsis << Qt::endl;
        rc = 2;
    } catch (const EPelmarError &e) {
        err() << e.message() << Qt::endl;
        rc = 1;
    } catch (const std::exception &e) {
        err() << QString::fromLocal8Bit(e.what()) << Qt::endl;
        rc = 1;
    }
    out().flush();
    err().flush();
    SetInteraction(nullptr);
    return rc;
}
