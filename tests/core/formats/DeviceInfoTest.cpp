/*
 * Checks TDeviceInfo, which saves its seven values as attributes of one XML element "Data" and
 * loads them back. A load sets every value and uses a default for each absent attribute. The tests
 * start from sample() so that a kept old value would show. The converters DeviceInfoStrToBool and
 * DeviceInfoStrToInt decide which attribute text is accepted, and their EConvertError passes out
 * of LoadFromFile. A missing or unparsable file makes LoadFromFile return false and leaves the
 * object unchanged, and a save that cannot write returns false.
 */
#include "core/common/Errors.h"
#include "core/common/TextCodecs.h"
#include "core/formats/DeviceInfo.h"

#include "TestUtil.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;

namespace
{

// Every value here differs from what a load of a NIP-only file gives. The NIP holds Polish letters
// as cp1250 bytes, so the test also checks that eight-bit text survives the XML.
TDeviceInfo sample()
{
    TDeviceInfo d;
    d.NIP = unicodeToCp1250(QStringLiteral("PL 123-456-32-18 Łódź"));
    d.HasInvoices = true;
    d.HasTotals = false;
    d.LineLen = 48;
    d.TaxiVersion = true;
    d.PharmacyVersion = false;
    d.NewCalcTax = true;
    return d;
}

} // namespace

TEST(DeviceInfo, OnlyNipGivesTheDefaults)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("device.xml"));
    // Only NIP is given, so every other attribute falls back: LineLen to 44 and each flag to
    // false, although the object held the sample() values before.
    test::writeFile(file, "<?xml version=\"1.0\"?>\r\n<Data NIP=\"5260250274\"/>\r\n");
    TDeviceInfo d = sample();
    ASSERT_TRUE(d.LoadFromFile(file));
    EXPECT_EQ(d.NIP, QByteArray("5260250274"));
    EXPECT_EQ(d.LineLen, 44);
    EXPECT_FALSE(d.HasInvoices || d.HasTotals || d.TaxiVersion || d.PharmacyVersion || d.NewCalcTax);
}

TEST(DeviceInfo, SaveAndLoadKeepAllSevenValues)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("FMData/ABC12345678/device.xml"));
    const TDeviceInfo d = sample();
    ASSERT_TRUE(d.SaveToFile(file)); // the folders are made on the way

    TDeviceInfo back;
    ASSERT_TRUE(back.LoadFromFile(file));
    EXPECT_TRUE(back == d);
    EXPECT_EQ(cp1250ToUnicode(back.NIP), QStringLiteral("PL 123-456-32-18 Łódź"));

    // One root element "Data", the attributes in the file's order, no children.
    const QString xml = QString::fromUtf8(test::readFile(file));
    EXPECT_TRUE(xml.startsWith(QStringLiteral("<?xml version=\"1.0\""))) << xml.toStdString();
    const QRegularExpression order(QStringLiteral(
        "<Data NIP=\"[^\"]*\" HasInvoices=\"true\" HasTotals=\"false\" LineLen=\"48\" TaxiVersion=\"true\" "
        "PharmacyVersion=\"false\" NewCalcTax=\"true\"/>"));
    EXPECT_TRUE(order.match(xml).hasMatch()) << xml.toStdString();

    // A new object starts empty; saving it writes LineLen 0, not the reading default.
    const TDeviceInfo fresh;
    ASSERT_TRUE(fresh.SaveToFile(file));
    back = d;
    ASSERT_TRUE(back.LoadFromFile(file));
    EXPECT_TRUE(back == fresh);
}

TEST(DeviceInfo, AttributeConversions)
{
    const struct {
        const char *Text;
        bool Value;
    } flags[] = {{"true", true}, {"TRUE", true}, {"False", false}, {"0", false},
                 {"1", true},    {"-1", true},   {"2", true},      {"0.0", false}};
    // Any integer other than 0 reads as true, and "0.0" reads as false. The words true and false
    // are accepted in any case, and text that is neither fails.
    for (const auto &c : flags)
        EXPECT_EQ(DeviceInfoStrToBool(QString::fromLatin1(c.Text)), c.Value) << c.Text;
    for (const char *bad : {"", "yes", "tak", "1x"})
        EXPECT_THROW(DeviceInfoStrToBool(QString::fromLatin1(bad)), EConvertError) << bad;
    EXPECT_EQ(DeviceInfoStrToInt(QStringLiteral("48")), 48);
    EXPECT_EQ(DeviceInfoStrToInt(QStringLiteral("-3")), -3);
    // "99999999999" is beyond a 32-bit int and "4.5" is not an integer, so both fail the same way
    // plain text does.
    for (const char *bad : {"", "4.5", "abc", "99999999999"})
        EXPECT_THROW(DeviceInfoStrToInt(QString::fromLatin1(bad)), EConvertError) << bad;

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("device.xml"));
    test::writeFile(
        file, "<Data NIP=\"1\" HasInvoices=\"1\" HasTotals=\"TRUE\" LineLen=\"32\" PharmacyVersion=\"-1\"/>");
    TDeviceInfo d;
    ASSERT_TRUE(d.LoadFromFile(file));
    // "1" and "-1" both read as true, and the two attributes left out fall back to false.
    EXPECT_TRUE(d.HasInvoices && d.HasTotals && d.PharmacyVersion);
    EXPECT_FALSE(d.TaxiVersion || d.NewCalcTax);
    EXPECT_EQ(d.LineLen, 32);

    // A value of the wrong type reaches the caller and changes nothing.
    test::writeFile(file, "<Data NIP=\"2\" LineLen=\"szeroki\"/>");
    d = sample();
    // The conversion error comes out of LoadFromFile as an exception, not as a false return.
    EXPECT_THROW(d.LoadFromFile(file), EConvertError);
    EXPECT_TRUE(d == sample());
}

TEST(DeviceInfo, MissingOrDamagedFileChangesNothing)
{
    QTemporaryDir dir;
    TDeviceInfo d = sample();
    EXPECT_FALSE(d.LoadFromFile(dir.filePath(QStringLiteral("device.xml"))));
    // An empty file, an unclosed tag, a mismatched end tag and plain text each return false.
    for (const QByteArray &bad : {QByteArray(), QByteArray("<Data NIP=\"1\""),
                                  QByteArray("<Data NIP=\"1\"></Dat>"), QByteArray("nie xml")}) {
        const QString file = dir.filePath(QStringLiteral("bad.xml"));
        test::writeFile(file, bad);
        EXPECT_FALSE(d.LoadFromFile(file)) << bad.constData();
        EXPECT_TRUE(d == sample());
    }

    // A save that cannot happen reports it and leaves the old file.
    const QString blocker = dir.filePath(QStringLiteral("plik"));
    // blocker is a regular file, so the folder the save needs cannot be made under it.
    test::writeFile(blocker, "x");
    EXPECT_FALSE(d.SaveToFile(blocker + QStringLiteral("/device.xml")));
}
