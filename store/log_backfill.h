#pragma once
#include <optional>
#include <string>

namespace store_detail {

// Whether the log `log` holds saves its file lacks, as its index `index`
// (the -shm beside it, left by the last connection) counts them: true when
// some committed frames were never copied into the file, false when every
// one was. Nothing when the index does not describe this log (another
// log's, cut, never written, or of another SQLite version), which SQLite
// would rebuild rather than trust.
std::optional<bool> logHoldsSavesBeyondItsFile(const std::string& log, const std::string& index);

}  // namespace store_detail
