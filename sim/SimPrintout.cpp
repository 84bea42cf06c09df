// Printout lines, the shared texts of the simulated device and its printout primitives.
#include "SimArchive.h"
#include "SimDevice.h"

#include <QCryptographicHash>
#include <QtEndian>

namespace pelmar::sim
{

// Line prefixes come with e-copy versions that versionAtLeast accepts against 1, 0, 400; the
// constructor combines this with the plain flag into FPrefixed.
bool versionHasPrefix(const QByteArray &aVersion)
{
    return versionAtLeast(aVersion, 1, 0, 400);
}

// These three text helpers format through a TLine and copy out its first N bytes.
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

// Hashes a printout into 32 hex characters: the first lane's result, then the second's, each most
// significant nibble first. Whole 16-byte blocks feed the lanes, and the remaining 0 to 15 bytes
// are packed below.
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
    // Walking the tail from its last byte down packs it little-endian: bytes i to i+7 go to t1 and
    // the rest to t2. An empty tail is still mixed in, as zeros.
    for (qsizetype j = n - 1; j >= i; --j) {
        if (j - i >= 8)
            t2 = (t2 << 8) | p[j];
        else
            t1 = (t1 << 8) | p[j];
    }
    h1 ^= rotl(t1 * k1, 31) * k2;
    h2 ^= rotl(t2 * k2, 33) * k1;
    // Mixing in the length keeps apart inputs that differ only by trailing zero bytes.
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
    // MD5 as 32 uppercase hex characters, used for every signature line.
    return QCryptographicHash::hash(aData, QCryptographicHash::Md5).toHex().toUpper();
}

// Every random draw below, the logo included, comes from FRnd in a fixed order, so a seed
// reproduces the same archive; adding or moving a draw shifts every draw after it.
TSimDevice::TSimDevice(const TSimOptions &aOptions, bool aPlain)
    : FOpt(aOptions)
    , FPlain(aPlain)
    , FPrefixed(!aPlain && versionHasPrefix(aOptions.ECopyVersion))
    , FNewTaxCalc(versionAtLeast(aOptions.ECopyVersion, 1, 0, 100))
    , FWidth(aOptions.LineLen)
    , FRnd(aOptions.Seed * 0x2545F4914F6CDD1DULL + 0x1234567ULL)
{
    // The unique number is shown with a blank after its third character.
    FUnique = FOpt.UniqueNo.left(3) + ' ' + FOpt.UniqueNo.mid(3);
    const auto &shop = FOpt.Pharmacy ? kPharmacies[0] : kShops[FOpt.Seed % 3];
    FShop = cp(shop[0]);
    FAddress = cp(shop[1]);
    // The tax number is built from the seed as groups of 3, 3, 2 and 2 digits (100–999, 100–999,
    // 10–99, 10–99).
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
    // The basis is in hundredths of a percent, as amount prints it: 2200 shows as 22 percent. Only
    // rates A to E (0 to 4) are set here.
    FRates[0] = {rkTax, 2200};
    FRates[1] = {rkTax, 700};
    FRates[2] = {rkTax, 300};
    FRates[3] = {rkZero, 0};
    FRates[4] = {rkFree, 0};
    FDate = FOpt.StartDate.isValid() ? FOpt.StartDate : QDate(2014, 3, 3);
    // A Sunday start moves to Monday.
    if (FDate.dayOfWeek() == 7)
        FDate = FDate.addDays(1);
    // The device has printed before the first report we write.
    if (FOpt.FirstReport > 1) {
        // Earlier days are assumed to hold ReceiptsPerDay receipts plus three other printouts, and
        // two invoices when invoices are on: with FirstReport 5 and 20 receipts a day, the
        // printout counter starts at 92.
        FPrintoutNo = (FOpt.FirstReport - 1) * (FOpt.ReceiptsPerDay + 3);
        FReceiptNo = (FOpt.FirstReport - 1) * FOpt.ReceiptsPerDay;
        FInvoiceNo = FOpt.Invoices ? (FOpt.FirstReport - 1) * 2 : 0;
    }
    const int n = FOpt.Reports;
    const int f = FOpt.FirstReport;
    // The rate change comes a third of the way in. The currency change comes two thirds in, moves
    // one on if it collides and becomes -1 if past the last report. The reset is halfway and the
    // database change is on the last report. For f = 1 and n = 4 this gives rates 2, currency 3,
    // reset 3 and DB 4.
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

// Pads the line with blanks to the printout width and keeps a longer line whole. Each line ends in
// CR LF and is counted for finishPrintout's prefixes.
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

// The left part goes flush left and the right part flush right, with blanks between them.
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

// When the spare width is odd, the extra blank falls on the right.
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
    // The tax number is centred, and an optional one-character marker goes in the last column.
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

// FPr holds only the current printout, since finishPrintout empties it, so the code covers this
// printout from its first line.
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
    // The document number is printed as F followed by six digits.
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
    // Unused rates give an empty value, and the exempt rate a fixed one instead of a basis.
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

// Finds the tax contained in a gross amount. Newer versions round the tax directly; older ones
// round the net and take the difference. For gross 1000 at 2200, new gives round(180.33) = 180 and
// old gives 1000 - round(819.67) = 180.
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

// Moves the printout into the day's data, first noting its kind, number and starting offset in the
// table of contents.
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
    // In prefixed mode every line, a last one without a newline included, gets the running line
    // number as eight hex digits, most significant first; FLineNo carries on across printouts.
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

} // namespace pelmar::sim
