// Unit uDailyRecord: a daily record.
#pragma once

#include "core/formats/FMRecord.h"

namespace pelmar
{

// One input record of the report formatter; holds its own copy.
class TFiscalRecord
{
public:
    explicit TFiscalRecord(RFMRecord aFMRecord)
        : FMRecord(std::move(aFMRecord))
    {
    }

    RFMRecord FMRecord;
};

} // namespace pelmar
