// Fiscal-memory positioning (by date, by number) and record reading.
#include "printer/PrinterServer.h"

namespace pelmar::sim
{

namespace
{

class TFiscalMemoryGroup : public TCommandGroup
{
public:
    explicit TFiscalMemoryGroup(TPrinterServer &aServer)
        : FServer(aServer)
    {
    }

    // Three forms are handled. A bare 27 or 28 prefix reads the record at the cursor. A date form
    // moves the cursor by time, and a number form moves it by daily report. Only the positioning
    // forms need a valid checksum.
    void command(const TPrinterCommand &c)
    {
        const QByteArray prefix = c.Leading.value(0);
        if (c.Leading.size() == 1 && (prefix == "27" || prefix == "28") && c.Trailing.isEmpty()) {
            next();
            return;
        }
        if (!c.ChecksumOk) {
            FServer.note("#s refused (checksum): " + c.Body);
            return;
        }
        static const QList<QByteArray> byDate = {"25", "52", "53", "54"};
        static const QList<QByteArray> byNumber = {"26", "62", "63", "64"};
        // The six fields after the prefix are two-digit year, month, day, hour, minute and second.
        // For example, "25;13;5;2;0;0;0" with two trailing fields positions at 2013-05-02
        // 00:00:00.
        if (c.Leading.size() == 7 && byDate.contains(prefix) && c.Trailing.size() == 2) {
            int v[6];
            for (int k = 0; k < 6; ++k) {
                bool ok = false;
                v[k] = c.Leading[k + 1].toInt(&ok);
                if (!ok) {
                    FServer.note("#s refused (date): " + c.Body);
                    return;
                }
            }
            const QDateTime at(QDate(2000 + v[0], v[1], v[2]), QTime(v[3], v[4], v[5]));
            const QList<TFMEntry> &m = FServer.device().fiscalMemory();
            // The cursor goes to the first record at or after that time; if there is none, it goes
            // past the end, and reading gives the end-of-data answer.
            FCursor = int(m.size());
            for (int i = 0; i < m.size(); ++i)
                if (m[i].Time >= at) {
                    FCursor = i;
                    break;
                }
            return;
        }
        const QByteArray rest = c.trailingUnsigned();
        // The trailing text is the report number followed by '/'. Negative or non-numeric numbers
        // are refused.
        if (c.Leading.size() == 1 && byNumber.contains(prefix) && rest.endsWith('/')) {
            bool ok = false;
            const int number = rest.chopped(1).trimmed().toInt(&ok);
            if (!ok || number < 0) {
                FServer.note("#s refused (number): " + c.Body);
                return;
            }
            // Reading starts after the daily report of that number (0: at the beginning).
            const QList<TFMEntry> &m = FServer.device().fiscalMemory();
            FCursor = 0;
            // The cursor lands after the last record, in memory order, whose report number is
            // between 1 and number. Records with ReportNo 0 never move it. Number 0 therefore
            // starts at the first record.
            for (int i = 0; i < m.size(); ++i)
                if (m[i].ReportNo > 0 && m[i].ReportNo <= number)
                    FCursor = i + 1;
            return;
        }
        FServer.note("#s refused: " + c.Body);
    }

    void reset() override { FCursor = 0; }

private:
    void next()
    {
        TPrinterDevice &d = FServer.device();
        const QList<TFMEntry> &m = d.fiscalMemory();
        QByteArray body;
        int index = FCursor;
        // With NoEnd set and a non-empty memory, running past the end wraps the cursor back to the
        // first record instead of answering end of data.
        if (index >= m.size() && d.FM.NoEnd && !m.isEmpty())
            index = FCursor = 0; // a memory that never reports its end starts over
        if (index < m.size()) {
            body = m[index].Body;
            ++FCursor;
        } else {
            // The cursor is not advanced here, so every further read repeats the end-of-data
            // answer.
            body = d.endOfDataBody(); // and again for every further request
        }
        // BadRecord counts from 1 and is compared with the index that was read. A value of one
        // more than the record count therefore spoils the end-of-data answer, since index then
        // equals the size.
        if (d.FM.BadRecord > 0 && index + 1 == d.FM.BadRecord) {
            QByteArray sum = checksumText(body);
            sum[1] = sum[1] == '0' ? '1' : '0';
            FServer.note("record with a wrong checksum");
            FServer.answerRaw(QByteArray("\x1bP") + body + sum + "\x1b\\");
            return;
        }
        FServer.answerFrame(body);
    }

    TPrinterServer &FServer;
    // The index of the next record to read. Positioning commands and reset set it; next advances
    // it.
    int FCursor = 0;
};

} // namespace

void registerFiscalMemoryCommands(TPrinterServer &aServer)
{
    auto *g = aServer.addGroup(std::make_unique<TFiscalMemoryGroup>(aServer));
    aServer.registerCommand("#s", [g](const TPrinterCommand &c) { g->command(c); });
}

} // namespace pelmar::sim
