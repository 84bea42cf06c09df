/*
 * Checks TPLUList, which adds up quantity and value per goods name and renders the totals as a
 * padded text listing and as a semicolon-separated CSV table. Each test switches the global format
 * settings to the Polish form and restores them afterwards, so amounts print with a decimal comma.
 * Amounts go in as integers four places past the point, so 20000 reads 2,00 and 25000 reads 2,50.
 */
#include "core/analysis/PLUList.h"
#include "core/common/FormatSettings.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pelmar;

namespace
{

} // namespace

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &aText, std::ostream *aOut)
{
    *aOut << '"' << aText.toStdString() << '"';
}
QT_END_NAMESPACE

namespace
{

// Builds a QString from UTF-8 source literals, which hold Polish letters that a Latin-1 conversion
// would break.
QString u(const char *aUtf8)
{
    return QString::fromUtf8(aUtf8);
}

class PLUList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The global settings are saved before they are replaced, and TearDown puts them back, so
        // no later test inherits the Polish form.
        FSaved = FormatSettings();
        FormatSettings() = TFormatSettings::Polish();
    }
    void TearDown() override { FormatSettings() = FSaved; }
    TFormatSettings FSaved;
};

TEST_F(PLUList, SumsPerExactName)
{
    TPLUList l;
    // The same exact name twice merges into one entry: quantities 20000 + 10000 give 3,00 and
    // values 50000 + 25000 give 7,50.
    l.Add(u("Chleb"), 20000, 50000);
    l.Add(u("Chleb"), 10000, 25000);
    EXPECT_EQ(l.Count(), 1);
    l.Add(u("chleb"), 10000, 10000); // case matters
    EXPECT_EQ(l.Count(), 2);
    QStringList csv;
    l.FillCSVList(csv);
    // The CSV starts with a quoted header row, and the lower-case name is listed before the
    // capitalised one.
    EXPECT_EQ(csv, (QStringList{u("\"Nazwa\";\"Ilość\";\"Wartość sprzedaży\""), u("\"chleb\";1,00;1,00"),
                                u("\"Chleb\";3,00;7,50")}));
}

TEST_F(PLUList, PolishAlphabeticalOrder)
{
    TPLUList l;
    // Names are added out of order, with each Polish letter beside its base letter, so the result
    // needs Ą after A, Ć after C, Ł after L, and Ź then Ż after Z.
    for (const char *n :
         {"Żurek", "Dynia", "Ćwikła", "Cebula", "Łosoś", "Lody", "Zupa", "Źdźbło", "Agrest", "Ąb"})
        l.Add(u(n), 10000, 10000);
    QStringList csv;
    l.FillCSVList(csv);
    QStringList names;
    // Skips the header row and takes each name from between the first pair of quotes.
    for (const QString &line : csv.mid(1))
        names << line.section(u'"', 1, 1);
    EXPECT_EQ(names, (QStringList{u("Agrest"), u("Ąb"), u("Cebula"), u("Ćwikła"), u("Dynia"), u("Lody"),
                                  u("Łosoś"), u("Zupa"), u("Źdźbło"), u("Żurek")}));
}

TEST_F(PLUList, TextListingLayout)
{
    TPLUList l;
    l.Add(QString(10, u'A'), 20000, 50000);
    l.Add(QString(40, u'B'), 12345678, 99999999);
    l.Add(QString(17, u'C'), 5, 5);
    l.Add(QString(18, u'D'), -10000, -25000);
    l.Add(u("Sok \"Kubuś\""), 10000, 10000);
    QStringList list;
    l.FillList(list);
    ASSERT_EQ(list.size(), 7);
    // Names shorter than 18 characters are padded to column 18 before I:, and names of 18 or more
    // get ': ' instead. Amounts round to two places: 12345678 reads 1234,57 and 5 reads 0,00.
    EXPECT_EQ(list[0], QString(10, u'A') + QString(8, u' ') + u("I:        2,00  C:        5,00"));
    EXPECT_EQ(list[0].size(), 48);
    EXPECT_EQ(list[1], QString(40, u'B') + u(": I:     1234,57  C:    10000,00"));
    EXPECT_EQ(list[2], QString(17, u'C') + u(" I:        0,00  C:        0,00"));
    EXPECT_EQ(list[3], QString(18, u'D') + u(": I:       -1,00  C:       -2,50"));
    // Rows 0 to 4 hold the five names in order and row 5 is a 56-dash rule. The total line sums
    // every value: 50000 + 99999999 + 5 - 25000 + 10000 = 100035004, printed as 10003,50.
    EXPECT_EQ(list[5], QString(56, u'-'));
    EXPECT_EQ(list[6], u("Suma sprzedaży: 10003,50"));

    QStringList csv;
    l.FillCSVList(csv);
    // Quotes inside a name are doubled (RFC 4180); the line reads back as three fields.
    EXPECT_TRUE(csv.contains(u("\"Sok \"\"Kubuś\"\"\";1,00;1,00"))) << csv.join(u'|').toStdString();
    // Read back as a CSV reader reads it: the name comes back whole, in the first of 3 fields.
    const auto fields = [](const QString &aLine) {
        QStringList out{QString()};
        bool quoted = false;
        // A doubled quote inside a quoted field yields one literal quote. A quote opens or closes
        // quoting only while quoted or at the start of a field, and a semicolon splits fields only
        // outside quotes.
        for (qsizetype i = 0; i < aLine.size(); ++i) {
            const QChar c = aLine[i];
            if (quoted && c == u'"' && i + 1 < aLine.size() && aLine[i + 1] == u'"')
                out.last() += aLine[++i];
            else if (c == u'"' && (quoted || out.last().isEmpty()))
                quoted = !quoted;
            else if (c == u';' && !quoted)
                out << QString();
            else
                out.last() += c;
        }
        return out;
    };
    const auto row = std::find_if(csv.cbegin(), csv.cend(),
                                  [](const QString &aLine) { return aLine.contains(u("Kubuś")); });
    ASSERT_NE(row, csv.cend());
    EXPECT_EQ(fields(*row), (QStringList{u("Sok \"Kubuś\""), u("1,00"), u("1,00")}));
}

TEST_F(PLUList, EmptyLists)
{
    TPLUList l;
    // Both fill methods replace whatever the list held. An empty PLU list still yields the rule
    // and a zero total, and its CSV holds only the header.
    QStringList list{u("stare")};
    l.FillList(list);
    EXPECT_EQ(list, (QStringList{QString(56, u'-'), u("Suma sprzedaży: 0,00")}));
    l.FillCSVList(list);
    EXPECT_EQ(list, (QStringList{u("\"Nazwa\";\"Ilość\";\"Wartość sprzedaży\"")}));
}

} // namespace
