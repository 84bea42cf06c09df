#pragma once

#include "SimCashDevice.h"

#include <QString>

class QTextStream;

namespace pelmar::sim::cash
{

struct TServeOptions {
    bool Pty = false;
    int TcpPort = -1;
    int Baud = 0;
    quint64 Seed = 1;
    QString Transcript;
    double Drop = 0, Corrupt = 0, Late = 0, Garbage = 0, Duplicate = 0;
    int LateMs = 500;
    qint64 CutAfter = -1;
    int NoStartAnswer = 0; // start packets left unanswered
    bool EotMidFile = false;
    bool PacketGap = false; // the second packet of the first printout file is never sent
    bool BadStartByte = false;
    bool ByteByByte = false;
    int Waits = 0;               // HT sent before accepting a start packet
    QByteArray ErrorCode = "01"; // code of the error packet for an unknown request
};

// Serves the register until killed or until standard input ends; returns the exit status.
int serveCash(const TCashOptions &aDevice, const TServeOptions &aServe, QTextStream &aOut, QTextStream &aErr);

} // namespace pelmar::sim::cash
