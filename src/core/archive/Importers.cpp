/*
 * Supplies one stateless importer per source type. Each importer answers what its source is
 * (ECopy, CashRegister, FromFolder), how the identity key is read, and which session steps perform
 * the import. ImporterFor keeps one static instance of each class and hands out references, so
 * callers share these instances and never own them. The session holds all the state: an importer
 * calls its reading, transfer and extraction methods in order, and most imports transfer into
 * files first and then run ExtractDataFromFiles.
 */
#include "core/archive/Importers.h"

#include "core/archive/ArchiveLayout.h"
#include "core/archive/PrintoutsSession.h"
#include "core/common/Errors.h"
#include "core/common/TextCodecs.h"

#include <QDir>
#include <QFileInfo>

namespace pelmar
{

TNewDataRange IImporter::NewDataRange(const TPrintoutsSession &) const
{
    // A default-constructed range is the answer of every source that does not narrow "Nowe dane";
    // the fiscal-memory, cache, folder and taxi importers keep it.
    return {};
}

namespace
{

// A card folder is named like the key in 8.3 form: ABC12345.678.
QByteArray FolderKey(const QString &aFolder)
{
    // cleanPath drops a trailing separator so that fileName gives the folder's own name:
    // "D:/card/ABC12345.678/" gives "ABC12345.678", and removing the dot gives "ABC12345678".
    QString name = QFileInfo(QDir::cleanPath(aFolder)).fileName();
    name.remove(u'.');
    // The key is returned as CP1250 bytes, the byte form in which ReadIdentity hands keys to the
    // caller.
    return unicodeToCp1250(name);
}

// --- Files and folders

class TFolderImporter : public IImporter
{
public:
    bool ECopy() const override { return true; }
    bool FromFolder() const override { return true; }
    QByteArray ReadIdentity(TPrintoutsSession &aSession) const override
    {
        return FolderKey(aSession.DeviceFolder);
    }
    void Import(TPrintoutsSession &aSession) const override
    {
        // The files are opened first; extraction works on what OpenDataFromFiles loaded.
        aSession.OpenDataFromFiles();
        aSession.ExtractDataFromFiles();
    }
};

class TFMFolderImporter : public TFolderImporter
{
public:
    bool ECopy() const override { return false; }
    // Fiscal-memory files are only opened, and nothing is extracted from them.
    void Import(TPrintoutsSession &aSession) const override { aSession.OpenDataFromFMFiles(); }
};

class TCardImporter : public TFolderImporter
{
public:
    void Import(TPrintoutsSession &aSession) const override
    {
        // The card's files are copied into the archive first, and extraction runs on the copies.
        aSession.CopyDataFromCardFiles();
        aSession.ExtractDataFromFiles();
    }
};

// --- Fiscal printer

class TPrinterECopyImporter : public IImporter
{
public:
    explicit TPrinterECopyImporter(bool aInternal)
        : FInternal(aInternal)
    {
    }
    // The internal copy is shown as the fiscal memory's window is, though it brings files.
    bool ECopy() const override { return !FInternal; }
    QByteArray ReadIdentity(TPrintoutsSession &aSession) const override
    {
        // The card and the internal copy are both identified by the key the printer reports.
        return aSession.ReadPrinterSourceIdentity();
    }
    TNewDataRange NewDataRange(const TPrintoutsSession &aSession) const override
    {
        // The source type tells the archive lookup which copy the last import came from. FiscalNo,
        // the fiscal state and ExternalData must already be set on the session, which ReadIdentity
        // does before this is asked.
        return PrepareNewDataRange(FInternal ? PrinterInternalCard : SDCardTransmission, aSession.FiscalNo(),
                                   aSession.IsECopy(), aSession.IsFiscal(), aSession.ExternalData);
    }
    void Import(TPrintoutsSession &aSession) const override
    {
        // FInternal selects the internal copy instead of the card; the downloaded report files are
        // extracted afterwards.
        aSession.TransferDataFromPrinter(FInternal);
        aSession.ExtractDataFromFiles();
    }

private:
    bool FInternal;
};

class TPrinterCacheImporter : public TPrinterECopyImporter
{
public:
    TPrinterCacheImporter()
        : TPrinterECopyImporter(false)
    {
    }
    // The cache memory is always read whole, so the e-copy's narrowed range is overridden back to
    // the default.
    TNewDataRange NewDataRange(const TPrintoutsSession &) const override { return {}; }
    // There is no extraction step, because TransferDataFromPrinterCache opens the downloaded file
    // itself.
    void Import(TPrintoutsSession &aSession) const override { aSession.TransferDataFromPrinterCache(); }
};

class TPrinterFMImporter : public IImporter
{
public:
    bool ECopy() const override { return false; }
    QByteArray ReadIdentity(TPrintoutsSession &aSession) const override
    {
        return aSession.ReadPrinterSourceIdentity();
    }
    void Import(TPrintoutsSession &aSession) const override { aSession.OpenDataFromPrinter(); }
};

// --- Cash register

class TCashImporter : public IImporter
{
public:
    // Cash importers share the way the identity is read; ECopy and Import stay pure, so only the
    // three subclasses are ever created.
    bool CashRegister() const override { return true; }
    QByteArray ReadIdentity(TPrintoutsSession &aSession) const override
    {
        return aSession.ReadCashIdentity();
    }
};

class TCashECopyImporter : public TCashImporter
{
public:
    bool ECopy() const override { return true; }
    TNewDataRange NewDataRange(const TPrintoutsSession &aSession) const override
    {
        // The session works out the cash register's new-data range itself.
        return aSession.CashNewDataRange();
    }
    void Import(TPrintoutsSession &aSession) const override
    {
        aSession.TransferDataFromCash();
        aSession.ExtractDataFromFiles();
    }
};

class TCashCacheImporter : public TCashImporter
{
public:
    bool ECopy() const override { return true; }
    // As with the printer cache, the transfer loads the data itself and no extraction follows.
    void Import(TPrintoutsSession &aSession) const override { aSession.TransferDataFromCashCache(); }
};

class TCashFMImporter : public TCashImporter
{
public:
    bool ECopy() const override { return false; }
    void Import(TPrintoutsSession &aSession) const override { aSession.OpenDataFromCash(); }
};

// --- Taxi meter

class TTaxiImporter : public IImporter
{
public:
    bool ECopy() const override { return false; }
    QByteArray ReadIdentity(TPrintoutsSession &aSession) const override
    {
        // The taxi meter has its own identity reading, although its line is prepared like the
        // printer's.
        return aSession.ReadTaxiSourceIdentity();
    }
    void Import(TPrintoutsSession &aSession) const override { aSession.OpenDataFromTaxiDevice(); }
};

} // namespace

// The function-local statics are built on the first call and live until the program ends, so the
// returned references stay valid.
const IImporter &ImporterFor(TSourceTypes aSource)
{
    static const TFolderImporter folder;
    static const TFMFolderImporter fmFolder;
    static const TCardImporter card;
    static const TPrinterECopyImporter printerECopy(false);
    static const TPrinterECopyImporter printerInternal(true);
    static const TPrinterCacheImporter printerCache;
    static const TPrinterFMImporter printerFM;
    static const TCashECopyImporter cashECopy;
    static const TCashCacheImporter cashCache;
    static const TCashFMImporter cashFM;
    static const TTaxiImporter taxi;
    switch (aSource) {
    // SDCard and FMData are folders opened from disk rather than devices read over a line.
    case SDCard:
        return folder;
    case FMData:
        return fmFolder;
    case SDCardFileTransmission:
        return card;
    case SDCardTransmission:
        return printerECopy;
    case PrinterInternalCard:
        return printerInternal;
    case PrinterCacheMemory:
        return printerCache;
    case PrinterFiscalMemory:
        return printerFM;
    case CDCardCashTransmission:
        return cashECopy;
    case CashCacheMemory:
        return cashCache;
    case CashFiscalMemory:
        return cashFM;
    case OrbaTaxiTransmission:
        return taxi;
    }
    // Any source value without a case above ends here.
    throw EPelmarError(QStringLiteral("To źródło danych nie jest obsługiwane"));
}

} // namespace pelmar
