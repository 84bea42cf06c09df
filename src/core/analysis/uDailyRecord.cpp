#include "uDailyRecord.h"
