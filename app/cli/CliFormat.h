#pragma once

#include "core/common/PelmarTypes.h"

#include <QString>

namespace pelmar::cli
{

// A date-time of a listing: dd-mm-yyyy hh:nn, empty for the zero date ("00-00-0000 00:00").
QString ListDateTime(TDateTime aValue);

} // namespace pelmar::cli
