#pragma once
#include <string>

namespace store_detail {

// One program at a time looks at the log files beside a store and acts on
// what it found: another's opening between a look and a move would make
// the log moved its own live one. Held on the store's folder (flock), never
// on a file SQLite locks: a descriptor of one closed here would drop the
// locks a connection of this process holds on it. Waits a moment for
// another holder; mayLook() is false when it did not let go by then.
class LogsLookLock {
public:
    explicit LogsLookLock(const std::string& storeFile);
    ~LogsLookLock();
    LogsLookLock(const LogsLookLock&) = delete;
    LogsLookLock& operator=(const LogsLookLock&) = delete;
    bool mayLook() const { return mayLook_; }

private:
    int folder_ = -1;
    bool mayLook_ = false;
};

}  // namespace store_detail
