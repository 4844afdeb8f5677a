#pragma once
#include "store/store_error.h"

#include <atomic>
#include <string>
#include <vector>

namespace store_detail {

// The tables made from the notes alone (search copies, what waits to be
// folded, what an upgrade left to do). Damage there costs nothing that
// cannot be made again: the damaged ones are dropped from the schema (a
// damaged table cannot be dropped the usual way), made anew empty, and
// every note is listed to be folded for search again and folded. Returns the names of
// the tables made again; empty when none was damaged or on failure
// (*error set). `stop`, when given, is heeded while the tables are checked
// and while the file is copied after, never while the schema changes: the
// work ends there, with the tables as they were or as remade.
std::vector<std::string> remakeDamagedDerivedTables(const std::string& path, StoreError* error,
                                                    const std::atomic<bool>* stop = nullptr);

}  // namespace store_detail
