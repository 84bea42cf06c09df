/*
 * Searches one electronic copy file for receipts and invoices using the shared search options and
 * prints one line per hit. With --summary, the extractor also hands over each receipt, whose
 * totals, tax rates and items are printed as Suma, PTU and Pozycja lines.
 */
#include "Cli.h"
#include "CliSearchOptions.h"

#include "core/analysis/DailyReportExtractor.h"
#include "core/common/DateTimeUtils.h"
#include "core/common/TextCodecs.h"

namespace pelmar::cli
{

namespace
{

// Converts FormatAmount's Latin-1 bytes into a QString for the text stream.
QString amount(TAmount aValue)
{
    return QString::fromLatin1(FormatAmount(aValue));
}

int runReceipts(const QStringList &aArgs)
{
    auto options = SearchOptions();
    options.insert(QStringLiteral("summary"), TArgs::Flag);
    const TArgs args(aArgs, options);
    args.requirePositional(1, 1);
    RequireExists(args.positional(0));
    const TSearchRec rec = MakeSearchRec(SearchCriteriaFromArgs(args));
    const bool summary = args.has(QStringLiteral("summary"));

    // The header is printed first, even when nothing is found.
    out() << "PrintoutNo;RcpNo;DocType;Date;FirstLine;LastLine;Line\n";
    TDailyReportExtractor e;
    TReceipt receipt;
    const bool found = e.ExtractReceipt(
        rec, args.positional(0), nullptr, receipt,
        [](const TRcpData &d, int aLine) {
            out() << d.PrintoutNo << ';' << d.RcpNo << ';' << d.DocType << ';' << FormatFiscalDateTime(d.Date)
                  << ';' << d.FirstLine << ';' << d.LastLine << ';' << aLine << '\n';
        },
        summary ? TAddRcpSummary([](TReceipt &r) {
            out() << "Suma;" << amount(r.Total) << ';' << amount(r.TotalTax) << '\n';
            for (int x = 0; x < RateCount; ++x) {
                const auto ux = static_cast<size_t>(x);
                // A rate's PTU line appears only when its rate, its sale or its tax is non-zero.
                if (r.TaxRates[ux] != 0 || r.SaleInPTU[ux] != 0 || r.Taxes[ux] != 0)
                    out() << "PTU;" << RateLetter(x) << ';' << amount(r.TaxRates[ux]) << ';'
                          << amount(r.SaleInPTU[ux]) << ';' << amount(r.Taxes[ux]) << '\n';
            }
            for (const TReceiptItem &i : r.Items())
                out() << "Pozycja;" << cp1250ToUnicode(i.Name) << ';' << cp1250ToUnicode(i.PTU) << ';'
                      << QString::fromLatin1(AmountToText(i.Quantity)) << ';' << amount(i.Total) << '\n';
        })
                : TAddRcpSummary());
    // When nothing is found, "Brak danych" goes to the error stream and the status is 1.
    if (!found) {
        err() << "Brak danych" << Qt::endl;
        return 1;
    }
    return 0;
}

TRegistrar
    r({QStringLiteral("receipts"),
       QStringLiteral("receipts PLIK ") + QString::fromLatin1(SearchOptionsSynopsis) +
           QStringLiteral(" [--summary]"),
       QStringLiteral("wyszukuje paragony i faktury w pliku kopii elektronicznej; jeden wiersz na trafienie"),
       runReceipts});

} // namespace

} // namespace pelmar::cli
