// Unit uDailyRecord: a daily record.
#include "core/analysis/DailyRecord.h"
