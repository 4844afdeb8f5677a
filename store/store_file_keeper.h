#pragma once
#include "store/kept_whole_copy.h"
#include "store/note_store_container.h"
#include "store/recorded_store_copy.h"
#include "store/room_wait.h"
#include "store/sqlite_db.h"
#include "store/store_file_copy.h"
#include "store/store_file_identity.h"
#include "store/store_files.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The one owner of the steps that follow the store's file when it changed
// under the open connection: writing a removed store again, judging and
// moving aside what stands at the path, merging the open store into the
// note store that stands there, keeping the notes beside a link. They copy
// and merge whole stores (seconds on a large one), so they run on a thread
// of the keeper's own, one step at a time, on connections of their own;
// the owning thread hands a step over and takes its outcome once it ended,
// and never waits for it.
// Every copy is made under a record (store_copy_record.h), so a run killed
// midway leaves it for the next start to merge or salvage. A step that
// finds the store cannot be written at its path keeps a whole copy at once
// (kept_whole_copy.h). A step that
// failed is tried again only once its cause may have changed: the folder
// changed, the disk has room, or a wait from 5 s to 5 minutes ran out.
class NoteStoreContainer::FileKeeper {
public:
    struct Step {
        std::string path;    // the store's path
        std::string at;      // where its file is: a link at the path followed
        std::string source;  // the open file, everything in it, readable by this name
        std::uint64_t bytes = 0;
        int busyWait = 0;
        // The open file and its log files at the path, as remembered.
        store_detail::StoreFileIdentity opened;
        // Empties the open file's log into it before anything is copied;
        // none: emptied already.
        std::shared_ptr<store_detail::LogCheckpointer> log;
        // Not a change of file but its log removed, or an I/O fault: the
        // log emptied into the file and the file at the path opened again
        // (file_keeper_reopen.cpp).
        bool reopen = false;
    };
    struct Outcome {
        FileEvent event;  // kind None: not followed, `error` says why
        StoreError error;
        std::unique_ptr<store_detail::Connection> fresh;  // the store to go on with
        // The file `fresh` opened at the path (none remembered: kept beside
        // a link).
        store_detail::StoreFileIdentity identity;
        // The list's order walked on `fresh` when it holds the open file's
        // rows: the window's next fetch need not walk 100,000 rows itself.
        store_detail::NoteOrder order;
    };

    // Its waits for room are read on `clock`.
    explicit FileKeeper(const platform::Clock& clock = platform::SystemClock::instance());
    ~FileKeeper();  // lets a step under way end
    FileKeeper(const FileKeeper&) = delete;
    FileKeeper& operator=(const FileKeeper&) = delete;

    // Runs `step` on the keeper's thread; `ended` is called there once its
    // outcome can be taken. Only while no step runs.
    void start(Step step, std::function<void()> ended);
    bool running() const;
    // The step under way (or the last) found a note store at the path, and
    // merges the open one into it.
    bool merging() const;
    // A step runs, or ended and its outcome waits to be taken.
    bool underWay() const;
    std::optional<Outcome> take();
    // Blocks until the step under way ended (the end of a run, tests).
    void waitForStep();
    // Lets go of `helper` on the keeper's thread, once what it does ends.
    void release(std::shared_ptr<void> helper);
    // Where every note of the open file is kept since a step found that the
    // store cannot be written at its path; nothing once it is there again.
    std::optional<std::string> keptCopy() const;

private:
    using Copy = store_detail::RecordedStoreCopy;
    // Follows the store's file to what stands at its path now, a turn per
    // thing found there (file_keeper_follow.cpp).
    Outcome follow(const Step& step);
    // One turn: what stands at the path settled and done what it asks;
    // false with *failure set: not followed now.
    bool turn(Copy& copy, const Step& step, Outcome& out, StoreError* failure);
    // Nothing there: the open store written again (file_keeper_write_again.cpp).
    bool writeAgain(Copy& copy, const Step& step, Outcome& out, StoreError* failure);
    bool keepBesideLink(const Step& step, Outcome& out, StoreError* failure);
    // A file that is no note store: moved aside untouched, unless another
    // took the path meanwhile (file_keeper_foreign.cpp).
    bool moveForeignAside(const std::string& at, const store_detail::StoreFileIdentity& judged, const std::string& what,
                          FileEvent& event, StoreError* failure);
    // The log emptied, then a connection opened anew (file_keeper_reopen.cpp).
    Outcome reopen(const Step& step);
    // A note store: the open one merged into it (file_keeper_merge.cpp).
    bool mergeInto(Copy& copy, const Step& step, Outcome& out, StoreError* failure);
    // Makes the copy unless the last step that failed saw nothing change.
    bool make(Copy& copy, const Step& step, StoreError* error);
    void failed(const std::string& folder, std::uint64_t needed, const StoreError& error);
    // After a step: a copy kept at once while the store cannot be written
    // at its path, let go of once it is there again (file_keeper_kept_copy.cpp).
    void keepOrLetGo(const Step& step, const Outcome& outcome);
    // After a step: the copies it tried (and removed) are no change its
    // waits try again for.
    void settleOwnChanges();
    void run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Step> step_;
    std::vector<std::shared_ptr<void>> released_;
    std::function<void()> ended_;
    std::optional<Outcome> outcome_;
    bool running_ = false;
    bool stop_ = false;
    std::atomic<bool> merging_ = false;
    // The keeper's thread's own.
    store_detail::RoomWait wait_;
    StoreError waitError_;
    std::optional<store_detail::KeptWholeCopy> kept_;  // written on the keeper's thread, under mutex_
    std::pair<dev_t, ino_t> keptOf_{};  // the open file it copies
    store_detail::RoomWait copyWait_;
    std::vector<std::string> triedIn_;  // folders the step under way wrote copies in
    std::string toldCopyFailure_;  // the last cause logged of a copy not kept
    std::thread thread_;
};
