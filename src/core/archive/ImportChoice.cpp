/*
 * Turns the import wizard's answers into the values a printouts session needs, without any
 * widgets. TImportPageFlow keeps one enabled flag per page: the Leave… and RangeChosen calls
 * switch flags as the user moves forward, and NextPage skips the disabled pages. SourceIndexOf
 * maps a device and data kind to a choice index, and SourceTypeOfIndex maps that index to a source
 * type. MakeImportRequest combines both with the parsed range, and ApplyImportRequest then copies
 * the result into a session.
 */
#include "core/archive/ImportChoice.h"

#include <QDir>
#include <QRegularExpression>

#include <algorithm>

namespace pelmar
{

TImportRange ImportRangeFromConfig(int aStored)
{
    // A stored value such as 0 or 7 lies outside irByDates..irAll and becomes irAll; a stored 2
    // stays irByNumbers.
    return aStored >= irByDates && aStored <= irAll ? TImportRange(aStored) : irAll;
}

int SourceIndexOf(std::optional<TImportDevice> aDevice, TImportData aData)
{
    // With no device the index is 0, which SourceTypeOfIndex turns into no source type.
    if (!aDevice)
        return 0;
    switch (*aDevice) {
    case idvPrinter:
        // For the printer, idtCache falls into the default branch and gives 7, the printer cache.
        switch (aData) {
        case idtECopy:
            return 3;
        case idtFiscalMemory:
            return 1;
        case idtInternalCopy:
            return 9;
        default:
            return 7;
        }
    case idvCashRegister:
        // The cash register has no internal copy, so idtInternalCopy falls into the default branch
        // with idtCache and gives 8.
        switch (aData) {
        case idtECopy:
            return 6;
        case idtFiscalMemory:
            return 2;
        default:
            return 8;
        }
    // The taxi and the card reader ignore aData completely.
    case idvTaxi:
        return 5;
    case idvCardReader:
        return 4;
    }
    return 0;
}

std::optional<TSourceTypes> SourceTypeOfIndex(int aIndex)
{
    // Reverses SourceIndexOf for indexes 1..9; index 0 and every other number give nullopt.
    switch (aIndex) {
    case 1:
        return PrinterFiscalMemory;
    case 2:
        return CashFiscalMemory;
    case 3:
        return SDCardTransmission;
    case 4:
        return SDCardFileTransmission;
    case 5:
        return OrbaTaxiTransmission;
    case 6:
        return CDCardCashTransmission;
    case 7:
        return PrinterCacheMemory;
    case 8:
        return CashCacheMemory;
    case 9:
        return PrinterInternalCard;
    default:
        return std::nullopt;
    }
}

bool SourceIndexUsesPrinter(int aIndex)
{
    // These are the printer's fiscal memory, e-copy, cache and internal copy. The taxi's index 5
    // is not among them, so MakeImportRequest adds it on its own.
    return aIndex == 1 || aIndex == 3 || aIndex == 7 || aIndex == 9;
}

int TImportPageFlow::NextPage(int aFrom) const
{
    // The search starts after aFrom, so the current page is never returned. If ipSelectPort is
    // disabled, NextPage(ipSelectDataType) gives ipSelectDir when that page is enabled, and
    // otherwise a later page.
    for (int p = aFrom + 1; p < ipPageCount; ++p)
        if (FEnabled[p])
            return p;
    return -1;
}

void TImportPageFlow::LeaveDeviceTypePage(TImportDevice aDevice)
{
    // These pages are enabled again first, so that going back and choosing another device does not
    // keep the pages the previous device switched off; ipSelectDateRange is left to RangeChosen.
    for (TImportPage p : {ipSelectDir, ipSelectDataType, ipSelectUniqueID, ipSelectRange, ipSelectNoRange})
        FEnabled[p] = true;
    FEnabled[ipSelectPort] = false;
    switch (aDevice) {
    case idvPrinter:
    case idvCashRegister:
        // The printer and the cash register are read from the device, so there is no folder to
        // pick.
        FEnabled[ipSelectDir] = false;
        break;
    case idvTaxi:
        FEnabled[ipSelectDataType] = false;
        FEnabled[ipSelectUniqueID] = false;
        FEnabled[ipSelectDir] = false;
        break;
    case idvCardReader:
        // The card reader keeps the folder page but has neither a data kind nor a unique number to
        // choose.
        FEnabled[ipSelectDataType] = false;
        FEnabled[ipSelectUniqueID] = false;
        break;
    }
}

void TImportPageFlow::LeaveDataTypePage(TImportData aData)
{
    // Only the cache changes the flow; any other data kind keeps the flags LeaveDeviceTypePage
    // set.
    if (aData != idtCache)
        return;
    // The data page is enabled only for the printer and the cash register, whose folder and port
    // pages are already off, so NextPage from it now reaches ipExecute.
    for (TImportPage p : {ipSelectRange, ipSelectUniqueID, ipSelectNoRange, ipSelectDateRange})
        FEnabled[p] = false;
}

void TImportPageFlow::RangeChosen(TImportRange aRange)
{
    // At most one of the two detail pages is enabled; irNewData and irAll switch both off.
    FEnabled[ipSelectDateRange] = aRange == irByDates;
    FEnabled[ipSelectNoRange] = aRange == irByNumbers;
}

bool TImportPageFlow::NewDataAllowed(TImportData aData) const
{
    // LeaveDeviceTypePage disables the data page for the taxi and the card reader, so neither of
    // them can choose "Nowe dane".
    return FEnabled[ipSelectDataType] && aData != idtFiscalMemory;
}

QString PortNameOf(const QString &aText)
{
    // For an entry "COM3 (USB)" the result is "COM3"; a text with no blank is returned whole,
    // trimmed.
    const QString t = aText.trimmed();
    const qsizetype blank = t.indexOf(u' ');
    return blank < 0 ? t : t.left(blank);
}

bool IsOtherUniqueNoComplete(const QString &aText)
{
    // Only the length counts; the characters themselves are not checked.
    return aText.size() == 11;
}

QStringList FindDeviceFolders(const QString &aFolder)
{
    // For an empty path QDir would list the current directory, so an empty list is returned
    // instead.
    if (aFolder.isEmpty())
        return {};
    // "????????.???": exactly eight characters, a dot, three characters.
    static const QRegularExpression mask(QStringLiteral("^[^.]{8}\\.[^.]{3}$"));
    QStringList found;
    const QDir dir(aFolder);
    // Hidden folders are included as well. "AB123456.789" passes the mask, while "AB12345.789"
    // fails it because it has only seven characters before the dot.
    for (const QString &name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (mask.match(name).hasMatch())
            found << QDir::toNativeSeparators(dir.absoluteFilePath(name));
    // Sorting full paths while ignoring case makes the order independent of how the file system
    // lists them.
    std::sort(found.begin(), found.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return found;
}

int FindCardVolume(const QList<TVolume> &aVolumes)
{
    const QString label = QStringLiteral("KRVECOPY");
    // The first volume that matches wins; the label may appear anywhere in either text.
    for (int i = 0; i < aVolumes.size(); ++i)
        if (aVolumes[i].Name.contains(label, Qt::CaseInsensitive) ||
            aVolumes[i].RootPath.contains(label, Qt::CaseInsensitive))
            return i;
    return -1;
}

TImportRequest MakeImportRequest(const TImportChoice &aChoice)
{
    TImportRequest r;
    r.FromDate = aChoice.FromDate;
    r.ToDate = aChoice.ToDate;
    bool ok = false;
    // Text that cannot be parsed falls back to the ends of the full report range: "" gives
    // FirstReportNumber, while " 57 " gives 57.
    const int from = aChoice.FromNoText.trimmed().toInt(&ok);
    r.FromNo = ok ? from : FirstReportNumber;
    const int to = aChoice.ToNoText.trimmed().toInt(&ok);
    r.ToNo = ok ? to : LastReportNumber;
    // irNewData and irAll both leave RangeType at rtFromNumber; only irByDates selects dates.
    r.FullRange = aChoice.Range == irAll;
    r.OnlyNew = aChoice.Range == irNewData;
    r.RangeType = aChoice.Range == irByDates ? rtFromDate : rtFromNumber;
    r.DeviceFolder = aChoice.DeviceFolder;
    r.SourceIndex = SourceIndexOf(aChoice.Device, aChoice.Data);
    r.SourceType = SourceTypeOfIndex(r.SourceIndex);
    // For the printer's e-copy and its internal copy, the folder field carries the "Inny" unique
    // number, or is emptied when that option is off. This keeps a card-reader folder from an
    // earlier choice away from the printer import.
    if (r.SourceIndex == 3 || r.SourceIndex == 9)
        r.DeviceFolder = aChoice.OtherUniqueNo ? aChoice.UniqueNo : QString();
    // The taxi meter speaks over the printer's line, which an earlier import may have closed:
    // it is prepared like the printer's.
    r.NeedsPort = r.SourceIndex != 0 && r.SourceIndex != 4;
    // Index 5 gives NeedsPort and ForPrinter; index 4 gives neither; index 6 gives NeedsPort only.
    r.ForPrinter = SourceIndexUsesPrinter(r.SourceIndex) || r.SourceIndex == 5;
    return r;
}

void ApplyImportRequest(const TImportRequest &aRequest, TPrintoutsSession &aSession)
{
    aSession.FromDate = aRequest.FromDate;
    aSession.ToDate = aRequest.ToDate;
    aSession.FromNo = aRequest.FromNo;
    aSession.ToNo = aRequest.ToNo;
    aSession.FullRange = aRequest.FullRange;
    aSession.OnlyNew = aRequest.OnlyNew;
    aSession.RangeType = aRequest.RangeType;
    aSession.DeviceFolder = aRequest.DeviceFolder;
    // A request with index 0 has no source type, so the session keeps its earlier one.
    if (aRequest.SourceType)
        aSession.SourceType = *aRequest.SourceType;
}

} // namespace pelmar
