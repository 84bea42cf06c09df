/*
 * Reads the version text and the status byte from the wrapped driver. The status byte is read
 * once, then up to three more times until two reads in a row match; if none match, a communication
 * error is thrown.
 */
#include "devices/printer/PrinterLinkAdapter.h"

namespace pelmar
{

QByteArray TPrinterLinkAdapter::ReadVersion(qint64 &aTimeMs)
{
    QByteArray text;
    FPrinter.ReadVersion(true, text, aTimeMs);
    return text;
}

quint8 TPrinterLinkAdapter::ReadStatusByte()
{
    quint8 previous = 0;
    FPrinter.ReadStatusByte(TFPrinter::ENQ, previous);
    for (int attempt = 0; attempt < 3; ++attempt) {
        quint8 status = 0;
        FPrinter.ReadStatusByte(TFPrinter::ENQ, status);
        if (status == previous)
            return status;
        previous = status;
    }
    throw EPQ470CommError(QStringLiteral("Drukarka podaje niespójny status."));
}

} // namespace pelmar
