#pragma once
#include "store/store_file_identity.h"

#include <optional>
#include <sys/types.h>

namespace store_detail {

// Whether a process other than this one holds a lock on byte `byte` of
// `file`, read from the kernel's table of locks (/proc/locks) without
// opening the file: a descriptor of it opened and closed here would drop
// every lock this process holds on it, those a connection of SQLite takes
// meanwhile on another thread among them. Nothing when the table cannot be
// read.
std::optional<bool> lockedByAnotherProcess(const FileId& file, off_t byte);

}  // namespace store_detail
