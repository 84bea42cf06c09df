/*
 * Formats listing date-times and turns the zero value into an empty string.
 */
#include "CliFormat.h"

#include "core/common/DateTimeUtils.h"

namespace pelmar::cli
{

QString ListDateTime(TDateTime aValue)
{
    return aValue == 0 ? QString() : FormatFiscalDateTime(aValue);
}

} // namespace pelmar::cli
