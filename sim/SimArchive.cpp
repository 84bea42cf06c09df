#include "SimArchive.h"

#include "SimCodec.h"
#include "SimRandom.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <cstring>
#include <tuple>

namespace pelmar::sim
{

namespace
{

constexpr int kHeaderLines = 34;

// Device texts in Windows-1250, converted once.
struct TTexts {
    QByteArray Receipt = cp("P A R A G O N   F I S K A L N Y");
    QByteArray Invoice = cp("F A K T U R A   V A T");
    QByteArray ProForma = cp("F A K T U R A   P R O   F O R M A");
    QByteArray NonFiscal = cp("## NIEFISKALNY ##");
    QByteArray Storno = cp("## STORNO ##");
    QByteArray Cancelled = cp("A N U L O W A N Y");
    QByteArray RateChange = cp("Z M I A N A   S T A W E K   P T U");
    QByteArray CurrencyChange = cp("Z M I A N A   W A L U T Y");
    QByteArray Report1 = cp("R A P O R T");
    QByteArray Report2 = cp("F I S K A L N Y   D O B O W Y");
    QByteArray Fiscalization = cp("FISKALIZACJA");
    QByteArray Cumulative = cp("NARASTAJĄCO");
    QByteArray Reset = cp("ZEROWANIE PAMIĘCI RAM");
    QByteArray ResetInternal = cp("Wewnętrzne");
    QByteArray ResetExternal = cp("Zewnętrzne");
    QByteArray ResetKeepDB = cp("Baza Tow. niezerowana");
    QByteArray Due = cp(" Należność:");
    QByteArray ReceiptCount = cp(" Ilość paragonów:");
    QByteArray InvoiceCount = cp(" Ilość faktur:");
    QByteArray Charges = cp(" Opłaty razem:");
    QByteArray Pricings = cp(" Ilość wycen:");
    QByteArray CancelledPricings = cp(" Ilość anul. wycen:");
    QByteArray CancelledValue = cp(" Wart. anul. paragonów:");
    QByteArray CancelledCount = cp(" Ilość anul. paragonów:");
    QByteArray DBChanges = cp(" Wykonano zmiany w bazie tow.:");
    QByteArray IssueDate = cp(" Data wystawienia: ");
    QByteArray SaleDate = cp(" Data sprzedaży  : ");
    QByteArray Buyer = cp(" Nabywca:");
    QByteArray Payment = cp(" Płatność: przelew 14 dni");
    QByteArray Cash = cp(" Gotówka ");
    QByteArray Change = cp(" Reszta ");
    QByteArray Value = cp(" Wartość");
    QByteArray Prescription = cp(" Recepta refundowana");
    QByteArray RatesFrom = cp(" Stawki obowiązują od:");
    QByteArray CashierReport = cp(" Raport kasjera");
    QByteArray CashIn = cp(" Wpłaty do kasy");
    QByteArray CashOut = cp(" Wypłaty z kasy");
    QByteArray CashState = cp(" Stan kasy");
    QByteArray Thanks = cp("Dziękujemy za zakupy");
};

const TTexts &texts()
{
    static const TTexts t;
    return t;
}

// Markers (Windows-1250 bytes).
constexpr char mReceipt = char(0xA4), mPharmacy = char(0x86), mLogo = char(0xBB), mEnd = char(0x87),
               mNbsp = char(0xA0), mTotalItem = char(0xA8), mRateSum = char(0x91), mTaxTotal = char(0xB4),
               mTotalDots = char(0x85), mTotalDot = char(0xB7), mCode = char(0xAC), mTime = char(0xA1),
               mNumberEnd = char(0xA6), mGraphic = char(0x94), mReport = char(0xA7);

struct TProductDef {
    const char *Name;
    int Rate;  // 0 = A ...
    int Price; // grosze per unit or per kilogram
    bool Weighted;
};

// Names carry no digits, commas or dots: the item parser takes the first number it meets.
constexpr TProductDef kProducts[] = {
    {"CHLEB ŻYTNI", 2, 349, false},
    {"BUŁKA KAJZERKA", 2, 59, false},
    {"MLEKO ŁACIATE", 2, 299, false},
    {"MASŁO EKSTRA", 2, 649, false},
    {"SER ŻÓŁTY GOUDA", 2, 2990, true},
    {"SZYNKA WIEJSKA", 1, 3999, true},
    {"KIEŁBASA KRAKOWSKA SUCHA", 1, 4590, true},
    {"JABŁKA SZAMPION", 2, 349, true},
    {"ZIEMNIAKI MŁODE", 2, 199, true},
    {"POMIDORY MALINOWE", 2, 899, true},
    {"JAJA WIEJSKIE", 2, 89, false},
    {"CUKIER BIAŁY", 2, 319, false},
    {"MĄKA PSZENNA TORTOWA", 2, 289, false},
    {"KAWA MIELONA", 0, 1899, false},
    {"HERBATA CZARNA EKSPRESOWA", 0, 749, false},
    {"WODA MINERALNA NIEGAZOWANA", 0, 199, false},
    {"SOK POMARAŃCZOWY", 0, 499, false},
    {"PIWO JASNE PEŁNE", 0, 389, false},
    {"CZEKOLADA GORZKA", 0, 549, false},
    {"JOGURT NATURALNY GRECKI KREMOWY", 2, 279, false},
    {"PŁATKI OWSIANE GÓRSKIE", 2, 399, false},
    {"RYŻ BASMATI", 2, 629, false},
    {"OLEJ RZEPAKOWY", 2, 799, false},
    {"PROSZEK DO PRANIA KOLOR", 0, 2499, false},
    {"PŁYN DO NACZYŃ CYTRYNOWY", 0, 549, false},
    {"PAPIER TOALETOWY", 0, 1299, false},
    {"GAZETA CODZIENNA", 3, 350, false},
    {"KSIĄŻKA KUCHARSKA", 3, 3990, false},
    {"USŁUGA PAKOWANIA", 4, 100, false},
    {"TORBA PAPIEROWA", 0, 49, false},
    {"ŚMIETANA", 2, 329, false},
    {"KEFIR", 2, 249, false},
};

constexpr TProductDef kDrugs[] = {
    {"IBUPROM TABLETKI POWLEKANE", 1, 1249, false},
    {"APAP NOC", 1, 1399, false},
    {"WITAMINA C MUSUJĄCA", 1, 899, false},
    {"SYROP NA KASZEL", 1, 1899, false},
    {"MAŚĆ ROZGRZEWAJĄCA", 1, 2150, false},
    {"PLASTRY OPATRUNKOWE", 0, 699, false},
    {"KROPLE DO OCZU", 1, 2399, false},
    {"INSULINA WSTRZYKIWACZ", 1, 3200, false},
    {"TERMOMETR ELEKTRONICZNY", 0, 2999, false},
};

constexpr const char *kShops[][2] = {
    {"SKLEP SPOŻYWCZY \"POD LIPĄ\"", "ul. Długa 12, 00-950 Warszawa"},
    {"DELIKATESY \"ŻABKA I SYN\"", "ul. Śląska 5, 30-001 Kraków"},
    {"MARKET \"ZŁOTY KŁOS\"", "pl. Wolności 3, 60-101 Poznań"},
};
constexpr const char *kPharmacies[][2] = {
    {"APTEKA \"POD ORŁEM\"", "ul. Zdrowa 7, 80-001 Gdańsk"},
};
constexpr const char *kBuyers[][3] = {
    {"HURTOWNIA \"ŁOŚ\" SP. Z O.O.", "ul. Leśna 4, 90-001 Łódź", "725-000-11-22"},
    {"BIURO RACHUNKOWE \"BILANS\"", "ul. Krótka 1, 50-001 Wrocław", "894-111-22-33"},
    {"PPHU \"ŻURAW\" JAN NOWAK", "ul. Polna 9, 20-001 Lublin", "712-222-33-44"},
};

enum TRateKind { rkUnused, rkTax, rkZero, rkFree };
struct TRate {
    TRateKind Kind = rkUnused;
    int Basis = 0; // hundredths of a percent: 2300 = 23,00%
};

struct TItem {
    int Product = 0;
    int Rate = 0;
    int Price = 0;
    int Qty = 0; // thousandths
    bool Weighted = false;
    qint64 Total = 0;
};

struct TTocEntry {
    char Kind;
    int PrintoutNo;
    qint64 Offset;
};

// A printout line under construction: fixed storage, no allocation.
struct TLine {
    char D[256];
    int N = 0;
    TLine &add(const char *s, int n)
    {
        if (n > int(sizeof(D)) - N)
            n = int(sizeof(D)) - N;
        std::memcpy(D + N, s, size_t(n));
        N += n;
        return *this;
    }
    TLine &add(const char *s) { return add(s, int(std::strlen(s))); }
    TLine &add(const QByteArray &s) { return add(s.constData(), int(s.size())); }
    TLine &add(char c) { return add(&c, 1); }
    TLine &blanks(int n)
    {
        while (n-- > 0)
            add(' ');
        return *this;
    }
    TLine &num(qint64 v, int width = 0)
    {
        char tmp[24];
        int k = 0;
        const bool neg = v < 0;
        quint64 u = neg ? quint64(-v) : quint64(v);
        do {
            tmp[k++] = char('0' + u % 10);
            u /= 10;
        } while (u);
        while (k < width)
            tmp[k++] = '0';
        if (neg)
            tmp[k++] = '-';
        while (k)
            add(tmp[--k]);
        return *this;
    }
    TLine &amount(qint64 grosze, char sep = ',')
    {
        if (grosze < 0) {
            add('-');
            grosze = -grosze;
        }
        num(grosze / 100);
        add(sep);
        num(grosze % 100, 2);
        return *this;
    }
    TLine &qty(int thousandths, bool weighted)
    {
        if (thousandths < 0) {
            add('-');
            thousandths = -thousandths;
        }
        num(thousandths / 1000);
        if (weighted) {
            add(',');
            num(thousandths % 1000, 3);
        }
        return *this;
    }
    TLine &date(const QDate &d)
    {
        num(d.day(), 2).add('-').num(d.month(), 2).add('-').num(d.year(), 4);
        return *this;
    }
    TLine &time(int minute)
    {
        num(minute / 60, 2).add(':').num(minute % 60, 2);
        return *this;
    }
    TLine &dateTime(const TSimTime &t)
    {
        if (t.isNull())
            return add("00-00-0000 00:00");
        return date(t.Date).add(' ').time(t.Minute);
    }
};

qint64 roundDiv(qint64 a, qint64 b) // halves away from zero, b > 0
{
    return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b));
}

bool parseVersion(const QByteArray &aText, int aOut[3])
{
    const QList<QByteArray> parts = aText.trimmed().split('.');
    if (parts.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        aOut[i] = parts[i].toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

// The readers compare versions number by number, each on its own; so does the writer.
bool versionAtLeast(const QByteArray &aVersion, int aMajor, int aMinor, int aRelease)
{
    int v[3];
    // Ordered as tuples: 2.00.000 and 1.01.000 are later than 1.00.400.
    return parseVersion(aVersion, v) && std::tie(v[0], v[1], v[2]) >= std::tie(aMajor, aMinor, aRelease);
}

constexpr char hexDigits[] = "0123456789ABCDEF";

} // namespace

bool versionHasPrefix(const QByteArray &aVersion)
{
    return versionAtLeast(aVersion, 1, 0, 400);
}

QByteArray amountText(qint64 aGrosze, char aSeparator)
{
    TLine l;
    l.amount(aGrosze, aSeparator);
    return QByteArray(l.D, l.N);
}

QByteArray dateText(const QDate &aDate)
{
    TLine l;
    l.date(aDate);
    return QByteArray(l.D, l.N);
}

QByteArray dateTimeText(const TSimTime &aTime)
{
    TLine l;
    l.dateTime(aTime);
    return QByteArray(l.D, l.N);
}

QByteArray printoutCode(QByteArrayView aData)
{
    // Two 64-bit lanes of multiply-rotate mixing over little-endian words; the finaliser is
    // MurmurHash3's. Cheap enough for every printout of a benchmark archive.
    constexpr quint64 k1 = 0x87C37B91114253D5ULL, k2 = 0x4CF5AD432745937FULL;
    auto rotl = [](quint64 x, int r) { return (x << r) | (x >> (64 - r)); };
    auto fmix = [](quint64 k) {
        k ^= k >> 33;
        k *= 0xFF51AFD7ED558CCDULL;
        k ^= k >> 33;
        k *= 0xC4CEB9FE1A85EC53ULL;
        k ^= k >> 33;
        return k;
    };
    const auto *p = reinterpret_cast<const uchar *>(aData.data());
    const qsizetype n = aData.size();
    quint64 h1 = 0x9E3779B97F4A7C15ULL, h2 = 0xC2B2AE3D27D4EB4FULL;
    qsizetype i = 0;
    for (; i + 16 <= n; i += 16) {
        const quint64 a = qFromLittleEndian<quint64>(p + i);
        const quint64 b = qFromLittleEndian<quint64>(p + i + 8);
        h1 ^= rotl(a * k1, 31) * k2;
        h1 = rotl(h1, 27) + h2;
        h1 = h1 * 5 + 0x52DCE729;
        h2 ^= rotl(b * k2, 33) * k1;
        h2 = rotl(h2, 31) + h1;
        h2 = h2 * 5 + 0x38495AB5;
    }
    quint64 t1 = 0, t2 = 0;
    for (qsizetype j = n - 1; j >= i; --j) {
        if (j - i >= 8)
            t2 = (t2 << 8) | p[j];
        else
            t1 = (t1 << 8) | p[j];
    }
    h1 ^= rotl(t1 * k1, 31) * k2;
    h2 ^= rotl(t2 * k2, 33) * k1;
    h1 ^= quint64(n);
    h2 ^= quint64(n);
    h1 += h2;
    h2 += h1;
    h1 = fmix(h1);
    h2 = fmix(h2);
    h1 += h2;
    h2 += h1;
    char out[32];
    for (int k = 0; k < 16; ++k) {
        out[k] = hexDigits[(h1 >> (60 - 4 * k)) & 15];
        out[16 + k] = hexDigits[(h2 >> (60 - 4 * k)) & 15];
    }
    return QByteArray(out, 32);
}

QByteArray md5Hex(QByteArrayView aData)
{
    return QCryptographicHash::hash(aData, QCryptographicHash::Md5).toHex().toUpper();
}

// ------------------------------------------------------------------------------------------

class TSimDevice
{
public:
    TSimDevice(const TSimOptions &aOptions, bool aPlain);

    bool nextDay(TSimDay &aDay);
    int cardOfReport(int aReportNo) const
    {
        const int i = aReportNo - FOpt.FirstReport;
        const int cards = qMax(1, qMin(FOpt.Cards, FOpt.Reports));
        return 1 + int(qint64(i) * cards / qMax(1, FOpt.Reports));
    }
    int lineBytes() const { return FWidth + 2 + (FPrefixed ? 8 : 0); }
    bool prefixed() const { return FPrefixed; }

private:
    // printout assembly
    void put(const TLine &l);
    void putText(const QByteArray &s);
    void putPair(const TLine &left, const TLine &right);
    void putRight(const TLine &right);
    void putCentred(const QByteArray &s);
    void putSeparator(char c = '~');
    void putBlank();
    void putShopHeader(char aMarker);
    void putDateNumber(int aPrintoutNo);
    void putLogo();
    void putCode(QByteArray *aHash);
    void putCashier(int aMinute, int aDocNo, bool aWithNumber);
    void putFooter();
    void putRateTable();
    void putItem(const TItem &aItem, bool aInvoice);
    void putRateSums(const TSimAmounts &aGross, const TSimAmounts &aTax, const bool aUsed[7]);
    void finishPrintout(char aKind, int aPrintoutNo);

    // printouts
    void rateChangePrintout(int aMinute);
    void receipt(int aMinute, bool aPharmacy, bool aCancelled);
    void invoice(int aMinute);
    void nonFiscal(int aMinute);
    void dailyReport(int aMinute);

    TItem makeItem(bool aPharmacy);
    void split(int aRate, qint64 aGross, qint64 &aTax) const;
    QByteArray rateValue(int aRate) const; // as the daily-report parser reads it
    void beginDay();
    void noteReceipt(const TSimDocument &d);

    TSimOptions FOpt;
    bool FPlain;
    bool FPrefixed;
    bool FNewTaxCalc;
    int FWidth;
    TSimRandom FRnd;
    QByteArray FUnique; // "ABC 12345678"
    QByteArray FShop, FAddress, FNip;
    QList<QByteArray> FProductNames, FDrugNames;
    QList<QByteArray> FLogo;
    QByteArray FBuyers[3][3];

    // counters of the device
    int FDayIndex = 0;
    QDate FDate;
    int FPrintoutNo = 0;
    int FReceiptNo = 0;
    int FInvoiceNo = 0;
    int FResetNo = 0;
    QByteArray FCurrency = "PLN";
    TRate FRates[7];
    TSimAmounts FCumTax{}, FCumInvTax{};
    qint64 FCumSale = 0, FCumTaxTotal = 0;

    // the day being built
    TSimDay *FDay = nullptr;
    QByteArray FPr; // the printout being built, plain lines
    int FPrLines = 0;
    QByteArray FDateText; // dd-mm-yyyy of the day
    qint64 FLineNo = 0;   // line index within the file, for the prefix
    QList<TTocEntry> FToc;
    int FRateChangeReport = -1, FCurrencyReport = -1, FResetReport = -1, FDBReport = -1;
    QList<int> FResetMinutes;
    QList<bool> FResetKeepsDB;
    bool FStornoShown = false;
};

TSimDevice::TSimDevice(const TSimOptions &aOptions, bool aPlain)
    : FOpt(aOptions)
    , FPlain(aPlain)
    , FPrefixed(!aPlain && versionHasPrefix(aOptions.ECopyVersion))
    , FNewTaxCalc(versionAtLeast(aOptions.ECopyVersion, 1, 0, 100))
    , FWidth(aOptions.LineLen)
    , FRnd(aOptions.Seed * 0x2545F4914F6CDD1DULL + 0x1234567ULL)
{
    FUnique = FOpt.UniqueNo.left(3) + ' ' + FOpt.UniqueNo.mid(3);
    const auto &shop = FOpt.Pharmacy ? kPharmacies[0] : kShops[FOpt.Seed % 3];
    FShop = cp(shop[0]);
    FAddress = cp(shop[1]);
    TLine nip;
    nip.add("NIP ")
        .num(100 + qint64(FOpt.Seed % 900))
        .add('-')
        .num(100 + qint64(FOpt.Seed / 7 % 900))
        .add('-')
        .num(qint64(FOpt.Seed / 11 % 90) + 10)
        .add('-')
        .num(qint64(FOpt.Seed / 13 % 90) + 10);
    FNip = QByteArray(nip.D, nip.N);
    for (const auto &p : kProducts)
        FProductNames.append(cp(p.Name));
    for (const auto &p : kDrugs)
        FDrugNames.append(cp(p.Name));
    for (int b = 0; b < 3; ++b)
        for (int k = 0; k < 3; ++k)
            FBuyers[b][k] = cp(kBuyers[b][k]);
    // The shop's logo: 8 rows of 16 bytes.
    for (int r = 0; r < 8; ++r) {
        QByteArray row;
        for (int k = 0; k < 16; ++k) {
            const int v = FRnd.below(256);
            row.append(hexDigits[v >> 4]).append(hexDigits[v & 15]);
        }
        FLogo.append(row);
    }
    FRates[0] = {rkTax, 2200};
    FRates[1] = {rkTax, 700};
    FRates[2] = {rkTax, 300};
    FRates[3] = {rkZero, 0};
    FRates[4] = {rkFree, 0};
    FDate = FOpt.StartDate.isValid() ? FOpt.StartDate : QDate(2014, 3, 3);
    if (FDate.dayOfWeek() == 7)
        FDate = FDate.addDays(1);
    // The device has printed before the first report we write.
    if (FOpt.FirstReport > 1) {
        FPrintoutNo = (FOpt.FirstReport - 1) * (FOpt.ReceiptsPerDay + 3);
        FReceiptNo = (FOpt.FirstReport - 1) * FOpt.ReceiptsPerDay;
        FInvoiceNo = FOpt.Invoices ? (FOpt.FirstReport - 1) * 2 : 0;
    }
    const int n = FOpt.Reports;
    const int f = FOpt.FirstReport;
    if (n >= 2)
        FRateChangeReport = f + qMax(1, n / 3);
    if (n >= 3) {
        FCurrencyReport = f + qMax(1, 2 * n / 3);
        if (FCurrencyReport == FRateChangeReport)
            ++FCurrencyReport;
        if (FCurrencyReport >= f + n)
            FCurrencyReport = -1;
    }
    if (n >= 2)
        FResetReport = f + n / 2;
    FDBReport = f + n - 1;
}

void TSimDevice::put(const TLine &l)
{
    const int len = qMax(l.N, FWidth);
    const qsizetype old = FPr.size();
    FPr.resize(old + len + 2);
    char *p = FPr.data() + old;
    std::memcpy(p, l.D, size_t(l.N));
    std::memset(p + l.N, ' ', size_t(len - l.N));
    p[len] = '\r';
    p[len + 1] = '\n';
    ++FPrLines;
}

void TSimDevice::putText(const QByteArray &s)
{
    TLine l;
    put(l.add(s));
}

void TSimDevice::putPair(const TLine &left, const TLine &right)
{
    TLine l;
    l.add(left.D, left.N);
    l.blanks(FWidth - left.N - right.N);
    l.add(right.D, right.N);
    put(l);
}

void TSimDevice::putRight(const TLine &right)
{
    TLine l;
    l.blanks(FWidth - right.N);
    l.add(right.D, right.N);
    put(l);
}

void TSimDevice::putCentred(const QByteArray &s)
{
    TLine l;
    l.blanks((FWidth - int(s.size())) / 2);
    put(l.add(s));
}

void TSimDevice::putSeparator(char c)
{
    const qsizetype old = FPr.size();
    FPr.resize(old + FWidth + 2);
    char *p = FPr.data() + old;
    std::memset(p, c, size_t(FWidth));
    p[FWidth] = '\r';
    p[FWidth + 1] = '\n';
    ++FPrLines;
}

void TSimDevice::putBlank()
{
    putSeparator(' ');
}

void TSimDevice::putShopHeader(char aMarker)
{
    putCentred(FShop);
    putCentred(FAddress);
    TLine l;
    l.blanks((FWidth - int(FNip.size())) / 2).add(FNip);
    if (aMarker) {
        l.blanks(FWidth - 1 - l.N);
        l.add(aMarker);
    }
    put(l);
}

void TSimDevice::putDateNumber(int aPrintoutNo)
{
    TLine left, right;
    left.add(' ').add(FDateText);
    right.num(aPrintoutNo);
    putPair(left, right);
}

void TSimDevice::putLogo()
{
    for (const QByteArray &row : FLogo) {
        TLine l;
        put(l.add(mGraphic).add(row));
    }
}

void TSimDevice::putCode(QByteArray *aHash)
{
    const QByteArray hash = printoutCode(FPr);
    TLine l;
    put(l.add(' ').add(hash).add(mCode));
    if (aHash)
        *aHash = hash;
}

void TSimDevice::putCashier(int aMinute, int aDocNo, bool aWithNumber)
{
    TLine left, right;
    left.add(" #1 Kasjer 1");
    if (aWithNumber)
        right.add('F').num(aDocNo, 6).add(mNumberEnd).add(' ');
    right.add(mTime).time(aMinute);
    putPair(left, right);
}

void TSimDevice::putFooter()
{
    TLine l;
    l.add("PL ").add(mLogo).add(' ').add(FUnique);
    TLine c;
    c.blanks((FWidth - l.N) / 2).add(l.D, l.N);
    put(c);
    TLine e;
    e.blanks(FWidth - 1).add(mEnd);
    put(e);
}

QByteArray TSimDevice::rateValue(int aRate) const
{
    switch (FRates[aRate].Kind) {
    case rkUnused:
        return {};
    case rkFree:
        return "98.99";
    default:
        return amountText(FRates[aRate].Basis);
    }
}

void TSimDevice::putRateTable()
{
    for (int r = 0; r < 7; ++r) {
        const TRate &rate = FRates[r];
        if (rate.Kind == rkUnused)
            continue;
        TLine left, right;
        if (rate.Kind == rkFree) {
            left.add(' ').add(char('A' + r));
            right.add("SP.ZW.PTU");
        } else {
            left.add(" PTU  ").add(char('A' + r));
            right.amount(rate.Basis).add('%');
        }
        putPair(left, right);
    }
}

void TSimDevice::split(int aRate, qint64 aGross, qint64 &aTax) const
{
    const TRate &rate = FRates[aRate];
    if (rate.Kind != rkTax) {
        aTax = 0;
        return;
    }
    if (FNewTaxCalc)
        aTax = roundDiv(aGross * rate.Basis, 10000 + rate.Basis);
    else
        aTax = aGross - roundDiv(aGross * 10000, 10000 + rate.Basis);
}

void TSimDevice::finishPrintout(char aKind, int aPrintoutNo)
{
    QByteArray &data = FDay->Data;
    FToc.append({aKind, aPrintoutNo, data.size()});
    if (!FPrefixed) {
        data.append(FPr);
        FLineNo += FPrLines;
        FPrLines = 0;
        FPr.resize(0);
        return;
    }
    const char *p = FPr.constData();
    const char *end = p + FPr.size();
    while (p < end) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
        const char *stop = nl ? nl + 1 : end;
        char prefix[8];
        quint32 v = quint32(FLineNo++);
        for (int k = 7; k >= 0; --k, v >>= 4)
            prefix[k] = hexDigits[v & 15];
        data.append(prefix, 8);
        data.append(p, stop - p);
        p = stop;
    }
    FPrLines = 0;
    FPr.resize(0);
}

TItem TSimDevice::makeItem(bool aPharmacy)
{
    TItem it;
    const TProductDef &p = aPharmacy ? kDrugs[FRnd.below(int(std::size(kDrugs)))]
                                     : kProducts[FRnd.below(int(std::size(kProducts)))];
    it.Product = aPharmacy ? int(&p - kDrugs) : int(&p - kProducts);
    it.Rate = p.Rate;
    // Prices drift a little from day to day.
    it.Price = p.Price + (FRnd.below(5) == 0 ? FRnd.below(p.Price / 10 + 1) : 0);
    it.Weighted = p.Weighted;
    if (p.Weighted)
        it.Qty = FRnd.range(100, 2500);
    else
        it.Qty = 1000 * (FRnd.below(4) == 0 ? FRnd.range(2, 6) : 1);
    it.Total = roundDiv(qint64(it.Qty) * it.Price, 1000);
    if (FRates[it.Rate].Kind == rkUnused)
        it.Rate = 0;
    return it;
}

void TSimDevice::putItem(const TItem &aItem, bool aInvoice)
{
    const QByteArray &itemName =
        aItem.Product < 0 ? FDrugNames[-aItem.Product - 1] : FProductNames[aItem.Product];
    TLine left, qty;
    left.add(' ').add(itemName).add(mNbsp);
    qty.qty(aItem.Qty, aItem.Weighted).add(" x").amount(aItem.Price);
    if (aInvoice) {
        // Invoices put the rate on the line of the total, before the marker.
        putPair(left, qty);
        TLine right;
        const TRate &rate = FRates[aItem.Rate];
        if (rate.Kind == rkFree)
            right.add("ZW");
        else
            right.amount(rate.Basis).add("% ").add(char('A' + aItem.Rate));
        right.add("  ").add(mTotalItem).amount(aItem.Total);
        putRight(right);
        return;
    }
    TLine right;
    right.add(qty.D, qty.N).add(' ').add(mTotalItem).amount(aItem.Total).add(char('A' + aItem.Rate));
    if (left.N + 1 + right.N <= FWidth) {
        putPair(left, right);
        return;
    }
    // A long name: quantity and price stay with the name, the total goes below.
    putPair(left, qty);
    TLine total;
    total.add(mTotalItem).amount(aItem.Total).add(char('A' + aItem.Rate));
    putRight(total);
}

void TSimDevice::putRateSums(const TSimAmounts &aGross, const TSimAmounts &aTax, const bool aUsed[7])
{
    for (int r = 0; r < 7; ++r) {
        if (!aUsed[r])
            continue;
        TLine left, right;
        if (FRates[r].Kind == rkFree)
            left.add(mRateSum).add("SP.ZW.").add(char('A' + r)).add(':');
        else
            left.add(mRateSum).add("PTU   ").add(char('A' + r)).add(' ').amount(FRates[r].Basis).add("%:");
        right.amount(aGross[size_t(r)]).add("   ").amount(aTax[size_t(r)]);
        putPair(left, right);
    }
}

void TSimDevice::noteReceipt(const TSimDocument &d)
{
    TSimReport &rep = FDay->Report;
    if (d.DocType == 2) {
        if (!rep.InvoiceFrom) {
            rep.InvoiceFrom = d.DocNo;
            rep.FirstInvoice = d.Time;
        }
        rep.InvoiceTo = d.DocNo;
        rep.LastInvoice = d.Time;
        ++rep.InvoiceCount;
        for (size_t r = 0; r < 7; ++r) {
            rep.InvoiceGross[r] += d.Gross[r];
        }
        return;
    }
    if (d.Cancelled) {
        ++rep.CancelledCount;
        rep.CancelledTotal += d.Total;
        if (d.DocType == 4)
            ++rep.CancelledPricings;
        return;
    }
    if (!rep.ReceiptFrom) {
        rep.ReceiptFrom = d.DocNo;
        rep.FirstReceipt = d.Time;
    }
    rep.ReceiptTo = d.DocNo;
    rep.LastReceipt = d.Time;
    ++rep.ReceiptCount;
    for (size_t r = 0; r < 7; ++r)
        rep.Gross[r] += d.Gross[r];
    if (d.DocType == 4) {
        rep.Charge += d.Total;
        ++rep.Pricings;
    }
}

void TSimDevice::receipt(int aMinute, bool aPharmacy, bool aCancelled)
{
    const TTexts &t = texts();
    TSimDocument d;
    d.ReportNo = FDay->Report.ReportNo;
    d.Card = FDay->Report.Card;
    d.Time = {FDate, aMinute};
    d.PrintoutNo = ++FPrintoutNo;
    d.DocType = aPharmacy ? 4 : 1;
    d.Cancelled = aCancelled;
    d.DocNo = aCancelled ? 0 : ++FReceiptNo;
    d.Currency = FCurrency;

    putShopHeader(aPharmacy ? mPharmacy : mReceipt);
    putDateNumber(d.PrintoutNo);
    putCentred(t.Receipt);
    if (aPharmacy)
        putText(t.Prescription);

    int count = 1;
    while (count < 12 && FRnd.below(100) < 62)
        ++count;
    QList<TItem> items;
    bool used[7] = {};
    for (int i = 0; i < count; ++i) {
        // A pharmacy sells medicines on both kinds of receipt.
        TItem it = makeItem(FOpt.Pharmacy);
        if (FOpt.Pharmacy)
            it.Product = -it.Product - 1;
        putItem(it, false);
        items.append(it);
        d.Gross[size_t(it.Rate)] += it.Total;
        used[it.Rate] = true;
        ++d.Items;
    }
    // Every archive shows at least one storno, in its first sold receipt.
    if (FRnd.below(100) < 6 || (!FStornoShown && !aCancelled)) {
        FStornoShown = true;
        // Storno of one of the items, with negative quantity and total.
        TItem st = items[FRnd.below(int(items.size()))];
        st.Qty = -st.Qty;
        st.Total = -st.Total;
        putCentred(t.Storno);
        putItem(st, false);
        d.Gross[size_t(st.Rate)] += st.Total;
        d.Storno = true;
        ++d.Items;
    }
    for (size_t r = 0; r < 7; ++r)
        d.Total += d.Gross[r];
    putSeparator('-');
    if (aCancelled) {
        putCentred(t.Cancelled);
        TLine left, right;
        left.add(t.Value);
        right.add(FCurrency).add(' ').amount(d.Total);
        putPair(left, right);
    } else {
        for (int r = 0; r < 7; ++r) {
            split(r, d.Gross[size_t(r)], d.Tax[size_t(r)]);
            d.TaxTotal += d.Tax[size_t(r)];
        }
        putRateSums(d.Gross, d.Tax, used);
        TLine left, right;
        left.add(mTaxTotal).add("SUMA PTU");
        right.amount(d.TaxTotal);
        putPair(left, right);
        left.N = right.N = 0;
        left.add(mTotalDot).add("SUMA ").add(FCurrency);
        right.amount(d.Total);
        putPair(left, right);
        const qint64 paid = (d.Total / 1000 + 1) * 1000;
        left.N = right.N = 0;
        left.add(t.Cash).add(FCurrency);
        right.amount(paid);
        putPair(left, right);
        left.N = right.N = 0;
        left.add(t.Change).add(FCurrency);
        right.amount(paid - d.Total);
        putPair(left, right);
    }
    putCode(&d.Hash);
    putCashier(aMinute, d.DocNo, !aCancelled);
    putFooter();
    finishPrintout(aCancelled ? 'X' : (aPharmacy ? 'A' : 'P'), d.PrintoutNo);
    noteReceipt(d);
    FDay->Documents.append(d);
}

void TSimDevice::invoice(int aMinute)
{
    const TTexts &t = texts();
    TSimDocument d;
    d.ReportNo = FDay->Report.ReportNo;
    d.Card = FDay->Report.Card;
    d.Time = {FDate, aMinute};
    d.PrintoutNo = ++FPrintoutNo;
    d.DocType = 2;
    d.DocNo = ++FInvoiceNo;
    d.Currency = FCurrency;

    putShopHeader(0);
    putCentred(t.Invoice);
    putDateNumber(d.PrintoutNo);
    TLine l;
    put(l.add(t.IssueDate).add(FDateText));
    l.N = 0;
    put(l.add(t.SaleDate).add(FDateText));
    const int b = FRnd.below(3);
    putText(t.Buyer);
    l.N = 0;
    put(l.add(' ').add(FBuyers[b][0]));
    l.N = 0;
    put(l.add(' ').add(FBuyers[b][1]));
    l.N = 0;
    put(l.add(" NIP: ").add(FBuyers[b][2]));
    putSeparator('-');
    const int count = FRnd.range(1, 6);
    bool used[7] = {};
    for (int i = 0; i < count; ++i) {
        TItem it = makeItem(false);
        it.Qty = 1000 * FRnd.range(1, 40);
        it.Weighted = false;
        it.Total = qint64(it.Qty / 1000) * it.Price;
        putItem(it, true);
        d.Gross[size_t(it.Rate)] += it.Total;
        used[it.Rate] = true;
        ++d.Items;
    }
    for (size_t r = 0; r < 7; ++r) {
        d.Total += d.Gross[r];
        split(int(r), d.Gross[r], d.Tax[r]);
        d.TaxTotal += d.Tax[r];
    }
    putSeparator('-');
    putRateSums(d.Gross, d.Tax, used);
    TLine left, right;
    left.add(mTaxTotal).add("SUMA PTU");
    right.amount(d.TaxTotal);
    putPair(left, right);
    left.N = right.N = 0;
    left.add(" PTU ").amount(d.TaxTotal).add(mTotalDots);
    right.add("RAZEM ").add(FCurrency).add(' ').amount(d.Total);
    putPair(left, right);
    putText(t.Payment);
    putCode(&d.Hash);
    putCashier(aMinute, d.DocNo, true);
    putFooter();
    finishPrintout('F', d.PrintoutNo);
    noteReceipt(d);
    FDay->Documents.append(d);
}

void TSimDevice::nonFiscal(int aMinute)
{
    const TTexts &t = texts();
    TSimDocument d;
    d.Kind = 'N';
    d.ReportNo = FDay->Report.ReportNo;
    d.Card = FDay->Report.Card;
    d.Time = {FDate, aMinute};
    d.PrintoutNo = ++FPrintoutNo;
    d.Currency = FCurrency;

    putLogo();
    putShopHeader(0);
    putDateNumber(d.PrintoutNo);
    putCentred(t.NonFiscal);
    putBlank();
    if (FRnd.below(2) == 0) {
        // A pro forma invoice: "F A K T U R A" two lines below the non-fiscal mark.
        putCentred(t.ProForma);
        const int b = FRnd.below(3);
        TLine l;
        put(l.add(' ').add(FBuyers[b][0]));
        for (int i = 0, n = FRnd.range(1, 3); i < n; ++i) {
            TItem it = makeItem(false);
            TLine left, right;
            left.add(' ').add(FProductNames[it.Product]);
            right.qty(it.Qty, it.Weighted).add(" x").amount(it.Price).add(' ').amount(it.Total);
            if (left.N + right.N + 1 > FWidth)
                left.N = FWidth - right.N - 1;
            putPair(left, right);
        }
    } else {
        putText(t.CashierReport);
        TLine left, right;
        left.add(t.CashIn);
        right.add(FCurrency).add(' ').amount(FRnd.range(0, 50000));
        putPair(left, right);
        left.N = right.N = 0;
        left.add(t.CashOut);
        right.add(FCurrency).add(' ').amount(FRnd.range(0, 20000));
        putPair(left, right);
        left.N = right.N = 0;
        left.add(t.CashState);
        right.add(FCurrency).add(' ').amount(FRnd.range(10000, 500000));
        putPair(left, right);
        putCentred(t.Thanks);
    }
    putCentred(t.NonFiscal);
    putCashier(aMinute, 0, false);
    TLine e;
    e.blanks(FWidth - 1).add(mEnd);
    put(e);
    finishPrintout('N', d.PrintoutNo);
    FDay->Documents.append(d);
}

void TSimDevice::rateChangePrintout(int aMinute)
{
    const TTexts &t = texts();
    TSimDocument d;
    d.Kind = 'S';
    d.ReportNo = FDay->Report.ReportNo;
    d.Card = FDay->Report.Card;
    d.Time = {FDate, aMinute};
    d.PrintoutNo = ++FPrintoutNo;
    d.Currency = FCurrency;

    putShopHeader(0);
    putDateNumber(d.PrintoutNo);
    putCentred(t.RateChange);
    putSeparator();
    TLine left, right;
    left.add(t.RatesFrom);
    right.dateTime(d.Time);
    putPair(left, right);
    putRateTable();
    putSeparator();
    putCode(&d.Hash);
    putCashier(aMinute, 0, false);
    putFooter();
    finishPrintout('S', d.PrintoutNo);
    FDay->Documents.append(d);
}

void TSimDevice::dailyReport(int aMinute)
{
    const TTexts &t = texts();
    TSimReport &rep = FDay->Report;
    rep.PrintoutTo = ++FPrintoutNo;
    rep.Time = {FDate, aMinute};
    rep.LastPrintout = rep.Time;
    rep.Currency = FCurrency;
    for (int r = 0; r < 7; ++r)
        rep.Rates[r] = rateValue(r);

    // Daily figures: tax from the day's gross per rate, as the device computes it.
    for (size_t r = 0; r < 7; ++r) {
        split(int(r), rep.Gross[r], rep.Tax[r]);
        split(int(r), rep.InvoiceGross[r], rep.InvoiceTax[r]);
        rep.TotalSale += rep.Gross[r] + rep.InvoiceGross[r];
        rep.TotalTax += rep.Tax[r] + rep.InvoiceTax[r];
        FCumTax[r] += rep.Tax[r];
        FCumInvTax[r] += rep.InvoiceTax[r];
    }
    FCumSale += rep.TotalSale;
    FCumTaxTotal += rep.TotalTax;

    putLogo();
    putShopHeader(mReport);
    putDateNumber(rep.PrintoutTo);
    putCentred(t.Report1);
    putCentred(t.Report2);
    putSeparator();
    putRateTable();
    putSeparator();
    if (rep.CurrencyChange) {
        putCentred(t.CurrencyChange);
        TLine left, right;
        left.add(' ').add(FDateText);
        right.add("Waluta: ").add(FCurrency);
        putPair(left, right);
        putSeparator();
    }
    if (rep.Fiscalization) {
        putCentred(t.Fiscalization);
        TLine l;
        put(l.add(' ').dateTime({FDate, 7 * 60 + 30}));
        putSeparator();
    }
    {
        TLine left, right;
        left.add(' ').add(FDateText);
        right.add("Nr raportu:  ").num(rep.ReportNo, 4);
        putPair(left, right);
    }
    putSeparator();
    auto pair = [this](const char *aLabel, int aRate, const char *aSuffix, qint64 aValue) {
        TLine left, right;
        left.add(aLabel).add(char('A' + aRate)).add(aSuffix);
        right.amount(aValue);
        putPair(left, right);
    };
    for (int r = 0; r < 7; ++r) {
        if (FRates[r].Kind == rkUnused)
            continue;
        const size_t i = size_t(r);
        pair(FRates[r].Kind == rkFree ? " SP.ZW." : " SP.OP.", r, "", rep.Gross[i] - rep.Tax[i]);
    }
    if (FOpt.Invoices)
        for (int r = 0; r < 7; ++r) {
            if (FRates[r].Kind == rkUnused)
                continue;
            const size_t i = size_t(r);
            pair(FRates[r].Kind == rkFree ? " SP.ZW." : " SP.OP.", r, "FV",
                 rep.InvoiceGross[i] - rep.InvoiceTax[i]);
        }
    for (int r = 0; r < 7; ++r)
        if (FRates[r].Kind == rkTax)
            pair(" Kwota PTU ", r, "", rep.Tax[size_t(r)]);
    if (FOpt.Invoices)
        for (int r = 0; r < 7; ++r)
            if (FRates[r].Kind == rkTax)
                pair(" Kwota PTU ", r, "FV", rep.InvoiceTax[size_t(r)]);
    TLine left, right;
    left.add(" Suma PTU");
    right.amount(rep.TotalTax);
    putPair(left, right);
    putSeparator();
    auto labelled = [this](const QByteArray &aLabel, const TLine &aRight) {
        TLine l;
        l.add(aLabel);
        putPair(l, aRight);
    };
    right.N = 0;
    labelled(t.Due, right.add(FCurrency).add(' ').amount(rep.TotalSale));
    right.N = 0;
    labelled(t.ReceiptCount, right.num(rep.ReceiptCount));
    if (FOpt.Invoices) {
        right.N = 0;
        labelled(t.InvoiceCount, right.num(rep.InvoiceCount));
    }
    if (FOpt.Pharmacy) {
        putSeparator();
        right.N = 0;
        labelled(t.Charges, right.amount(rep.Charge));
        right.N = 0;
        labelled(t.Pricings, right.num(rep.Pricings));
        right.N = 0;
        labelled(t.CancelledPricings, right.num(rep.CancelledPricings));
    }
    putSeparator();
    putCentred(t.Cumulative);
    for (int r = 0; r < 7; ++r)
        if (FRates[r].Kind == rkTax)
            pair(" Kwota PTU ", r, "", FCumTax[size_t(r)]);
    if (FOpt.Invoices)
        for (int r = 0; r < 7; ++r)
            if (FRates[r].Kind == rkTax)
                pair(" Kwota PTU ", r, "FV", FCumInvTax[size_t(r)]);
    right.N = 0;
    labelled(" Suma PTU:", right.amount(FCumTaxTotal));
    right.N = 0;
    labelled(t.Due, right.add(FCurrency).add(' ').amount(FCumSale));
    putSeparator();
    // The tail.
    if (rep.CancelledCount > 0) {
        right.N = 0;
        labelled(t.CancelledValue, right.amount(rep.CancelledTotal));
        right.N = 0;
        labelled(t.CancelledCount, right.num(rep.CancelledCount));
        putSeparator();
    }
    if (rep.DBChanges > 0) {
        right.N = 0;
        labelled(t.DBChanges, right.num(rep.DBChanges));
        putSeparator();
    }
    for (int i = 0; i < FResetMinutes.size(); ++i) {
        putCentred(t.Reset);
        putSeparator();
        TLine l;
        put(l.add("Data: ").dateTime({FDate, FResetMinutes[i]}));
        l.N = 0;
        put(l.add("Numer: ").num(rep.ResetFrom + i + 1));
        putText(i % 2 ? t.ResetExternal : t.ResetInternal);
        if (FResetKeepsDB[i])
            putText(t.ResetKeepDB);
        else
            putSeparator();
    }
    putCode(&rep.Hash);
    putCashier(aMinute, 0, false);
    putFooter();
    finishPrintout('R', rep.PrintoutTo);
}

void TSimDevice::beginDay()
{
    TSimReport &rep = FDay->Report;
    rep.ReportNo = FOpt.FirstReport + FDayIndex;
    rep.Card = cardOfReport(rep.ReportNo);
    rep.Fiscalization = rep.ReportNo == 1;
    rep.CurrencyChange = rep.ReportNo == 1 || rep.ReportNo == FCurrencyReport;
    if (rep.ReportNo == FCurrencyReport)
        FCurrency = "EUR";
    rep.RateChange = rep.ReportNo == FRateChangeReport;
    if (rep.RateChange) {
        FRates[0] = {rkTax, 2300};
        FRates[1] = {rkTax, 800};
        FRates[2] = {rkTax, 500};
    }
    rep.ResetFrom = FResetNo;
    FResetMinutes.clear();
    FResetKeepsDB.clear();
    if (rep.ReportNo == FResetReport || FRnd.chance(15)) {
        FResetMinutes.append(FRnd.range(9 * 60, 19 * 60));
        FResetKeepsDB.append(FRnd.below(2) == 0);
        ++FResetNo;
    }
    rep.Resets = int(FResetMinutes.size());
    rep.ResetTo = FResetNo;
    rep.DBChanges = (rep.ReportNo == FDBReport || FRnd.chance(80)) ? FRnd.range(1, 25) : 0;
}

bool TSimDevice::nextDay(TSimDay &aDay)
{
    if (FDayIndex >= FOpt.Reports)
        return false;
    // Keep the day's buffers: a benchmark archive reuses them thousands of times.
    aDay.Data.resize(0);
    aDay.ControlLine.resize(0);
    aDay.TocLines.resize(0);
    aDay.Documents.resize(0);
    aDay.Report = TSimReport();
    FDay = &aDay;
    FToc.clear();
    FPr.resize(0);
    FPr.reserve(64 * 1024);
    FPrLines = 0;
    FLineNo = FPlain ? 0 : kHeaderLines;
    if (FDayIndex > 0) {
        FDate = FDate.addDays(1);
        if (FDate.dayOfWeek() == 7)
            FDate = FDate.addDays(1);
    }
    FDateText = dateText(FDate);
    beginDay();
    TSimReport &rep = aDay.Report;
    rep.PrintoutFrom = FPrintoutNo + 1;

    const int avg = qMax(0, FOpt.ReceiptsPerDay);
    const int receipts = avg > 0 ? qMax(1, int(qint64(avg) * FRnd.range(50, 150) / 100)) : 0;
    int cancelled = FRnd.below(receipts / 60 + 2);
    if (FDayIndex == 0 && receipts > 0)
        cancelled = qMax(cancelled, 1);
    const int invoices = FOpt.Invoices ? FRnd.range(1, receipts / 25 + 2) : 0;
    const int nonFiscals = FRnd.range(1, 2);
    const int total = receipts + cancelled + invoices + nonFiscals;
    aDay.Data.reserve(qsizetype(total) * 24 * lineBytes() + 64 * lineBytes());

    if (rep.RateChange)
        rateChangePrintout(7 * 60 + 45);
    rep.FirstPrintout = {FDate, rep.RateChange ? 7 * 60 + 45 : 8 * 60};
    int left[4] = {receipts, cancelled, invoices, nonFiscals};
    for (int i = 0; i < total; ++i) {
        const int minute = 8 * 60 + int(qint64(i) * 750 / qMax(1, total));
        if (i == 0)
            rep.FirstPrintout = {FDate, rep.RateChange ? 7 * 60 + 45 : minute};
        int pick = FRnd.below(total - i);
        int kind = 0;
        while (pick >= left[kind]) {
            pick -= left[kind];
            ++kind;
        }
        --left[kind];
        switch (kind) {
        case 0:
            receipt(minute, FOpt.Pharmacy && FRnd.below(100) < 40, false);
            break;
        case 1:
            receipt(minute, FOpt.Pharmacy && FRnd.below(100) < 40, true);
            break;
        case 2:
            invoice(minute);
            break;
        default:
            nonFiscal(minute);
            break;
        }
    }
    if (total == 0 && !rep.RateChange)
        rep.FirstPrintout = {FDate, 21 * 60};
    dailyReport(21 * 60 + FRnd.below(30));

    // The control-code line and the table of contents follow the printout text.
    if (!FPlain) {
        rep.FileHash = md5Hex(aDay.Data);
        auto prefixed = [this](TLine &l) {
            QByteArray line;
            if (FPrefixed) {
                char prefix[8];
                quint32 v = quint32(FLineNo);
                for (int k = 7; k >= 0; --k, v >>= 4)
                    prefix[k] = hexDigits[v & 15];
                line.append(prefix, 8);
            }
            ++FLineNo;
            line.append(l.D, l.N);
            if (l.N < FWidth)
                line.append(FWidth - l.N, ' ');
            line.append("\r\n");
            return line;
        };
        TLine code;
        code.add("KOD: ").add(rep.FileHash);
        aDay.ControlLine = prefixed(code);
        for (const TTocEntry &e : std::as_const(FToc)) {
            TLine l;
            l.add(e.Kind).add(' ').num(e.PrintoutNo, 7).add(' ').num(e.Offset, 10);
            aDay.TocLines.append(prefixed(l));
        }
    }
    rep.FileName =
        QByteArray::number(rep.ReportNo < 100 ? 1 : rep.ReportNo / 100 * 100).rightJustified(4, '0') + '/' +
        QByteArray::number(rep.ReportNo).rightJustified(4, '0') + ".txt";
    ++FDayIndex;
    FDay = nullptr;
    return true;
}

// ------------------------------------------------------------------------------------------

TSimGenerator::TSimGenerator(const TSimOptions &aOptions, bool aPlainLines)
    : FDevice(std::make_unique<TSimDevice>(aOptions, aPlainLines))
{
}

TSimGenerator::~TSimGenerator() = default;

bool TSimGenerator::nextDay(TSimDay &aDay)
{
    return FDevice->nextDay(aDay);
}

int TSimGenerator::cardOfReport(int aReportNo) const
{
    return FDevice->cardOfReport(aReportNo);
}

int TSimGenerator::lineBytes() const
{
    return FDevice->lineBytes();
}

bool TSimGenerator::prefixed() const
{
    return FDevice->prefixed();
}

} // namespace pelmar::sim
