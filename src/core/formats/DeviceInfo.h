// Unit QDXDeviceInfo: the device description device.xml.
#pragma once

#include <QByteArray>
#include <QString>

namespace pelmar
{

// How a device's reports are rebuilt from its stored records; kept in "device.xml" beside them.
class TDeviceInfo
{
public:
    QByteArray NIP; // Windows-1250, as the device printed it
    bool HasInvoices = false;
    bool HasTotals = false;
    qint32 LineLen = 0;
    bool TaxiVersion = false;
    bool PharmacyVersion = false;
    bool NewCalcTax = false;

    // Writes all seven values, creating missing folders; false when the file could not be
    // written (the previous file then stays as it was). Never raises.
    bool SaveToFile(const QString &aFileName) const;
    // False when the file is missing or not XML, with the fields unchanged. A value that does not
    // convert to its field's type raises EConvertError, also with the fields unchanged.
    bool LoadFromFile(const QString &aFileName);

    bool operator==(const TDeviceInfo &) const = default;
};

// The attribute forms of the file: Booleans as "true"/"false" or a number, integers in decimal.
bool DeviceInfoStrToBool(const QString &aText);
qint32 DeviceInfoStrToInt(const QString &aText);

} // namespace pelmar
