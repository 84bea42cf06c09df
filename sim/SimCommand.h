#pragma once

#include <QStringList>

#include <stdexcept>

class QTextStream;

namespace pelmar::sim
{

struct TSimOptions;

// Wrong usage: exit status 2 with the message.
struct TUsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// pelmar-sim COMMAND ...: returns the exit status (0 done, 1 failure, 2 wrong usage).
int runSimCommand(const QStringList &aArgs, QTextStream &aOut, QTextStream &aErr);
// Served devices: they run until killed or until standard input ends.
int runPrinterCommand(const QStringList &aArgs, QTextStream &aOut, QTextStream &aErr);
int runHubCommand(const QStringList &aArgs, QTextStream &aOut, QTextStream &aErr);
int runTaxiCommand(const QStringList &aArgs, QTextStream &aOut, QTextStream &aErr);

// One option of the archive generator at aArgs[i] (i moves past its value); false when the option
// is not one of them. Throws TUsageError on a bad value.
bool parseArchiveOption(const QStringList &aArgs, int &i, TSimOptions &aOptions);
void checkArchiveOptions(const TSimOptions &aOptions);
int intValue(const QString &aOption, const QString &aText, int aMin, int aMax);

} // namespace pelmar::sim
