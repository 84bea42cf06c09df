#include "core/formats/IDFile.h"

#include "core/common/Errors.h"
#include "core/common/Interaction.h"
#include "core/common/Md5.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"

#include <QFile>

namespace pelmar
{

namespace
{

const QString &WrongFormat()
{
    static const QString s = QStringLiteral("wrong file format");
    return s;
}

[[noreturn]] void endOfFile()
{
    throw EInOutError(QStringLiteral("Nieoczekiwany koniec pliku"));
}

// The lines of an 8-bit text file: CR LF ends a line, a lone LF is taken as well.
class TLineCursor
{
public:
    explicit TLineCursor(const QByteArray &aData)
        : FData(aData)
    {
    }
    bool AtEnd() const { return FPos >= FData.size(); }
    QByteArray Next()
    {
        if (AtEnd())
            endOfFile();
        qsizetype nl = FData.indexOf('\n', FPos);
        if (nl < 0)
            nl = FData.size();
        qsizetype end = nl;
        if (end > FPos && FData[end - 1] == '\r')
            --end;
        QByteArray line = FData.mid(FPos, end - FPos);
        FPos = nl + 1;
        return line;
    }

private:
    const QByteArray &FData;
    qsizetype FPos = 0;
};

// The rest of the line after the label, trimmed; the label may stand anywhere in the line.
QByteArray afterLabel(const QByteArray &aLine, const QByteArray &aLabel)
{
    const qsizetype at = aLine.indexOf(aLabel);
    if (at < 0)
        throw EFileFormatError(WrongFormat());
    return Trim(aLine.mid(at + aLabel.size()));
}

} // namespace

class TIDFileReader::TLines : public TLineCursor
{
public:
    using TLineCursor::TLineCursor;
};

TIDFileReader::TIDFileReader() = default;
TIDFileReader::~TIDFileReader() = default;

const TIDFileRecord *TIDFileReader::GetItem(int aIndex) const
{
    if (aIndex < 0 || aIndex >= Count())
        return nullptr;
    return FList[size_t(aIndex)].get();
}

QByteArray TIDFileReader::ReadLine(TLines &aLines)
{
    QByteArray line = aLines.Next();
    if (FChecking)
        FCurrentCheckData += line + "\r\n";
    return line;
}

QString TIDFileReader::ReadText(TLines &aLines, const QByteArray &aLabel)
{
    return cp1250ToUnicode(afterLabel(ReadLine(aLines), aLabel));
}

int TIDFileReader::ReadInteger(TLines &aLines, const QByteArray &aLabel)
{
    const QByteArray line = ReadLine(aLines);
    afterLabel(line, aLabel);
    return StrToInt(TrailingDigits(Trim(line)));
}

TDateTime TIDFileReader::ReadDateTime(TLines &aLines, const QByteArray &aLabel)
{
    return ParseDateTimeLenient(afterLabel(ReadLine(aLines), aLabel), 0);
}

void TIDFileReader::ReadRate(TLines &aLines, TAmount &aTotal, TAmount &aTax)
{
    const QByteArray line = Trim(ReadLine(aLines));
    aTotal = ParseAmount(TextBetween(line));
    aTax = ParseAmount(line);
}

void TIDFileReader::StartChecking()
{
    FCurrentCheckData.clear();
    FChecking = true;
}

void TIDFileReader::CheckDigest(const QString &aSignNP)
{
    if (MD5Hex(FCurrentCheckData) != unicodeToCp1250(aSignNP.toUpper()))
        throw EFileFormatError(QStringLiteral("Error"));
}

bool TIDFileReader::LoadFromFile(const QString &aFileName, bool aSkipHeader)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        FList.clear();
        FLastError = QStringLiteral("Nie można otworzyć pliku %1: %2").arg(aFileName, file.errorString());
        return false;
    }
    const QByteArray data = file.readAll();
    file.close();
    return LoadFromData(data, aSkipHeader);
}

bool TIDFileReader::LoadFromData(const QByteArray &aData, bool aSkipHeader)
{
    FLastError.clear();
    TLines lines(aData);
    try {
        return Load(lines, aSkipHeader);
    } catch (const EPelmarError &e) {
        FLastError = e.message();
    } catch (const std::exception &e) {
        FLastError = QString::fromLocal8Bit(e.what());
    }
    FChecking = false;
    FList.clear();
    return false;
}

bool TIDFileReader::Load(TLines &aLines, bool aSkipHeader)
{
    if (aSkipHeader) {
        ItemsCount = 1;
    } else {
        StartChecking();
        FileName = ReadText(aLines, "Plik:");
        Content = ReadText(aLines, W1250("Zawartość pliku:"));
        Version = ReadText(aLines, "Wersja pliku:");
        DeviceType = ReadText(aLines, W1250("Typ urządzenia:"));
        LineLen = ReadInteger(aLines, "Rozmiar linii:");
        Device = ReadText(aLines, W1250("Urządzenie:"));
        UniqueNo = ReadText(aLines, "Nr unikatowy:");
        ECopyVersion = ReadText(aLines, "Wersja Kopii E:");
        ECopyDataHolder = ReadText(aLines, W1250("Nośnik Kopii E:"));
        FileCreateDate = ReadDateTime(aLines, "Plik utworzono:");
        FileHeaderSize = ReadInteger(aLines, W1250("Rozmiar nagłówka pliku:"));
        ListPos = ReadInteger(aLines, W1250("Offset listy nośników:"));
        ItemsCount = ReadInteger(aLines, W1250("Ilość pozycji listy:"));
        ItemSize = ReadInteger(aLines, "Rozmiar pozycji listy:");
        LabelSize = ReadInteger(aLines, "Rozmiar etykiety pozycji listy:");
        ListSize = ReadInteger(aLines, "Rozmiar listy:");
        FChecking = false;
        SignN = ReadText(aLines, "Podpis N:");
        SignNP = ReadText(aLines, "Podpis NP:");
        CheckDigest(SignNP);
        if (ItemsCount < 1) {
            FLastError = QStringLiteral("Plik nie zawiera żadnej pozycji listy nośników");
            return false;
        }
    }

    static const TVersion CloseSignSince = StrToVersion("1.00.020");
    const TIDFileRecord *last = nullptr;
    while (!aLines.AtEnd() && Count() < ItemsCount) {
        FList.push_back(std::make_unique<TIDFileRecord>());
        TIDFileRecord &r = *FList.back();
        last = &r;
        if (!aSkipHeader) {
            // Three lines ahead of each entry carry nothing the program needs.
            ReadLine(aLines);
            ReadLine(aLines);
            ReadLine(aLines);
        }
        StartChecking();
        r.FileName = ReadText(aLines, "Plik:");
        r.Content = ReadText(aLines, W1250("Zawartość pliku:"));
        r.Version = ReadText(aLines, "Wersja pliku:");
        r.DeviceType = ReadText(aLines, W1250("Typ urządzenia:"));
        r.LineLen = ReadInteger(aLines, "Rozmiar linii:");
        r.Device = ReadText(aLines, W1250("Urządzenie:"));
        r.UniqueNo = ReadText(aLines, "Nr unikatowy:");
        r.ECopyVersion = ReadText(aLines, "Wersja Kopii E:");
        r.ECopyDataHolder = ReadText(aLines, W1250("Nośnik Kopii E:"));
        r.FileCreateDate = ReadDateTime(aLines, "Plik utworzono:");
        r.CardNo = ReadInteger(aLines, "Etykieta karty:");
        r.OpenDate = ReadDateTime(aLines, "Data otwarcia:");
        r.FirstReportDate = ReadDateTime(aLines, "Data raportu od:");
        r.LastReportDate = ReadDateTime(aLines, "Data raportu do:");
        r.FirstReportNo = ReadInteger(aLines, "Nr raportu od:");
        r.LastReportNo = ReadInteger(aLines, "Nr raportu do:");
        r.FirstPrintoutDate = ReadDateTime(aLines, "Data wydruku od:");
        r.LastPrintoutDate = ReadDateTime(aLines, "Data wydruku do:");
        r.FirstPrintoutNo = ReadInteger(aLines, "Nr wydruku od:");
        r.LastPrintoutNo = ReadInteger(aLines, "Nr wydruku do:");
        r.FirstReceiptDate = ReadDateTime(aLines, "Data paragon od:");
        r.LastReceiptDate = ReadDateTime(aLines, "Data paragon do:");
        r.FirstReceiptNo = ReadInteger(aLines, "Nr paragon od:");
        r.LastReceiptNo = ReadInteger(aLines, "Nr paragon do:");
        r.FirstInvoiceDate = ReadDateTime(aLines, "Data faktury od:");
        r.LastInvoiceDate = ReadDateTime(aLines, "Data faktury do:");
        r.FirstInvoiceNo = ReadInteger(aLines, "Nr faktury od:");
        r.LastInvoiceNo = ReadInteger(aLines, "Nr faktury do:");
        for (int i = 0; i < RateCount; ++i)
            ReadRate(aLines, r.Totals[size_t(i)], r.PTUs[size_t(i)]);
        for (int i = 0; i < RateCount; ++i)
            ReadRate(aLines, r.InvoicesTotals[size_t(i)], r.InvoicesPTUs[size_t(i)]);
        r.CloseDate = ReadDateTime(aLines, W1250("Data zamknięcia nośnika:"));
        if (VersionAtLeast(StrToVersion(unicodeToCp1250(r.Version)), CloseSignSince))
            r.CloseSign = ReadText(aLines, "Z:");
        r.HeaderSize = ReadInteger(aLines, W1250("Rozmiar nagłówka pliku:"));
        FChecking = false;
        r.SignN = ReadText(aLines, "Podpis N:");
        r.SignNP = ReadText(aLines, "Podpis NP:");
        CheckDigest(r.SignNP);
    }

    // The reports not yet on a closed data holder.
    auto open = std::make_unique<TIDFileRecord>();
    open->FirstReportNo = last ? last->LastReportNo + 1 : 1;
    open->LastReportNo = LastReportNumber;
    open->FirstReportDate = last ? last->LastReportDate : MinDateTime;
    open->LastReportDate = MaxDateTime;
    FList.push_back(std::move(open));
    return true;
}

namespace
{

class THeaderLines
{
public:
    explicit THeaderLines(const QByteArray &aData)
        : FCursor(aData)
    {
    }
    // The text after the line's first colon, trimmed, once the label is found in the line.
    QByteArray Value(const QByteArray &aLabel)
    {
        const QByteArray line = FCursor.Next();
        if (!line.contains(aLabel))
            throw EFileFormatError(WrongFormat());
        const qsizetype colon = line.indexOf(':');
        return Trim(line.mid(colon + 1));
    }
    QString Text(const QByteArray &aLabel) { return cp1250ToUnicode(Value(aLabel)); }
    int Integer(const QByteArray &aLabel) { return StrToInt(Value(aLabel)); }
    TDateTime Lenient(const QByteArray &aLabel) { return ParseDateTimeLenient(Value(aLabel), 0); }
    TDateTime Strict(const QByteArray &aLabel) { return ParseDateTimeStrict(Value(aLabel)); }

private:
    TLineCursor FCursor;
};

} // namespace

void ParseReportFileHeader(const QByteArray &aData, TReportFileHeader &aHeader)
{
    THeaderLines l(aData);
    TReportFileHeader &h = aHeader;
    h.FileName = l.Text("Plik:");
    h.FileType = l.Text(W1250("Zawartość pliku:"));
    h.Version = l.Text("Wersja pliku:");
    h.DeviceType = l.Text(W1250("Typ urządzenia:"));
    h.LineLen = l.Integer("Rozmiar linii:");
    h.Device = l.Text(W1250("Urządzenie:"));
    h.UniqueNo = l.Text("Nr unikatowy:");
    h.ECopyVersion = l.Text("Wersja Kopii E:");
    h.ECopyDataHolder = l.Text(W1250("Nośnik Kopii E:"));
    h.FileCreateDate = l.Strict("Plik utworzono:");
    h.ReportNo = l.Integer("Nr raportu:");
    h.ReportDate = l.Strict("Data raportu:");
    h.FirstPrintoutDate = l.Lenient("Data wydruku od:");
    h.LastPrintoutDate = l.Lenient("Data wydruku do:");
    h.FirstPrintout = l.Integer("Nr wydruku od:");
    h.LastPrintout = l.Integer("Nr wydruku do:");
    h.FirstReceiptDate = l.Lenient("Data paragonu od:");
    h.LastReceiptDate = l.Lenient("Data paragonu do:");
    h.FirstReceipt = l.Integer("Nr paragonu od:");
    h.LastReceipt = l.Integer("Nr paragonu do:");
    h.FirstInvoiceDate = l.Lenient("Data faktury od:");
    h.LastInvoiceDate = l.Lenient("Data faktury do:");
    h.FirstInvoiceNo = l.Integer("Nr faktury od:");
    h.LastInvoiceNo = l.Integer("Nr faktury do:");
    h.FirstReset = l.Integer("Nr zerowania od:");
    h.LastReset = l.Integer("Nr zerowania do:");
    h.FileHeaderSize = l.Integer(W1250("Rozmiar Nagłówka Pliku:"));
    h.LabelDataSize = l.Integer("Rozmiar etykiet danych:");
    h.PrintoutDataPos = l.Integer("Offset Danych Wydruku:");
    h.DataSize = l.Integer("Rozmiar Danych Wydruku:");
    h.TableOfContentsPos = l.Integer(W1250("Offset Spisu Treści:"));
    h.TableOfContentsSize = l.Integer(W1250("Rozmiar Spisu Treści:"));
    h.SignN = l.Text("Podpis N:");
    h.SignNP = l.Text("Podpis NP:");
}

bool ReadReportFileHeader(const QString &aFileName, TReportFileHeader &aHeader, bool aSilent, QString *aError)
{
    QString error;
    try {
        QFile file(aFileName);
        if (!file.open(QIODevice::ReadOnly))
            throw EInOutError(
                QStringLiteral("Nie można otworzyć pliku %1: %2").arg(aFileName, file.errorString()));
        // The header is a few hundred bytes; a file that holds no 34 lines in its first
        // megabyte is no report file, and a huge one need not be read whole.
        ParseReportFileHeader(file.read(1 << 20), aHeader);
        return true;
    } catch (const EPelmarError &e) {
        error = e.message();
    } catch (const std::exception &e) {
        error = QString::fromLocal8Bit(e.what());
    }
    if (aError)
        *aError = error;
    if (!aSilent)
        Interaction().message(QString(), error, TMsgIcon::Information); // a plain message
    return false;
}

} // namespace pelmar
