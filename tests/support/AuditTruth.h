#pragma once

#include "core/archive/ArchiveAudit.h"

#include <QList>
#include <QString>

namespace pelmar::test
{

// A fault pelmar-sim seeded (a row "X" of its manifest): the finding the audit must report.
struct TTruth {
    QString Kind;  // "missing", ...
    QString Scope; // "ecopy", or "fm" for what shows only against a fiscal memory
    int Report = 0;
    int Card = 0;
    QString File;
};

// The faults of a manifest; those of the fiscal memory only with aWithFiscalMemory.
QList<TTruth> ReadTruth(const QString &aManifest, bool aWithFiscalMemory);
// Empty when every fault is found exactly once and nothing else is found; otherwise what
// differs, one line each.
QString CompareWithTruth(const QList<TAuditFinding> &aFindings, const QList<TTruth> &aTruth);

} // namespace pelmar::test
