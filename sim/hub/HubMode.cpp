// pelmar-sim hub: the communication hub service with simulated printers on its channels.
#include "SimCommand.h"
#include "hub/HubServer.h"
#include "serve/ServeOptions.h"

#include <QTextStream>

namespace pelmar::sim
{

namespace
{

// Usage text, printed for --help and after each usage error.
const char *const kHubHelp =
    "Użycie: pelmar-sim hub --name NAZWA --channel N=printer:OPCJE [--channel ...]\n"
    "  --name NAZWA            nazwa usługi (QLocalServer); pierwsza linia wyjścia: ta nazwa\n"
    "  --channel N=printer:OPCJE  drukarka na kanale N; OPCJE jak w pelmar-sim printer, rozdzielone\n"
    "                          przecinkami, np. 1=printer:--reports,3,--drop,0.05\n"
    "  --channel N=tcp:PORT    kanał N prowadzi do urządzenia na 127.0.0.1:PORT (np. pelmar-sim\n"
    "                          cash --tcp 0)\n";

} // namespace

// Exit status is 0 for --help and 2 for a usage error. It is 1 when a channel cannot be set up or
// the service cannot listen; otherwise it is whatever runUntilStopped returns.
int runHubCommand(const QStringList &aArgs, QTextStream &aOut, QTextStream &aErr)
{
    if (aArgs.contains(QStringLiteral("--help"))) {
        aOut << QString::fromUtf8(kHubHelp);
        return 0;
    }
    try {
        QString name;
        // One --channel value: a printer configuration, or a nonzero RemotePort for a tcp channel,
        // which then uses no configuration.
        struct TChannelArg {
            quint32 Id;
            TPrinterConfig Config;
            int RemotePort = 0; // a device served elsewhere on this loopback port
        };
        QList<TChannelArg> channels;
        for (int i = 0; i < aArgs.size(); ++i) {
            const QString opt = aArgs[i];
            // Every option takes a value, so a trailing option is a usage error even before it is
            // checked for being known.
            if (i + 1 >= aArgs.size())
                throw TUsageError(QStringLiteral("Brak wartości opcji %1").arg(opt).toStdString());
            const QString value = aArgs[++i];
            if (opt == u"--name") {
                name = value;
            } else if (opt == u"--channel") {
                const qsizetype eq = value.indexOf(u'=');
                const QString prefix = QStringLiteral("printer:");
                const QString remote = QStringLiteral("tcp:");
                // The tcp form is tried first; "2=tcp:5000" gives channel 2 on port 5000. Channel
                // numbers run from 0 to 1000000 and ports from 1, so a RemotePort of 0 marks a
                // printer.
                if (eq > 0 && value.mid(eq + 1).startsWith(remote)) {
                    const quint32 id =
                        quint32(intValue(QStringLiteral("--channel"), value.left(eq), 0, 1000000));
                    const int port =
                        intValue(QStringLiteral("--channel"), value.mid(eq + 1 + remote.size()), 1, 65535);
                    channels << TChannelArg{id, {}, port};
                    continue;
                }
                if (eq <= 0 || !value.mid(eq + 1).startsWith(prefix))
                    throw TUsageError(QStringLiteral("Kanał to N=printer:OPCJE albo N=tcp:PORT: %1")
                                          .arg(value)
                                          .toStdString());
                const quint32 id = quint32(intValue(QStringLiteral("--channel"), value.left(eq), 0, 1000000));
                const QString rest = value.mid(eq + 1 + prefix.size());
                // Example: "1=printer:--reports,3,--drop,0.05" gives the options --reports, 3,
                // --drop and 0.05; an empty rest gives no options rather than one empty option.
                const QStringList options = rest.isEmpty() ? QStringList() : rest.split(u',');
                channels << TChannelArg{id, parsePrinterOptions(options)};
            } else {
                throw TUsageError(QStringLiteral("Nieznana opcja: %1").arg(opt).toStdString());
            }
        }
        // A later --name replaces an earlier one.
        if (name.isEmpty() || channels.isEmpty())
            throw TUsageError("Podaj --name i co najmniej jeden --channel");
        THubServer hub;
        QString error;
        // Channels are added in command-line order, and the first failure ends the run; duplicate
        // numbers are refused by the hub.
        for (const TChannelArg &c : channels)
            if (c.RemotePort ? !hub.addRemote(c.Id, quint16(c.RemotePort), error)
                             : !hub.addPrinter(c.Id, c.Config, error)) {
                aErr << error << Qt::endl;
                return 1;
            }
        if (!hub.listen(name, error)) {
            aErr << error << Qt::endl;
            return 1;
        }
        // The name is printed only once the service listens, so a caller that reads it can connect
        // at once.
        aOut << name << Qt::endl;
        return runUntilStopped();
    } catch (const TUsageError &e) {
        aErr << QString::fromUtf8(e.what()) << Qt::endl << QString::fromUtf8(kHubHelp);
        return 2;
    }
}

} // namespace pelmar::sim
