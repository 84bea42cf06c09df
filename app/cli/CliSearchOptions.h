#pragma once

#include "Cli.h"

#include "core/archive/ReceiptSearch.h"

namespace pelmar::cli
{

// The search criteria options shared by "receipts" and "search": --printout A-B, --doc A-B,
// --type, --text, --ptu, --item NAME[:RATE]..., --all-items, --storno, --from D[ G], --to D[ G].
QMap<QString, TArgs::TKind> SearchOptions();
// The criteria as the search panel would hold them.
TSearchCriteria SearchCriteriaFromArgs(const TArgs &aArgs);
extern const char *const SearchOptionsSynopsis;

} // namespace pelmar::cli
