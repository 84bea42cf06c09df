/*
 * Maps the search options shared by two commands onto a TSearchCriteria. SearchOptions supplies
 * the table that TArgs parses against, and SearchCriteriaFromArgs reads the parsed values. Ranges
 * become decimal strings, and --type becomes a position in a fixed list. Each --item is split at
 * its last colon. Dates go through ParseDate and ParseTime, and their failures are turned into
 * EUsage.
 */
#include "CliSearchOptions.h"

#include "core/analysis/ECopyTexts.h"
#include "core/common/DateTimeUtils.h"

namespace pelmar::cli
{

const char *const SearchOptionsSynopsis =
    "[--printout A-B] [--doc A-B] [--type paragon|faktura|apteczny|paragony|wszystkie] [--text T] [--ptu X] "
    "[--item NAZWA[:STAWKA]]... [--all-items] [--storno] [--from D[ G]] [--to D[ G]]";

namespace
{

// "dd-mm-yyyy" or "dd-mm-yyyy hh:nn": the date and, when given, the time of day.
void dateOption(const TArgs &aArgs, const QString &aName, bool &aUseDate, TDateTime &aDate, bool &aUseTime,
                TDateTime &aTime)
{
    // The value is trimmed and then split at its first blank into the date and an optional time of
    // day.
    const QByteArray v = aArgs.value(aName).trimmed().toLatin1();
    // Errors from ParseDate and ParseTime are rethrown as EUsage so that they count as wrong
    // usage.
    try {
        const qsizetype blank = v.indexOf(' ');
        aUseDate = true;
        aDate = ParseDate(blank < 0 ? v : v.left(blank));
        if (blank >= 0) {
            aUseTime = true;
            aTime = ParseTime(v.mid(blank + 1));
        }
    } catch (const EPelmarError &) {
        throw EUsage(QStringLiteral("Opcja --%1 wymaga daty dd-mm-rrrr lub dd-mm-rrrr gg:mm").arg(aName));
    }
}

int docTypeIndex(const QString &aName)
{
    static const QStringList kTypes{QStringLiteral("paragon"), QStringLiteral("faktura"),
                                    QStringLiteral("apteczny"), QStringLiteral("paragony"),
                                    QStringLiteral("wszystkie")};
    // The position in the list is the value stored, from 0 for "paragon" to 4 for "wszystkie", so
    // the order matters. The match is exact and case-sensitive.
    const qsizetype i = kTypes.indexOf(aName);
    if (i < 0)
        throw EUsage(QStringLiteral("Nieznany rodzaj dokumentu: %1").arg(aName));
    return static_cast<int>(i);
}

void rangeOption(const TArgs &aArgs, const QString &aName, QString &aFrom, QString &aTo)
{
    int from = -1, to = -1;
    // A single number gives the same bound on both sides: "--printout 7" sets both to "7". When
    // the option is absent, both strings are left as they were.
    if (aArgs.range(aName, from, to)) {
        aFrom = QString::number(from);
        aTo = QString::number(to);
    }
}

} // namespace

QMap<QString, TArgs::TKind> SearchOptions()
{
    return {{QStringLiteral("printout"), TArgs::Value}, {QStringLiteral("doc"), TArgs::Value},
            {QStringLiteral("type"), TArgs::Value},     {QStringLiteral("text"), TArgs::Value},
            {QStringLiteral("ptu"), TArgs::Value},      {QStringLiteral("item"), TArgs::Multi},
            {QStringLiteral("all-items"), TArgs::Flag}, {QStringLiteral("storno"), TArgs::Flag},
            {QStringLiteral("from"), TArgs::Value},     {QStringLiteral("to"), TArgs::Value}};
}

TSearchCriteria SearchCriteriaFromArgs(const TArgs &aArgs)
{
    TSearchCriteria c;
    rangeOption(aArgs, QStringLiteral("printout"), c.PrintoutNoFrom, c.PrintoutNoTo);
    rangeOption(aArgs, QStringLiteral("doc"), c.DocNoFrom, c.DocNoTo);
    if (aArgs.has(QStringLiteral("type")))
        c.DocTypeIndex = docTypeIndex(aArgs.value(QStringLiteral("type")));
    c.Text = aArgs.value(QStringLiteral("text"));
    c.PTU = aArgs.value(QStringLiteral("ptu"));
    for (const QString &item : aArgs.values(QStringLiteral("item"))) {
        // The last colon splits, so a name may contain colons: "A:B:23" gives the name "A:B" and
        // the rate "23". With no colon the rate is empty.
        const qsizetype colon = item.lastIndexOf(u':');
        if (colon < 0)
            c.Items.append({item, {}});
        else
            c.Items.append({item.left(colon), item.mid(colon + 1)});
    }
    c.AllItems = aArgs.has(QStringLiteral("all-items"));
    c.OnlyStorno = aArgs.has(QStringLiteral("storno"));
    // Date fields are written only when their option is given; otherwise the Use flags keep their
    // defaults.
    if (aArgs.has(QStringLiteral("from")))
        dateOption(aArgs, QStringLiteral("from"), c.UseDateFrom, c.DateFrom, c.UseTimeFrom, c.TimeFrom);
    if (aArgs.has(QStringLiteral("to")))
        dateOption(aArgs, QStringLiteral("to"), c.UseDateTo, c.DateTo, c.UseTimeTo, c.TimeTo);
    return c;
}

} // namespace pelmar::cli
