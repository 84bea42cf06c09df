#pragma once

#include "core/common/PelmarTypes.h"
#include "core/formats/FMRecord.h"

#include <QByteArray>

#include <functional>

namespace pelmar
{

// What an import session needs from a taxi meter. The device library implements it over the
// printer driver's line. Failures raise EPelmarError descendants whose message is the text for
// the user.
class ITaxiLink
{
public:
    virtual ~ITaxiLink() = default;

    virtual void Reset() = 0;
    virtual QByteArray ReadUniqueNo() = 0; // empty when the meter gave none
    virtual QByteArray ReadNip() = 0;
    virtual bool IsFiscal() = 0;
    virtual QByteArray ReadVersion() = 0; // empty when the meter gave none

    // Asks for the fiscal memory from report aFromNo, or from 00:00 of aFromDate's day, and hands
    // every record to aOnRecord in the meter's order; aOnRecord returns false to end the reading
    // (the meter is sent EOT). Ends normally when the meter sends EOT after at least one record.
    // Raises on NAK, on EOT before any record, on a damaged answer and on silence, so a reading
    // that did not finish is never taken for a whole one.
    virtual void ReadFiscalMemory(bool aByDate, int aFromNo, TDateTime aFromDate,
                                  const std::function<bool(const RFMRecord &)> &aOnRecord) = 0;
};

} // namespace pelmar
