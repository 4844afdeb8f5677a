#pragma once
#include "store/store_error.h"

namespace store_detail {

class Connection;

// The schema version this build writes; older files are migrated on open,
// newer ones refused.
inline constexpr int kNoteSchemaVersion = 4;
// "Quil": marks the file as ours, so another program's SQLite file is
// never mistaken for an empty note store.
inline constexpr int kApplicationId = 0x5175696C;

// Bounds of the write-ahead log: copied back into the file (on a thread of
// its own, log_checkpointer.h) when it grows past the first, cut back to
// the second when it starts over. The second lies above the first
// plus a long save, so a log that starts over writes into the blocks it
// already has instead of having the file system find new ones on every
// key (a fifth of a keystroke's time in a 2 MB note); the idle catch-up
// still empties it once typing stops.
inline constexpr long long kWalCheckpointBytes = 32 << 20;
inline constexpr long long kWalKeptBytes = 40 << 20;

// Makes the connection's file a usable note store: a new empty file gets the
// schema, a note store of this or an older version is accepted (and brought
// up to date), anything else is refused without being written to.
bool prepareNoteStore(Connection& connection, StoreError* error);

// How a connection that writes the store flushes and bounds the log; every
// connection that may start the log anew has them.
bool applyLogRules(Connection& connection, StoreError* error);

// Writes the schema of a new note store into `empty`, a database that holds
// nothing yet.
bool createNoteSchema(Connection& empty, StoreError* error);

}  // namespace store_detail
