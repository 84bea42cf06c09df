// pelmar-sim printer: a fiscal printer on a pseudo-terminal or a TCP port.
#include "printer/PrinterMode.h"

#include "SimCommand.h"
#include "serve/ServeOptions.h"

#include <QTextStream>

namespace pelmar::sim
{

// The usage text printed for --help and after a usage error; on --help it is followed by the
// line-options text.
const char *const kPrinterOptionsHelp =
    "Użycie: pelmar-sim printer --pty|--tcp PORT [OPCJE]\n"
    "  --pty                   pseudoterminal; pierwsza linia wyjścia: jego ścieżka\n"
    "  --tcp PORT              127.0.0.1:PORT (0 = dowolny); pierwsza linia wyjścia: numer portu\n"
    "  --device KATALOG        urządzenie zapisane przez pelmar-sim archive (bez niego urządzenie\n"
    "                          powstaje z opcji archive: --seed, --reports, --unique-no, ...)\n"
    "  --non-fiscal            drukarka w trybie niefiskalnym\n"
    "  --fiscal-closed         tryb fiskalny zakończony\n"
    "  --enq-ack               na ENQ odpowiada ACK (kasa zamiast drukarki)\n"
    "  --version-text TEKST    odpowiedź na #v\n"
    "  --fm-daily 10|14|20|32|34  kod rekordów raportów dobowych w pamięci fiskalnej (34)\n"
    "  --fm-bad-record N       N-ty rekord pamięci fiskalnej ze złą sumą kontrolną\n"
    "  --fm-no-end             pamięć fiskalna nigdy nie podaje końca danych\n"
    "  --small-packet N        małe pakiety kopii elektronicznej: N bajtów (512)\n"
    "  --big-packet N          duże pakiety: N bajtów (32768)\n"
    "  --hex-boundaries-differ w drugim przebiegu (hex) pakiety cięte inaczej\n"
    "  --ecopy-fault CEL:JAK   psute odpowiedzi @EP; CEL: search, id, idhist, report, cache;\n"
    "                          JAK: silent, checksum, malformed (opcja może się powtarzać)\n";

// Line options and archive options are tried first by their own parsers, which advance i
// themselves. Unknown options go to aOther when it is given and are a usage error otherwise.
TPrinterConfig parsePrinterOptions(const QStringList &aArgs, QStringList *aOther)
{
    TPrinterConfig c;
    for (int i = 0; i < aArgs.size(); ++i) {
        const QString opt = aArgs[i];
        // value takes the next argument and moves i past it, so the loop does not treat it as an
        // option. A value-taking option at the end of the list throws.
        auto value = [&]() -> QString {
            if (i + 1 >= aArgs.size())
                throw TUsageError(QStringLiteral("Brak wartości opcji %1").arg(opt).toStdString());
            return aArgs[++i];
        };
        if (parseLineOption(aArgs, i, c.Line) || parseArchiveOption(aArgs, i, c.Archive))
            continue;
        if (opt == u"--device") {
            c.DeviceDir = value();
        } else if (opt == u"--non-fiscal") {
            c.NonFiscal = true;
        } else if (opt == u"--fiscal-closed") {
            c.FiscalClosed = true;
        } else if (opt == u"--enq-ack") {
            c.AnswersAck = true;
        } else if (opt == u"--version-text") {
            c.VersionText = value().toLatin1();
        } else if (opt == u"--fm-daily") {
            // The range given to intValue is 10 to 34; the list check then rejects anything in it
            // but the five codes, for example 12.
            c.FM.DailyCode = intValue(opt, value(), 10, 34);
            if (c.FM.DailyCode != 10 && c.FM.DailyCode != 14 && c.FM.DailyCode != 20 &&
                c.FM.DailyCode != 32 && c.FM.DailyCode != 34)
                throw TUsageError("Kod raportu dobowego to 10, 14, 20, 32 albo 34");
        } else if (opt == u"--fm-bad-record") {
            c.FM.BadRecord = intValue(opt, value(), 1, 1000000);
        } else if (opt == u"--fm-no-end") {
            c.FM.NoEnd = true;
        } else if (opt == u"--small-packet") {
            c.ECopy.SmallPacket = intValue(opt, value(), 1, 38000);
        } else if (opt == u"--big-packet") {
            c.ECopy.BigPacket = intValue(opt, value(), 1, 38000);
        } else if (opt == u"--hex-boundaries-differ") {
            c.ECopy.HexBoundariesDiffer = true;
        } else if (opt == u"--ecopy-fault") {
            // A value such as "report:checksum" splits into the target and the kind, and each part
            // must be one of these fixed words.
            static const QStringList targets = {QStringLiteral("search"), QStringLiteral("id"),
                                                QStringLiteral("idhist"), QStringLiteral("report"),
                                                QStringLiteral("cache")};
            static const QStringList kinds = {QStringLiteral("silent"), QStringLiteral("checksum"),
                                              QStringLiteral("malformed")};
            const QStringList parts = value().split(u':');
            if (parts.size() != 2 || !targets.contains(parts[0]) || !kinds.contains(parts[1]))
                throw TUsageError("--ecopy-fault CEL:JAK, CEL: search, id, idhist, report, cache; "
                                  "JAK: silent, checksum, malformed");
            c.ECopy.Faults.insert(parts[0].toLatin1(), parts[1].toLatin1());
        } else if (aOther) {
            *aOther << opt;
        } else {
            throw TUsageError(QStringLiteral("Nieznana opcja: %1").arg(opt).toStdString());
        }
    }
    // Archive options are checked only after all arguments are read. The line's fault seed then
    // comes from the archive seed, so one --seed drives both.
    checkArchiveOptions(c.Archive);
    c.Line.Faults.Seed = c.Archive.Seed;
    return c;
}

bool TPrinterInstance::prepare(const TPrinterConfig &aConfig, QString &aError)
{
    FConfig = aConfig;
    QString dir = aConfig.DeviceDir;
    // Without --device, an archive is generated into a temporary folder owned by FGenerated. That
    // folder lives as long as the instance, because the device reads files from it after loading.
    if (dir.isEmpty()) {
        FGenerated = std::make_unique<QTemporaryDir>();
        if (!FGenerated->isValid()) {
            aError = QStringLiteral("Nie można utworzyć katalogu tymczasowego");
            return false;
        }
        TSimOptions o = aConfig.Archive;
        // CardLayout is switched on for the generated archive, whatever the archive options say.
        o.CardLayout = true;
        try {
            writeArchive(o, FGenerated->path());
        } catch (const std::exception &e) {
            aError = QString::fromUtf8(e.what());
            return false;
        }
        dir = FGenerated->path();
    }
    // The version text is set before load, so load keeps a configured text and fills in the
    // default only when it is empty.
    FDevice.VersionText = aConfig.VersionText;
    if (!FDevice.load(dir, aError))
        return false;
    // The fiscal state and fiscal-memory options are applied after load, and buildFiscalMemory
    // runs last because it reads them.
    FDevice.Fiscal = !aConfig.NonFiscal;
    FDevice.FiscalClosed = aConfig.FiscalClosed;
    FDevice.AnswersAck = aConfig.AnswersAck;
    FDevice.FM = aConfig.FM;
    FDevice.buildFiscalMemory();
    return true;
}

void TPrinterInstance::serve(std::unique_ptr<TSimLine> aLine)
{
    // The line must be stored before the server is made, because the server is given a reference
    // to it.
    FLine = std::move(aLine);
    FServer = std::make_unique<TPrinterServer>(FDevice, *FLine, FConfig.ECopy);
    TPrinterServer *server = FServer.get();
    // The callbacks capture the raw server pointer, which FServer owns for the rest of the
    // instance's life.
    FLine->onInput([server](const QByteArray &b) { server->input(b); });
    FLine->onPeer([server] { server->peerChanged(); });
}

// Returns 0 after --help, 1 when preparing the device or opening the line fails, 2 on a usage
// error, and otherwise whatever runUntilStopped returns.
int runPrinterCommand(const QStringList &aArgs, QTextStream &aOut, QTextStream &aErr)
{
    // --help anywhere in the arguments is handled before any parsing, so other options are not
    // checked.
    if (aArgs.contains(QStringLiteral("--help"))) {
        aOut << QString::fromUtf8(kPrinterOptionsHelp) << QString::fromUtf8(kLineOptionsHelp);
        return 0;
    }
    try {
        QStringList other;
        const TPrinterConfig config = parsePrinterOptions(aArgs, &other);
        bool pty = false;
        int port = -1;
        // Only --pty and --tcp PORT are expected among the leftover options. A --tcp with no
        // following port falls through to the unknown-option error.
        for (int i = 0; i < other.size(); ++i) {
            if (other[i] == u"--pty")
                pty = true;
            else if (other[i] == u"--tcp" && i + 1 < other.size()) {
                port = intValue(QStringLiteral("--tcp"), other[i + 1], 0, 65535);
                ++i;
            } else
                throw TUsageError(QStringLiteral("Nieznana opcja: %1").arg(other[i]).toStdString());
        }
        // The comparison is true when both or neither transport was given; --tcp 0 sets port 0,
        // which still counts as given.
        if (pty == (port >= 0))
            throw TUsageError("Podaj dokładnie jedno z --pty i --tcp PORT");
        TPrinterInstance printer;
        QString error;
        // The device is prepared before any line is opened, so a bad device folder fails without
        // opening a port or pseudo-terminal.
        if (!printer.prepare(config, error)) {
            aErr << error << Qt::endl;
            return 1;
        }
        std::unique_ptr<TSimLine> line = pty ? TSimLine::openPty(config.Line, error)
                                             : TSimLine::listenTcp(quint16(port), config.Line, error);
        if (!line) {
            aErr << error << Qt::endl;
            return 1;
        }
        // The endpoint is read before the line is moved into serve.
        const QString endpoint = line->endpoint();
        printer.serve(std::move(line));
        aOut << endpoint << Qt::endl; // endl flushes: the first line is what a test waits for
        return runUntilStopped();
    } catch (const TUsageError &e) {
        aErr << QString::fromUtf8(e.what()) << Qt::endl << QString::fromUtf8(kPrinterOptionsHelp);
        return 2;
    }
}

} // namespace pelmar::sim
