#pragma once
#include "store/store_error.h"

#include <string>

namespace store_detail {

class Connection;

struct MergeCount {
    int added = 0;    // notes `into` lacked
    int updated = 0;  // notes it held older
};

enum class MergeOutcome {
    NotDone,      // nothing was changed (*error says why)
    Done,         // every note of `from` reads back from `into`
    NotReadBack,  // written, but some did not read back (*error says how many)
};

// Brings every note of the note store file at `from` into the store `into`
// has open, in one transaction, with their chunks and search copies: a note
// whose id `into` lacks is added; for an id both hold, the one modified
// later is kept, so older text never goes over newer. Then reads back that
// every note of `from` is in `into`, as new or newer, and what was brought
// with the same text.
MergeOutcome mergeNotesFrom(Connection& into, const std::string& from, MergeCount* count, StoreError* error);

}  // namespace store_detail
