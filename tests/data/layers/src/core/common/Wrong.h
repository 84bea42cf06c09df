#pragma once
// A helper of the lowest layer that reaches up into the archive: the layer check must refuse it.
#include "core/archive/ArchiveLayout.h"
