// The receipt scanner, with the request shaped by the first bytes of the input.
#include "core/analysis/DailyReportExtractor.h"
#include "core/analysis/Receipt.h"
#include "core/common/Errors.h"

#include "FuzzUtil.h"

using namespace pelmar;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *aData, size_t aSize)
{
    // At least one mode byte and one byte of file content are needed.
    if (aSize < 2)
        return 0;
    // The first byte shapes the search request; the rest becomes the scanned file.
    const unsigned char mode = aData[0];
    const QString file = fuzz::scratchFile(fuzz::bytes(aData + 1, aSize - 1), "receipt.txt");
    TSearchRec rec;
    static const int types[] = {1, 2, 4, 5, 255};
    // mode % 5 uses all eight bits, so it overlaps the flag bits below; mode 0x07 gives 7 % 5 = 2,
    // DocType 4.
    rec.DocType = types[mode % 5];
    // Bits 0x08, 0x10 and 0x20 each add one search criterion: text, PTU and one item.
    if (mode & 0x08)
        rec.Text = QStringLiteral("A");
    if (mode & 0x10)
        rec.PTU = "A";
    if (mode & 0x20)
        rec.Items.AddItem(QStringLiteral("CHLEB"), QStringLiteral("A"));
    rec.AllItems = mode & 0x40;
    rec.HasStorno = mode & 0x80;
    // Bit 0x04 narrows the search to printout 1 in one-document mode.
    if (mode & 0x04) {
        rec.PrintoutNoFrom = 1;
        rec.PrintoutNoTo = 1;
        rec.OneDocMode = true;
    }
    TDailyReportExtractor extractor;
    TReceipt receipt;
    QByteArrayList lines;
    try {
        // Both callbacks do nothing, so only the scan itself is exercised.
        extractor.ExtractReceipt(
            rec, file, &lines, receipt, [](const TRcpData &, int) {}, [](TReceipt &) {});
    } catch (const EPelmarError &) {
    }
    return 0;
}
