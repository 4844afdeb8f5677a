#pragma once
#include "store/store_error.h"

#include <string>

// A whole store written to a new file, on the disk before the call
// returns, nothing left at the new name on failure.
namespace store_detail {
class Connection;
// A byte copy of the file at `from` (its log copied into it) at the new
// name `to`.
bool copyFileBytes(const std::string& from, const std::string& to, StoreError* error);
// How many byte copies this process has tried, those refused at once for
// want of room included: the pace of the keeper's tries, for its tests.
unsigned copiesTried();
// What `from` reads, its log included, as a new file at `to` (VACUUM INTO).
bool vacuumInto(Connection& from, const std::string& to, StoreError* error);
}  // namespace store_detail
