// Fiscal-memory record answers: the kind of a record and its fields. With the first byte odd the
// body gets a correct frame and checksum, so the field decoding is reached.
#include "core/common/Errors.h"
#include "devices/printer/FMAnswer.h"

#include "FuzzUtil.h"

using namespace pelmar;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize)
{
    if (aSize < 1)
        return 0;
    const QByteArray body = fuzz::bytes(aData + 1, aSize - 1);
    QByteArray answer = body;
    if (aData[0] & 1) {
        // FMChecksum covers the content; its two hex digits close the body.
        const quint8 sum = FMChecksum(body);
        answer = QByteArray("\x1bP", 2) + body +
                 QByteArray::number(sum, 16).toUpper().rightJustified(2, '0') + QByteArray("\x1b\\", 2);
    }
    RFMRecord record;
    try {
        DecodeFMRecord(answer, record);
    } catch (const EPelmarError &) {
    }
    for (int code : {0, 1, 4, 8, 16, 32, 34, 40, 64, 99})
        FMRecordKind(code, body, QByteArray(1, char(aData[0])));
    return 0;
}
