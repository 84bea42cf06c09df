#pragma once

#include "SimArchive.h"
#include "printer/PrinterServer.h"
#include "serve/SimLine.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace pelmar::sim
{

// Everything "pelmar-sim printer" is told: the line, the device and its faults.
struct TPrinterConfig {
    TLineOptions Line;
    TSimOptions Archive; // when no --device is given, the device is generated from these
    QString DeviceDir;
    bool NonFiscal = false;
    bool FiscalClosed = false;
    bool AnswersAck = false;
    QByteArray VersionText;
    TFMOptions FM;
    TECopyOptions ECopy;
};

// Parses printer options from aArgs[aFrom]; the line kind options (--pty, --tcp) are left to the
// caller through aOther (which receives every option it does not know). Throws TUsageError.
TPrinterConfig parsePrinterOptions(const QStringList &aArgs, QStringList *aOther = nullptr);
extern const char *const kPrinterOptionsHelp;

// A printer with its device and its line.
class TPrinterInstance
{
public:
    // Loads or generates the device; false with a Polish message.
    bool prepare(const TPrinterConfig &aConfig, QString &aError);
    // Serves the device on aLine (taken over).
    void serve(std::unique_ptr<TSimLine> aLine);
    TSimLine *line() { return FLine.get(); }
    TPrinterServer *server() { return FServer.get(); }
    TPrinterDevice &device() { return FDevice; }
    const TPrinterConfig &config() const { return FConfig; }

private:
    TPrinterConfig FConfig;
    std::unique_ptr<QTemporaryDir> FGenerated;
    TPrinterDevice FDevice;
    std::unique_ptr<TSimLine> FLine;
    std::unique_ptr<TPrinterServer> FServer;
};

} // namespace pelmar::sim
