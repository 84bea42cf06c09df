// Status byte, error mode, unique number, version and fiscal-memory information.
#include "printer/PrinterServer.h"

namespace pelmar::sim
{

void registerIdentityCommands(TPrinterServer &aServer)
{
    TPrinterServer *s = &aServer;
    s->onEnq([s] { s->answerByte(s->device().statusByte()); });

    // n#e: the error mode; the printer answers nothing.
    s->registerCommand("#e", [s](const TPrinterCommand &c) {
        if (!c.ChecksumOk || c.Leading.size() != 1 || c.Trailing.size() != 2) {
            s->note("#e refused: " + c.Body);
            return;
        }
        bool ok = false;
        const int mode = c.Leading.first().toInt(&ok);
        if (ok && mode >= 0 && mode <= 3)
            s->setErrorMode(mode);
    });

    // #u, framed without a checksum: the taxpayer number and the unique number after the last "/".
    s->registerCommand("#u", [s](const TPrinterCommand &c) {
        if (!c.Leading.isEmpty() || !c.Trailing.isEmpty()) {
            s->note("#u refused: " + c.Body);
            return;
        }
        s->answerFrame("1#U" + s->device().Nip + '/' + s->device().UniqueNo);
    });

    // #v: the version text after "#R".
    s->registerCommand("#v", [s](const TPrinterCommand &c) {
        if (!c.Leading.isEmpty() || !c.Trailing.isEmpty()) {
            s->note("#v refused: " + c.Body);
            return;
        }
        s->answerFrame("1#R" + s->device().VersionText);
    });

    // 1$i, with a checksum: the fiscal-memory information, fields ended by CR.
    s->registerCommand("$i", [s](const TPrinterCommand &c) {
        if (!c.ChecksumOk || c.Leading != QList<QByteArray>{"1"} || c.Trailing.size() != 2) {
            s->note("$i refused: " + c.Body);
            return;
        }
        QByteArray body = "1$I";
        for (const QByteArray &f : s->device().fiscalMemoryInfo())
            body += f + char(0x0D);
        s->answerFrame(body);
    });
}

} // namespace pelmar::sim
