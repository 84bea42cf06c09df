// The fiscal-memory commands of TFPrinter and the decoding of their answers into RFMRecord.
#pragma once

#include "core/common/Errors.h"
#include "core/formats/FMRecord.h"

#include <QByteArray>

namespace pelmar
{

// A record whose checksum digits are missing or wrong: it must not be stored.
PELMAR_DECLARE_ERROR(EFMChecksumError, EPelmarError)

// Command bodies (before framing). aVersionEx picks the prefix pair "25"/"26", "52"/"62",
// "53"/"63", "54"/"64".
QByteArray FMPositionByDateBody(const QByteArray &aYear, const QByteArray &aMonth, const QByteArray &aDay,
                                const QByteArray &aHour, const QByteArray &aMinute, const QByteArray &aSecond,
                                int aVersionEx);
QByteArray FMPositionByNumberBody(const QByteArray &aNumber, int aVersionEx);
QByteArray FMNextRecordBody(bool aNewMacedonianVersion);

// XOR of the bytes, starting from 255.
quint8 FMChecksum(QByteArrayView aBody);

// The kind a record code gives; aBody decides the two codes whose variant is told by the count
// of ';' and aPharmacyFlag the code 34.
TFMRecordType FMRecordKind(int aCode, const QByteArray &aBody, const QByteArray &aPharmacyFlag);

// Decodes one answer (ESC "P" body checksum ESC "\") into aRecord, field by field; fields the
// kind does not carry keep their values, so callers pass a fresh record. The checksum is checked
// before anything is decoded and also when nothing follows the fields: EFMChecksumError with
// "Błędna suma kontrolna (jest XX a powinno być YY)."; an answer that is not a whole frame or
// does not start with a decimal code, and a non-number where a number is needed, raise
// EConvertError.
void DecodeFMRecord(const QByteArray &aAnswer, RFMRecord &aRecord);

} // namespace pelmar
