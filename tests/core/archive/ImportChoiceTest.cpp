// The import wizard's choices: source index and type, range fields, device folders.
#include "core/archive/ImportChoice.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pelmar;

TEST(ImportChoice, SourceIndexAndType)
{
    struct TCase {
        std::optional<TImportDevice> Device;
        TImportData Data;
        int Index;
        std::optional<TSourceTypes> Source;
        bool Printer;
    };
    const QList<TCase> cases = {
        {idvPrinter, idtECopy, 3, SDCardTransmission, true},
        {idvPrinter, idtFiscalMemory, 1, PrinterFiscalMemory, true},
        {idvPrinter, idtInternalCopy, 9, PrinterInternalCard, true},
        {idvPrinter, idtCache, 7, PrinterCacheMemory, true},
        {idvCashRegister, idtECopy, 6, CDCardCashTransmission, false},
        {idvCashRegister, idtFiscalMemory, 2, CashFiscalMemory, false},
        {idvCashRegister, idtCache, 8, CashCacheMemory, false},
        {idvCashRegister, idtInternalCopy, 8, CashCacheMemory, false},
        {idvTaxi, idtFiscalMemory, 5, OrbaTaxiTransmission, false},
        {idvCardReader, idtECopy, 4, SDCardFileTransmission, false},
        {std::nullopt, idtECopy, 0, std::nullopt, false},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Index);
        EXPECT_EQ(SourceIndexOf(c.Device, c.Data), c.Index);
        EXPECT_EQ(SourceTypeOfIndex(c.Index), c.Source);
        EXPECT_EQ(SourceIndexUsesPrinter(c.Index), c.Printer);
    }
}

TEST(ImportChoice, RangeFieldsFromTheChoice)
{
    TImportChoice c;
    c.Range = irByNumbers;
    c.FromNoText = QStringLiteral("abc");
    c.ToNoText = QStringLiteral("");
    TImportRequest r = MakeImportRequest(c);
    EXPECT_EQ(r.FromNo, 0);
    EXPECT_EQ(r.ToNo, 2143);
    EXPECT_FALSE(r.FullRange);
    EXPECT_FALSE(r.OnlyNew);
    EXPECT_EQ(r.RangeType, rtFromNumber);
    c.FromNoText = QStringLiteral(" 12");
    c.ToNoText = QStringLiteral("40");
    r = MakeImportRequest(c);
    EXPECT_EQ(r.FromNo, 12);
    EXPECT_EQ(r.ToNo, 40);
    EXPECT_TRUE(r.NeedsPort);
    EXPECT_TRUE(r.ForPrinter);

    c.Range = irByDates;
    EXPECT_EQ(MakeImportRequest(c).RangeType, rtFromDate);
    c.Range = irNewData;
    EXPECT_TRUE(MakeImportRequest(c).OnlyNew);
    // An "Inny" number is the device for the printer's copies only.
    c.OtherUniqueNo = true;
    c.UniqueNo = QStringLiteral("ABC12345678");
    c.DeviceFolder = QStringLiteral("/media/card/XYZ00000.001");
    EXPECT_EQ(MakeImportRequest(c).DeviceFolder, QStringLiteral("ABC12345678"));
    c.Device = idvCardReader;
    r = MakeImportRequest(c);
    EXPECT_EQ(r.DeviceFolder, QStringLiteral("/media/card/XYZ00000.001"));
    EXPECT_FALSE(r.NeedsPort);
    c.Device = idvTaxi;
    r = MakeImportRequest(c);
    EXPECT_TRUE(r.NeedsPort);
    EXPECT_TRUE(r.ForPrinter);
}

TEST(ImportChoice, StoredRangeOption)
{
    EXPECT_EQ(ImportRangeFromConfig(1), irByDates);
    EXPECT_EQ(ImportRangeFromConfig(3), irNewData);
    EXPECT_EQ(ImportRangeFromConfig(0), irAll);
    EXPECT_EQ(ImportRangeFromConfig(9), irAll);
}

TEST(ImportChoice, PageFlowNeverShowsThePortPage)
{
    TImportPageFlow flow;
    flow.LeaveDeviceTypePage(idvPrinter);
    flow.LeaveDataTypePage(idtCache);
    EXPECT_EQ(flow.NextPage(ipSelectDataType), int(ipExecute));
    // A later Next on the device page enables the pages again.
    flow.LeaveDeviceTypePage(idvCashRegister);
    EXPECT_EQ(flow.NextPage(ipSelectDeviceType), int(ipSelectDataType));
    EXPECT_EQ(flow.NextPage(ipSelectDataType), int(ipSelectUniqueID));
    flow.RangeChosen(irAll);
    EXPECT_EQ(flow.NextPage(ipSelectRange), int(ipExecute));
    EXPECT_EQ(flow.NextPage(ipExecute), -1);
    flow.LeaveDeviceTypePage(idvCardReader);
    EXPECT_EQ(flow.NextPage(ipSelectDeviceType), int(ipSelectDir));
    EXPECT_FALSE(flow.NewDataAllowed(idtECopy));
}

TEST(ImportChoice, DeviceFoldersAndTheCard)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    for (const char *name : {"XYZ00000.001", "abc12345.678", "ABC1234.5678", "ABC12345678", "ABC12345.6789"})
        ASSERT_TRUE(QDir(temp.path()).mkpath(QString::fromLatin1(name)));
    const QStringList found = FindDeviceFolders(temp.path());
    ASSERT_EQ(found.size(), 2);
    EXPECT_TRUE(found[0].endsWith(QStringLiteral("abc12345.678")));
    EXPECT_TRUE(found[1].endsWith(QStringLiteral("XYZ00000.001")));
    EXPECT_TRUE(FindDeviceFolders(temp.filePath(QStringLiteral("missing"))).isEmpty());

    EXPECT_EQ(FindCardVolume({{QStringLiteral("DANE"), QStringLiteral("/")},
                              {QStringLiteral("KRVECOPY"), QStringLiteral("/media/x")}}),
              1);
    EXPECT_EQ(FindCardVolume({{QString(), QStringLiteral("/media/user/krvecopy")}}), 0);
    EXPECT_EQ(FindCardVolume({{QStringLiteral("USB"), QStringLiteral("/media/usb")}}), -1);
}
