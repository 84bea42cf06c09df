#include "serve/SimFaults.h"

namespace pelmar::sim
{

TFaultInjector::TFaultInjector(const TFaultOptions &aOptions)
    : FOpt(aOptions)
    , FRnd(aOptions.Seed ^ 0xFA017FA017ULL)
{
}

bool TFaultInjector::draw(double aShare)
{
    const quint64 v = FRnd.next() >> 11; // 53 bits
    return double(v) / double(quint64(1) << 53) < aShare;
}

TFaultPlan TFaultInjector::plan(const QByteArray &aAnswer)
{
    TFaultPlan p;
    p.Drop = draw(FOpt.Drop);
    const bool corrupt = draw(FOpt.Corrupt);
    p.Late = draw(FOpt.Late);
    const bool garbage = draw(FOpt.Garbage);
    p.Duplicate = draw(FOpt.Duplicate);
    const quint64 where = FRnd.next();
    const quint64 what = FRnd.next();
    // Only frames are corrupted or preceded by garbage: a status byte has no checksum, so a
    // changed one could not be told from a true one by any host.
    const bool frame = aAnswer.size() > 4 && aAnswer[0] == 0x1B && aAnswer[1] == 'P';
    if (corrupt && frame) {
        // Keep ESC P and ESC backslash: the host must see a whole frame whose checksum fails.
        p.CorruptAt = 2 + qsizetype(where % quint64(aAnswer.size() - 4));
        // A flip that turns the byte into a control byte, or into itself, takes another mask.
        static const char masks[] = {0x01, 0x02, 0x04, 0x08, 0x20, 0x40};
        const char orig = aAnswer[p.CorruptAt];
        for (int k = 0; k < 6; ++k) {
            const char m = masks[(what + quint64(k)) % 6];
            const char c = char(orig ^ m);
            if (!isLineControlByte(c) && c != 0x05 && c != 0x06 && c != char(0x86)) {
                p.CorruptXor = m;
                break;
            }
        }
        if (!p.CorruptXor)
            p.CorruptAt = -1;
    }
    if (garbage && frame) {
        const int n = 1 + int(what % 7);
        for (int k = 0; k < n; ++k) {
            char c = char('a' + (where >> (k * 5)) % 26);
            p.Garbage.append(c);
        }
    }
    return p;
}

QByteArray TFaultInjector::apply(const TFaultPlan &aPlan, const QByteArray &aAnswer)
{
    QByteArray out = aPlan.Garbage;
    out += aAnswer;
    if (aPlan.CorruptAt >= 0 && aPlan.CorruptAt < aAnswer.size())
        out[aPlan.Garbage.size() + aPlan.CorruptAt] = char(aAnswer[aPlan.CorruptAt] ^ aPlan.CorruptXor);
    return out;
}

} // namespace pelmar::sim
