#pragma once

// One importer per source of data behind one small interface: what the source is and how it is
// read. The session's OpenData reaches every import through it (and so do the wizard, the
// automatic download and pelmar-cli, which drive a session); a new device is one more class.

#include "core/archive/SourceTypes.h"

#include <QByteArray>

namespace pelmar
{

class TPrintoutsSession;
struct TNewDataRange;

class IImporter
{
public:
    virtual ~IImporter() = default;
    // The window shows electronic copy: its caption, the folder kind, its tabs.
    virtual bool ECopy() const = 0;
    // Read from a cash register.
    virtual bool CashRegister() const { return false; }
    // Read from an opened folder, whose name gives the key.
    virtual bool FromFolder() const { return false; }
    // The device's key as read (from the device or the folder's name), the fiscal state set on
    // the session; the caller checks the key.
    virtual QByteArray ReadIdentity(TPrintoutsSession &aSession) const = 0;
    // "Nowe dane": the range after what the archive holds (the whole range when it tells
    // nothing; a fiscal memory is always read whole).
    virtual TNewDataRange NewDataRange(const TPrintoutsSession &aSession) const;
    // The reading itself, into the archive and the list of files; the range is settled.
    virtual void Import(TPrintoutsSession &aSession) const = 0;
};

// The importer of a source; EPelmarError for a value no source has.
const IImporter &ImporterFor(TSourceTypes aSource);

} // namespace pelmar
