#pragma once
#include <string>

// What kind of failure a store error is, sorted once where SQLite or the
// system reports it (sortStoreFault), so that the programs act on the kind
// and never read SQLite's codes themselves.
enum class StoreFault {
    // Another connection held the lock past the busy wait: trying again
    // later can succeed.
    Busy,
    // The file, its log files, its folder or its disk cannot be written.
    ReadOnly,
    // The disk (or the user's quota) has no room.
    Full,
    // The file or its folder could not be opened or made.
    CannotOpen,
    // Reading or writing the file failed (its log removed, a disk error):
    // a new connection may do.
    Io,
    // SQLite found the file's pages damaged.
    Damaged,
    // The file holds no SQLite database, or its header is damaged.
    NotADatabase,
    // Another program's file, or a newer schema: left as it is.
    NotANoteStore,
    Other,
};

// A store failure as a value: the description and its details, which the
// programs print as "<description>, <details>".
struct StoreError {
    std::string description;
    std::string userInfo;
    StoreFault fault = StoreFault::Other;
    // SQLite's extended result code, and the system's errno behind it: for
    // the log and for sorting within the store.
    int code = 0;
    int systemErrno = 0;

    bool busy() const { return fault == StoreFault::Busy; }
    // Passes once another process lets go of the store, or once a person
    // makes its files or folder readable or writable, or makes room on its
    // disk: worth waiting for.
    bool canPass() const {
        return busy() || fault == StoreFault::ReadOnly || fault == StoreFault::CannotOpen || fault == StoreFault::Full;
    }
};
