/*
 * Holds what the simulated device prints with: Windows-1250 texts built once through texts(),
 * marker bytes, product, drug, shop and buyer tables, rate kinds, and TLine, a fixed-buffer line
 * builder whose add, num, amount, qty and date methods chain. TSimDevice keeps the device
 * counters, rates and cumulative totals from one day to the next, and FDay points at the day its
 * printout methods fill. Amounts are integer grosze and quantities integer thousandths, and
 * roundDiv does the rounding.
 */
#pragma once

// The simulated device: the state of its counters and rates, and how it prints documents and
// daily reports into a day's file. Shared by the simulator's archive sources only.

#include "SimArchive.h"
#include "SimCodec.h"
#include "SimRandom.h"

#include <QByteArray>
#include <QDate>
#include <QList>

#include <cstring>
#include <tuple>

namespace pelmar::sim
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

inline const TTexts &texts()
{
    // A function-local static: built on the first call, with thread-safe initialisation guaranteed
    // by the language, and shared by every later caller.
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
inline constexpr TProductDef kProducts[] = {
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

// Same shape as kProducts and under the same no-digits naming rule; every drug uses rate 0 or 1.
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

// Name and address pairs; kPharmacies has the same shape, and kBuyers adds a third column holding
// a dashed number.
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

// rkUnused marks a slot the daily report skips entirely; rkZero and rkFree get net sale rows but
// no tax rows.
enum TRateKind { rkUnused, rkTax, rkZero, rkFree };
struct TRate {
    TRateKind Kind = rkUnused;
    int Basis = 0; // hundredths of a percent: 2300 = 23,00%
};

struct TItem {
    int Product = 0;
    int Rate = 0;
    int Price = 0;
    // Qty is in thousandths even for piece items, so two pieces are 2000; qty() then prints only
    // the whole part.
    int Qty = 0; // thousandths
    bool Weighted = false;
    qint64 Total = 0;
};

// One entry per finished printout: the kind letter passed to finishPrintout ('R' for the daily
// report), its printout number and an offset.
struct TTocEntry {
    char Kind;
    int PrintoutNo;
    qint64 Offset;
};

// A printout line under construction: fixed storage, no allocation.
struct TLine {
    // 256 bytes with no terminator; add truncates anything that does not fit, so a long line is
    // cut rather than overflowing.
    char D[256];
    int N = 0;
    TLine &add(const char *s, int n)
    {
        // Clamps n to the space left: with N = 250, a 10-byte add copies 6 bytes and the rest is
        // dropped.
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
    // Collects digits least significant first into tmp and emits them reversed. Zeros pad to width
    // before the sign is added, so num(7, 2) gives 07 and num(-5, 3) gives -005.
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
    // Writes the sign once up front, so num sees only non-negative parts: 12345 gives 123,45, 5
    // gives 0,05 and -150 gives -1,50.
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
    // Weighted quantities show three decimals (1250 gives 1,250); piece quantities show only the
    // whole part, so 2000 gives 2 and any fraction is dropped.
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
    // A null time prints as zeros in the same dd-mm-yyyy hh:mm shape, 16 characters, as a real
    // one.
    TLine &dateTime(const TSimTime &t)
    {
        if (t.isNull())
            return add("00-00-0000 00:00");
        return date(t.Date).add(' ').time(t.Minute);
    }
};

// Integer division rounded to nearest: roundDiv(5, 2) = (10+2)/4 = 3, roundDiv(-5, 2) = -3,
// roundDiv(4, 3) = (8+3)/6 = 1.
inline qint64 roundDiv(qint64 a, qint64 b) // halves away from zero, b > 0
{
    return a >= 0 ? (2 * a + b) / (2 * b) : -((-2 * a + b) / (2 * b));
}

inline bool parseVersion(const QByteArray &aText, int aOut[3])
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

inline bool versionAtLeast(const QByteArray &aVersion, int aMajor, int aMinor, int aRelease)
{
    int v[3];
    // Ordered as tuples: 2.00.000 and 1.01.000 are later than 1.00.400.
    return parseVersion(aVersion, v) && std::tie(v[0], v[1], v[2]) >= std::tie(aMajor, aMinor, aRelease);
}

constexpr char hexDigits[] = "0123456789ABCDEF";

class TSimDevice
{
public:
    TSimDevice(const TSimOptions &aOptions, bool aPlain);

    bool nextDay(TSimDay &aDay);
    // Spreads reports evenly over the cards by their index from FirstReport. With 10 reports
    // starting at 1 on 3 cards, report 4 (3*3/10 = 0) goes to card 1, report 5 (12/10) to card 2
    // and report 10 (27/10) to card 3. cards is capped at Reports, so no card is left without a
    // report.
    int cardOfReport(int aReportNo) const
    {
        const int i = aReportNo - FOpt.FirstReport;
        const int cards = qMax(1, qMin(FOpt.Cards, FOpt.Reports));
        return 1 + int(qint64(i) * cards / qMax(1, FOpt.Reports));
    }
    // Bytes per stored line: the width plus 2, plus 8 more when lines are prefixed; width 40 gives
    // 42, or 50 when prefixed.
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
    // Printed with every Due amount and in the daily report's currency-change block.
    QByteArray FCurrency = "PLN";
    // Indexed 0..6, printed as rate letters A..G.
    TRate FRates[7];
    // Per-rate tax summed over every daily report so far; dailyReport adds each day's figures
    // before printing the cumulative block.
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
    // Parallel lists: the daily report's i-th reset block uses FResetMinutes[i] and
    // FResetKeepsDB[i].
    QList<int> FResetMinutes;
    QList<bool> FResetKeepsDB;
    bool FStornoShown = false;
};

} // namespace pelmar::sim
