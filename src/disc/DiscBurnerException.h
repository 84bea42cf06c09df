// uDiscBurner: the exception of disc mastering and its result-code texts.
#pragma once

#include "core/common/Errors.h"

#include <QList>
#include <QString>

namespace pelmar
{

class EDiscBurnerException : public EPelmarError
{
public:
    using EPelmarError::EPelmarError;

    // Raises for the mastering result codes of the table (0x00040201 too, although it is a success
    // code); any other failure code raises the general "Błąd systemu" text; other success codes pass.
    static void Check(quint32 aErrorCode);
    // The table's text of a code, empty when the code is not in the table.
    static QString CodeMessage(quint32 aErrorCode);
};

// The mastering result codes our recorder backend reports with.
namespace discerr
{
constexpr quint32 OutputBufferTooSmall = 0x00040201;
constexpr quint32 UserCancelled = 0x8004020D;
constexpr quint32 Generic = 0x8004020E;
constexpr quint32 NoMedia = 0x8004020F;
constexpr quint32 BadMediaType = 0x80040210;
constexpr quint32 DeviceInUse = 0x80040212;
constexpr quint32 DeviceNotPresent = 0x80040213;
constexpr quint32 NotSupported = 0x80040214;
constexpr quint32 WriteImageFailed = 0x80040218;
constexpr quint32 DiscFull = 0x8004021C;
constexpr quint32 BadName = 0x8004021D;
constexpr quint32 NoContent = 0x8004021E;
constexpr quint32 NoActiveRecorder = 0x80040220;
constexpr quint32 FileExists = 0x80040224;
constexpr quint32 MediaNotWritable = 0x8004022C;
} // namespace discerr

struct TDiscErrorText {
    quint32 Code;
    const char *Text;
};
// Every code of the table in order, for listings and tests.
const QList<TDiscErrorText> &DiscErrorTexts();

} // namespace pelmar
