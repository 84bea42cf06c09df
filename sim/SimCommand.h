#pragma once

#include <QStringList>

class QTextStream;

namespace pelmar::sim
{

// pelmar-sim COMMAND ...: returns the exit status (0 done, 1 failure, 2 wrong usage).
int runSimCommand(const QStringList &aArgs, QTextStream &aOut, QTextStream &aErr);

} // namespace pelmar::sim
