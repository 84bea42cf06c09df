#pragma once

#include "SimArchive.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace pelmar::sim
{

// Faults seeded into a written archive (pelmar-sim archive --defects SPEC), each a kind of
// finding the archive audit must report, and the truth about them for the manifest.
//
// SPEC: comma-separated items NAME or NAME:N (N a report number, or a card number for gap and
// overlap):
//   missing:N    report N's data file removed
//   duplicate:N  report N's data file copied into another hundreds folder
//   unreadable:N report N's data file with a spoiled header line
//   receipt:N    one amount of one document's per-rate summary line in report N changed
//   fmday:N      the fiscal memory's day N differs (the manifest, which the served printer and
//                register read their fiscal memory from, carries another sale in one rate)
//   gap:C        card C starts one report after the card before it ends (that report is on no card)
//   overlap:C    card C starts with the last report of the card before it
//   stray        a file the archive does not explain, "notatki.txt" in the device folder
//   all          one of each (gap and overlap need three cards)
struct TSimDefect {
    QByteArray Name;
    int Number = 0;
};

class TSimDefects
{
public:
    // Throws TUsageError on a wrong SPEC.
    static QList<TSimDefect> Parse(const QString &aSpec, const TSimOptions &aOptions);

    explicit TSimDefects(const TSimOptions &aOptions);
    bool IsEmpty() const { return FList.isEmpty(); }

    // A day as generated, before its file is written: the document amount changed.
    void OnDay(TSimDay &aDay);
    // Whether the report goes on no card (the gap's report).
    bool SkipsCard(const TSimReport &aReport) const;
    // Whether a new card begins with the report before it as well.
    bool OverlapsCard(const TSimReport &aReport) const;
    // After the file and the cards took the day: what the manifest (the fiscal memory's plan)
    // says about it.
    void BeforeManifest(TSimDay &aDay);
    // After every file is written: files removed, copied, spoiled or added; the truth rows
    // appended to the manifest.
    void Finish(const QString &aDeviceFolder, QByteArray &aManifest) const;

private:
    void truth(QByteArray &aManifest, const QByteArray &aKind, const QByteArray &aScope, int aReport,
               int aCard, const QByteArray &aFile) const;
    bool has(const char *aName, int aNumber) const;

    TSimOptions FOpt;
    QList<TSimDefect> FList;
    QMap<int, int> FFirstOfCard;  // card -> first report
    QMap<int, QByteArray> FFiles; // report -> relative file
    QByteArray FReceiptFile;
    int FFmRate = -1;
};

} // namespace pelmar::sim
