#include "store/store_file_keeper.h"

#include "platform/log.h"
#include "store/busy_wait.h"
#include "store/log_checkpointer.h"
#include "store/kept_aside_file.h"
#include "store/left_store_copies.h"
#include "store/note_schema.h"
#include "store/note_rows.h"
#include "store/recorded_store_copy.h"
#include "store/store_fault.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

using store_detail::fileError;
using store_detail::folderOf;

NoteStoreContainer::FileKeeper::FileKeeper(const platform::Clock& clock)
    : wait_(clock), copyWait_(clock), thread_([this] { run(); }) {}

NoteStoreContainer::FileKeeper::~FileKeeper() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void NoteStoreContainer::FileKeeper::start(Step step, std::function<void()> ended) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (running_) return;
        running_ = true;
        merging_ = false;
        outcome_.reset();
        step_ = std::move(step);
        ended_ = std::move(ended);
    }
    wake_.notify_all();
}

bool NoteStoreContainer::FileKeeper::running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

bool NoteStoreContainer::FileKeeper::merging() const { return merging_; }

bool NoteStoreContainer::FileKeeper::underWay() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ || outcome_.has_value();
}

std::optional<NoteStoreContainer::FileKeeper::Outcome> NoteStoreContainer::FileKeeper::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<Outcome> outcome = std::move(outcome_);
    outcome_.reset();
    return outcome;
}

void NoteStoreContainer::FileKeeper::waitForStep() {
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return !running_; });
}

void NoteStoreContainer::FileKeeper::release(std::shared_ptr<void> helper) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_.push_back(std::move(helper));
    }
    wake_.notify_all();
}

void NoteStoreContainer::FileKeeper::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || step_.has_value() || !released_.empty(); });
        if (stop_) return;
        if (!released_.empty()) {
            std::vector<std::shared_ptr<void>> going = std::move(released_);
            released_.clear();
            lock.unlock();
            going.clear();
            lock.lock();
            continue;
        }
        const Step step = std::move(*step_);
        step_.reset();
        lock.unlock();
        Outcome outcome = step.reopen ? reopen(step) : follow(step);
        if (!step.reopen) {
            keepOrLetGo(step, outcome);
            settleOwnChanges();
        }
        lock.lock();
        outcome_ = std::move(outcome);
        running_ = false;
        std::function<void()> ended = std::move(ended_);
        lock.unlock();
        wake_.notify_all();
        if (ended) ended();
        lock.lock();
    }
}

std::optional<std::string> NoteStoreContainer::FileKeeper::keptCopy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_ ? std::optional(kept_->path()) : std::nullopt;
}

void NoteStoreContainer::FileKeeper::keepOrLetGo(const Step& step, const Outcome& outcome) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (outcome.fresh) {
        // The notes are at the path (or beside a link, recorded there). Its
        // removal and record written outside the lock the window's thread
        // takes to ask where a copy is.
        std::optional<store_detail::KeptWholeCopy> going = std::exchange(kept_, std::nullopt);
        lock.unlock();
        if (going) going->letGo();
        return;
    }
    // Another program's lock, or a file being made there, passes by itself.
    if (outcome.error.busy()) return;
    struct stat source {};
    if (::stat(step.source.c_str(), &source) != 0) return;
    if (kept_ && keptOf_ == std::pair(source.st_dev, source.st_ino)) return;
    // No folder took it last time: tried again once one may.
    const std::vector<std::string> folders = store_detail::storeCopyFolders(step.path);
    if (!copyWait_.worthTrying(folders)) return;
    triedIn_.insert(triedIn_.end(), folders.begin(), folders.end());
    lock.unlock();
    StoreError failure;
    std::optional<store_detail::KeptWholeCopy> kept = store_detail::KeptWholeCopy::keep(
        step.path, [&](const std::string& to, StoreError* error) { return store_detail::copyFileBytes(step.source, to, error); },
        &failure);
    // The cause is logged where the step's failure is; a copy failing
    // again for the same reason at every look is said once.
    if (kept)
        platform::logWarning("Every note of the note store " + step.path + ", which cannot be written at its path, "
                             "is kept in " + kept->path() + " until it can be; the next start adds them to it.");
    else if (failure.description != toldCopyFailure_)
        platform::logWarning("No copy of the notes of the note store " + step.path + ", which cannot be written at "
                             "its path, could be kept anywhere yet: " + failure.description);
    lock.lock();
    if (!kept) {
        toldCopyFailure_ = failure.description;
        copyWait_.failed(folders, step.bytes);
        return;
    }
    toldCopyFailure_.clear();
    copyWait_.clear();
    std::optional<store_detail::KeptWholeCopy> going = std::exchange(kept_, std::move(kept));  // of a file no longer open
    keptOf_ = {source.st_dev, source.st_ino};
    lock.unlock();
    if (going) going->letGo();
}

void NoteStoreContainer::FileKeeper::settleOwnChanges() {
    if (triedIn_.empty()) return;
    wait_.ownChangesIn(triedIn_);
    copyWait_.ownChangesIn(triedIn_);
    triedIn_.clear();
}

void NoteStoreContainer::FileKeeper::failed(const std::string& folder, std::uint64_t needed, const StoreError& error) {
    wait_.failed(folder, needed);
    waitError_ = error;
}

bool NoteStoreContainer::FileKeeper::make(Copy& copy, const Step& step, StoreError* error) {
    if (copy.made()) return true;
    const std::string folder = folderOf(copy.at());
    if (!wait_.worthTrying(folder)) {
        if (error) *error = waitError_;
        return false;
    }
    triedIn_.push_back(folder);
    StoreError failure;
    if (copy.make(&failure)) return true;
    if (failure.fault == StoreFault::Full) {
        failure.description = "There is no room on the disk of " + folder + " for a copy of the note store (" +
                              std::to_string(step.bytes / 1000000 + 1) + " MB)";
        failed(folder, step.bytes, failure);
    }
    if (error) *error = failure;
    return false;
}


NoteStoreContainer::FileKeeper::Outcome NoteStoreContainer::FileKeeper::follow(const Step& step) {
    Outcome out;
    FileEvent& event = out.event;
    const auto notFollowed = [&](StoreError error) {
        out.error = std::move(error);
        out.event = {};
        out.fresh.reset();
        return std::move(out);
    };
    const std::string& at = step.at;
    if (at != step.path) event.madeAt = at;
    // A failure waits for its cause to change: nothing is done again at
    // every check.
    if (!wait_.worthTrying(folderOf(at))) return notFollowed(waitError_);
    // Every save in the file itself before it is copied; a reader of older
    // frames (another program) holds that up until the next look.
    if (step.log && !step.log->emptyWhole(step.busyWait))
        return notFollowed(store_detail::logStillRead(step.path));
    Copy copy(step.source, at);
    // Each turn settles what is at `at` now; another program may put a file
    // there between two steps.
    for (int turn = 0; turn < 3 && !out.fresh; ++turn) {
        // The open file came back (a file manager's undo): nothing to
        // follow, it goes on with its own log, untouched.
        if (store_detail::FileId::of(at).same(step.opened.storeFile())) return notFollowed({});
        // Its log files go from the path before another file takes it, which
        // would take them for its own: left to another program that still
        // has them open (the helper, which lets go once it finds its file
        // gone), and waited for.
        if (!step.opened.removeRememberedLogFiles())
            return notFollowed({"its log is still open in another program, which lets go of it shortly",
                                "{path = \"" + at + "\"}", StoreFault::Busy});
        StoreError failure;
        struct stat there {};
        if (::stat(at.c_str(), &there) != 0) {
            if (errno != ENOENT) return notFollowed(fileError("The note store's path cannot be looked at", at, errno));
            if (!writeAgain(copy, step, out, &failure)) return notFollowed(failure);
            continue;
        }
        store_detail::StoreFileIdentity judged;
        judged.remember(at);
        std::string what;
        const store_detail::StoreFileKind kind = store_detail::judgeStoreFile(at, &what);
        if (kind == store_detail::StoreFileKind::BeingMade)
            return notFollowed({"Another program is making a note store at " + at + " (an empty file with a journal)",
                                "{path = \"" + at + "\"}", StoreFault::Busy});
        const bool went = kind == store_detail::StoreFileKind::Foreign ? moveForeignAside(at, judged, what, event, &failure)
                                                                        : mergeInto(copy, step, out, &failure);
        if (!went) return notFollowed(failure);
    }
    if (!out.fresh)
        return notFollowed({"The note store's path kept changing", "{path = \"" + at + "\"}", StoreFault::Busy});
    // A merge leaves its whole size in the log: copied into the file here,
    // so that the window's next save does not find it to copy itself, and
    // the log started anew, which its first save would flush.
    if (sqlite3_wal_checkpoint_v2(out.fresh->handle(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) ==
        SQLITE_OK)
        store_detail::startLogAnew(*out.fresh);
    // A failed walk leaves no order: the fetch walks it then.
    StoreError unwalked;
    if (event.keepsRows()) store_detail::walkOrder(*out.fresh, out.order, &unwalked);
    wait_.clear();
    return out;
}

bool NoteStoreContainer::FileKeeper::moveForeignAside(const std::string& at, const store_detail::StoreFileIdentity& judged,
                                                      const std::string& what, FileEvent& event, StoreError* failure) {
    // Kept as it is, and the notes written again at the path.
    const std::optional<std::string> kept = store_detail::moveAsideUnderFreeName(at, at, "not a note store");
    if (!kept) {
        *failure = fileError("The file put at the note store's path could not be moved aside", at, errno);
        return false;
    }
    // Only the file judged: one that took the path meanwhile (the
    // helper's store, made there) goes back and is judged in turn.
    store_detail::StoreFileIdentity moved;
    moved.remember(*kept);
    if (!moved.sameStoreFile(judged)) {
        if (!store_detail::moveWithLogs(*kept, at))
            platform::logWarning("A file that took the note store's path while another was judged there is "
                                 "kept in " + *kept + ": " + std::strerror(errno));
        return true;
    }
    event.kind = FileEvent::Foreign;
    event.foreign = what;
    event.foreignKeptAt = *kept;
    return true;
}
