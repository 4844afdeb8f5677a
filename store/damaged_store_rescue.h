#pragma once
#include "store/store_error.h"

#include <optional>
#include <string>

// What became of a damaged store that was kept aside.
struct StoreRescue {
    std::string keptAt;   // where the damaged file is now
    int moved = 0;        // notes read from it and saved in the new store
    int unreadable = 0;   // notes it is known to hold that could not be read
    int unsaved = 0;      // notes read from it that the new store did not take
    std::string unsavedWhy;  // why, in words, when any
};

// Moves the damaged store at `path` aside, renamed "<name> (damaged <date
// time>)" in the same folder with its log files, never replacing or deleting
// any file; makes a new store at `path` and saves in it every note that can
// still be read from the damaged one: row by row, so that a damaged page
// costs only the notes on it, a note whose row is lost being taken from the
// order index and its chunks when those still read, and a header that is
// garbage being mended in a copy. The kept file and its log are only read,
// never written. Nothing when the file
// could not be moved aside or the new store not made (*error set); the
// damaged file then stays at `path`.
std::optional<StoreRescue> rescueDamagedStore(const std::string& path, StoreError* error);
