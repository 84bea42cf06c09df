#include "Cli.h"
#include "CliFormat.h"

#include "core/formats/IDFile.h"

namespace pelmar::cli
{

namespace
{

int runHeader(const QStringList &aArgs)
{
    TArgs args(aArgs, {});
    args.requirePositional(1, 1);
    TReportFileHeader h;
    QString error;
    if (!ReadReportFileHeader(args.positional(0), h, true, &error)) {
        err() << error << Qt::endl;
        return 1;
    }
    const auto text = [](const char *aName, const QString &aValue) {
        out() << aName << ';' << aValue << '\n';
    };
    const auto num = [](const char *aName, int aValue) { out() << aName << ';' << aValue << '\n'; };
    const auto date = [](const char *aName, TDateTime aValue) {
        out() << aName << ';' << ListDateTime(aValue) << '\n';
    };
    // In the order of the file's lines.
    text("FileName", h.FileName);
    text("FileType", h.FileType);
    text("Version", h.Version);
    text("DeviceType", h.DeviceType);
    num("LineLen", h.LineLen);
    text("Device", h.Device);
    text("UniqueNo", h.UniqueNo);
    text("ECopyVersion", h.ECopyVersion);
    text("ECopyDataHolder", h.ECopyDataHolder);
    date("FileCreateDate", h.FileCreateDate);
    num("ReportNo", h.ReportNo);
    date("ReportDate", h.ReportDate);
    date("FirstPrintoutDate", h.FirstPrintoutDate);
    date("LastPrintoutDate", h.LastPrintoutDate);
    num("FirstPrintout", h.FirstPrintout);
    num("LastPrintout", h.LastPrintout);
    date("FirstReceiptDate", h.FirstReceiptDate);
    date("LastReceiptDate", h.LastReceiptDate);
    num("FirstReceipt", h.FirstReceipt);
    num("LastReceipt", h.LastReceipt);
    date("FirstInvoiceDate", h.FirstInvoiceDate);
    date("LastInvoiceDate", h.LastInvoiceDate);
    num("FirstInvoiceNo", h.FirstInvoiceNo);
    num("LastInvoiceNo", h.LastInvoiceNo);
    num("FirstReset", h.FirstReset);
    num("LastReset", h.LastReset);
    num("FileHeaderSize", h.FileHeaderSize);
    num("LabelDataSize", h.LabelDataSize);
    num("PrintoutDataPos", h.PrintoutDataPos);
    num("DataSize", h.DataSize);
    num("TableOfContentsPos", h.TableOfContentsPos);
    num("TableOfContentsSize", h.TableOfContentsSize);
    text("SignN", h.SignN);
    text("SignNP", h.SignNP);
    return 0;
}

TRegistrar r({QStringLiteral("header"), QStringLiteral("header PLIK"),
              QStringLiteral("wypisuje 34 pola nagłówka pliku kopii elektronicznej"), runHeader});

} // namespace

} // namespace pelmar::cli
