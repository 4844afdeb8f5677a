#pragma once
#include "store/note_context.h"
#include "store/store_error.h"

#include <memory>
#include <string>

namespace store_detail {
class Connection;
class LogCheckpointer;
class NoteTextCache;
class StoreUpkeep;
}

// The note store file shared by the main application and the clipboard
// helper. Opening checks that the file is a note store of a version this
// build understands; any other file is refused and left as it was.
class NoteStoreContainer {
public:
    // Waits busyWait milliseconds for another process's lock; *error says
    // busy when that did not suffice.
    static std::unique_ptr<NoteStoreContainer> open(const std::string& path, StoreError* error,
                                                    int busyWait = 5000);
    ~NoteStoreContainer();

    std::shared_ptr<NoteContext> newBackgroundContext() const;
    // How long a save waits for another process's write lock before it
    // fails as busy (5 s unless set).
    void setBusyWait(int milliseconds);
    int busyWait() const;
    // Whether this connection can only read (SQLite opens a store file it
    // cannot write read-only).
    bool isReadOnly() const;
    // Opens the file again for writing, in place of a read-only connection,
    // once its cause has gone; contexts and fetched notes carry on.
    bool reopen(StoreError* error);
    // Called once saves pause: brings the folded search copies up to date,
    // then copies the write-ahead log into the file and empties it. Leaves
    // the log for next time while another process still reads old pages of
    // it; waits, as any writer does, only for a write in progress. True
    // when the log is empty afterwards.
    bool catchUpWhenIdle();
    // Frees what the connection's page cache holds for no statement: a large
    // save leaves its pages there, and a resident helper would keep them.
    void releaseMemory();
    const std::string& path() const { return path_; }

private:
    NoteStoreContainer(std::string path, std::shared_ptr<store_detail::Connection> connection);
    std::string path_;
    std::shared_ptr<store_detail::Connection> connection_;
    std::shared_ptr<store_detail::NoteTextCache> cache_;
    std::unique_ptr<store_detail::LogCheckpointer> checkpointer_;  // stops before the connection closes
    std::unique_ptr<store_detail::StoreUpkeep> upkeep_;  // what an upgrade left to do, while it runs
};

// <group container>/Library/Application Support/Quillarium.sqlite, whether
// its folders are there or not.
std::string noteStoreLocation();
// The same with the missing folders created; empty when they cannot be made.
std::string noteStorePath();

// Opens the store at noteStorePath(), ending the program with the fatal
// message when there is no container folder or the store cannot be loaded.
std::unique_ptr<NoteStoreContainer> makeNoteStoreContainer();

// The notes window's container: made on first use, kept for the whole run.
NoteStoreContainer& noteStoreContainer();
