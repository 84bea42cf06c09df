/*
 * Builds pretty-printed JSON in memory and writes it to standard output in one piece. FEmpty is a
 * stack with one entry per open object or array, and each entry stays true until that level gets
 * its first member. Next writes the comma, newline and indent before each member, and Close pops a
 * level. The constructor opens the outer object and Write closes it, so every Begin between them
 * needs its matching End.
 */
#include "CliJson.h"

#include "Cli.h"

namespace pelmar::cli
{

void TJsonWriter::Next(const char *aKey)
{
    // The stack is empty only for the constructor's outer object, which gets no separator before
    // it.
    if (!FEmpty.empty()) {
        if (!FEmpty.back())
            FText += ',';
        FEmpty.back() = false;
        FText += '\n';
        // The indent is two spaces per open level, so a field of the outer object, at depth 1,
        // gets two spaces.
        FText += QByteArray(qsizetype(FEmpty.size()) * 2, ' ');
    }
    if (aKey) {
        AppendString(FText, QString::fromUtf8(aKey));
        FText += ": ";
    }
}

void TJsonWriter::Close(char aBracket)
{
    // An empty container closes on its own line as "{}" or "[]"; otherwise the closing bracket
    // goes on a new line at the parent's indent.
    const bool empty = FEmpty.back();
    FEmpty.pop_back();
    if (!empty) {
        FText += '\n';
        FText += QByteArray(qsizetype(FEmpty.size()) * 2, ' ');
    }
    FText += aBracket;
}

TJsonWriter &TJsonWriter::BeginObject(const char *aKey)
{
    Next(aKey);
    FText += '{';
    FEmpty.push_back(true);
    return *this;
}

TJsonWriter &TJsonWriter::EndObject()
{
    Close('}');
    return *this;
}

TJsonWriter &TJsonWriter::BeginArray(const char *aKey)
{
    Next(aKey);
    FText += '[';
    FEmpty.push_back(true);
    return *this;
}

TJsonWriter &TJsonWriter::EndArray()
{
    Close(']');
    return *this;
}

TJsonWriter &TJsonWriter::Field(const char *aKey, const QString &aValue)
{
    Next(aKey);
    AppendString(FText, aValue);
    return *this;
}

TJsonWriter &TJsonWriter::Field(const char *aKey, qint64 aValue)
{
    Next(aKey);
    FText += QByteArray::number(aValue);
    return *this;
}

TJsonWriter &TJsonWriter::Field(const char *aKey, bool aValue)
{
    Next(aKey);
    FText += aValue ? "true" : "false";
    return *this;
}

TJsonWriter &TJsonWriter::FieldOrNull(const char *aKey, const QString &aValue)
{
    if (!aValue.isEmpty())
        return Field(aKey, aValue);
    Next(aKey);
    FText += "null";
    return *this;
}

TJsonWriter &TJsonWriter::Field(const char *aKey, const QStringList &aValues)
{
    BeginArray(aKey);
    for (const QString &v : aValues)
        Value(v);
    return EndArray();
}

TJsonWriter &TJsonWriter::Inline(const char *aKey, const QStringList &aValues)
{
    Next(aKey);
    // The items are written without calling Next, so FEmpty does not change and all the items stay
    // on the key's line; an empty list gives "[]".
    FText += '[';
    for (qsizetype i = 0; i < aValues.size(); ++i) {
        if (i > 0)
            FText += ", ";
        AppendString(FText, aValues[i]);
    }
    FText += ']';
    return *this;
}

TJsonWriter &TJsonWriter::Value(const QString &aValue)
{
    Next(nullptr);
    AppendString(FText, aValue);
    return *this;
}

void TJsonWriter::AppendString(QByteArray &aOut, const QString &aText)
{
    aOut += '"';
    qsizetype plain = 0;
    for (qsizetype i = 0; i < aText.size(); ++i) {
        const char16_t u = aText[i].unicode();
        QByteArray escape;
        if (u == u'"')
            escape = "\\\"";
        else if (u == u'\\')
            escape = "\\\\";
        else if (u == u'\n')
            escape = "\\n";
        else if (u == u'\r')
            escape = "\\r";
        else if (u == u'\t')
            escape = "\\t";
        else if (u < 0x20)
            escape = "\\u00" + QByteArray::number(u, 16).rightJustified(2, '0');
        else
            continue;
        aOut += QStringView(aText).sliced(plain, i - plain).toUtf8();
        aOut += escape;
        plain = i + 1;
    }
    aOut += QStringView(aText).sliced(plain).toUtf8();
    aOut += '"';
}

void TJsonWriter::Write()
{
    // Every array and object the command opened is closed by now; this is the outer one.
    Close('}');
    FText += '\n';
    // WriteOut flushes out() first, so earlier text output stays in order with the JSON.
    WriteOut(FText);
    FText.clear();
}

bool TakeJson(QStringList &aArgs)
{
    // Removes every "--json" in the list, including one that stands where an option's value would
    // go.
    return aArgs.removeAll(QStringLiteral("--json")) > 0;
}

} // namespace pelmar::cli
