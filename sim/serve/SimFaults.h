#pragma once

#include "SimRandom.h"

#include <QByteArray>

namespace pelmar::sim
{

// Fault shares (0..1) and parameters of a served line.
struct TFaultOptions {
    quint64 Seed = 1;
    double Drop = 0, Corrupt = 0, Late = 0, Garbage = 0, Duplicate = 0;
    int LateMs = 1500;
    qint64 CutAfter = -1; // bytes sent before the line is cut; -1 never
    bool any() const { return Drop > 0 || Corrupt > 0 || Late > 0 || Garbage > 0 || Duplicate > 0; }
};

// What happens to one answer.
struct TFaultPlan {
    bool Drop = false;
    bool Late = false;
    bool Duplicate = false;
    qsizetype CorruptAt = -1; // byte index inside the answer, -1 none
    char CorruptXor = 0;
    QByteArray Garbage; // sent before the answer
};

// Decides the faults of each answer from the seed alone: every answer draws the same number of
// values whatever happens to it, so the n-th answer meets the same fate in every run.
class TFaultInjector
{
public:
    explicit TFaultInjector(const TFaultOptions &aOptions);
    TFaultPlan plan(const QByteArray &aAnswer);
    // The answer with the plan's corruption and garbage applied (not the drop or the delay).
    static QByteArray apply(const TFaultPlan &aPlan, const QByteArray &aAnswer);
    const TFaultOptions &options() const { return FOpt; }

private:
    bool draw(double aShare);
    TFaultOptions FOpt;
    TSimRandom FRnd;
};

// True for the bytes a line must never carry unescaped: XON and XOFF stop a host's output
// under software flow control, ESC would end a frame early.
inline bool isLineControlByte(char c)
{
    return c == 0x11 || c == 0x13 || c == 0x1B;
}

} // namespace pelmar::sim
