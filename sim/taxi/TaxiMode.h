/*
 * The taxi mode's option help text and its command entry point.
 */
#pragma once

#include <QStringList>

class QTextStream;

namespace pelmar::sim
{

extern const char *const kTaxiOptionsHelp;
int runTaxiCommand(const QStringList &aArgs, QTextStream &aOut, QTextStream &aErr);

} // namespace pelmar::sim
