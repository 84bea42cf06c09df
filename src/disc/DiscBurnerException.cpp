/*
 * Maps numeric disc error codes to fixed English texts and turns a code into an exception. Check
 * throws with the listed text, or with a Polish system-error message for an unlisted code that has
 * its top bit set, and returns quietly for any other code. DiscErrorTexts exposes the same table
 * to callers.
 */
#include "disc/DiscBurnerException.h"

namespace pelmar
{

namespace
{

// The texts are the mastering service's own and are shown as they are.
const QList<TDiscErrorText> kTexts = {
    {0x00040201, "The output buffer is too small."},
    {0x8004020B, "A call to IDiscMaster::Open has not been made."},
    {0x8004020C, "A recorder object has not been initialized."},
    {0x8004020D, "The user canceled the operation."},
    {0x8004020E, "A generic error occurred."},
    {0x8004020F, "There is no disc in the device."},
    {0x80040210, "The media is not a type that can be used."},
    {0x80040211, "The recorder does not support any properties."},
    {0x80040212, "The device cannot be used or is already in use."},
    {0x80040213, "The device is not present or has been removed."},
    {0x80040214, "The recorder does not support an operation."},
    {0x80040215, "The drive interface could not be initialized for writing."},
    {0x80040216, "The drive interface could not be initialized for closing."},
    {0x80040217, "An error occurred while enabling/disabling file system access or during auto-insertion "
                 "detection."},
    {0x80040218, "An error occurred while writing the image file."},
    {0x80040219, "An error occurred while trying to read disc data from the device."},
    {0x8004021A, "An audio track is not open for writing."},
    {0x8004021B, "An open audio track is already being staged."},
    {0x8004021C, "The disc cannot hold any more data."},
    {0x8004021D, "The application tried to add a badly named element to a disc."},
    {0x8004021E, "The staged image is not suitable for a burn. It has been corrupted or cleared and has no "
                 "usable content."},
    {0x8004021F,
     "An active format master has not been selected using  IDiscMaster::SetActiveDiscMasterFormat."},
    {0x80040220, "An active disc recorder has not been selected using  IDiscMaster::SetActiveDiscRecorder."},
    {0x80040221,
     "A call to IJolietDiscMaster has been made when  IRedbookDiscMaster is the active format, or "
     "vice versa. To use a different format, change the format and clear the image file contents."},
    {0x80040222,
     "A call to IDiscMaster::Open has already been made against this object by your application."},
    {0x80040223, "The IMAPI multi-session disc has been removed from the active recorder."},
    {0x80040224, "The file to add is already in the image file and the overwrite flag was not set."},
    {0x80040225, "Another application is already using the IMAPI stash file required to stage a disc image. "
                 "Try again later."},
    {0x80040226, "Another application is already using this device, so IMAPI cannot access the device."},
    {0x80040227, "Content streaming was lost; a buffer under-run may have occurred."},
    {0x80040228, "The stash is located on a compressed volume and cannot be read."},
    {0x80040229, "The stash is located on an encrypted volume and cannot be read."},
    {0x8004022A, "There is not enough free space to create the stash file on the specified volume."},
    {0x8004022B, "The selected stash location is on a removable media."},
    {0x8004022C, "The media cannot be written to."},
    {0x8004022D, "The track is not big enough."},
    {0x8004022E, "Attempt to create a bootable image on a non-blank disc."},
};

} // namespace

// Check and CodeMessage search this same table, so a listed code has the same text wherever it is
// shown.
const QList<TDiscErrorText> &DiscErrorTexts()
{
    return kTexts;
}

QString EDiscBurnerException::CodeMessage(quint32 aErrorCode)
{
    // The search is linear. The texts are plain ASCII, so Latin-1 decoding leaves them unchanged,
    // and an unknown code gives an empty string, which Check reads as not listed.
    for (const TDiscErrorText &t : kTexts)
        if (t.Code == aErrorCode)
            return QString::fromLatin1(t.Text);
    return {};
}

void EDiscBurnerException::Check(quint32 aErrorCode)
{
    const QString text = CodeMessage(aErrorCode);
    // A listed code throws even when its top bit is clear, as 0x00040201 does.
    if (!text.isEmpty())
        throw EDiscBurnerException(text);
    // An unlisted code with the top bit set throws with its value as upper-case hex, so 0x80041234
    // gives "Błąd systemu (0x80041234)". An unlisted code without that bit, such as 0, returns
    // without throwing.
    if (aErrorCode & 0x80000000u)
        throw EDiscBurnerException(
            QStringLiteral("Błąd systemu (0x%1)")
                .arg(QString::number(aErrorCode, 16).toUpper().rightJustified(8, u'0')));
}

} // namespace pelmar
