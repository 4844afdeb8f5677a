/*
 * Runs the slow work on the store's file on one thread of its own, so that callers only hand it
 * over and collect the result. A step goes in through start(), run() carries it out with the mutex
 * released, and the outcome stays until take() fetches it. The same thread also lets go of helpers
 * passed to release(). One mutex and one condition variable serve both directions: new work wakes
 * the thread, a finished step wakes waitForStep().
 */
#include "store/store_file_keeper.h"

#include "store/log_checkpointer.h"
#include "store/last_descriptor.h"
#include "store/store_fault.h"

#include <utility>
#include <vector>

using store_detail::folderOf;

NoteStoreContainer::FileKeeper::FileKeeper(const platform::Clock& clock)
    : wait_(clock), copyWait_(clock), thread_([this] { run(); }) {}

// A step under way is finished before join() returns; one not yet begun is dropped, since run()
// looks at stop_ first.
NoteStoreContainer::FileKeeper::~FileKeeper() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// Ignored while a step is pending or running, its `ended` included. An outcome nobody took is
// discarded.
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

// Stays true after the step ends until take() has fetched its outcome, unlike running().
bool NoteStoreContainer::FileKeeper::underWay() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_ || outcome_.has_value();
}

std::optional<NoteStoreContainer::FileKeeper::Outcome> NoteStoreContainer::FileKeeper::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::optional<Outcome> outcome = std::move(outcome_);
    // A moved-from optional still counts as holding a value, so underWay() would stay true without
    // this.
    outcome_.reset();
    return outcome;
}

// May return before the step's `ended` callback has run, since run() calls that last.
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
            // Moved out so that the helpers' destructors run without the mutex, and release() need
            // not wait for them.
            std::vector<std::shared_ptr<void>> going = std::move(released_);
            released_.clear();
            lock.unlock();
            going.clear();
            // The file the store left may be let go of by now: its last
            // descriptor closed at once, not at the list's next look
            // (last_descriptor.h).
            store_detail::closeLingeringDescriptors();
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
        // Set under the same lock as running_, so whoever sees the step over also finds its
        // outcome.
        outcome_ = std::move(outcome);
        running_ = false;
        std::function<void()> ended = std::move(ended_);
        lock.unlock();
        wake_.notify_all();
        // Called unlocked: the callback may itself call take() or start().
        if (ended) ended();
        lock.lock();
    }
}

std::optional<std::string> NoteStoreContainer::FileKeeper::keptCopy() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return kept_ ? std::optional(kept_->path()) : std::nullopt;
}

void NoteStoreContainer::FileKeeper::failed(const std::string& folder, std::uint64_t needed, const StoreError& error) {
    wait_.failed(folder, needed);
    waitError_ = error;
}

// Only a full disk starts a wait for the folder; until it is worth trying again, calls get the
// remembered error without a copy being tried. After other failures the next call may try at once.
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
        // Whole megabytes plus one, so the size is never understated: 2,500,000 bytes reads as 3
        // MB.
        failure.description = "There is no room on the disk of " + folder + " for a copy of the note store (" +
                              std::to_string(step.bytes / 1000000 + 1) + " MB)";
        failed(folder, step.bytes, failure);
    }
    if (error) *error = failure;
    return false;
}

