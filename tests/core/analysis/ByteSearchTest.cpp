#include "core/analysis/ByteSearch.h"
#include "core/analysis/ECopyTexts.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace pelmar;

namespace
{

// The first start at or after aFrom where aNeedle occurs, byte by byte (capitals compared when
// aFold).
qsizetype naiveIndex(const QByteArray &aData, const QByteArray &aNeedle, qsizetype aFrom, bool aFold)
{
    for (qsizetype i = std::max<qsizetype>(aFrom, 0); i + aNeedle.size() <= aData.size(); ++i) {
        qsizetype k = 0;
        while (k < aNeedle.size() &&
               (aFold ? UpperCp1250(aData[i + k]) == aNeedle[k] : aData[i + k] == aNeedle[k]))
            ++k;
        if (k == aNeedle.size())
            return i;
    }
    return -1;
}

qsizetype naiveLineEnds(const QByteArray &aData, qsizetype aFrom, qsizetype aTo)
{
    qsizetype n = 0;
    for (qsizetype i = aFrom; i < std::min(aTo, aData.size()); ++i)
        n += aData[i] == '\n' || (aData[i] == '\r' && (i + 1 >= aData.size() || aData[i + 1] != '\n'));
    return n;
}

// Every occurrence, as a search that goes on after each hit finds them.
std::vector<qsizetype> allHits(const TByteFinder &aFinder, const QByteArray &aData)
{
    std::vector<qsizetype> hits;
    for (qsizetype at = aFinder.IndexIn(aData); at >= 0; at = aFinder.IndexIn(aData, at + 1))
        hits.push_back(at);
    return hits;
}

std::vector<qsizetype> allNaiveHits(const QByteArray &aData, const QByteArray &aNeedle, bool aFold)
{
    std::vector<qsizetype> hits;
    for (qsizetype at = naiveIndex(aData, aNeedle, 0, aFold); at >= 0;
         at = naiveIndex(aData, aNeedle, at + 1, aFold))
        hits.push_back(at);
    return hits;
}

class ByteSearch : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { FWas = UseWideVectors(GetParam()); }
    void TearDown() override { UseWideVectors(FWas); }
    bool FWas = true;
};

} // namespace

// Random printout-like bytes with the needle planted at every distance from the blocks' edges
// and at the very end: each hit is found, in order, from every start, exactly as a byte-by-byte
// search finds it.
TEST_P(ByteSearch, FindsWhatAByteByByteSearchFinds)
{
    std::mt19937 random(15);
    const QByteArray alphabet("0123456789 ,.xX*ABCDEFGHIJKLMNOPRSTUWYZabcdz\r\n#\xa5\xb9\xaf\xbf-");
    const auto randomBytes = [&](qsizetype aSize, qsizetype aLetters) {
        QByteArray b(aSize, ' ');
        for (char &c : b)
            c = alphabet[static_cast<qsizetype>(random() % static_cast<unsigned>(aLetters))];
        return b;
    };
    for (const QByteArray &needle :
         {QByteArray("Q"), QByteArray("21"), QByteArray("21,96"), QByteArray("6 x5,49"), QByteArray("ZZZQ"),
          QByteArray("## STORNO ##"), QByteArray("POMIDORY MALINOWE \xa5"),
          QByteArray("A VERY LONG NEEDLE OF THE KIND AN ITEM NAME MAY BE, PAST SIXTY-FOUR BYTES !")}) {
        for (const qsizetype size : {0, 1, 5, 31, 32, 33, 127, 128, 129, 200, 1000, 4099}) {
            // Few letters: many near misses on the probes; many letters: the probes rarely agree.
            for (const qsizetype letters : {qsizetype(4), alphabet.size()}) {
                QByteArray data = randomBytes(size, letters);
                for (qsizetype at = 0; at + needle.size() <= size; at += 1 + at / 3)
                    data.replace(at, needle.size(), needle);
                if (size >= needle.size())
                    data.replace(size - needle.size(), needle.size(), needle);
                const TByteFinder exact = TByteFinder::Exact(needle);
                EXPECT_EQ(allHits(exact, data), allNaiveHits(data, needle, false))
                    << needle.toStdString() << " in " << size;
                const QByteArray upper = UpperCaseCp1250(needle);
                const TByteFinder folded = TByteFinder::IgnoringCase(upper);
                // Letters in both cases, Polish ones too.
                QByteArray mixed = data;
                for (char &c : mixed) {
                    if (random() % 2 == 0)
                        continue;
                    if (c >= 'A' && c <= 'Z')
                        c = static_cast<char>(c + ('a' - 'A'));
                    else if (c == '\xa5')
                        c = '\xb9';
                    else if (c == '\xaf')
                        c = '\xbf';
                }
                EXPECT_EQ(allHits(folded, mixed), allNaiveHits(mixed, upper, true))
                    << needle.toStdString() << " in " << size;
                for (qsizetype from : {qsizetype(-1), qsizetype(1), size / 2, size - 1, size, size + 1})
                    EXPECT_EQ(exact.IndexIn(data, from), naiveIndex(data, needle, from, false));
            }
        }
    }
    // A needle in the data's last bytes is read without a byte past the end.
    const QByteArray tail = randomBytes(300, alphabet.size()) + "ZZZQ";
    EXPECT_EQ(TByteFinder::Exact("ZZZQ").IndexIn(QByteArrayView(tail.constData(), tail.size())), 300);
    EXPECT_EQ(TByteFinder::Exact("ZZZQ").IndexIn(QByteArrayView(tail.constData(), tail.size() - 1)), -1);
    EXPECT_EQ(TByteFinder::Exact("").IndexIn("abc", 2), 2);
}

// Data long enough that a finder chooses its probes by the bytes it meets first: whatever it
// chose from that first data, every later search (other data, other bytes) finds the same as a
// byte-by-byte search; copies made before the choice share it.
TEST_P(ByteSearch, ProbesChosenByTheFirstDataFindTheSame)
{
    std::mt19937 random(3);
    const auto printout = [&](qsizetype aSize, const QByteArray &aAlphabet) {
        QByteArray b(aSize, ' ');
        for (char &c : b)
            c = aAlphabet[static_cast<qsizetype>(random() % static_cast<unsigned>(aAlphabet.size()))];
        return b;
    };
    // Item lines: each digit is rare, but digits stand together in the same columns of every
    // line, so every pair of an amount's bytes agrees somewhere in most blocks of 128 and a
    // third byte joins the filter.
    const auto itemLines = [&](qsizetype aSize) {
        QByteArray b;
        const auto digit = [&] { return static_cast<char>('0' + random() % 10); };
        while (b.size() < aSize) {
            b += QByteArray("TOWAR ") + digit() + digit() + "      " + digit() + " x" + digit() + ',' +
                 digit() + digit() + "   " + digit() + digit() + ',' + digit() + digit() + " A\r\n";
        }
        b.truncate(aSize);
        return b;
    };
    const QByteArray digits("0123456789 ,\r\n");
    const QByteArray letters("ABCDEFGHIJKLMNOPRSTUWYZ \r\n\xa5");
    for (const QByteArray &needle : {QByteArray("21,96"), QByteArray("6 x5,49"), QByteArray("ZZZQ"),
                                     QByteArray("POMIDORY MALINOWE \xa5"), QByteArray("1,2")}) {
        for (const QByteArray &first :
             {printout(70000, digits), printout(70000, letters), itemLines(70000)}) {
            const TByteFinder exact = TByteFinder::Exact(needle);
            const TByteFinder folded = TByteFinder::IgnoringCase(UpperCaseCp1250(needle));
            const TByteFinder copy = exact;
            EXPECT_EQ(allHits(exact, first), allNaiveHits(first, needle, false)) << needle.toStdString();
            EXPECT_EQ(allHits(folded, first), allNaiveHits(first, UpperCaseCp1250(needle), true));
            for (const QByteArray &alphabet : {digits, letters, QByteArray("x5,49 12ZQ"), QByteArray()}) {
                const qsizetype size = 20000 + static_cast<qsizetype>(random() % 300);
                QByteArray data = alphabet.isEmpty() ? itemLines(size) : printout(size, alphabet);
                for (qsizetype at = static_cast<qsizetype>(random() % 200); at + needle.size() <= data.size();
                     at += 97 + static_cast<qsizetype>(random() % 2000))
                    data.replace(at, needle.size(), needle);
                EXPECT_EQ(allHits(exact, data), allNaiveHits(data, needle, false)) << needle.toStdString();
                EXPECT_EQ(allHits(copy, data), allNaiveHits(data, needle, false));
                EXPECT_EQ(allHits(folded, data), allNaiveHits(data, UpperCaseCp1250(needle), true));
            }
        }
    }
}

TEST_P(ByteSearch, CountsLineEndsAsTheLineSplitterDoes)
{
    std::mt19937 random(7);
    for (const qsizetype size : {0, 1, 2, 17, 33, 64, 65, 96, 100, 1000, 9000, 40000}) {
        QByteArray data(size, 'a');
        for (char &c : data)
            c = "a\r\n\n\rb"[random() % 6];
        for (const auto &[from, to] : {std::pair{qsizetype(0), size}, std::pair{size / 3, size},
                                       std::pair{qsizetype(1), size + 5}, std::pair{size / 2, size / 2}}) {
            if (from <= size) {
                EXPECT_EQ(CountLineEnds(data, from, to), naiveLineEnds(data, from, to)) << size;
            }
        }
    }
}

// Every byte a line end: the vector counters are as full as they get before they are summed.
TEST_P(ByteSearch, CountsLongRunsOfLineEnds)
{
    for (const char *fill : {"\n", "\r", "\r\n"}) {
        const QByteArray data = QByteArray(fill).repeated(40001);
        EXPECT_EQ(CountLineEnds(data, 0, data.size()), naiveLineEnds(data, 0, data.size())) << fill;
        EXPECT_EQ(CountLineEnds(data, 3, data.size() - 7), naiveLineEnds(data, 3, data.size() - 7)) << fill;
    }
}

INSTANTIATE_TEST_SUITE_P(Vectors, ByteSearch, ::testing::Values(true, false),
                         [](const auto &aInfo) { return aInfo.param ? "Wide" : "Narrow"; });
