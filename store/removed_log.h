#pragma once
#include "store/store_error.h"
#include "store/store_file_identity.h"

#include <functional>
#include <string>

namespace store_detail {

// Copies the open connection's log into its file and empties it, before
// another connection opens the store at `path`. That connection shares
// this one's log index (the -shm, still at the path). When the log was
// removed by hand, the index may count saves that are only in the removed
// log, still open here: the new connection would look for them in an
// empty log of its own (I/O errors) and write after a hole that a
// checkpoint copies into the file as pages. So while a removed log cannot
// be emptied (another program reads an older state), false, *error busy.
// Once emptied, the index is recorded with no log, so that the connections
// that waited for it (left_log_files.h) open with it. `emptyLog` runs the
// TRUNCATE checkpoint through a connection that has the removed log open
// (the open one, or its log copier's); true once it went through.
bool emptyLogBeforeReopening(const std::function<bool()>& emptyLog, const StoreFileIdentity& opened,
                             const std::string& path, StoreError* error);

}  // namespace store_detail
