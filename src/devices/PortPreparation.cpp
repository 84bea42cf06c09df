/*
 * Moves serial-line options between the configuration and the printer driver's line options, and
 * prepares the printer driver's line. Reading clamps each option to its enumeration's range.
 * Storing keeps PortSpeed unless the rate is one of the listed rates. OpenPort closes the printer
 * first and then chooses TCP, no line, or a serial open, from the settings and the port name.
 */
#include "devices/PortPreparation.h"

#include "core/config/Config.h"
#include "devices/printer/FiscalPrinter.h"

namespace pelmar
{

bool IsPortSpeed(int aSpeed)
{
    // Only these seven rates count; for example, 4800 gives false.
    for (int s : {9600, 14400, 19200, 38400, 56000, 57600, 115200})
        if (s == aSpeed)
            return true;
    return false;
}

TRQTCommLineOptions LineOptionsFromConfig(const TConfig &aConfig, const TRQTCommLineOptions &aCurrent)
{
    // Starts from aCurrent, so a configured rate outside the list keeps the current rate.
    TRQTCommLineOptions o = aCurrent;
    if (IsPortSpeed(aConfig.PortSpeed))
        o.BaudRate = aConfig.PortSpeed;
    // The loader holds the values to their ranges; a field set otherwise is held here.
    o.DataBits = qBound(5, aConfig.PortDataBits, 8);
    o.Parity = TRQTCommParity(qBound(int(cprNone), aConfig.PortParity, int(cprSpace)));
    o.StopBits = TRQTCommStopBits(qBound(int(csb1), aConfig.PortStopBits, int(csb2)));
    o.FlowControl = TRQTCommFlowControl(qBound(int(cfcNone), aConfig.PortFlowControl, int(cfcXonXoff)));
    return o;
}

void StoreLineOptions(const TRQTCommLineOptions &aOptions, TConfig &aConfig)
{
    if (IsPortSpeed(aOptions.BaudRate))
        aConfig.PortSpeed = aOptions.BaudRate;
    // Unlike the rate, these fields are stored as they come, with no check of their range.
    aConfig.PortDataBits = aOptions.DataBits;
    aConfig.PortParity = int(aOptions.Parity);
    aConfig.PortStopBits = int(aOptions.StopBits);
    aConfig.PortFlowControl = int(aOptions.FlowControl);
}

TPortSettings PortSettingsFromConfig()
{
    TPortSettings s;
    // Reads the shared configuration at each call, so the result reflects the settings at that
    // moment.
    s.PortTypeID = Config().PortTypeID;
    s.TCPHost = Config().TCPHost;
    s.TCPPort = Config().TCPPort;
    return s;
}

bool OpenPort(TFPrinter &aPrinter, const QString &aPortName, const TPortSettings &aSettings)
{
    // Closing and switching TCP off first keeps an earlier TCP choice from carrying over into a
    // serial open.
    aPrinter.Close();
    aPrinter.SetUseTCPConnection(false);
    if (aSettings.PortTypeID == 1) {
        aPrinter.IP = aSettings.TCPHost;
        aPrinter.TCPPort = quint16(aSettings.TCPPort);
        aPrinter.SetUseTCPConnection(true);
        return false;
    }
    const QString name = aPortName.trimmed();
    // "Brak" is compared case-insensitively here.
    if (name.isEmpty() || name.compare(QStringLiteral("Brak"), Qt::CaseInsensitive) == 0)
        return false;
    // The untrimmed name is passed on. Both read time-outs are set whether or not Open succeeded.
    const bool opened = aPrinter.Open(aPortName);
    aPrinter.COMPort().RdTimeout = 6000;
    aPrinter.COMPort().RdByteTimeout = 6000;
    return opened;
}

} // namespace pelmar
