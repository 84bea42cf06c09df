// Unit QDXDeviceInfo: the device description device.xml.
#include "core/formats/DeviceInfo.h"

#include "core/common/Errors.h"
#include "core/common/TextCodecs.h"
#include "core/common/TextValues.h"
#include "core/common/Xml.h"

#include <cmath>

namespace pelmar
{

namespace
{

const QString RootName = QStringLiteral("Data");

} // namespace

// Example: " TRUE " gives true, "0" gives false and "2.5" gives true. "yes" or "inf" raises
// EConvertError with the original text in the message.
bool DeviceInfoStrToBool(const QString &aText)
{
    const QString t = aText.trimmed();
    if (t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
        return false;
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        throw EConvertError(QStringLiteral("'%1' nie jest poprawną wartością logiczną").arg(aText));
    return v != 0;
}

// The text goes through Latin-1 bytes to TryStrToInt, so leading blanks and a sign are accepted,
// while "4.4" raises EConvertError.
qint32 DeviceInfoStrToInt(const QString &aText)
{
    int v = 0;
    if (!TryStrToInt(aText.toLatin1(), v))
        throw EConvertError(QStringLiteral("'%1' nie jest poprawną liczbą całkowitą").arg(aText));
    return v;
}

// NIP is decoded from Windows-1250 for the XML text. The Booleans become "true"/"false" through
// TXML::ValueText, which DeviceInfoStrToBool reads back.
bool TDeviceInfo::SaveToFile(const QString &aFileName) const
{
    TXML xml(RootName);
    xml.Put(QStringLiteral("NIP"), cp1250ToUnicode(NIP));
    xml.Put(QStringLiteral("HasInvoices"), HasInvoices);
    xml.Put(QStringLiteral("HasTotals"), HasTotals);
    xml.Put(QStringLiteral("LineLen"), LineLen);
    xml.Put(QStringLiteral("TaxiVersion"), TaxiVersion);
    xml.Put(QStringLiteral("PharmacyVersion"), PharmacyVersion);
    xml.Put(QStringLiteral("NewCalcTax"), NewCalcTax);
    return xml.SaveToFile(aFileName);
}

bool TDeviceInfo::LoadFromFile(const QString &aFileName)
{
    TXML xml;
    if (!xml.LoadFromFile(aFileName))
        return false;
    // A missing attribute yields the given default text, so a file without LineLen loads 44 and
    // one without a Boolean loads false.
    const auto text = [&xml](const char *aName, const char *aDefault) {
        return xml.Get(QString::fromLatin1(aName), QString::fromLatin1(aDefault)).toString();
    };
    // Converted into a copy, so a bad value leaves the fields as they were.
    TDeviceInfo d;
    // NIP is re-encoded to Windows-1250 on the way back, mirroring the decode in SaveToFile.
    d.NIP = unicodeToCp1250(text("NIP", ""));
    d.HasInvoices = DeviceInfoStrToBool(text("HasInvoices", "false"));
    d.HasTotals = DeviceInfoStrToBool(text("HasTotals", "false"));
    d.LineLen = DeviceInfoStrToInt(text("LineLen", "44"));
    d.TaxiVersion = DeviceInfoStrToBool(text("TaxiVersion", "false"));
    d.PharmacyVersion = DeviceInfoStrToBool(text("PharmacyVersion", "false"));
    d.NewCalcTax = DeviceInfoStrToBool(text("NewCalcTax", "false"));
    *this = d;
    return true;
}

} // namespace pelmar
