// The commands that talk to a device or write a disc. They run in a program of their own,
// pelmar-cli-devices beside pelmar-cli, so that the archive commands (search, report, ...) start
// without loading the serial, network and disc libraries. pelmar-cli lists them with the others
// and hands each over with its command line unchanged.
#pragma once

#include "Cli.h"

namespace pelmar::cli
{

// The program beside pelmar-cli that runs them.
inline constexpr char DeviceProgramName[] = "pelmar-cli-devices";

// Name, synopsis and summary of each; Run is empty.
const QList<TCommand> &DeviceCommands();
// The one named aName (which must be one of them) with its Run.
TCommand DeviceCommand(const QString &aName, std::function<int(const QStringList &aArgs)> aRun);

// Replaces this process with the device program beside it, aArgv as this process got it.
// Returns only when that fails: "Nie można uruchomić programu ..." on standard error, exit
// status 1.
int HandOverToDeviceProgram(char **aArgv);

} // namespace pelmar::cli
