/*
 * Splits a command's words into positional arguments and declared options, and provides the
 * helpers that every command shares. A TArgs is built once from the words and the command's option
 * table, throwing EUsage for anything undeclared; its accessors then read the positional words and
 * the last value of each option. Commands are added through TRegistrar while statics are made, and
 * Commands() hands back that same list. Globals() holds the values main() reads, which
 * TCliInteraction uses to answer questions. out() and WriteOut share standard output, so WriteOut
 * flushes the text stream before writing raw bytes.
 */
#include "Cli.h"

#include <QDate>

#include "core/common/DateTimeUtils.h"

#include <QFileInfo>

#include <cstdio>

namespace pelmar::cli
{

TArgs::TArgs(const QStringList &aArgs, const QMap<QString, TKind> &aOptions)
{
    for (qsizetype i = 0; i < aArgs.size(); ++i) {
        const QString &a = aArgs[i];
        // A lone "--" is kept as a positional word and does not stop option parsing; single-dash
        // words such as "-5" are positional too.
        if (!a.startsWith(QStringLiteral("--")) || a == QStringLiteral("--")) {
            FPositional << a;
            continue;
        }
        QString name = a.mid(2);
        QString inlineValue;
        // The split is at the first '=', so "--text=a=b" gives the name "text" and the value
        // "a=b".
        const qsizetype eq = name.indexOf(u'=');
        const bool hasInline = eq >= 0;
        if (hasInline) {
            inlineValue = name.mid(eq + 1);
            name = name.left(eq);
        }
        const auto it = aOptions.constFind(name);
        if (it == aOptions.cend())
            throw EUsage(QStringLiteral("Nieznana opcja: --%1").arg(name));
        // A flag stores an empty entry so that has() is true; an inline value on a flag
        // ("--all=x") is dropped.
        if (it.value() == Flag) {
            FValues[name] << QString();
            continue;
        }
        QString v = inlineValue;
        if (!hasInline) {
            if (i + 1 >= aArgs.size())
                throw EUsage(QStringLiteral("Opcja --%1 wymaga wartości").arg(name));
            // The next word is taken whatever it looks like, so "--text --all" gives text the
            // value "--all".
            v = aArgs[++i];
        }
        // Value keeps only the last occurrence, while Multi appends every occurrence in
        // command-line order.
        if (it.value() == Value)
            FValues[name] = QStringList{v};
        else
            FValues[name] << v;
    }
}

void TArgs::requirePositional(int aMin, int aMax) const
{
    if (FPositional.size() < aMin || FPositional.size() > aMax)
        throw EUsage(QStringLiteral("Zła liczba argumentów"));
}

QString TArgs::value(const QString &aName, const QString &aDefault) const
{
    const auto it = FValues.constFind(aName);
    // For a flag the last entry is an empty string, so value() returns "" and not aDefault.
    return it == FValues.cend() || it->isEmpty() ? aDefault : it->last();
}

int TArgs::intValue(const QString &aName, int aDefault) const
{
    if (!has(aName))
        return aDefault;
    bool ok = false;
    const int v = value(aName).toInt(&ok);
    if (!ok)
        throw EUsage(QStringLiteral("Opcja --%1 wymaga liczby").arg(aName));
    return v;
}

bool TArgs::range(const QString &aName, int &aFrom, int &aTo) const
{
    if (!has(aName))
        return false;
    const QString v = value(aName);
    // The search starts at index 1 so that a leading minus belongs to the first number: "5-9"
    // gives 5 and 9, "7" gives 7 and 7, "-3" gives -3 and -3, and "-3-5" gives -3 and 5.
    const qsizetype dash = v.indexOf(u'-', 1);
    bool ok1 = false, ok2 = false;
    if (dash < 0) {
        aFrom = aTo = v.toInt(&ok1);
        ok2 = ok1;
    } else {
        aFrom = v.left(dash).toInt(&ok1);
        aTo = v.mid(dash + 1).toInt(&ok2);
    }
    if (!ok1 || !ok2)
        throw EUsage(QStringLiteral("Opcja --%1 wymaga zakresu A-B").arg(aName));
    return true;
}

namespace
{
QList<TCommand> &registry()
{
    // A function-local static is built on first call, so registrars in other source files can
    // append to it while statics are made, in whatever order those files are initialised.
    static QList<TCommand> commands;
    return commands;
}
} // namespace

TRegistrar::TRegistrar(TCommand aCommand)
{
    registry().append(std::move(aCommand));
}

const QList<TCommand> &Commands()
{
    return registry();
}

TGlobals &Globals()
{
    static TGlobals g;
    return g;
}

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

void WriteOut(const QByteArray &aBytes)
{
    // The flush puts any text still queued in out() ahead of the raw bytes.
    out().flush();
    // An empty array writes nothing and cannot fail; a short write throws.
    if (!aBytes.isEmpty() && std::fwrite(aBytes.constData(), 1, static_cast<size_t>(aBytes.size()), stdout) !=
                                 static_cast<size_t>(aBytes.size()))
        throw EInOutError(QStringLiteral("Błąd zapisu na standardowe wyjście"));
    std::fflush(stdout);
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

void TCliInteraction::message(const QString &aCaption, const QString &aText, TMsgIcon)
{
    err() << aCaption << ": " << aText << Qt::endl;
}

TAnswer TCliInteraction::question(const QString &aCaption, const QString &aText, TAnswer aDefault)
{
    TAnswer a = aDefault;
    // Answer 0 keeps the caller's default. No input is ever read, so a question never blocks.
    if (Globals().Answer > 0)
        a = TAnswer::Yes;
    else if (Globals().Answer < 0)
        a = TAnswer::No;
    // The answer that was chosen is echoed to standard error next to the question.
    err() << aCaption << ": " << aText << " -> " << (a == TAnswer::Yes ? "Tak" : "Nie") << Qt::endl;
    return a;
}

void RequireExists(const QString &aPath)
{
    if (!QFileInfo::exists(aPath))
        throw EPelmarError(QStringLiteral("Nie ma takiego pliku ani katalogu: %1").arg(aPath));
}

void RequireFolder(const QString &aPath)
{
    RequireExists(aPath);
    if (!QFileInfo(aPath).isDir())
        throw EPelmarError(QStringLiteral("To nie jest katalog: %1").arg(aPath));
}

// "--numbers A B" and "--dates D1 D2" take two values each; the frame's parser takes one.
QStringList TakePair(QStringList &aArgs, const QString &aOption)
{
    // Only the first occurrence is taken; for ["--numbers","1"] the index is 0 and 0+2 >= 2, so it
    // throws.
    const qsizetype i = aArgs.indexOf(aOption);
    if (i < 0)
        return {};
    if (i + 2 >= aArgs.size())
        throw EUsage(QStringLiteral("Opcja %1 wymaga dwóch wartości").arg(aOption));
    QStringList pair{aArgs[i + 1], aArgs[i + 2]};
    aArgs.remove(i, 3);
    return pair;
}

double ParseDayArg(const QString &aText)
{
    const QDate d = QDate::fromString(aText, QStringLiteral("dd-MM-yyyy"));
    if (!d.isValid())
        throw EUsage(QStringLiteral("Zła data: %1 (oczekiwano dd-mm-rrrr)").arg(aText));
    // The valid date is returned as the double that FromQDate gives.
    return FromQDate(d);
}

int ParseReportNumberArg(const QString &aText, int aMax)
{
    bool ok = false;
    const int n = aText.toInt(&ok);
    // toInt fails on empty, non-numeric or overflowing text, and all of these are reported as the
    // same usage error.
    if (!ok || n < 0 || n > aMax)
        throw EUsage(QStringLiteral("Zły numer raportu: %1").arg(aText));
    return n;
}

bool SplitHostPort(const QString &aText, QString &aHost, quint16 &aPort)
{
    // Returns false for a missing colon or an empty host (":80", where the colon is at 0). For
    // "::1:9100" the host is "::1" and the port is 9100. On false, aHost and aPort are left
    // untouched.
    const qsizetype colon = aText.lastIndexOf(u':');
    if (colon <= 0)
        return false;
    bool ok = false;
    const uint port = aText.mid(colon + 1).toUInt(&ok);
    if (!ok || port == 0 || port > 65535)
        return false;
    aHost = aText.left(colon);
    aPort = quint16(port);
    return true;
}

} // namespace pelmar::cli
