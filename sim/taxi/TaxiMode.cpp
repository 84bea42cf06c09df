// pelmar-sim taxi: a fiscal taxi meter on a pseudo-terminal or a TCP port.
#include "taxi/TaxiMode.h"

#include "SimCommand.h"
#include "SimRandom.h"
#include "serve/ServeOptions.h"
#include "serve/SimLine.h"

#include <QDate>
#include <QFile>
#include <QTextStream>

#include <memory>

namespace pelmar::sim
{

// Printed with the shared line-options help on --help, and alone after a usage error; its defaults
// match TTaxiConfig's.
const char *const kTaxiOptionsHelp =
    "Użycie: pelmar-sim taxi --pty|--tcp PORT [OPCJE]\n"
    "  --pty                   pseudoterminal; pierwsza linia wyjścia: jego ścieżka\n"
    "  --tcp PORT              127.0.0.1:PORT (0 = dowolny); pierwsza linia wyjścia: numer portu\n"
    "  --unique-no NR          numer unikatowy (ABC12345678)\n"
    "  --nip NIP               numer NIP (1234567890)\n"
    "  --reports N             raporty dobowe 1..N, jeden dziennie od 02-01-2024 (10)\n"
    "  --status fiscal|nonfiscal|garbage   odpowiedź na SYN (fiscal)\n"
    "  --version TEKST|none    odpowiedź na zapytanie o wersję (4.01); none: cisza\n"
    "  --repeat-report N       raport N wysłany dwa razy\n"
    "  --close-fiscal          ostatni raport kończy tryb fiskalny\n"
    "  --currency-change N     po raporcie N deklaracja waluty EUR (14) i zmiana waluty (15)\n"
    "                          z datą (następny dzień, 00:05) i kursem\n"
    "  --reset-after N         po raporcie N zerowanie pamięci z datą i godziną (16 znaków)\n"
    "  --plan PLIK             zapisuje sumy raportów: sprzedaż, podatek, paragony, raporty,\n"
    "                          podatek i netto stawki ryczałtowej (C), sprzedaż ryczałtu (D);\n"
    "                          potem okresy walut (waluta, raporty od-do, sprzedaż, podatek,\n"
    "                          paragony) i liczbę zerowań\n"
    "  Błędy: --nak (NAK na żądanie pamięci), --eot-at-once, --bad-xor N, --no-etx N,\n"
    "         --silent-after N (cisza po N rekordach)\n";

namespace
{

// STX and ETX bound a frame, ACK, NAK and EOT answer, and SYN asks for status.
constexpr char STX = 0x02, ETX = 0x03, EOT = 0x04, ACK = 0x06, NAK = 0x15, SYN = 0x16;

// The meter's own framing: STX, data, two upper-case hex digits of the XOR of STX and data, ETX.
QByteArray frame(const QByteArray &aData, bool aBadXor = false, bool aNoEtx = false)
{
    // The checksum covers STX as well as the data: for "80\r" it runs 0x02^0x38=0x3A, ^0x30=0x0A,
    // ^0x0D=0x07, sent as "07".
    quint8 x = STX;
    for (char c : aData)
        x ^= quint8(c);
    // XOR with a nonzero constant, so the sent checksum never equals the right one.
    if (aBadXor)
        x ^= 0x5A;
    // rightJustified pads one hex digit to two, e.g. 0x07 to "07"; a quint8 never needs more.
    QByteArray f = STX + aData + QByteArray::number(x, 16).toUpper().rightJustified(2, '0');
    if (!aNoEtx)
        f += ETX;
    return f;
}

// Zero in the report-number fields leaves an event off, since reports are numbered from 1.
struct TTaxiConfig {
    TLineOptions Line;
    QByteArray UniqueNo = "ABC12345678";
    QByteArray Nip = "1234567890";
    int Reports = 10;
    QByteArray Status = "fiscal";
    QByteArray Version = "4.01";
    int RepeatReport = 0;
    bool CloseFiscal = false;
    int CurrencyChange = 0, ResetAfter = 0;
    QString Plan;
    bool Nak = false, EotAtOnce = false;
    // Compared with the 1-based number of a record within one reply, so 0 never fires.
    int BadXor = 0, NoEtx = 0, SilentAfter = 0;
};

// ReportNo is 0 for every record that is not a daily report; Day drives selection by date.
struct TRecord {
    QByteArray Data; // "129\r..." without STX
    int ReportNo = 0;
    QDate Day;
};

// A currency period of the plan: the reports made in one currency and their sums.
struct TPeriod {
    QByteArray Currency;
    // First stays 0 until a report lands in the period, so a currency change after the last report
    // leaves an EUR line of 0;0 with zero sums.
    int First = 0, Last = 0;
    qint64 Sale = 0, Tax = 0, Receipts = 0;
};

// Two-digit fields of a moment, as the currency records carry it: yy, mm, dd, hh, nn.
QByteArray momentFields(const QDate &aDay, int aHour, int aMinute)
{
    // Numbers carry no padding: 3 Jan 2024 at 00:05 gives "24\r1\r3\r0\r5\r".
    QByteArray f;
    for (int v : {aDay.year() % 100, aDay.month(), aDay.day(), aHour, aMinute})
        f += QByteArray::number(v) + '\r';
    return f;
}

// The fiscal memory: a rate change, a reset, a first currency, then the daily reports with the
// events asked for between them (a currency declaration and change, a reset with its time).
class TTaxiMemory
{
public:
    // Every record and sum is built up front, so the plan written from it matches what is later
    // served.
    explicit TTaxiMemory(const TTaxiConfig &aConfig)
    {
        // Seeded from the fault seed, so the same seed gives the same totals on every run.
        TSimRandom rnd(aConfig.Line.Faults.Seed);
        const QDate first(2024, 1, 2);
        // Hundredths of a percent (2300 is 23 %), as the tax formula below divides by 10000 plus
        // the rate.
        const int rates[7] = {2300, 800, 500, 0, 0, 0, 0};
        // C is a flat-rate letter and D a lump-sum one, as taxi meters have them.
        const int types[7] = {0, 0, 3, 4, 1, 1, 1};
        // Rate-table record: seven rate fields follow, the last three empty, then seven type
        // codes.
        QByteArray ptu = "129\r11\r01-01-2024 08:00\r0\r0\r0\r0\r";
        for (int i = 0; i < 7; ++i)
            ptu += (i < 4 ? QByteArray::number(rates[i]) : QByteArray()) + '\r';
        for (int t : types)
            ptu += QByteArray::number(t) + '\r';
        // The three setup records are dated the day before report 1, so a date request from
        // 2024-01-02 skips them.
        FRecords.push_back({ptu, 0, first.addDays(-1)});
        FRecords.push_back({"129\r12\r01-01-2024\r1\r1\r0\r0\r", 0, first.addDays(-1)});
        FRecords.push_back({"129\r15\r0\rPLN\r0\r0\r0\r0\r0\r", 0, first.addDays(-1)});
        // Counts the reset record just pushed; later resets are numbered from it.
        FResets = 1;
        FPeriods.push_back({"PLN"});
        for (int n = 1; n <= aConfig.Reports; ++n) {
            const QDate day = first.addDays(n - 1);
            qint64 totals[7] = {};
            qint64 sale = 0, tax = 0;
            for (int i = 0; i < 4; ++i) {
                // The three taxed rates get 1000..90999, the zero rate (index 3) below 2000;
                // indexes 4..6 stay 0.
                totals[i] = i == 3 ? qint64(rnd.below(2000)) : qint64(1000 + rnd.below(90000));
                sale += totals[i];
                // Tax contained in a gross total, rounded half up: 12300 at 2300 gives
                // (28290000+6150)/12300 = 2300, net 10000.
                const qint64 t = (totals[i] * rates[i] + (10000 + rates[i]) / 2) / (10000 + rates[i]);
                tax += t;
                // Only index 2 is flat-rate and only index 3 lump-sum, so FFlatTax and FFlatNet
                // come from the 500 rate and FLumpSum from the zero-rate totals.
                if (types[i] == 3) {
                    FFlatTax += t;
                    FFlatNet += totals[i] - t;
                } else if (types[i] == 4) {
                    FLumpSum += totals[i];
                }
            }
            const int receipts = 3 + int(rnd.below(20));
            const bool closing = aConfig.CloseFiscal && n == aConfig.Reports;
            // Only the last report gets 0x8000, and only with --close-fiscal.
            const int flags = closing ? 0x8000 : 0;
            // Time 21:0 plus the last digit of n, so report 12 is stamped 21:02.
            QByteArray d = "129\r10\r" + day.toString(QStringLiteral("dd-MM-yyyy")).toLatin1() + " 21:0" +
                           QByteArray::number(n % 10) + '\r' + QByteArray::number(receipts) + "\r0\r" +
                           QByteArray::number(flags) + "\r0\r";
            for (qint64 t : totals)
                d += QByteArray::number(t) + '\r';
            // After the seven totals: report number, receipts plus one, n*100, the report's tax
            // and its gross sale.
            d += QByteArray::number(n) + '\r' + QByteArray::number(receipts + 1) + '\r' +
                 QByteArray::number(n * 100) + '\r' + QByteArray::number(tax) + '\r' +
                 QByteArray::number(sale) + '\r';
            FRecords.push_back({d, n, day});
            // Added once per report, so a repeated report does not double the plan's sums.
            FSale += sale;
            FTax += tax;
            FReceipts += receipts;
            TPeriod &period = FPeriods.back();
            if (period.First == 0)
                period.First = n;
            period.Last = n;
            period.Sale += sale;
            period.Tax += tax;
            period.Receipts += receipts;
            if (n == aConfig.RepeatReport)
                FRecords.push_back({d, n, day});
            // Follows the report on its day at 22:30 with the next reset number, 2 for the first
            // one asked for.
            if (n == aConfig.ResetAfter) {
                // A reset of the newer meters: its date field carries the time too.
                FRecords.push_back({"129\r12\r" + day.toString(QStringLiteral("dd-MM-yyyy")).toLatin1() +
                                        " 22:30\r2\r" + QByteArray::number(FResets + 1) + "\r1\r0\r",
                                    0, day});
                ++FResets;
            }
            // Reports after this one are summed into the new EUR period.
            if (n == aConfig.CurrencyChange) {
                // The new currency is declared, then takes effect five minutes after midnight;
                // both records carry the exchange rate (4.3210 PLN for 1 EUR).
                const QDate next = day.addDays(1);
                FRecords.push_back({"129\r14\rEUR\r43210\r" + momentFields(next, 0, 5), 0, next});
                FRecords.push_back({"129\r15\r43210\rEUR\r" + momentFields(next, 0, 5), 0, next});
                FPeriods.push_back({"EUR"});
            }
        }
        // Dated the day after the last report; with ReportNo 0 it is sent only when selection
        // started earlier.
        FRecords.push_back({"130\r25\r", 0, first.addDays(aConfig.Reports)});
    }

    // The records a request asks for: by number from aFrom, or by date from aDay on.
    QList<QByteArray> select(bool aByDate, int aFrom, const QDate &aDay) const
    {
        QList<QByteArray> out;
        // Once a record matches, it and every later one are taken, so a reply is a tail of the
        // memory in stored order.
        bool started = false;
        for (const TRecord &r : FRecords) {
            // By number, aFrom 1 or below starts at the rate table; aFrom 3 skips reports 1-2 and
            // any zero-numbered record after them; a number above every report yields nothing. By
            // date, the first record dated on or after aDay starts it.
            if (!started)
                started = aByDate ? r.Day >= aDay : (r.ReportNo >= aFrom || (r.ReportNo == 0 && aFrom <= 1));
            if (started)
                out << r.Data;
        }
        return out;
    }

    // Returns false only when the file cannot be opened.
    bool writePlan(const QString &aFile) const
    {
        QFile f(aFile);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // The report count is the highest report number, so a repeated report counts once.
        f.write("sale;tax;receipts;reports;flat-rate tax;flat-rate net;lump sum\n" +
                QByteArray::number(FSale) + ';' + QByteArray::number(FTax) + ';' +
                QByteArray::number(FReceipts) + ';' + QByteArray::number(FReportCount(FRecords)) + ';' +
                QByteArray::number(FFlatTax) + ';' + QByteArray::number(FFlatNet) + ';' +
                QByteArray::number(FLumpSum) + '\n');
        f.write("currency;first report;last report;sale;tax;receipts\n");
        for (const TPeriod &p : FPeriods)
            f.write(p.Currency + ';' + QByteArray::number(p.First) + ';' + QByteArray::number(p.Last) + ';' +
                    QByteArray::number(p.Sale) + ';' + QByteArray::number(p.Tax) + ';' +
                    QByteArray::number(p.Receipts) + '\n');
        f.write("resets;" + QByteArray::number(FResets) + '\n');
        return true;
    }

private:
    static int FReportCount(const QList<TRecord> &aRecords)
    {
        int highest = 0;
        for (const TRecord &r : aRecords)
            highest = std::max(highest, r.ReportNo);
        return highest;
    }
    QList<TRecord> FRecords;
    QList<TPeriod> FPeriods;
    int FResets = 0;
    qint64 FSale = 0, FTax = 0, FReceipts = 0;
    qint64 FFlatTax = 0, FFlatNet = 0, FLumpSum = 0;
};

// The meter's side of the conversation.
class TTaxiServer
{
public:
    // Keeps references only; in runTaxiCommand the config, memory and line all outlive the server.
    TTaxiServer(const TTaxiConfig &aConfig, const TTaxiMemory &aMemory, TSimLine &aLine)
        : FConfig(aConfig)
        , FMemory(aMemory)
        , FLine(aLine)
    {
    }

    // A new or lost peer drops half-read input and any reply in progress, so the next host starts
    // clean.
    void peerChanged()
    {
        FIn.clear();
        FQueue.clear();
        FSending = false;
    }

    // Bytes may arrive split or joined; each pass consumes one control byte or one whole frame,
    // and an incomplete frame stays buffered.
    void input(const QByteArray &aBytes)
    {
        FIn += aBytes;
        while (!FIn.isEmpty()) {
            // While a reply is sent every byte is read as the host's answer; anything but ACK or
            // EOT, even STX, is dropped.
            if (FSending) {
                // Between records the host answers ACK, or EOT to stop.
                const char c = FIn.front();
                FIn.remove(0, 1);
                if (c == ACK)
                    sendNext();
                else if (c == EOT)
                    FSending = false;
                continue;
            }
            // Status is answered with a frame alone, no ACK first.
            if (FIn.front() == SYN) {
                FIn.remove(0, 1);
                status();
                continue;
            }
            if (FIn.front() == ACK || FIn.front() == EOT) {
                FIn.remove(0, 1); // the host's ACK of an answer
                continue;
            }
            // With no STX the whole buffer is dropped; otherwise bytes before STX go out with the
            // frame in the remove below.
            const qsizetype start = FIn.indexOf(STX);
            if (start < 0) {
                FIn.clear();
                return;
            }
            const qsizetype end = FIn.indexOf(ETX, start);
            // Incomplete frame: wait for more bytes, buffer kept.
            if (end < 0)
                return;
            // Strips STX, the two checksum digits and ETX without checking the checksum: STX
            // "80\r" "07" ETX gives start 0, end 6, mid(1, 3) = "80\r".
            const QByteArray data = FIn.mid(start + 1, end - start - 3);
            FIn.remove(0, end + 1);
            request(data);
        }
    }

private:
    // Any status other than fiscal or garbage answers as non-fiscal (3F).
    void status()
    {
        if (FConfig.Status == "garbage")
            FLine.answer(frame("01\rZZ\r"));
        else
            FLine.answer(frame(FConfig.Status == "fiscal" ? "01\r40\r" : "01\r3F\r"));
    }

    // The version query alone gets no ACK, and with --version none no answer at all.
    void request(const QByteArray &aData)
    {
        if (aData == "80\r") {
            if (FConfig.Version != "none")
                FLine.answer(frame("81\r" + FConfig.Version + '\r'));
            return;
        }
        // A trailing CR leaves an empty last field: "100\r129\r0\r3\r" splits into five.
        const QList<QByteArray> f = aData.split('\r');
        if (f.size() < 2 || f[0] != "100") {
            FLine.send(QByteArray(1, NAK));
            return;
        }
        if (f[1] == "131") {
            FLine.send(QByteArray(1, ACK));
            FLine.answer(frame("131\r" + FConfig.UniqueNo + '\r'));
        } else if (f[1] == "113") {
            FLine.send(QByteArray(1, ACK));
            FLine.answer(frame("113\r" + FConfig.Nip + '\r'));
        } else if (f[1] == "129" && f.size() >= 4) {
            if (FConfig.Nak) {
                FLine.send(QByteArray(1, NAK));
                return;
            }
            FLine.send(QByteArray(1, ACK));
            if (FConfig.EotAtOnce) {
                FLine.send(QByteArray(1, EOT));
                return;
            }
            // Mode "1" selects by date; any other value by report number.
            const bool byDate = f[2] == "1";
            // In date mode f[3] starts with yyyy-MM-dd and its toInt below is 0; in number mode
            // the date is invalid and unused.
            const QDate day =
                QDate::fromString(QString::fromLatin1(f[3].left(10)), QStringLiteral("yyyy-MM-dd"));
            FQueue = FMemory.select(byDate, f[3].toInt(), day);
            FSent = 0;
            FSending = true;
            // The first record goes out now; each later one waits for the host's ACK.
            sendNext();
        } else {
            FLine.send(QByteArray(1, NAK));
        }
    }

    void sendNext()
    {
        // An empty queue, including a request that matched nothing, ends the transfer with EOT.
        if (FQueue.isEmpty()) {
            FSending = false;
            FLine.send(QByteArray(1, EOT));
            return;
        }
        // Goes quiet without EOT; nothing more is sent until a new request.
        if (FConfig.SilentAfter > 0 && FSent >= FConfig.SilentAfter) {
            FSending = false;
            return;
        }
        ++FSent;
        // FSent is 1-based here, so --bad-xor 2 corrupts the reply's second record.
        FLine.answer(frame(FQueue.takeFirst(), FSent == FConfig.BadXor, FSent == FConfig.NoEtx));
    }

    const TTaxiConfig &FConfig;
    const TTaxiMemory &FMemory;
    TSimLine &FLine;
    QByteArray FIn;
    QList<QByteArray> FQueue;
    // True from a memory request until EOT is sent or received, silence sets in, or the peer
    // changes.
    bool FSending = false;
    int FSent = 0;
};

} // namespace

// Exit status 0 for --help, 2 for a usage error, 1 when the plan cannot be written or the line
// opened, else runUntilStopped's result.
int runTaxiCommand(const QStringList &aArgs, QTextStream &aOut, QTextStream &aErr)
{
    if (aArgs.contains(QStringLiteral("--help"))) {
        aOut << QString::fromUtf8(kTaxiOptionsHelp) << QString::fromUtf8(kLineOptionsHelp);
        return 0;
    }
    try {
        TTaxiConfig c;
        bool pty = false;
        int port = -1;
        for (int i = 0; i < aArgs.size(); ++i) {
            const QString opt = aArgs[i];
            // Consumes the next argument by advancing i; throws a usage error when opt is last.
            auto value = [&]() -> QString {
                if (i + 1 >= aArgs.size())
                    throw TUsageError(QStringLiteral("Brak wartości opcji %1").arg(opt).toStdString());
                return aArgs[++i];
            };
            // Options shared with other modes are tried first; only those it does not take are
            // matched below.
            if (parseLineOption(aArgs, i, c.Line))
                continue;
            if (opt == u"--pty")
                pty = true;
            else if (opt == u"--tcp")
                port = intValue(opt, value(), 0, 65535);
            else if (opt == u"--unique-no")
                c.UniqueNo = value().toLatin1();
            else if (opt == u"--nip")
                c.Nip = value().toLatin1();
            else if (opt == u"--reports")
                c.Reports = intValue(opt, value(), 0, 2000);
            else if (opt == u"--status")
                c.Status = value().toLatin1();
            else if (opt == u"--version")
                c.Version = value().toLatin1();
            else if (opt == u"--repeat-report")
                c.RepeatReport = intValue(opt, value(), 1, 2000);
            else if (opt == u"--close-fiscal")
                c.CloseFiscal = true;
            else if (opt == u"--currency-change")
                c.CurrencyChange = intValue(opt, value(), 1, 2000);
            else if (opt == u"--reset-after")
                c.ResetAfter = intValue(opt, value(), 1, 2000);
            else if (opt == u"--plan")
                c.Plan = value();
            else if (opt == u"--nak")
                c.Nak = true;
            else if (opt == u"--eot-at-once")
                c.EotAtOnce = true;
            else if (opt == u"--bad-xor")
                c.BadXor = intValue(opt, value(), 1, 100000);
            else if (opt == u"--no-etx")
                c.NoEtx = intValue(opt, value(), 1, 100000);
            else if (opt == u"--silent-after")
                c.SilentAfter = intValue(opt, value(), 1, 100000);
            else
                throw TUsageError(QStringLiteral("Nieznana opcja: %1").arg(opt).toStdString());
        }
        // port stays -1 without --tcp (--tcp 0 counts as given), so this throws when both or
        // neither were chosen.
        if (pty == (port >= 0))
            throw TUsageError("Podaj dokładnie jedno z --pty i --tcp PORT");
        // Memory and plan come before the line opens, so the plan file is complete before the
        // endpoint is printed.
        TTaxiMemory memory(c);
        if (!c.Plan.isEmpty() && !memory.writePlan(c.Plan)) {
            aErr << "Nie można zapisać planu: " << c.Plan << Qt::endl;
            return 1;
        }
        QString error;
        std::unique_ptr<TSimLine> line =
            pty ? TSimLine::openPty(c.Line, error) : TSimLine::listenTcp(quint16(port), c.Line, error);
        if (!line) {
            aErr << error << Qt::endl;
            return 1;
        }
        TTaxiServer server(c, memory, *line);
        // The callbacks hold the server by reference; it lives on this frame until runUntilStopped
        // returns.
        line->onInput([&server](const QByteArray &b) { server.input(b); });
        line->onPeer([&server] { server.peerChanged(); });
        aOut << line->endpoint() << Qt::endl;
        return runUntilStopped();
    } catch (const TUsageError &e) {
        aErr << QString::fromUtf8(e.what()) << Qt::endl << QString::fromUtf8(kTaxiOptionsHelp);
        return 2;
    }
}

} // namespace pelmar::sim
