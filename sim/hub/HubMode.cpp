// pelmar-sim hub: the communication hub service with simulated printers on its channels.
#include "SimCommand.h"

#include <QTextStream>

namespace pelmar::sim
{

int runHubCommand(const QStringList &aArgs, QTextStream &aOut, QTextStream &aErr)
{
    Q_UNUSED(aArgs);
    Q_UNUSED(aOut);
    aErr << "hub: not yet" << Qt::endl;
    return 2;
}

} // namespace pelmar::sim
