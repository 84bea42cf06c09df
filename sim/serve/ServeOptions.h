#pragma once

#include "serve/SimLine.h"

#include <QStringList>

namespace pelmar::sim
{

// One option of a served line at aArgs[i] (--baud, --seed, --transcript and the faults); i moves
// past its value. False when it is not one of them; throws TUsageError on a bad value.
bool parseLineOption(const QStringList &aArgs, int &i, TLineOptions &aOptions);
// Help text of those options.
extern const char *const kLineOptionsHelp;

// Runs the event loop until SIGTERM/SIGINT (their default action) or until standard input ends
// (a pipe or terminal; a file or /dev/null on standard input is not watched).
int runUntilStopped();

} // namespace pelmar::sim
