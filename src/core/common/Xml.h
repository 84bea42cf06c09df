// Unit uXML: attribute XML documents.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

namespace pelmar
{

// A small XML document whose single root element carries every value as an attribute.
class TXML
{
public:
    explicit TXML(const QString &aName = QStringLiteral("Root")); // empty document, version "1.0"

    QString RootName() const { return FRootName; }
    // Sets the attribute, replacing one of the same name; new attributes keep their order.
    void Put(const QString &aName, const QVariant &aValue);
    // The attribute's text, or aDefault when the root element has no such attribute.
    QVariant Get(const QString &aName, const QVariant &aDefault = {}) const;
    bool Has(const QString &aName) const;

    // False when the file is missing or is not a well-formed document with a root element.
    bool LoadFromFile(const QString &aFileName);
    // Creates missing folders; the previous file stays as it was when the write fails.
    bool SaveToFile(const QString &aFileName) const;

    QByteArray ToByteArray() const;
    bool LoadFromByteArray(const QByteArray &aData);

    // The text form of a value as the attribute holds it: booleans "true"/"false", dates as
    // their day number.
    static QString ValueText(const QVariant &aValue);

private:
    QString FRootName;
    QList<QPair<QString, QString>> FAttributes;
};

} // namespace pelmar
