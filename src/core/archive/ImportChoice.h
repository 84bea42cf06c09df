// The import wizard's choices without widgets (VEDRASelectSourceForms): the page flow, the
// choice index and its source type, the range handed to the printouts session.
#pragma once

#include "core/archive/PrintoutsSession.h"
#include "core/archive/SourceTypes.h"
#include "core/common/PelmarTypes.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace pelmar
{

// The wizard's pages in their order; the value is the page's id.
enum TImportPage : int {
    ipSelectDeviceType = 0,
    ipSelectDataType,
    ipSelectPort,
    ipSelectDir,
    ipSelectUniqueID,
    ipSelectRange,
    ipSelectDateRange,
    ipSelectNoRange,
    ipExecute,
    ipPageCount
};

enum TImportDevice : int { idvPrinter = 0, idvCashRegister, idvTaxi, idvCardReader };
enum TImportData : int { idtECopy = 0, idtFiscalMemory, idtCache, idtInternalCopy };

// The range options as ImportRangeType stores them.
enum TImportRange : int { irByDates = 1, irByNumbers = 2, irNewData = 3, irAll = 4 };

// A stored ImportRangeType as an option; anything outside 1..4 is "Wszystko".
TImportRange ImportRangeFromConfig(int aStored);

// The choice index: 3 printer e-copy, 1 printer fiscal memory, 9 internal copy, 7 printer cache,
// 6 cash e-copy, 2 cash fiscal memory, 8 cash cache, 5 taxi, 4 card reader; 0 for no device.
int SourceIndexOf(std::optional<TImportDevice> aDevice, TImportData aData);
// The source type of a choice index; none for 0 or an unknown index.
std::optional<TSourceTypes> SourceTypeOfIndex(int aIndex);
// Whether an import of this index goes through the printer driver (else the cash register's).
bool SourceIndexUsesPrinter(int aIndex);

// Which pages are enabled as the user moves forward; Next goes to the next enabled page.
class TImportPageFlow
{
public:
    TImportPageFlow() { FEnabled.fill(true); }

    bool Enabled(TImportPage aPage) const { return FEnabled[aPage]; }
    void SetEnabled(TImportPage aPage, bool aOn) { FEnabled[aPage] = aOn; }
    // The next enabled page after aFrom, or -1 after the last one.
    int NextPage(int aFrom) const;

    // Next on the device page: the port page never shows; the data, number and folder pages
    // as the device needs them.
    void LeaveDeviceTypePage(TImportDevice aDevice);
    // Next on the data page: the cache goes straight to the last page.
    void LeaveDataTypePage(TImportData aData);
    // The range page's rules, on showing it and on every click of its options.
    void RangeChosen(TImportRange aRange);
    // "Nowe dane" only where there is a data kind to choose and it is not the fiscal memory.
    bool NewDataAllowed(TImportData aData) const;
    // Next (a further page to fill) rather than Finish on the range page.
    static bool RangeHasNextPage(TImportRange aRange) { return aRange == irByDates || aRange == irByNumbers; }

private:
    std::array<bool, ipPageCount> FEnabled{};
};

// A port list entry's port name: the text up to the first blank.
QString PortNameOf(const QString &aText);

// An "Inny" unique number can be used only with exactly 11 characters.
bool IsOtherUniqueNoComplete(const QString &aText);

// Device folders on a card or in a data folder: sub-folders named like "????????.???" (the
// unique number in eight-plus-three form), one level deep, sorted, as full paths.
QStringList FindDeviceFolders(const QString &aFolder);

// A mounted volume as the folder page lists it.
struct TVolume {
    QString Name;     // the volume's label
    QString RootPath; // its mount point
};
// The volume of the maker's memory card: its label or mount point contains "KRVECOPY"; -1 when
// none does.
int FindCardVolume(const QList<TVolume> &aVolumes);

// Everything the wizard's pages say about one import.
struct TImportChoice {
    std::optional<TImportDevice> Device = idvPrinter;
    TImportData Data = idtECopy;
    TImportRange Range = irAll;
    bool OtherUniqueNo = false;
    QString UniqueNo;     // the "Inny" number
    QString DeviceFolder; // the card reader's device folder
    TDateTime FromDate = 0;
    TDateTime ToDate = 0;
    QString FromNoText = QStringLiteral("0");
    QString ToNoText = QStringLiteral("2143");
};

// The session's fields for a choice: range, source type, device folder.
struct TImportRequest {
    int SourceIndex = 0;
    std::optional<TSourceTypes> SourceType;
    TDateTime FromDate = 0;
    TDateTime ToDate = 0;
    int FromNo = FirstReportNumber;
    int ToNo = LastReportNumber;
    bool FullRange = false;
    bool OnlyNew = false;
    eRangeType RangeType = rtFromNumber;
    QString DeviceFolder;
    // Whether the drivers are prepared first (not for the card reader), and for which one (the
    // printer's line also carries the taxi meter).
    bool NeedsPort = false;
    bool ForPrinter = false;
};
TImportRequest MakeImportRequest(const TImportChoice &aChoice);
// Copies a request into a session (SourceType only when the request has one).
void ApplyImportRequest(const TImportRequest &aRequest, TPrintoutsSession &aSession);

} // namespace pelmar
