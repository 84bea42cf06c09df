#pragma once

#include <QString>

namespace pelmar
{

// The root of the local archive, ending with '/': SaveDirectory + "Karvent/" when set, else the
// shared documents folder + "Karvent/", else the program's folder. Logs both under "GetDataPath".
QString GetDataPath();

// The folder the log goes to for the configured one: the data root's "Log/" when none is set, or
// (off Windows) when it is a Windows path such as the default "C:\", which would otherwise
// become a folder of that name in the working folder.
QString LogFolderFor(const QString &aConfigured);

} // namespace pelmar
