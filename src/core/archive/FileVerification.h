#pragma once

#include <QByteArray>
#include <QString>

namespace pelmar
{

// What the printer is given to check a whole electronic-copy file: the printout data, the
// control code that follows it and the file's own unique number.
struct TFileVerificationData {
    QByteArray Data;
    QByteArray HashCode;
    QByteArray UniqueNo;
};

// Reads aFileName for the printer's check. The data's place and size come from the header and
// are checked against the file before anything is taken. Raises EPelmarError with the text for
// the user ("Błędny plik lub brak dostępu" when the header or the sizes are wrong).
TFileVerificationData ReadFileForVerification(const QString &aFileName);

// The unique number as the printer takes it: trimmed, every blank removed. Valid only when it
// has exactly 11 characters.
QByteArray CompactUniqueNo(const QByteArray &aText);
bool IsValidUniqueNo(const QByteArray &aCompact);

} // namespace pelmar
