#pragma once
#include "store/store_error.h"

#include <string>

// Small operations on a store's files and folders, their failures told as
// store errors.
namespace store_detail {
// A failed file operation on `path` as a store error, sorted by its errno.
StoreError fileError(const std::string& what, const std::string& path, int cause);
// The folder `path` names its file in: "." for a bare name.
std::string folderOf(const std::string& path);
// The open file's log cannot be emptied into it while another program
// reads older frames of it: a step waits for the next look.
StoreError logStillRead(const std::string& path);
bool isFolder(const std::string& path);
// Removes a copy of the store with whatever SQLite left beside it.
void removeWithLogs(const std::string& path);
}  // namespace store_detail
