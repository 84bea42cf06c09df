#pragma once

#include "SimArchive.h"
#include "printer/PrinterDevice.h"

#include <QByteArrayList>
#include <QDate>
#include <QList>
#include <QString>

namespace pelmar::sim::cash
{

struct TCashOptions {
    TSimOptions Plan;  // the plan when no archive is given
    QString DeviceDir; // a "pelmar-sim archive" tree (or its device folder): its manifest is the plan
    QByteArray Model = "Mini";
    QByteArray Version = "0100";
    QByteArray Nip = "526-000-12-46";
    bool Fiscal = true;
    bool KnowsStatus = true; // answers "p"
    bool KnowsNipEx = false; // answers "N #00" (a 2013 register)
    bool Unused99 = false;   // an unused rate is sent as 9900 (99 %), not 9999
    int PacketData = 512;    // data bytes per electronic-copy packet
    // Hostile answers.
    QByteArray HostileName; // replaces the name of the first printout file
    bool OversizeCount = false;
    // Fiscal records.
    bool FiscalClosed = false; // the last daily report ends the fiscal mode (flag 128)
};

class TCashDevice
{
public:
    explicit TCashDevice(const TCashOptions &aOptions);
    ~TCashDevice();
    TCashDevice(const TCashDevice &) = delete;
    TCashDevice &operator=(const TCashDevice &) = delete;

    // Whether the register knows the request of a start packet body.
    bool knows(const QByteArray &aStartBody) const;
    // The answer frames' bodies to a start packet body; each QByteArrayList is one file for the
    // electronic copy (so faults can be placed per file), one entry for other data sets.
    QList<QByteArrayList> answer(const QByteArray &aStartBody) const;
    const QString &ecopyFolder() const { return FFolder; }

private:
    QList<QByteArrayList> fileAnswer(const QByteArray &aName, const QByteArray &aData, bool aLast) const;
    QByteArrayList records(char aTask, const QByteArray &aSub, const QByteArray &aFrom,
                           const QByteArray &aTo) const;

    QByteArray fileHash(const TPlanReport &aReport) const;

    TCashOptions FOpt;
    TPrinterDevice FPlan; // the archive's device: its files and the manifest's reports and cards
    QString FFolder;
    QString FTempRoot; // a plan generated for this run
    QByteArray FCache;
};

} // namespace pelmar::sim::cash
