#pragma once
#include "store/store_error.h"

#include <optional>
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
// whose id `into` lacks is added; for an id both hold, the note of `from` is
// taken when it was modified as late or later and differs in any field (a
// title, language or pin changed without a new modified_at included), and
// its text comes over as a note of its own when `into`'s was modified later
// with other text: older never goes over newer, and no words are lost.
// Nothing is deleted. Then reads back that every note of `from` is in
// `into`, as new or newer, and that what was brought reads the same in
// every field.
// With Rows::KeepThose, for a file that shares no note with `into`: the
// rows of `into` move past every row of `from`, whose notes come over under
// their own rows and revisions, so that a program reading `from` goes on
// with the rows it holds.
enum class Rows { Choose, KeepThose };
MergeOutcome mergeNotesFrom(Connection& into, const std::string& from, MergeCount* count, StoreError* error,
                            Rows rows = Rows::Choose);

// Whether `store` holds a note (by id) that the note store file at `other`
// holds too: a copy of that store (a backup), not one made apart from it.
std::optional<bool> sharesNotesWith(Connection& store, const std::string& other, StoreError* error);
}  // namespace store_detail
