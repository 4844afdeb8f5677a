#pragma once
#include "store/store_error.h"

namespace store_detail {

class Connection;

// Brings the folded copies of the notes listed as pending up to date: reads
// and folds them holding no write lock, then writes those whose note has not
// changed meanwhile. Cheap when nothing is pending.
bool refreshSearchCopies(Connection& connection, StoreError* error);

}  // namespace store_detail
