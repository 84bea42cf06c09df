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
// pelmar-cli itself, which lists every command.
inline constexpr char ArchiveProgramName[] = "pelmar-cli";

// Name, synopsis and summary of each; Run is empty.
const QList<TCommand> &DeviceCommands();
// The one named aName (which must be one of them) with its Run.
TCommand DeviceCommand(const QString &aName, std::function<int(const QStringList &aArgs)> aRun);

// Replaces this process with the program aProgram beside it, aArgv as this process got it.
// Returns only when that fails: "Nie można uruchomić programu ..." on standard error, exit
// status 1.
int HandOverTo(const char *aProgram, char **aArgv);
inline int HandOverToDeviceProgram(char **aArgv)
{
    return HandOverTo(DeviceProgramName, aArgv);
}

} // namespace pelmar::cli
