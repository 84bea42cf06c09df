#pragma once

#include "core/common/Errors.h"
#include "core/common/Interaction.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <functional>

namespace pelmar::cli
{

// Wrong usage of a command: exit status 2.
PELMAR_DECLARE_ERROR(EUsage, EPelmarError)

// The options of a command, declared by the command; anything undeclared is wrong usage.
class TArgs
{
public:
    enum TKind { Flag, Value, Multi };
    TArgs(const QStringList &aArgs, const QMap<QString, TKind> &aOptions);

    const QStringList &positional() const { return FPositional; }
    QString positional(int aIndex) const { return FPositional.value(aIndex); }
    void requirePositional(int aMin, int aMax) const;
    bool has(const QString &aName) const { return FValues.contains(aName); }
    QString value(const QString &aName, const QString &aDefault = {}) const;
    QStringList values(const QString &aName) const { return FValues.value(aName); }
    int intValue(const QString &aName, int aDefault) const;
    // "A-B" into two numbers.
    bool range(const QString &aName, int &aFrom, int &aTo) const;

private:
    QStringList FPositional;
    QMap<QString, QStringList> FValues;
};

struct TCommand {
    QString Name;
    QString Synopsis; // "idfile FILE [--current]"
    QString Summary;  // one line for "help"
    std::function<int(const QStringList &aArgs)> Run;
};

// A command registers itself from its own source file: static TRegistrar r({...});
struct TRegistrar {
    explicit TRegistrar(TCommand aCommand);
};
const QList<TCommand> &Commands();

// Options that every command takes; main() reads them before the command runs.
struct TGlobals {
    QString DataRoot;   // --data-root
    QString ConfigFile; // --config
    int Answer = 0;     // --yes: 1, --no: -1
};
TGlobals &Globals();

// A path named on the command line must exist (a folder where one is needed): one message and
// exit status 1 for every command.
void RequireExists(const QString &aPath);
void RequireFolder(const QString &aPath);

// "--numbers A B" and "--dates D1 D2" take two values each: taken out of aArgs, empty when absent.
QStringList TakePair(QStringList &aArgs, const QString &aOption);
// A day given as dd-mm-yyyy; wrong usage otherwise.
double ParseDayArg(const QString &aText);
// A report number 0..aMax; wrong usage otherwise.
int ParseReportNumberArg(const QString &aText, int aMax);
// "HOST:PORT" (the last ':' splits, so an IPv6 host keeps its colons); false unless the host is
// not empty and the port is 1..65535.
bool SplitHostPort(const QString &aText, QString &aHost, quint16 &aPort);

QTextStream &out(); // UTF-8 standard output
QTextStream &err(); // UTF-8 standard error
// Bytes written to the standard output as they are, after what out() holds; EInOutError "Błąd
// zapisu na standardowe wyjście" when they do not all go.
void WriteOut(const QByteArray &aBytes);

// Prints messages to standard error and answers questions from --yes/--no.
class TCliInteraction : public IInteraction
{
public:
    void message(const QString &aCaption, const QString &aText, TMsgIcon aIcon) override;
    TAnswer question(const QString &aCaption, const QString &aText, TAnswer aDefault) override;
};

} // namespace pelmar::cli
