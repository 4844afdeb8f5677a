#pragma once
#include <cstdint>
#include <memory>
#include <string>

struct sqlite3_file;

namespace store_detail {

// A read of a file that a connection of this process may have open. A lock
// this process holds on a file goes with the first descriptor of it that
// closes, whichever that is: a descriptor of the store opened and closed
// by hand would let another program take the store for no longer open,
// checkpoint it and remove its log under the open connection. So a file
// known by name is read through SQLite's own file layer, which keeps one
// record per file and holds back the close of a descriptor while a
// connection holds a lock on it; one known only by a descriptor of this
// process ("/proc/self/fd/<n>", the open file removed from its path) is
// read through that descriptor, which is never closed here.
class LockSafeRead {
public:
    // Nothing (errno set) when it cannot be opened.
    static std::unique_ptr<LockSafeRead> open(const std::string& path);
    ~LockSafeRead();
    LockSafeRead(const LockSafeRead&) = delete;
    LockSafeRead& operator=(const LockSafeRead&) = delete;

    // Its length in bytes; -1 (errno set) when it cannot be told.
    std::int64_t size();
    // Reads `length` bytes at `offset`: false (errno set) on a failure or
    // when the file ends before them.
    bool read(void* into, int length, std::int64_t offset);
    // The descriptor read when the file is known only by one of this
    // process ("/proc/self/fd/<n>"); -1 when it is read through SQLite.
    int descriptor() const { return borrowed_; }

private:
    LockSafeRead() = default;
    sqlite3_file* file() const;
    std::unique_ptr<char[]> sqliteFile_;  // opened by SQLite
    bool opened_ = false;
    int borrowed_ = -1;  // a descriptor of this process's own
};

}  // namespace store_detail
