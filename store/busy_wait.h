#pragma once
#include "store/store_error.h"

class NoteContext;

namespace store_detail {

class Connection;

// How long one statement of this connection waits for another process's
// write lock before it gives up with a busy error. The lock is tried every
// millisecond, so a writer that takes it back at once still leaves gaps.
void setBusyWait(Connection& connection, int milliseconds);

// A different busy wait for one scope: 0 for work that is simply skipped
// while another process writes.
class ScopedBusyWait {
public:
    ScopedBusyWait(Connection& connection, int milliseconds);
    ~ScopedBusyWait();
    ScopedBusyWait(const ScopedBusyWait&) = delete;
    ScopedBusyWait& operator=(const ScopedBusyWait&) = delete;

private:
    Connection& connection_;
    int previous_;
};

}  // namespace store_detail

// Saves, and while the store stays busy saves again, for as long as
// another writer holds the lock. Other failures end the attempt.
bool saveWaitingWhileBusy(NoteContext& context, StoreError* error);
