/*
 * Parses the cash subcommand's arguments into register options (TCashOptions) and link options
 * (TServeOptions), then passes both to serveCash. Arguments are read left to right in one pass,
 * and an option that takes a value consumes the next argument. A usage problem raises the local
 * TUsage and ends with exit code 2 and the usage text on the error stream. --help prints that text
 * and returns 0. Any std::exception escaping serveCash gives exit code 1; otherwise serveCash's
 * own return value is the exit code.
 */
#include "SimCashCommand.h"

#include "SimCashServer.h"

#include <QTextStream>

#include <algorithm>
#include <stdexcept>

namespace pelmar::sim::cash
{

namespace
{

// Usage text printed for --help and after every usage error.
const char *const kUsage =
    "Użycie: pelmar-sim cash --pty|--tcp PORT [OPCJE]\n"
    "Kasa fiskalna:\n"
    "  --device KATALOG        urządzenie z pelmar-sim archive (jego manifest jest planem;\n"
    "                          opcje planu poniżej są wtedy pomijane)\n"
    "  --seed N --unique-no X --reports N --first-report N --receipts-per-day N --cards N\n"
    "  --start-date RRRR-MM-DD --line-len N --ecopy-version X   plan jak w pelmar-sim archive\n"
    "  --model NAZWA --version NNNN --nip NIP --non-fiscal\n"
    "  --no-status             kasa nie zna zadania p\n"
    "  --nip-ex                kasa zna zadanie N #00 (kasa z 2013 r.)\n"
    "  --fiscal-closed         ostatni raport dobowy kończy tryb fiskalny (flaga 128)\n"
    "  --unused-99             nieużywana stawka wysyłana jako 9900 (99), nie 9999\n"
    "  --packet-data N         bajtów danych w pakiecie kopii (512)\n"
    "  --hostile-name NAZWA    nazwa pierwszego pliku kopii\n"
    "  --oversize-count        liczba bajtów większa niż dane pakietu\n"
    "Łącze i błędy:\n"
    "  --baud N --transcript PLIK --drop P --corrupt P --late P --late-ms MS --garbage P\n"
    "  --duplicate P --cut-after N --no-start-answer N --eot-mid-file --packet-gap --bad-start-byte\n"
    "  --byte-by-byte --waits N --error-code XX\n";

// Separates argument errors from failures while serving, so only argument errors get exit code 2
// and the usage text.
struct TUsage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

int runCashCommand(const QStringList &aArgs, QTextStream &aOut, QTextStream &aErr)
{
    // With --device the archive's manifest supplies the plan, so the plan fields here then only
    // provide the seed that is copied into serve below.
    TCashOptions dev;
    TServeOptions serve;
    try {
        for (int i = 0; i < aArgs.size(); ++i) {
            const QString opt = aArgs[i];
            // Each value helper advances i past the value it reads, so the loop's ++i then moves
            // to the next option. A missing value at the end of the list is a usage error naming
            // the option.
            auto value = [&]() -> QString {
                if (i + 1 >= aArgs.size())
                    throw TUsage(QStringLiteral("Brak wartości opcji %1").arg(opt).toStdString());
                return aArgs[++i];
            };
            // Accepts only non-negative integers: "-5" and "12x" both fail, so every numeric
            // option is at least 0.
            auto intValue = [&]() -> qint64 {
                bool ok = false;
                const QString v = value();
                const qint64 n = v.toLongLong(&ok);
                if (!ok || n < 0)
                    throw TUsage(QStringLiteral("Błędna wartość opcji %1: %2").arg(opt, v).toStdString());
                return n;
            };
            // Reads a fraction for the link fault options: 0.05 passes, while 1.5 or a non-number
            // fails.
            auto share = [&]() -> double {
                bool ok = false;
                const QString v = value();
                const double d = v.toDouble(&ok);
                if (!ok || d < 0 || d > 1)
                    throw TUsage(QStringLiteral("Błędna wartość opcji %1: %2").arg(opt, v).toStdString());
                return d;
            };
            // Each argument is compared with the known options in turn. Some values get bounds
            // beyond intValue: --cards is clamped to 1..2143 and --packet-data to 1..900 (so 0
            // becomes 1), and --error-code keeps only its first two characters.
            if (opt == u"--pty")
                serve.Pty = true;
            else if (opt == u"--tcp")
                serve.TcpPort = int(intValue());
            else if (opt == u"--device")
                dev.DeviceDir = value();
            else if (opt == u"--seed")
                dev.Plan.Seed = quint64(intValue());
            else if (opt == u"--unique-no")
                dev.Plan.UniqueNo = value().toLatin1();
            else if (opt == u"--reports")
                dev.Plan.Reports = int(intValue());
            else if (opt == u"--first-report")
                dev.Plan.FirstReport = int(intValue());
            else if (opt == u"--receipts-per-day")
                dev.Plan.ReceiptsPerDay = int(intValue());
            else if (opt == u"--cards")
                dev.Plan.Cards = int(std::clamp<qint64>(intValue(), 1, 2143));
            else if (opt == u"--line-len")
                dev.Plan.LineLen = int(intValue());
            else if (opt == u"--ecopy-version")
                dev.Plan.ECopyVersion = value().toLatin1();
            else if (opt == u"--start-date") {
                // A date that does not parse gives an invalid QDate, which is rejected here
                // instead of reaching the plan.
                dev.Plan.StartDate = QDate::fromString(value(), Qt::ISODate);
                if (!dev.Plan.StartDate.isValid())
                    throw TUsage("Błędna data (RRRR-MM-DD)");
            } else if (opt == u"--model")
                dev.Model = value().toLatin1();
            else if (opt == u"--version")
                dev.Version = value().toLatin1();
            else if (opt == u"--nip")
                dev.Nip = value().toLatin1();
            else if (opt == u"--non-fiscal")
                dev.Fiscal = false;
            else if (opt == u"--no-status")
                dev.KnowsStatus = false;
            else if (opt == u"--nip-ex")
                dev.KnowsNipEx = true;
            else if (opt == u"--fiscal-closed")
                dev.FiscalClosed = true;
            else if (opt == u"--unused-99")
                dev.Unused99 = true;
            else if (opt == u"--packet-data")
                dev.PacketData = int(std::clamp<qint64>(intValue(), 1, 900));
            else if (opt == u"--hostile-name")
                dev.HostileName = value().toLatin1();
            else if (opt == u"--oversize-count")
                dev.OversizeCount = true;
            else if (opt == u"--baud")
                serve.Baud = int(intValue());
            else if (opt == u"--transcript")
                serve.Transcript = value();
            else if (opt == u"--drop")
                serve.Drop = share();
            else if (opt == u"--corrupt")
                serve.Corrupt = share();
            else if (opt == u"--late")
                serve.Late = share();
            else if (opt == u"--late-ms")
                serve.LateMs = int(intValue());
            else if (opt == u"--garbage")
                serve.Garbage = share();
            else if (opt == u"--duplicate")
                serve.Duplicate = share();
            else if (opt == u"--cut-after")
                serve.CutAfter = intValue();
            else if (opt == u"--no-start-answer")
                serve.NoStartAnswer = int(intValue());
            else if (opt == u"--eot-mid-file")
                serve.EotMidFile = true;
            else if (opt == u"--packet-gap")
                serve.PacketGap = true;
            else if (opt == u"--bad-start-byte")
                serve.BadStartByte = true;
            else if (opt == u"--byte-by-byte")
                serve.ByteByByte = true;
            else if (opt == u"--waits")
                serve.Waits = int(intValue());
            else if (opt == u"--error-code")
                serve.ErrorCode = value().toLatin1().left(2);
            else if (opt == u"--help") {
                // Help ends parsing at once: later options are ignored and no server starts, even
                // without --pty or --tcp.
                aOut << QString::fromUtf8(kUsage);
                return 0;
            } else
                throw TUsage(QStringLiteral("Nieznana opcja: %1").arg(opt).toStdString());
        }
        // Exactly one transport must be chosen, so giving both --pty and a port, or neither,
        // fails. A port set by --tcp is never negative, because intValue rejects negatives.
        if (serve.Pty == (serve.TcpPort >= 0))
            throw TUsage("Podaj --pty albo --tcp PORT");
        // Copied after the loop so the server gets the plan's seed wherever --seed appeared among
        // the arguments.
        serve.Seed = dev.Plan.Seed;
    } catch (const TUsage &e) {
        aErr << QString::fromUtf8(e.what()) << Qt::endl << QString::fromUtf8(kUsage);
        return 2;
    }
    // Errors thrown while serving are reported without the usage text and give exit code 1.
    try {
        return serveCash(dev, serve, aOut, aErr);
    } catch (const std::exception &e) {
        aErr << QString::fromUtf8(e.what()) << Qt::endl;
        return 1;
    }
}

} // namespace pelmar::sim::cash
