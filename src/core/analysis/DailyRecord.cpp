#include "core/analysis/DailyRecord.h"
