/*
 * Saves and loads a device's settings as one XML element whose attributes hold the tax number, the
 * feature flags and the line length. It also turns attribute text into bool and integer values.
 * SaveToFile builds the whole document in memory and hands it to an atomic file write.
 * LoadFromFile reads the whole document, keeps the attributes of the first element only, and fills
 * a local record before copying it over this one. The tax number is converted between cp1250 and
 * Unicode on each side.
 */
#include "QDXDeviceInfo.h"

#include "common/Errors.h"
#include "common/FileUtils.h"
#include "common/TextCodecs.h"
#include "common/TextValues.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cmath>

namespace pelmar {

namespace {

const QString RootName = QStringLiteral("Data");

QString boolText(bool aValue)
{
    return aValue ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// Accepts "true" or "false" in any case, with surrounding spaces ignored, or any finite number,
// where nonzero means true. For example, " 2.5 " gives true and "0" gives false, while "yes" or
// "inf" throw EConvertError quoting the untrimmed text.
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

// Converts the text through its Latin-1 bytes, so TryStrToInt alone decides what counts as an
// integer. A refusal throws EConvertError quoting the original text.
qint32 DeviceInfoStrToInt(const QString &aText)
{
    int v = 0;
    if (!TryStrToInt(aText.toLatin1(), v))
        throw EConvertError(QStringLiteral("'%1' nie jest poprawną liczbą całkowitą").arg(aText));
    return v;
}

bool TDeviceInfo::SaveToFile(const QString &aFileName) const
{
    QByteArray xml;
    QXmlStreamWriter w(&xml);
    w.setAutoFormatting(true);
    w.writeStartDocument(QStringLiteral("1.0"));
    w.writeStartElement(RootName);
    w.writeAttribute(QStringLiteral("NIP"), cp1250ToUnicode(NIP));
    w.writeAttribute(QStringLiteral("HasInvoices"), boolText(HasInvoices));
    w.writeAttribute(QStringLiteral("HasTotals"), boolText(HasTotals));
    w.writeAttribute(QStringLiteral("LineLen"), QString::number(LineLen));
    w.writeAttribute(QStringLiteral("TaxiVersion"), boolText(TaxiVersion));
    w.writeAttribute(QStringLiteral("PharmacyVersion"), boolText(PharmacyVersion));
    w.writeAttribute(QStringLiteral("NewCalcTax"), boolText(NewCalcTax));
    w.writeEndElement();
    w.writeEndDocument();
    return TryWriteFileAtomic(aFileName, xml);
}

bool TDeviceInfo::LoadFromFile(const QString &aFileName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader r(&file);
    QXmlStreamAttributes attrs;
    bool haveRoot = false;
    // The whole document is read so that a damaged file is refused, not half used.
    while (!r.atEnd()) {
        r.readNext();
        // Only the first start element, the root, has its attributes kept; later or nested
        // elements are read through and ignored.
        if (r.isStartElement() && !haveRoot) {
            attrs = r.attributes();
            haveRoot = true;
        }
    }
    // A parse error anywhere in the file, or a document with no element at all, returns false and
    // leaves *this untouched.
    if (r.hasError() || !haveRoot)
        return false;

    // An attribute that is absent takes the given default; for example, a missing LineLen gives
    // 44.
    const auto text = [&attrs](const char *aName, const QString &aDefault) {
        const QString name = QString::fromLatin1(aName);
        return attrs.hasAttribute(name) ? attrs.value(name).toString() : aDefault;
    };
    // Filled in a local copy and assigned only at the end, so a conversion that throws leaves this
    // object as it was.
    TDeviceInfo d;
    d.NIP = unicodeToCp1250(text("NIP", QString()));
    d.HasInvoices = DeviceInfoStrToBool(text("HasInvoices", QStringLiteral("false")));
    d.HasTotals = DeviceInfoStrToBool(text("HasTotals", QStringLiteral("false")));
    d.LineLen = DeviceInfoStrToInt(text("LineLen", QStringLiteral("44")));
    d.TaxiVersion = DeviceInfoStrToBool(text("TaxiVersion", QStringLiteral("false")));
    d.PharmacyVersion = DeviceInfoStrToBool(text("PharmacyVersion", QStringLiteral("false")));
    d.NewCalcTax = DeviceInfoStrToBool(text("NewCalcTax", QStringLiteral("false")));
    *this = d;
    return true;
}

} // namespace pelmar
