#pragma once
#include "store/store_error.h"

namespace store_detail {

class Connection;

// The schema version this build writes; older files are migrated on open,
// newer ones refused.
inline constexpr int kNoteSchemaVersion = 1;

// Bounds of the write-ahead log: checkpointed when it grows past the first,
// cut back to the second when it starts over.
inline constexpr long long kWalCheckpointBytes = 4 << 20;
inline constexpr long long kWalKeptBytes = 4 << 20;

// Makes the connection's file a usable note store: a new empty file gets the
// schema, a note store of this or an older version is accepted (and brought
// up to date), anything else is refused without being written to.
bool prepareNoteStore(Connection& connection, StoreError* error);

}  // namespace store_detail
