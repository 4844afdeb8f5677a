#pragma once
#include "platform/clock.h"
#include "store/note_context.h"
#include "store/note_order.h"
#include "store/store_error.h"
#include "store/store_file_event.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace store_detail {
class Connection;
class StoreFileIdentity;
struct FileId;
class LastDescriptor;
class LogCheckpointer;
class NoteTextCache;
class StoreUpkeep;
enum class StoreFileChange;
}

// The note store file shared by the main application and the clipboard
// helper. Opening checks that the file is a note store of a version this
// build understands; any other file is refused and left as it was.
class NoteStoreContainer {
public:
    // Waits busyWait milliseconds for another process's lock; *error says
    // busy when that did not suffice. The keeper's waits for room are read
    // on `clock`.
    static std::unique_ptr<NoteStoreContainer> open(const std::string& path, StoreError* error,
                                                    int busyWait = 5000,
                                                    const platform::Clock& clock = platform::SystemClock::instance());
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

    using FileEvent = StoreFileEvent;
    // Never saves into a file that is no longer at the path. A link at the
    // path is followed to its target. A removed store (or folder) is
    // written anew there from what this connection still reads, made
    // beside it and linked in only while nothing is there; where the target
    // of a link cannot be written, beside the link instead, and used. A
    // note store at the path (made by another program after a removal, or
    // put in place of the open one) gets every note of this one (Merged),
    // the copy let go only once they read back from it. A full disk is
    // copied to again only once it can succeed (store/room_wait.h). Any
    // other file put there is moved aside untouched and the store written
    // anew. A removed log is copied into the file first. Kind None with
    // *error set: not followed now, nothing changed. `keptOpen` (the note
    // being edited) is asked only when the file changed. The copying and
    // merging run on the keeper's thread (store/store_file_keeper.h):
    // followFile() hands a step over and returns at once, *error saying
    // what the step does (busy); a later call takes up its outcome.
    FileEvent followFile(StoreError* error, const std::function<NotePtr()>& keptOpen = {});
    // Called on the keeper's thread once a step ended: followFile() then
    // takes it up.
    void setFollowStepEnded(std::function<void()> ended);
    // A step runs, or ended and waits for followFile() to take it up.
    bool followStepUnderWay() const;
    // What the step under way does, in words; empty when none runs, or
    // while it tries again what failed before.
    std::string followStepDoing() const;
    // Blocks until the step under way ended (the end of a run; tests).
    void waitForFollowStep() const;
    // Where every note this connection reads is kept whole, where the next
    // start merges it, since a step found that the store cannot be written
    // at its path (store/kept_whole_copy.h); nothing while none is.
    std::optional<std::string> keptCopy() const;
    // The same at the end of a run whose file is not the store at the path:
    // the copy kept, else one made now (a step under way ends first), so
    // that the notes are never left only in a removed file. None (*error
    // set) when no place took it.
    std::optional<std::string> keepWholeCopy(StoreError* error);
    // What the next start finishes of the copies earlier runs recorded
    // (store/recorded_copies_merge.h). What was done, in words for the
    // window (empty: nothing was found).
    // `stop` set ends it, what was not merged left for the next start.
    std::string mergeLeftCopies(const std::atomic<bool>* stop = nullptr);
    // Opens the connection again after an I/O fault (a log removed under
    // it): what the file lost of this process's saves is listed again as
    // unsaved. The log is emptied and the file opened on the keeper's
    // thread: this hands the step over (false: not now, *error says why),
    // and followFile() takes it up as a LogRemoved event once it ended.
    bool recover(StoreError* error);
    // After a failure saying the file is damaged: makes again the tables
    // made from the notes (search copies and the like) that are damaged.
    // Their names; empty when the damage lies elsewhere.
    std::vector<std::string> remakeDamagedDerivedData(StoreError* error);
    // The same in two halves, so that the checks and the copying (seconds on
    // a large store) run on another thread: the first works on connections
    // of its own, on any thread; the second, on this store's thread once it
    // made some again, starts what they hold for the upkeep anew.
    // `stop` ends the first where nothing is half done (remakeDamagedDerivedTables).
    // `expected`: the file it must find at the path (the one open here).
    static std::vector<std::string> remakeDamagedDerivedDataAt(const std::string& path, StoreError* error,
                                                               const std::atomic<bool>* stop = nullptr,
                                                               const store_detail::FileId* expected = nullptr);
    // The file this container reads, as it found it at the path.
    const store_detail::FileId& openFile() const;
    void derivedDataRemade();
    // Whether a repair of that data was cut before it ended (a kill, the
    // program ending): remakeDamagedDerivedDataAt finishes it.
    bool repairLeftUnfinished() const;
    // The file is damaged and waits for the user's word: nothing more is
    // written into it, the log left as it is when this closes.
    void leaveFileAsItIs();
    // Called once saves pause: brings the folded search copies up to date,
    // then copies the write-ahead log into the file and empties it. Leaves
    // the log for next time while another process still reads old pages of
    // it; waits, as any writer does, only for a write in progress. True
    // when the log is empty afterwards. All of it on the calling thread.
    bool catchUpWhenIdle();
    // The same for the window: the copies folded here, the log copied,
    // emptied and started anew on the checkpointer's thread, so that
    // neither this thread nor its next save waits for the disk. `done`
    // runs on that thread once it is over (here when no checkpointer runs).
    void catchUpSoon(std::function<void()> done);
    // Its second half alone: copies the log into the file and empties it,
    // unless a reader still needs its frames.
    bool emptyLogWhenFree();
    // Whether the file opened is still the one at the path, with its log:
    // only then is what was saved through it in the store.
    bool fileAtPath() const;
    // Once it is not: closing then copies nothing into the file and removes
    // no log files by name (they may be another file's by now).
    void closeUntouched();
    // Copies the write-ahead log into the file on a thread of its own, as
    // once the log is large: after a run of saves, the copy left to
    // catchUpWhenIdle() is then small.
    void copyLogSoon();
    // Starts an emptied log on that thread before a run of saves: the first
    // commit into an emptied log waits for its header to reach the disk,
    // which the saving thread then need not.
    void readyLogSoon();
    // Frees what the connection's page cache holds for no statement: a large
    // save leaves its pages there, and a resident helper would keep them.
    void releaseMemory();
    // A long save writes its pages to the log as the page cache fills,
    // rather than holding them all until its commit: for a process that
    // only adds notes, a 50 MB body would otherwise cost as much again in
    // pages while it is saved. Kept over reopening.
    void spillLongSaves();
    // Whether the connection in use does.
    bool spillsLongSaves() const;
    const std::string& path() const { return path_; }

private:
    NoteStoreContainer(std::string path, std::shared_ptr<store_detail::Connection> connection,
                       const store_detail::StoreFileIdentity& identity, const platform::Clock& clock);
    // The log copy and the upkeep, on the file the connection reads.
    void startHelpers();
    void stopHelpers();
    // A connection to `path` with this one's busy wait, its file checked
    // and brought up to date.
    // A connection to the file at the path, and that file's identity.
    std::unique_ptr<store_detail::Connection> openPrepared(store_detail::StoreFileIdentity* identity,
                                                           StoreError* error) const;
    class FileKeeper;
    // Goes on with the connection a step opened again after recover().
    FileEvent reopened(std::unique_ptr<store_detail::Connection> fresh, const store_detail::StoreFileIdentity& identity,
                       StoreError* error);
    // Goes on with what the keeper's step made: the store at the path.
    FileEvent tookStep(FileEvent event, std::unique_ptr<store_detail::Connection> fresh,
                       const store_detail::StoreFileIdentity& identity, store_detail::NoteOrder order, StoreError* error,
                       const std::function<NotePtr()>& keptOpen);
    // Takes `fresh` in place of the connection; helpers restart on it.
    // With `order` (walked on `fresh`), the new file holds every row of the
    // old one under the same row and revision: the texts read stay good.
    // `identity`: the file `fresh` opened (none: the path's file now).
    void useConnection(std::unique_ptr<store_detail::Connection> fresh, const store_detail::StoreFileIdentity& identity,
                       std::optional<store_detail::NoteOrder> order = std::nullopt);
    std::vector<std::shared_ptr<NoteContext>> liveContexts() const;
    std::string path_;
    // The file followed away from the path, kept by a descriptor of its own
    // until the connections that read it closed (last_descriptor.h).
    std::shared_ptr<store_detail::LastDescriptor> left_;
    std::shared_ptr<store_detail::Connection> connection_;
    std::shared_ptr<store_detail::NoteTextCache> cache_;
    std::shared_ptr<store_detail::LogCheckpointer> checkpointer_;  // stops before the connection closes
    // Stopped while the file is followed: the keeper's step empties the log
    // through its connection, which still reads the file that left the path.
    std::shared_ptr<store_detail::LogCheckpointer> stepLog_;
    std::unique_ptr<store_detail::StoreUpkeep> upkeep_;  // what an upgrade left to do, while it runs
    std::unique_ptr<store_detail::StoreFileIdentity> identity_;
    // Helpers that write the open file are stopped while it is followed.
    bool helpersStopped_ = false;
    std::unique_ptr<FileKeeper> keeper_;  // stops before the connection closes
    std::function<void()> followStepEnded_;
    StoreError lastStepFailure_;  // why the last step did not follow the file
    bool reopening_ = false;      // the step under way is recover()'s
    bool spillsLongSaves_ = false;
    // What the step under way or last ended follows, and the one that failed.
    store_detail::StoreFileChange stepFor_{};  // {}: None
    store_detail::StoreFileChange failedStepFor_{};
    // A step for `change` starts: the cause of a failed one is told while
    // that step is tried again, never for another.
    void startingStepFor(store_detail::StoreFileChange change);
    StoreError stepUnderWay() const;
    mutable std::vector<std::weak_ptr<NoteContext>> contexts_;
};
