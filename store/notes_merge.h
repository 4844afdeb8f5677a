#pragma once
#include "store/store_error.h"

#include <atomic>
#include <string>

namespace store_detail {

class Connection;

struct MergeCount {
    int added = 0;    // notes `into` lacked
    int updated = 0;  // notes it held older
    int shared = 0;   // notes (by id) both held before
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
// A note `into` holds already as `from` holds it (a merge repeated after
// a kill) is not added again, with an id or without.
// With Rows::KeepThose (the window's open file merged into the store at
// its path): the rows of `into` move past every row of `from`, whose notes
// come over under their own rows and revisions, and a note both hold takes
// the row it has in `from`, so that a program reading `from` goes on with
// the rows it holds; its revision is raised where the note stays otherwise.
// `stop` set ends it undone (NotDone).
enum class Rows { Choose, KeepThose };
MergeOutcome mergeNotesFrom(Connection& into, const std::string& from, MergeCount* count, StoreError* error,
                            Rows rows = Rows::Choose, const std::atomic<bool>* stop = nullptr);

}  // namespace store_detail
