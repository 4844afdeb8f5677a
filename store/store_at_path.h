#pragma once
#include "store/sqlite_db.h"
#include "store/store_error.h"
#include "store/store_file_identity.h"

#include <memory>
#include <string>

namespace store_detail {

// How a connection opens the store at its path.
struct OpenRule {
    // Milliseconds a statement waits for another process's lock.
    int busyWait = 5000;
    // The file the path must hold: another file there (or none) is not
    // opened. Without it, whatever store is there.
    const FileId* expected = nullptr;
    // With no file at the path, a new store is made there, whole before it
    // takes the path (whole_new_store.h). Only the owners
    // of the store make one: the window at its start, the helper at a
    // capture. A connection of theirs that helps (a log copy, upkeep, a
    // repair) never does.
    bool makeWhenAbsent = false;
    // Checked to be a note store and brought up to date (a helper's
    // connection to a file already checked needs not).
    bool prepare = true;
};

// The one way a connection of either program opens the store at its path:
// the window's and the helper's, and those of their log copy, upkeep,
// repair and keeper. Opened only while the path held one file from before
// the opening to after it (a file that took the path meanwhile would pass
// for the one opened), and never with log files beside it that are another
// file's (left_log_files.h): those make it wait while a program holds them,
// and are kept aside otherwise. Records whose log files are there once
// open; `identity` (may be null) is the file opened.
std::unique_ptr<Connection> openStoreAt(const std::string& path, const OpenRule& how,
                                        StoreFileIdentity* identity, StoreError* error);

// A connection to the file at `path` that waits `busyWait` ms for another
// process's lock, its file checked and brought up to date: for files of
// the keeper's own (a store kept beside a link), not for the store's path.
std::unique_ptr<Connection> openPreparedAt(const std::string& path, int busyWait, StoreError* error);

// openStoreAt for the store already there: with `expected`, that file.
std::unique_ptr<Connection> openRememberingAt(const std::string& path, int busyWait, StoreFileIdentity* identity,
                                              StoreError* error, const StoreFileIdentity* expected = nullptr);

}  // namespace store_detail
