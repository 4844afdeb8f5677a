#pragma once
#include "store/note_store_container.h"

// The connection's wait for another process's lock for one call, put back
// afterwards.
class BusyWaitFor {
public:
    BusyWaitFor(NoteStoreContainer& store, int milliseconds) : store_(store), previous_(store.busyWait()) {
        store_.setBusyWait(milliseconds);
    }
    ~BusyWaitFor() { store_.setBusyWait(previous_); }
    BusyWaitFor(const BusyWaitFor&) = delete;
    BusyWaitFor& operator=(const BusyWaitFor&) = delete;

private:
    NoteStoreContainer& store_;
    int previous_;
};
