#pragma once
#include "store/store_error.h"

#include <string>

namespace store_detail {

// Where a new store's bytes are written before the file takes the path.
enum class NewFileName {
    None,       // a file with no name in the folder, where its file system has them
    Temporary,  // a name of its own beside the path, gone once the path is taken
};

// Makes a new, empty note store at `path` (where a link there leads) whole:
// its schema is written apart from the path in the same folder, put on the
// disk, and only then does the file take the path, never replacing one. So
// no program ever finds an empty file at the path, which it could not tell
// from a file that is no note store. True once a file stands at the path:
// the one made, or one that took it first (to be opened as it is); false
// with *error when none could be made, nothing left behind. `first` is
// tried first; a file system without files with no name takes the second.
bool makeWholeStoreAt(const std::string& path, StoreError* error, NewFileName first = NewFileName::None);

}  // namespace store_detail
