#include "store/store_file_keeper.h"

#include "platform/log.h"
#include "store/log_checkpointer.h"
#include "store/left_store_copies.h"
#include "store/store_fault.h"

#include <sys/stat.h>

#include <utility>
#include <vector>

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

