#pragma once

#include <QStringList>

class QTextStream;

namespace pelmar::sim::cash
{

// pelmar-sim cash --pty|--tcp PORT [OPTIONS]
int runCashCommand(const QStringList &aArgs, QTextStream &aOut, QTextStream &aErr);

} // namespace pelmar::sim::cash
