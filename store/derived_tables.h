#pragma once
#include "store/store_file_identity.h"
#include "store/store_error.h"

#include <atomic>
#include <string>
#include <vector>

namespace store_detail {

class Connection;

// The tables made from the notes alone (search copies, what waits to be
// folded, what an upgrade left to do). Damage there costs nothing that
// cannot be made again: the damaged or missing ones are replaced by new
// empty ones in one transaction (a damaged table cannot be dropped the usual
// way), every note is listed to be folded for search again and folded, and
// the file is copied without the pages the damaged tables left behind.
// Nothing is written while the notes' own tables do not read whole: such a
// file waits for the user's word (damaged_store_rescue.h). A repair cut
// after its transaction (a kill, `stop`) is finished by the next call.
// Returns the names of the tables made again; empty when none was damaged
// or on failure (*error set). `stop`, when given, is heeded while the
// tables are checked, folded and copied, never inside the transaction.
// It opens only the file `expected` names, when given, and never makes one.
std::vector<std::string> remakeDamagedDerivedTables(const std::string& path, StoreError* error,
                                                    const std::atomic<bool>* stop = nullptr,
                                                    const FileId* expected = nullptr);

// The repair's one transaction alone, as a cut leaves it: `damaged` made
// again empty, every note listed to be folded, and the copy that drops the
// pages no table owns listed as still to do.
bool replaceDerivedTables(Connection& connection, const std::vector<std::string>& damaged, StoreError* error);

// Whether a repair was cut before its copy ended: the file holds pages no
// table owns until remakeDamagedDerivedTables finishes it.
bool repairLeftUnfinished(Connection& connection);

// Whether every page of the notes' own tables and their indexes reads and
// every index entry matches a row; false with *error (Damaged) naming what
// does not.
bool notesReadWhole(Connection& connection, StoreError* error, const std::atomic<bool>* stop = nullptr);

}  // namespace store_detail
