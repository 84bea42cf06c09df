#include "core/analysis/Summary.h"
