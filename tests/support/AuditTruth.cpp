/*
 * Loads the faults a manifest expects and checks audit findings against them. ReadTruth finds each
 * column by its name in the header line and keeps only the rows marked "X". Rows whose scope is
 * not "ecopy" are dropped unless fiscal memory is requested. CompareWithTruth then needs each
 * expected fault to match exactly one finding, and it reports every finding that matched none.
 */
#include "AuditTruth.h"

#include "TestUtil.h"

namespace pelmar::test
{

QList<TTruth> ReadTruth(const QString &aManifest, bool aWithFiscalMemory)
{
    const QList<QByteArray> lines = readFile(aManifest).split('\n');
    QList<TTruth> out;
    if (lines.isEmpty())
        return out;
    const QList<QByteArray> columns = lines.first().trimmed().split(';');
    // A name that is not in the header gives -1 from indexOf.
    const auto col = [&columns](const char *aName) { return columns.indexOf(QByteArray(aName)); };
    const qsizetype kind = col("Kind"), report = col("Report"), card = col("Card"), events = col("Events"),
                    hash = col("Hash"), file = col("File");
    // The header line is also walked, but its Kind field holds "Kind" and not "X", so it is
    // skipped.
    for (const QByteArray &l : lines) {
        const QList<QByteArray> f = l.trimmed().split(';');
        // The field count check drops blank lines, such as the single empty piece after a trailing
        // newline.
        if (f.size() != columns.size() || f[kind] != "X")
            continue;
        TTruth t{QString::fromLatin1(f[events]), QString::fromLatin1(f[hash]), f[report].toInt(),
                 f[card].toInt(), QString::fromLatin1(f[file])};
        if (t.Scope == u"ecopy" || aWithFiscalMemory)
            out << t;
    }
    return out;
}

namespace
{

// The first positive key decides the match. For example, a fault with Report 0 and Card 5 matches
// any finding of its kind on card 5, whatever its report or file.
bool matches(const TAuditFinding &f, const TTruth &t)
{
    if (AuditKindId(f.Kind) != t.Kind)
        return false;
    if (t.Report > 0)
        return f.Report == t.Report;
    if (t.Card > 0)
        return f.Card == t.Card;
    return f.File == t.File;
}

// Gives the one-line text for a finding that no expected fault claimed.
QString describe(const TAuditFinding &f)
{
    return QStringLiteral("%1 %2 karta %3 raport %4 %5:%6 %7: oczekiwano %8, jest %9")
        .arg(f.Device, AuditKindId(f.Kind))
        .arg(f.Card)
        .arg(f.Report)
        .arg(f.File)
        .arg(f.Line)
        .arg(f.Subject, f.Expected, f.Found);
}

} // namespace

QString CompareWithTruth(const QList<TAuditFinding> &aFindings, const QList<TTruth> &aTruth)
{
    QStringList problems;
    // A finding is marked used once any fault matches it, so a finding shared by two faults is not
    // also listed as extra.
    QList<bool> used(aFindings.size(), false);
    for (const TTruth &t : aTruth) {
        int hits = 0;
        for (qsizetype i = 0; i < aFindings.size(); ++i)
            if (matches(aFindings[i], t)) {
                ++hits;
                used[i] = true;
            }
        // A count of zero means the fault was missed, and two or more means it matched
        // ambiguously.
        if (hits != 1)
            problems << QStringLiteral("%1 (raport %2, karta %3, %4): znaleziono %5 razy")
                            .arg(t.Kind)
                            .arg(t.Report)
                            .arg(t.Card)
                            .arg(t.File)
                            .arg(hits);
    }
    for (qsizetype i = 0; i < aFindings.size(); ++i)
        if (!used[i])
            problems << QStringLiteral("nadmiarowe: ") + describe(aFindings[i]);
    return problems.join(u'\n');
}

} // namespace pelmar::test
