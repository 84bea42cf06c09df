// Unit uXML: attribute XML documents.
#include "core/common/Xml.h"

#include "core/common/FileUtils.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace pelmar
{

TXML::TXML(const QString &aName)
    : FRootName(aName)
{
}

// Booleans become lowercase words and floating values get 17 significant digits. Anything else
// goes through QVariant::toString, so an int 9600 is stored as "9600".
QString TXML::ValueText(const QVariant &aValue)
{
    switch (aValue.typeId()) {
    case QMetaType::Bool:
        return aValue.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QMetaType::Double:
    case QMetaType::Float:
        // Shortest form that reads back to the same number, with a dot whatever the locale.
        return QString::number(aValue.toDouble(), 'g', 17);
    default:
        return aValue.toString();
    }
}

// Names are compared exactly, case included. A second Put of the same name overwrites the text in
// place, so the attribute keeps the position of its first Put, which is the order ToByteArray
// writes.
void TXML::Put(const QString &aName, const QVariant &aValue)
{
    const QString text = ValueText(aValue);
    for (auto &a : FAttributes) {
        if (a.first == aName) {
            a.second = text;
            return;
        }
    }
    FAttributes.append({aName, text});
}

// A present attribute comes back as a string QVariant, whatever type was put, so callers convert
// it themselves. The default is returned untouched, with its own type.
QVariant TXML::Get(const QString &aName, const QVariant &aDefault) const
{
    for (const auto &a : FAttributes)
        if (a.first == aName)
            return a.second;
    return aDefault;
}

bool TXML::Has(const QString &aName) const
{
    for (const auto &a : FAttributes)
        if (a.first == aName)
            return true;
    return false;
}

// Only the attributes of the first root element are read; deeper elements are counted by depth and
// otherwise skipped. Results go into locals and are copied in only on success, so a failed load
// leaves the root name and attributes as they were.
bool TXML::LoadFromByteArray(const QByteArray &aData)
{
    QXmlStreamReader reader(aData);
    QString root;
    QList<QPair<QString, QString>> attributes;
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (depth == 0) {
                if (!root.isEmpty())
                    return false; // a second root element
                root = reader.name().toString();
                for (const auto &a : reader.attributes())
                    attributes.append({a.qualifiedName().toString(), a.value().toString()});
            }
            ++depth;
        } else if (reader.isEndElement()) {
            --depth;
        }
    }
    if (reader.hasError() || root.isEmpty())
        return false;
    FRootName = root;
    FAttributes = attributes;
    return true;
}

bool TXML::LoadFromFile(const QString &aFileName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return LoadFromByteArray(file.readAll());
}

QByteArray TXML::ToByteArray() const
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.writeStartDocument(QStringLiteral("1.0"));
    writer.writeStartElement(FRootName);
    for (const auto &a : FAttributes)
        writer.writeAttribute(a.first, a.second);
    writer.writeEndElement();
    writer.writeEndDocument();
    // Newlines inside values are escaped by the writer, so every raw newline is a line end.
    out.replace("\n", "\r\n");
    return out;
}

// The bytes are built in full by ToByteArray before the atomic write starts.
bool TXML::SaveToFile(const QString &aFileName) const
{
    return TryWriteFileAtomic(aFileName, ToByteArray());
}

} // namespace pelmar
