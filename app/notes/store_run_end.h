#pragma once

class NoteStoreContainer;
class StoreFileWatcher;

// The end of the notes window's run, whatever ends it (Close, Quit, a
// signal, exit() when the X connection breaks): what stands at the store's
// path is looked at once more, and while the open file is still not the
// store there, its notes are kept whole where the next start finds them.
class StoreRunEnd {
public:
    StoreRunEnd(NoteStoreContainer& store, StoreFileWatcher& watcher) : store_(store), watcher_(watcher) {}

    // A change found is followed, a step of the keeper under way (one just
    // started for a file put at the path) waited for: only at the end.
    void lookOnceMore();
    // Once the open file is found away at the end: every note it reads is
    // kept whole (store/kept_whole_copy.h) and named in the log.
    void keepStore();
    // The notes of a store away were kept, or could not be: nothing more
    // waits for it.
    bool storeKept() const { return storeKept_; }

private:
    NoteStoreContainer& store_;
    StoreFileWatcher& watcher_;
    bool storeKept_ = false;
};
