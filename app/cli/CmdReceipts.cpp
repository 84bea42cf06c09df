#include "Cli.h"

#include "analysis/uDailyReportExtractor.h"
#include "common/DateTimeUtils.h"
#include "common/TextCodecs.h"

namespace pelmar::cli {

namespace {

// "dd-mm-yyyy" or "dd-mm-yyyy hh:nn".
TDateTime dateOption(const TArgs &aArgs, const QString &aName)
{
    const QByteArray v = aArgs.value(aName).trimmed().toLatin1();
    try {
        const qsizetype blank = v.indexOf(' ');
        if (blank < 0)
            return ParseDate(v);
        return ParseDate(v.left(blank)) + ParseTime(v.mid(blank + 1));
    } catch (const EPelmarError &) {
        throw EUsage(QStringLiteral("Opcja --%1 wymaga daty dd-mm-rrrr lub dd-mm-rrrr gg:mm").arg(aName));
    }
}

int docType(const QString &aName)
{
    static const QMap<QString, int> kTypes{{QStringLiteral("paragon"), dtReceipt},
                                           {QStringLiteral("faktura"), dtInvoice},
                                           {QStringLiteral("apteczny"), dtPharmacyReceipt},
                                           {QStringLiteral("paragony"), dtAnyReceipt},
                                           {QStringLiteral("wszystkie"), dtAnyDocument}};
    const auto it = kTypes.constFind(aName);
    if (it == kTypes.cend())
        throw EUsage(QStringLiteral("Nieznany rodzaj dokumentu: %1").arg(aName));
    return *it;
}

QString amount(TAmount aValue)
{
    return QString::fromLatin1(FormatAmount(aValue));
}

int runReceipts(const QStringList &aArgs)
{
    const TArgs args(aArgs, {{QStringLiteral("printout"), TArgs::Value}, {QStringLiteral("doc"), TArgs::Value},
                             {QStringLiteral("type"), TArgs::Value},     {QStringLiteral("text"), TArgs::Value},
                             {QStringLiteral("ptu"), TArgs::Value},      {QStringLiteral("item"), TArgs::Multi},
                             {QStringLiteral("all-items"), TArgs::Flag}, {QStringLiteral("storno"), TArgs::Flag},
                             {QStringLiteral("from"), TArgs::Value},     {QStringLiteral("to"), TArgs::Value},
                             {QStringLiteral("summary"), TArgs::Flag}});
    args.requirePositional(1, 1);
    TSearchRec rec;
    args.range(QStringLiteral("printout"), rec.PrintoutNoFrom, rec.PrintoutNoTo);
    args.range(QStringLiteral("doc"), rec.DocNoFrom, rec.DocNoTo);
    if (args.has(QStringLiteral("type")))
        rec.DocType = docType(args.value(QStringLiteral("type")));
    rec.Text = args.value(QStringLiteral("text"));
    rec.PTU = unicodeToCp1250(args.value(QStringLiteral("ptu")));
    for (const QString &item : args.values(QStringLiteral("item"))) {
        const qsizetype colon = item.lastIndexOf(u':');
        if (colon < 0)
            rec.Items.AddItem(item, {});
        else
            rec.Items.AddItem(item.left(colon), item.mid(colon + 1));
    }
    rec.AllItems = args.has(QStringLiteral("all-items"));
    rec.HasStorno = args.has(QStringLiteral("storno"));
    if (args.has(QStringLiteral("from")))
        rec.PrintoutDateFrom = dateOption(args, QStringLiteral("from"));
    if (args.has(QStringLiteral("to")))
        rec.PrintoutDateTo = dateOption(args, QStringLiteral("to"));
    const bool summary = args.has(QStringLiteral("summary"));

    out() << "PrintoutNo;RcpNo;DocType;Date;FirstLine;LastLine;Line\n";
    TDailyReportExtractor e;
    TReceipt receipt;
    const bool found = e.ExtractReceipt(
        rec, args.positional(0), nullptr, receipt,
        [](const TRcpData &d, int aLine) {
            out() << d.PrintoutNo << ';' << d.RcpNo << ';' << d.DocType << ';' << FormatFiscalDateTime(d.Date) << ';'
                  << d.FirstLine << ';' << d.LastLine << ';' << aLine << '\n';
        },
        summary ? TAddRcpSummary([](TReceipt &r) {
            out() << "Suma;" << amount(r.Total) << ';' << amount(r.TotalTax) << '\n';
            for (int x = 0; x < RateCount; ++x) {
                const auto ux = static_cast<size_t>(x);
                if (r.TaxRates[ux] != 0 || r.SaleInPTU[ux] != 0 || r.Taxes[ux] != 0)
                    out() << "PTU;" << RateLetter(x) << ';' << amount(r.TaxRates[ux]) << ';'
                          << amount(r.SaleInPTU[ux]) << ';' << amount(r.Taxes[ux]) << '\n';
            }
            for (const TReceiptItem &i : r.Items())
                out() << "Pozycja;" << cp1250ToUnicode(i.Name) << ';' << cp1250ToUnicode(i.PTU) << ';'
                      << QString::fromLatin1(AmountToText(i.Quantity)) << ';' << amount(i.Total) << '\n';
        })
                : TAddRcpSummary());
    if (!found) {
        err() << "Brak danych" << Qt::endl;
        return 1;
    }
    return 0;
}

TRegistrar r({QStringLiteral("receipts"),
              QStringLiteral("receipts PLIK [--printout A-B] [--doc A-B] [--type paragon|faktura|apteczny|paragony|"
                             "wszystkie] [--text T] [--ptu X] [--item NAZWA[:STAWKA]]... [--all-items] [--storno] "
                             "[--from D[ G]] [--to D[ G]] [--summary]"),
              QStringLiteral("wyszukuje paragony i faktury w pliku kopii elektronicznej; jeden wiersz na trafienie"),
              runReceipts});

} // namespace

} // namespace pelmar::cli
