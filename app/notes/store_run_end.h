#pragma once
#include <functional>
#include <string>

class NoteStoreContainer;
class PendingSaves;
class StoreFileWatcher;
class StoreRetry;

// The end of the notes window's run, whatever ends it (Close, Quit, a
// signal, exit() when the X connection breaks): what stands at the store's
// path is looked at once more, the pending saves are tried once more or
// waited for, and what is still unsaved stays in the unsaved-changes file;
// while the open file is still not the store at the path, its notes are
// kept whole where the next start finds them.
class StoreRunEnd {
public:
    // `busyWaitMs`: how long the last try waits for another process's lock.
    StoreRunEnd(NoteStoreContainer& store, StoreFileWatcher& watcher, PendingSaves& pending, StoreRetry& retry,
                int busyWaitMs)
        : store_(store), watcher_(watcher), pending_(pending), retry_(retry), busyWaitMs_(busyWaitMs) {}

    // Tries every pending save once, in order, at the connection's wait.
    std::function<void()> tryPending;
    // What the window tells of the store may have changed.
    std::function<void()> statusChanged;

    // The open file is not the store at its path, and its notes were not
    // kept whole yet.
    bool storeAway() const;
    bool savesWait() const;

    // The event loop ends: nothing typed is left unsaved.
    void quitting();
    // Runs the event loop until every pending save is written, or, once
    // they were given up at the user's word, until no step of the keeper
    // is under way.
    void waitForPendingSaves();
    // The user closes without waiting for the pending saves: stopWaiting,
    // and the end no longer waits for the store.
    void closeAnyway(const std::string& why);
    // Stops waiting for the pending saves, logging `why`: what they hold
    // stays in the unsaved-changes file (with `lastResort`, also where the
    // files go only at the end).
    void stopWaiting(const std::string& why, bool lastResort);
    // The program is asked to end: the pending saves are tried once more,
    // and what is still unsaved stays in the unsaved-changes file.
    void endNow();

private:
    // A change found is followed, a step of the keeper under way (one just
    // started for a file put at the path) waited for: only at the end.
    void lookOnceMore();
    // At the end of a run whose file is not the store at the path: every
    // note it reads is written whole where the next start looks.
    void keepStoreForNextStart();
    // Once the open file is found away at the end: every note it reads is
    // kept whole (store/kept_whole_copy.h) and named in the log.
    void keepStore();

    NoteStoreContainer& store_;
    StoreFileWatcher& watcher_;
    PendingSaves& pending_;
    StoreRetry& retry_;
    const int busyWaitMs_;
    // The notes of a store away were kept, or could not be: nothing more
    // waits for it.
    bool storeKept_ = false;
    bool ended_ = false;  // endNow ran: the program is on its way out
    bool closedAnyway_ = false;  // closeAnyway ran: the end never waits for the store
};
