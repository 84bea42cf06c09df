// --json: what a command prints for scripts, one JSON object on the standard output. Keys are
// the names of the text listing's columns, in the order written; the shapes are in docs/json.md.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace pelmar::cli
{

class TJsonWriter
{
public:
    TJsonWriter() { BeginObject(); }

    TJsonWriter &BeginObject(const char *aKey = nullptr);
    TJsonWriter &EndObject();
    TJsonWriter &BeginArray(const char *aKey = nullptr);
    TJsonWriter &EndArray();

    TJsonWriter &Field(const char *aKey, const QString &aValue);
    TJsonWriter &Field(const char *aKey, qint64 aValue);
    TJsonWriter &Field(const char *aKey, int aValue) { return Field(aKey, qint64(aValue)); }
    TJsonWriter &Field(const char *aKey, bool aValue);
    // null for an empty text (a date the device does not give).
    TJsonWriter &FieldOrNull(const char *aKey, const QString &aValue);
    // An array of texts, one to a line; Inline: on the key's line (a few short values).
    TJsonWriter &Field(const char *aKey, const QStringList &aValues);
    TJsonWriter &Inline(const char *aKey, const QStringList &aValues);
    TJsonWriter &Value(const QString &aValue);

    // Closes the outer object and writes it to the standard output.
    void Write();

private:
    void Next(const char *aKey);
    void Close(char aBracket);
    static void AppendString(QByteArray &aOut, const QString &aText);

    QByteArray FText;
    std::vector<bool> FEmpty; // per open level: nothing in it yet
};

// Whether the command line asks for JSON: takes "--json" out of aArgs.
bool TakeJson(QStringList &aArgs);

} // namespace pelmar::cli
