// The device options shared by the commands that talk to a device: which line, how long to wait.
#pragma once

#include "Cli.h"

#include "core/common/PelmarTypes.h"
#include "devices/transport/CommDevice.h"

#include <QMap>
#include <QString>
#include <QStringList>

namespace pelmar
{
class TFPrinter;
}

namespace pelmar::cli
{

// --port PATH | --tcp HOST:PORT | --hub NAME [--channel PORTNAME], --baud N and --timeout MS.
struct TDeviceOptions {
    QString Port;
    QString TcpHost;
    quint16 TcpPort = 0;
    QString Hub;
    QString Channel = QStringLiteral("ZELCOMMHUB BRAVEN");
    int Timeout = -1; // ms; -1 keeps the driver's own
    TRQTCommLineOptions Line;
};

// The options above, to merge into a command's own table.
QMap<QString, TArgs::TKind> DeviceOptionKinds();
// EUsage unless exactly one line is named.
TDeviceOptions ReadDeviceOptions(const TArgs &aArgs);
// The serial line as the desktop program opens it for the same configuration (rate, data bits,
// parity, stop bits, flow control of the port settings), the rate of --baud N over it.
TRQTCommLineOptions SerialLineOptions(const TArgs &aArgs);

// Prepares the printer's line as the options say (through OpenPort, with the options' serial
// line settings); EPelmarError with the Polish message when it cannot be opened.
void OpenPrinterLine(TFPrinter &aPrinter, const TDeviceOptions &aOptions);

// "--from N --to N" or "--dates D1 D2" (dd-mm-yyyy), taken out of aArgs before TArgs reads them.
struct TRangeOptions {
    bool ByDates = false;
    bool Given = false;
    int FromNo = FirstReportNumber;
    int ToNo = LastReportNumber;
    TDateTime FromDate = 0;
    TDateTime ToDate = 0;
};
TRangeOptions TakeRangeOptions(QStringList &aArgs);

} // namespace pelmar::cli
