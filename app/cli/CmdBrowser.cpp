// The printouts window's work without a display: open, report, card, ecb, demo.
#include "Cli.h"
#include "CliJson.h"

#include "core/archive/ArchiveLayout.h"
#include "core/archive/PrintoutsSession.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"
#include "core/config/Config.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStandardPaths>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <array>
#include <cstring>

namespace pelmar::cli
{

namespace
{

void PrintRows(const TPrintoutsSession &aSession)
{
    out() << aSession.Caption() << '\n' << aSession.RangeLabel() << '\n' << "PrintoutNo;Date;File\n";
    for (const TPrintoutRow &r : aSession.Rows())
        out() << r.PrintoutNo << ';' << FormatFiscalDateTime(r.Date) << ';'
              << QDir::toNativeSeparators(r.File) << '\n';
}

void PrintRowsJson(const TPrintoutsSession &aSession)
{
    TJsonWriter json;
    json.Field("Caption", aSession.Caption()).Field("Range", aSession.RangeLabel()).BeginArray("Files");
    for (const TPrintoutRow &r : aSession.Rows())
        json.BeginObject()
            .Field("PrintoutNo", r.PrintoutNo)
            .Field("Date", FormatFiscalDateTime(r.Date))
            .Field("File", QDir::toNativeSeparators(r.File))
            .EndObject();
    json.EndArray().Write();
}

// Opens a folder (electronic copy, or fiscal memory when it holds .fmr files or aFM is set) or
// a single dump or ECB file.
void OpenPath(TPrintoutsSession &aSession, const QString &aPath, bool aFM)
{
    RequireExists(aPath);
    const QFileInfo info(aPath);
    if (info.isDir()) {
        aSession.DeviceFolder = info.absoluteFilePath();
        aSession.SourceType = aFM || IsFiscalMemoryFolder(aPath) ? FMData : SDCard;
        aSession.OpenData();
    } else if (info.suffix().toLower() == QStringLiteral("ecb")) {
        aSession.OpenECBFile(info.absoluteFilePath());
    } else {
        aSession.OpenFile(info.absoluteFilePath());
    }
}

int runOpen(const QStringList &aArgs)
{
    TArgs args(aArgs, {{QStringLiteral("fm"), TArgs::Flag}, {QStringLiteral("json"), TArgs::Flag}});
    args.requirePositional(1, 1);
    TPrintoutsSession session;
    OpenPath(session, args.positional(0), args.has(QStringLiteral("fm")));
    if (args.has(QStringLiteral("json")))
        PrintRowsJson(session);
    else
        PrintRows(session);
    return 0;
}

// The UTF-8 form of each Windows-1250 byte from 0x80 on.
const std::array<QByteArray, 128> &Cp1250Upper()
{
    static const std::array<QByteArray, 128> upper = [] {
        std::array<QByteArray, 128> r;
        for (int b = 0x80; b < 0x100; ++b)
            r[static_cast<size_t>(b - 0x80)] = QString(cp1250ToUnicode(static_cast<char>(b))).toUtf8();
        return r;
    }();
    return upper;
}

// aText, Windows-1250, appended to aOut as UTF-8. Runs of ASCII go over as they are, eight
// bytes looked at at once.
void appendAsUtf8(QByteArray &aOut, QByteArrayView aText)
{
    const std::array<QByteArray, 128> &upper = Cp1250Upper();
    const char *p = aText.data();
    const char *const end = p + aText.size();
    while (p != end) {
        const char *plain = p;
        while (end - p >= 8) {
            quint64 w = 0;
            std::memcpy(&w, p, 8);
            if ((w & 0x8080808080808080ULL) != 0)
                break;
            p += 8;
        }
        while (p != end && static_cast<unsigned char>(*p) < 0x80)
            ++p;
        aOut.append(plain, p - plain);
        if (p != end)
            aOut.append(upper[static_cast<unsigned char>(*p++) - 0x80]);
    }
}

// Report lines on the standard output as UTF-8 lines, through one byte buffer: a report over
// years holds hundreds of thousands of lines.
class TReportOut
{
public:
    TReportOut() { FBuffer.reserve(kFlushAt + 1024); }
    // Bytes of a line that goes on.
    void Bytes(QByteArrayView aCp1250) { appendAsUtf8(FBuffer, aCp1250); }
    void Line(QByteArrayView aCp1250)
    {
        Bytes(aCp1250);
        FBuffer.append('\n');
        if (FBuffer.size() >= kFlushAt)
            Flush();
    }
    void Flush()
    {
        WriteOut(FBuffer);
        FBuffer.resize(0);
    }

private:
    static constexpr qsizetype kFlushAt = 1 << 16;
    QByteArray FBuffer;
};

void WriteReportLines(const QList<QByteArray> &aLines)
{
    TReportOut out;
    for (const QByteArray &line : aLines)
        out.Line(line);
    out.Flush();
}

// The same from the report's text, its lines ended by CR LF: each line on the standard output
// ends with LF alone.
void WriteReportText(const QList<QByteArrayView> &aPieces)
{
    TReportOut out;
    for (const QByteArrayView piece : aPieces) {
        qsizetype from = 0;
        for (qsizetype crlf = piece.indexOf("\r\n"); crlf >= 0; crlf = piece.indexOf("\r\n", from)) {
            out.Line(piece.sliced(from, crlf - from));
            from = crlf + 2;
        }
        // A piece's end that is no line's end goes over as it is.
        out.Bytes(piece.sliced(from));
    }
    out.Flush();
}

// The report for scripts: its parts between the "~~~" rules, each a list of its lines; a line of a
// label and values ("SP.OP.A   67.69", "Zakres dat:  04-03-2014 05-03-2014") split into them, any
// other line (title, warnings, the device's number) kept as its text.
void WriteReportJson(const QList<QByteArray> &aLines)
{
    static const QRegularExpression labelled(QStringLiteral("^\\s*(\\S.*?)(?::\\s*|\\s{2,})(\\S.*)$"));
    TJsonWriter json;
    json.BeginArray("Sections");
    bool open = false;
    for (const QByteArray &raw : aLines) {
        const QString line = cp1250ToUnicode(raw).trimmed();
        if (line.isEmpty() || line.startsWith(QStringLiteral("~~~"))) {
            if (line.isEmpty())
                continue;
            if (open)
                json.EndArray();
            open = false;
            continue;
        }
        if (!open)
            json.BeginArray();
        open = true;
        const QRegularExpressionMatch m = labelled.match(line);
        if (m.hasMatch())
            json.BeginObject()
                .Field("Label", m.captured(1).trimmed())
                .Inline("Values", m.captured(2).split(u' ', Qt::SkipEmptyParts))
                .EndObject();
        else
            json.BeginObject().Field("Text", line).EndObject();
    }
    if (open)
        json.EndArray();
    json.EndArray().Write();
}

int runReport(const QStringList &aArgs)
{
    QStringList rest = aArgs;
    const QStringList numbers = TakePair(rest, QStringLiteral("--numbers"));
    const QStringList dates = TakePair(rest, QStringLiteral("--dates"));
    if (!numbers.isEmpty() && !dates.isEmpty())
        throw EUsage(QStringLiteral("Podaj zakres wg numerów albo wg dat, nie oba"));
    TArgs args(rest, {{QStringLiteral("summary"), TArgs::Flag},
                      {QStringLiteral("out"), TArgs::Value},
                      {QStringLiteral("fm"), TArgs::Flag},
                      {QStringLiteral("json"), TArgs::Flag}});
    args.requirePositional(1, 1);
    const bool json = args.has(QStringLiteral("json"));
    if (json && (!args.has(QStringLiteral("summary")) || args.has(QStringLiteral("out"))))
        throw EUsage(QStringLiteral("--json wymaga --summary i wyklucza --out"));
    TPrintoutsSession session;
    session.FullData = !args.has(QStringLiteral("summary"));
    RequireFolder(args.positional(0));
    session.FileDates = false;                                    // the list of files is not shown
    session.KeepRecords = !numbers.isEmpty() || !dates.isEmpty(); // kept for the filter only
    session.ReportAsText = !session.KeepRecords && !args.has(QStringLiteral("out")) && !json;
    OpenPath(session, args.positional(0), args.has(QStringLiteral("fm")));
    if (!numbers.isEmpty()) {
        if (!session.FilterByNumbers(numbers[0], numbers[1]))
            return 1;
    } else if (!dates.isEmpty()) {
        session.FilterByDates(ParseDayArg(dates[0]), ParseDayArg(dates[1]));
    }
    if (args.has(QStringLiteral("out"))) {
        session.SaveReportToFile(args.value(QStringLiteral("out")));
        return 0;
    }
    if (json) {
        WriteReportJson(session.ReportLines());
        return 0;
    }
    // A fiscal-memory folder's report comes as lines whatever was asked.
    const QList<QByteArrayView> text = session.ReportText();
    if (!text.isEmpty())
        WriteReportText(text);
    else
        WriteReportLines(session.ReportLines());
    return 0;
}

int runCard(const QStringList &aArgs)
{
    TArgs args(aArgs, {});
    args.requirePositional(1, 1);
    RequireFolder(args.positional(0));
    const QFileInfo info(args.positional(0));
    TPrintoutsSession session;
    session.DeviceFolder = info.absoluteFilePath();
    session.SourceType = SDCardFileTransmission;
    session.OpenData();
    PrintRows(session);
    return 0;
}

int runEcb(const QStringList &aArgs)
{
    TArgs args(aArgs, {});
    args.requirePositional(1, 1);
    TPrintoutsSession session;
    session.OpenECBFile(QFileInfo(args.positional(0)).absoluteFilePath());
    if (session.Rows().isEmpty())
        return 1;
    PrintRows(session);
    out() << '\n';
    for (const QString &l : session.PreviewLines(0))
        out() << l << '\n';
    return 0;
}

QString SimProgram()
{
    // Installed programs stand side by side; in the build tree the simulator has its own folder.
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString &candidate :
         {dir + QStringLiteral("/pelmar-sim"), dir + QStringLiteral("/../sim/pelmar-sim")})
        if (QFileInfo(candidate).isExecutable())
            return QFileInfo(candidate).canonicalFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("pelmar-sim"));
}

// The first folder of the generated tree that holds daily-report files and is named after a key.
QString FindDeviceFolder(const QString &aRoot)
{
    QDirIterator it(aRoot, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    QStringList folders{aRoot};
    while (it.hasNext())
        folders << it.next();
    std::sort(folders.begin(), folders.end());
    for (const QString &f : folders) {
        QString name = QFileInfo(f).fileName();
        name.remove(u'.');
        if (name.size() == 11 && !ListStoredFiles(f, 1, LastReportNumber).Rows.isEmpty())
            return f;
    }
    return {};
}

int runDemo(const QStringList &aArgs)
{
    TArgs args(aArgs, {{QStringLiteral("keep"), TArgs::Flag}});
    args.requirePositional(0, 0);
    QTemporaryDir temp;
    if (!temp.isValid())
        throw EPelmarError(QStringLiteral("Nie można utworzyć katalogu tymczasowego"));
    temp.setAutoRemove(!args.has(QStringLiteral("keep")));
    const QString generated = temp.filePath(QStringLiteral("sim"));
    Config().SaveDirectory = temp.filePath(QStringLiteral("dane"));

    err() << "Tworzę syntetyczne urządzenie (pelmar-sim archive) w " << generated << Qt::endl;
    const QString simProgram = SimProgram();
    if (simProgram.isEmpty())
        throw EPelmarError(QStringLiteral("Nie znaleziono programu pelmar-sim obok pelmar-cli ani w PATH"));
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(simProgram, {QStringLiteral("archive"), generated});
    if (!sim.waitForFinished(120000) || sim.exitStatus() != QProcess::NormalExit || sim.exitCode() != 0)
        throw EPelmarError(QStringLiteral("pelmar-sim archive nie utworzył archiwum (%1)").arg(simProgram));
    const QString device = FindDeviceFolder(generated);
    if (device.isEmpty())
        throw EPelmarError(QStringLiteral("W wygenerowanym archiwum nie ma katalogu urządzenia"));

    TPrintoutsSession session;
    session.DeviceFolder = device;
    session.SourceType = SDCard;
    session.OpenData();
    PrintRows(session);
    out() << '\n';
    session.FullData = false;
    session.FilterByNumbers(QString::number(session.FromNo), QString::number(session.ToNo));
    for (const QByteArray &l : session.ReportLines())
        out() << cp1250ToUnicode(l) << '\n';
    if (args.has(QStringLiteral("keep")))
        err() << "Dane pozostawiono w " << temp.path() << Qt::endl;
    return 0;
}

TRegistrar
    rOpen({QStringLiteral("open"), QStringLiteral("open KATALOG|PLIK [--fm] [--json]"),
           QStringLiteral("otwiera katalog kopii elektronicznej lub pamięci fiskalnej, zrzut albo plik ECB i "
                          "wypisuje listę plików"),
           runOpen});
TRegistrar rReport(
    {QStringLiteral("report"),
     QStringLiteral("report KATALOG [--numbers A B | --dates D1 D2] [--summary [--json]] [--out PLIK]"),
     QStringLiteral("raport okresowy katalogu, jak po „Filtruj” w oknie wydruków"), runReport});
TRegistrar
    rCard({QStringLiteral("card"), QStringLiteral("card KATALOG_KARTY [--data-root KATALOG]"),
           QStringLiteral("kopiuje katalog urządzenia z karty pamięci do archiwum i wypisuje listę plików"),
           runCard});
TRegistrar rEcb({QStringLiteral("ecb"), QStringLiteral("ecb PLIK"),
                 QStringLiteral("zamienia plik ECB na plik tekstowy w katalogu danych i wypisuje go"),
                 runEcb});
TRegistrar rDemo(
    {QStringLiteral("demo"), QStringLiteral("demo [--keep]"),
     QStringLiteral("pokaz: syntetyczne urządzenie, lista jego plików i podsumowanie raportu okresowego"),
     runDemo});

} // namespace

} // namespace pelmar::cli
