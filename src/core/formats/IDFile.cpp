// Unit uIDFile: ID files and report-file headers.
#include "core/formats/IDFile.h"

#include "core/common/Errors.h"
#include "core/common/Interaction.h"
#include "core/common/Md5.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"

#include <QFile>

#include <type_traits>
#include <variant>
#include <vector>

namespace pelmar
{

namespace
{

// Built once on first use; every label mismatch in this file throws with this same text, whether
// it comes from afterLabel or from THeaderLines::Value.
const QString &WrongFormat()
{
    static const QString s = QStringLiteral("wrong file format");
    return s;
}

// The line cursor calls this when a line is asked for after the data is used up, so a truncated
// file stops reading with an I/O error instead of yielding empty lines.
[[noreturn]] void endOfFile()
{
    throw EInOutError(QStringLiteral("Nieoczekiwany koniec pliku"));
}

// The lines of an 8-bit text file: CR LF ends a line, a lone LF is taken as well, and with
// aLoneCr a lone CR too (as the printout text's lines end).
class TLineCursor
{
public:
    // Only a reference to aData is kept, so the bytes must outlive the cursor; both users build it
    // from a buffer that lives for the whole read.
    explicit TLineCursor(const QByteArray &aData, bool aLoneCr = false)
        : FData(aData)
        , FLoneCr(aLoneCr)
    {
    }
    // When the data ends in a line break, FPos lands exactly on the size, so no empty last line is
    // produced.
    bool AtEnd() const { return FPos >= FData.size(); }
    QByteArray Next() { return NextView().toByteArray(); }
    // The same line in place, without a copy.
    QByteArrayView NextView()
    {
        if (AtEnd())
            endOfFile();
        // With lone CRs, a line ends at the first CR or LF, and a CR directly followed by LF
        // counts as one break. For example, "A\rB\r\nC" gives "A", then "B" (the LF after its CR
        // is skipped), then "C".
        if (FLoneCr) {
            qsizetype end = FPos;
            while (end < FData.size() && FData[end] != '\n' && FData[end] != '\r')
                ++end;
            const QByteArrayView line(FData.constData() + FPos, end - FPos);
            FPos = end + 1;
            if (end < FData.size() && FData[end] == '\r' && FPos < FData.size() && FData[FPos] == '\n')
                ++FPos;
            return line;
        }
        // Otherwise only LF splits lines, and only a CR right before it is dropped; a CR inside
        // the line stays in its text. A last line with no LF runs to the end of the data, and FPos
        // moves past the size, which makes AtEnd true.
        qsizetype nl = FData.indexOf('\n', FPos);
        if (nl < 0)
            nl = FData.size();
        qsizetype end = nl;
        // The end > FPos guard keeps an empty line ("\n" alone) from looking at the byte before
        // the line's start.
        if (end > FPos && FData[end - 1] == '\r')
            --end;
        const QByteArrayView line(FData.constData() + FPos, end - FPos);
        FPos = nl + 1;
        return line;
    }

private:
    // A reference rather than a copy, which is why NextView can hand out views into the caller's
    // buffer.
    const QByteArray &FData;
    const bool FLoneCr;
    qsizetype FPos = 0;
};

// The rest of the line after the label, trimmed; the label may stand anywhere in the line.
QByteArray afterLabel(const QByteArray &aLine, const QByteArray &aLabel)
{
    // The first occurrence of the label counts and anything before it is ignored. For example, "
    // Plik: abc.txt" with label "Plik:" gives "abc.txt". A line without the label throws
    // EFileFormatError.
    const qsizetype at = aLine.indexOf(aLabel);
    if (at < 0)
        throw EFileFormatError(WrongFormat());
    return Trim(aLine.mid(at + aLabel.size()));
}

// How a header line's value reads: dates either as the lenient reader takes them (a bad date
// gives 0) or strictly.
enum class THeaderKind { Text, Integer, Date, StrictDate };

// One labelled line of a file header and the member its value fills.
template <typename T> struct THeaderField {
    QByteArray Label; // Windows-1250
    THeaderKind Kind;
    // Member is a pointer to one member of T. readFields' std::visit picks the alternative, and
    // the readers branch on the member's type, so Kind only decides how a date member is read.
    std::variant<QString T::*, int T::*, TDateTime T::*> Member;
    // Only ReportHeaderValues reads this, to pair each value with a name.
    const char *Name = nullptr; // the member's name, for listings
};
template <typename T> using THeaderFields = std::vector<THeaderField<T>>;

// The ten lines every header of the electronic copy opens with: the history file's, each of its
// entries', and a report file's.
template <typename T>
THeaderFields<T> leadFields(QString T::*aContent, const char *aContentName, THeaderKind aCreateDate)
{
    using K = THeaderKind;
    // readFields reads one line per entry in this order, so the position of an entry in the list
    // is the line of the file it must match.
    return {
        {"Plik:", K::Text, &T::FileName, "FileName"},
        {W1250("Zawartość pliku:"), K::Text, aContent, aContentName},
        {"Wersja pliku:", K::Text, &T::Version, "Version"},
        {W1250("Typ urządzenia:"), K::Text, &T::DeviceType, "DeviceType"},
        {"Rozmiar linii:", K::Integer, &T::LineLen, "LineLen"},
        {W1250("Urządzenie:"), K::Text, &T::Device, "Device"},
        {"Nr unikatowy:", K::Text, &T::UniqueNo, "UniqueNo"},
        {"Wersja Kopii E:", K::Text, &T::ECopyVersion, "ECopyVersion"},
        {W1250("Nośnik Kopii E:"), K::Text, &T::ECopyDataHolder, "ECopyDataHolder"},
        {"Plik utworzono:", aCreateDate, &T::FileCreateDate, "FileCreateDate"},
    };
}

// aLead is taken by value and aRest is appended after it, so the lead lines always come first.
template <typename T> THeaderFields<T> joined(THeaderFields<T> aLead, const THeaderFields<T> &aRest)
{
    aLead.insert(aLead.end(), aRest.begin(), aRest.end());
    return aLead;
}

// The history file's header up to its signature.
const THeaderFields<TIDFileReader> &historyFields()
{
    using T = TIDFileReader;
    using K = THeaderKind;
    // Built once on the first call: the 10 lead lines plus 6 list lines make 16, and the lead's
    // creation date reads leniently.
    static const THeaderFields<T> fields =
        joined<T>(leadFields<T>(&T::Content, "Content", K::Date),
                  {
                      {W1250("Rozmiar nagłówka pliku:"), K::Integer, &T::FileHeaderSize, "FileHeaderSize"},
                      {W1250("Offset listy nośników:"), K::Integer, &T::ListPos, "ListPos"},
                      {W1250("Ilość pozycji listy:"), K::Integer, &T::ItemsCount, "ItemsCount"},
                      {"Rozmiar pozycji listy:", K::Integer, &T::ItemSize, "ItemSize"},
                      {"Rozmiar etykiety pozycji listy:", K::Integer, &T::LabelSize, "LabelSize"},
                      {"Rozmiar listy:", K::Integer, &T::ListSize, "ListSize"},
                  });
    return fields;
}

// A data holder's entry up to its rate lines.
const THeaderFields<TIDFileRecord> &entryFields()
{
    using T = TIDFileRecord;
    using K = THeaderKind;
    // 10 lead lines plus 18 range lines make 28, read before the entry's 14 rate lines.
    static const THeaderFields<T> fields =
        joined<T>(leadFields<T>(&T::Content, "Content", K::Date),
                  {
                      {"Etykieta karty:", K::Integer, &T::CardNo, "CardNo"},
                      {"Data otwarcia:", K::Date, &T::OpenDate, "OpenDate"},
                      {"Data raportu od:", K::Date, &T::FirstReportDate, "FirstReportDate"},
                      {"Data raportu do:", K::Date, &T::LastReportDate, "LastReportDate"},
                      {"Nr raportu od:", K::Integer, &T::FirstReportNo, "FirstReportNo"},
                      {"Nr raportu do:", K::Integer, &T::LastReportNo, "LastReportNo"},
                      {"Data wydruku od:", K::Date, &T::FirstPrintoutDate, "FirstPrintoutDate"},
                      {"Data wydruku do:", K::Date, &T::LastPrintoutDate, "LastPrintoutDate"},
                      {"Nr wydruku od:", K::Integer, &T::FirstPrintoutNo, "FirstPrintoutNo"},
                      {"Nr wydruku do:", K::Integer, &T::LastPrintoutNo, "LastPrintoutNo"},
                      {"Data paragon od:", K::Date, &T::FirstReceiptDate, "FirstReceiptDate"},
                      {"Data paragon do:", K::Date, &T::LastReceiptDate, "LastReceiptDate"},
                      {"Nr paragon od:", K::Integer, &T::FirstReceiptNo, "FirstReceiptNo"},
                      {"Nr paragon do:", K::Integer, &T::LastReceiptNo, "LastReceiptNo"},
                      {"Data faktury od:", K::Date, &T::FirstInvoiceDate, "FirstInvoiceDate"},
                      {"Data faktury do:", K::Date, &T::LastInvoiceDate, "LastInvoiceDate"},
                      {"Nr faktury od:", K::Integer, &T::FirstInvoiceNo, "FirstInvoiceNo"},
                      {"Nr faktury do:", K::Integer, &T::LastInvoiceNo, "LastInvoiceNo"},
                  });
    return fields;
}

// The 34 lines of a report file's header.
const THeaderFields<TReportFileHeader> &reportHeaderFields()
{
    using T = TReportFileHeader;
    using K = THeaderKind;
    // Here the creation date and ReportDate read strictly and every other date reads leniently; 10
    // lead lines plus 24 make the 34 lines.
    static const THeaderFields<T> fields = joined<T>(
        leadFields<T>(&T::FileType, "FileType", K::StrictDate),
        {
            {"Nr raportu:", K::Integer, &T::ReportNo, "ReportNo"},
            {"Data raportu:", K::StrictDate, &T::ReportDate, "ReportDate"},
            {"Data wydruku od:", K::Date, &T::FirstPrintoutDate, "FirstPrintoutDate"},
            {"Data wydruku do:", K::Date, &T::LastPrintoutDate, "LastPrintoutDate"},
            {"Nr wydruku od:", K::Integer, &T::FirstPrintout, "FirstPrintout"},
            {"Nr wydruku do:", K::Integer, &T::LastPrintout, "LastPrintout"},
            {"Data paragonu od:", K::Date, &T::FirstReceiptDate, "FirstReceiptDate"},
            {"Data paragonu do:", K::Date, &T::LastReceiptDate, "LastReceiptDate"},
            {"Nr paragonu od:", K::Integer, &T::FirstReceipt, "FirstReceipt"},
            {"Nr paragonu do:", K::Integer, &T::LastReceipt, "LastReceipt"},
            {"Data faktury od:", K::Date, &T::FirstInvoiceDate, "FirstInvoiceDate"},
            {"Data faktury do:", K::Date, &T::LastInvoiceDate, "LastInvoiceDate"},
            {"Nr faktury od:", K::Integer, &T::FirstInvoiceNo, "FirstInvoiceNo"},
            {"Nr faktury do:", K::Integer, &T::LastInvoiceNo, "LastInvoiceNo"},
            {"Nr zerowania od:", K::Integer, &T::FirstReset, "FirstReset"},
            {"Nr zerowania do:", K::Integer, &T::LastReset, "LastReset"},
            {W1250("Rozmiar Nagłówka Pliku:"), K::Integer, &T::FileHeaderSize, "FileHeaderSize"},
            {"Rozmiar etykiet danych:", K::Integer, &T::LabelDataSize, "LabelDataSize"},
            {"Offset Danych Wydruku:", K::Integer, &T::PrintoutDataPos, "PrintoutDataPos"},
            {"Rozmiar Danych Wydruku:", K::Integer, &T::DataSize, "DataSize"},
            {W1250("Offset Spisu Treści:"), K::Integer, &T::TableOfContentsPos, "TableOfContentsPos"},
            {W1250("Rozmiar Spisu Treści:"), K::Integer, &T::TableOfContentsSize, "TableOfContentsSize"},
            {"Podpis N:", K::Text, &T::SignN, "SignN"},
            {"Podpis NP:", K::Text, &T::SignNP, "SignNP"},
        });
    return fields;
}

// Fills aTarget field by field, in the table's order; aRead(label, kind, member) reads one line.
template <typename T, typename TRead>
void readFields(T &aTarget, const THeaderFields<T> &aFields, TRead &&aRead)
{
    // aTarget.*aMember is a reference to the member itself, so aRead assigns in place. If aRead
    // throws, the fields before it are already filled and the rest keep their values.
    for (const THeaderField<T> &f : aFields)
        std::visit([&](auto aMember) { aRead(f.Label, f.Kind, aTarget.*aMember); }, f.Member);
}

} // namespace

// Uses the same table as the parser, so the result lists the 34 header values in file order, each
// under its member's name.
std::vector<std::pair<const char *, THeaderValue>> ReportHeaderValues(const TReportFileHeader &aHeader)
{
    std::vector<std::pair<const char *, THeaderValue>> values;
    for (const THeaderField<TReportFileHeader> &f : reportHeaderFields())
        std::visit([&](auto aMember) { values.emplace_back(f.Name, THeaderValue(aHeader.*aMember)); },
                   f.Member);
    return values;
}

// Only inherits the constructor, with lone CRs off: lines of ID files end in LF or CR LF.
class TIDFileReader::TLines : public TLineCursor
{
public:
    using TLineCursor::TLineCursor;
};

TIDFileReader::TIDFileReader() = default;
TIDFileReader::~TIDFileReader() = default;

// An out-of-range index gives nullptr; the entry stays owned by FList.
const TIDFileRecord *TIDFileReader::GetItem(int aIndex) const
{
    if (aIndex < 0 || aIndex >= Count())
        return nullptr;
    return FList[size_t(aIndex)].get();
}

// While checking, each line is stored with CR LF after it whatever its ending in the file, so the
// digest is taken over the CR-LF form of the lines.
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

// The label is only checked for presence; the number is taken from the trailing digits of the
// whole trimmed line, e.g. "Rozmiar linii: 40" gives 40.
int TIDFileReader::ReadInteger(TLines &aLines, const QByteArray &aLabel)
{
    const QByteArray line = ReadLine(aLines);
    afterLabel(line, aLabel);
    return StrToInt(TrailingDigits(Trim(line)));
}

// A date that does not parse gives 0 here instead of an error.
TDateTime TIDFileReader::ReadDateTime(TLines &aLines, const QByteArray &aLabel)
{
    return ParseDateTimeLenient(afterLabel(ReadLine(aLines), aLabel), 0);
}

// A rate line has no label to check. Both amounts come from the same trimmed line: the total from
// the part TextBetween picks and the tax from ParseAmount over the whole line.
void TIDFileReader::ReadRate(TLines &aLines, TAmount &aTotal, TAmount &aTax)
{
    const QByteArray line = Trim(ReadLine(aLines));
    aTotal = ParseAmount(TextBetween(line));
    aTax = ParseAmount(line);
}

// Starts a new signed block; every line read from here until FChecking is cleared goes into the
// digest.
void TIDFileReader::StartChecking()
{
    FCurrentCheckData.clear();
    FChecking = true;
}

// The signature lines are read after checking stops, so they are not part of the text they sign. A
// mismatch throws and ends the whole load.
void TIDFileReader::CheckDigest(const QString &aSignNP)
{
    if (MD5Hex(FCurrentCheckData) != unicodeToCp1250(aSignNP.toUpper()))
        throw EFileFormatError(QStringLiteral("Error"));
}

// An open failure does not throw: the list is emptied, the reason stored and false returned.
// Otherwise the whole file is read into memory.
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

// Every error thrown during Load is caught here: its message goes to FLastError, checking is
// switched off and the list is emptied before returning false.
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

// Read order: history header, its two signature lines and digest check, then up to ItemsCount
// entries, then the open entry.
bool TIDFileReader::Load(TLines &aLines, bool aSkipHeader)
{
    // Every date of these files reads leniently.
    const auto read = [&](const QByteArray &aLabel, THeaderKind, auto &aValue) {
        using TValue = std::decay_t<decltype(aValue)>;
        // The kind is ignored, so every date in these files reads leniently, as the comment above
        // says.
        if constexpr (std::is_same_v<TValue, QString>)
            aValue = ReadText(aLines, aLabel);
        else if constexpr (std::is_same_v<TValue, int>)
            aValue = ReadInteger(aLines, aLabel);
        else
            aValue = ReadDateTime(aLines, aLabel);
    };
    // With aSkipHeader the data starts directly with one entry, without the history header or the
    // three lines before it, and at most that one entry is read.
    if (aSkipHeader) {
        ItemsCount = 1;
    } else {
        StartChecking();
        readFields(*this, historyFields(), read);
        FChecking = false;
        SignN = ReadText(aLines, "Podpis N:");
        SignNP = ReadText(aLines, "Podpis NP:");
        CheckDigest(SignNP);
        // The file had no list items: false is returned without throwing, with FLastError set
        // here.
        if (ItemsCount < 1) {
            FLastError = QStringLiteral("Plik nie zawiera żadnej pozycji listy nośników");
            return false;
        }
    }

    // Parsed once. Entries whose own Version is at least this carry an extra "Z:" line before the
    // header size.
    static const TVersion CloseSignSince = StrToVersion("1.00.020");
    const TIDFileRecord *last = nullptr;
    // Data that ends between entries gives fewer entries without an error; data that ends inside
    // an entry throws through endOfFile.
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
        // Checking starts after the three skipped lines, so an entry's digest covers its 28 field
        // lines, its 14 rate lines, the close date, the optional Z line and the header size.
        StartChecking();
        readFields(r, entryFields(), read);
        for (int i = 0; i < RateCount; ++i)
            ReadRate(aLines, r.Totals[size_t(i)], r.PTUs[size_t(i)]);
        for (int i = 0; i < RateCount; ++i)
            ReadRate(aLines, r.InvoicesTotals[size_t(i)], r.InvoicesPTUs[size_t(i)]);
        r.CloseDate = ReadDateTime(aLines, W1250("Data zamknięcia nośnika:"));
        // Version is kept as Unicode, so it is turned back into Windows-1250 bytes before parsing.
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
    // Added after the read entries on every successful load, so Count() is one more than the
    // entries read. For example, a last holder ending at report 120 makes this entry cover 121 to
    // LastReportNumber; with no entries it starts at 1 and at MinDateTime.
    open->FirstReportNo = last ? last->LastReportNo + 1 : 1;
    open->LastReportNo = LastReportNumber;
    open->FirstReportDate = last ? last->LastReportDate : MinDateTime;
    open->LastReportDate = MaxDateTime;
    FList.push_back(std::move(open));
    return true;
}

namespace
{

// Reads the report header line by line; every value is cut from the line and converted straight
// away.
class THeaderLines
{
public:
    // The header's lines end as the printout text's do: LF, CR LF or a CR alone.
    explicit THeaderLines(const QByteArray &aData)
        : FCursor(aData, true)
    {
    }
    // The text after the line's first colon, trimmed, once the label is found in the line. It
    // stays in the data (no copy): every reader below copies what it keeps.
    QByteArray Value(const QByteArray &aLabel)
    {
        // The label may stand anywhere in the line. The value starts after the line's first colon,
        // and since every label ends in a colon, a matching line always has one.
        QByteArrayView v = FCursor.NextView();
        if (!v.contains(aLabel))
            throw EFileFormatError(WrongFormat());
        v = v.sliced(v.indexOf(':') + 1);
        // Every byte up to space, control characters included, is trimmed from both ends.
        while (!v.isEmpty() && static_cast<unsigned char>(v.front()) <= ' ')
            v = v.sliced(1);
        while (!v.isEmpty() && static_cast<unsigned char>(v.back()) <= ' ')
            v.chop(1);
        // fromRawData points into the header data, so the result is only valid while that data
        // lives; each caller below converts it at once.
        return QByteArray::fromRawData(v.data(), v.size());
    }
    QString Text(const QByteArray &aLabel) { return cp1250ToUnicode(Value(aLabel)); }
    // Unlike ReadInteger, the whole value text is parsed, not just its trailing digits.
    int Integer(const QByteArray &aLabel) { return StrToInt(Value(aLabel)); }
    TDateTime Lenient(const QByteArray &aLabel) { return ParseDateTimeLenient(Value(aLabel), 0); }
    TDateTime Strict(const QByteArray &aLabel) { return ParseDateTimeStrict(Value(aLabel)); }

private:
    TLineCursor FCursor;
};

} // namespace

// Reads the 34 lines in table order. A missing label or data that ends too early throws, and the
// fields read before that stay set in aHeader.
void ParseReportFileHeader(const QByteArray &aData, TReportFileHeader &aHeader)
{
    THeaderLines l(aData);
    readFields(aHeader, reportHeaderFields(),
               [&l](const QByteArray &aLabel, THeaderKind aKind, auto &aValue) {
                   using TValue = std::decay_t<decltype(aValue)>;
                   // Only date members look at the kind: StrictDate lines go to the strict parser,
                   // the others to the lenient one.
                   if constexpr (std::is_same_v<TValue, QString>)
                       aValue = l.Text(aLabel);
                   else if constexpr (std::is_same_v<TValue, int>)
                       aValue = l.Integer(aLabel);
                   else
                       aValue = aKind == THeaderKind::StrictDate ? l.Strict(aLabel) : l.Lenient(aLabel);
               });
}

// Returns true once the header parses. On any failure, the message goes to aError when it is given
// and is shown unless aSilent is set.
bool ReadReportFileHeader(const QString &aFileName, TReportFileHeader &aHeader, bool aSilent, QString *aError)
{
    QString error;
    try {
        // Opening the file inside the try reports an open failure the same way as a parse failure.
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
