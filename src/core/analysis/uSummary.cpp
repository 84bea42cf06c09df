#include "uSummary.h"
