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

// From the first call on, SIGTERM and SIGINT no longer end the process at once: they make this
// descriptor readable, and whoever serves stops as at the end of its input, so that the device
// it wrote into the temporary folder is removed. Called before anything is written there.
int stopSignalDescriptor();

// Runs the event loop until SIGTERM/SIGINT (after stopSignalDescriptor, an orderly end) or until
// standard input ends (a pipe or terminal; a file or /dev/null on standard input is not watched).
int runUntilStopped();

} // namespace pelmar::sim
