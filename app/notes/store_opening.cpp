#include "app/notes/store_opening.h"

#include "app/notes/kept_copies_words.h"
#include "app/notes/note_store_access.h"
#include "store/store_fault.h"
#include "store/store_files.h"

#include <filesystem>
#include <system_error>

StoreOpening::StoreOpening(std::string path, platform::TimerService& timers)
    : path_(std::move(path)), timers_(timers) {
    attempt();
    if (!worthWaiting()) return;
    tryAgain_ = timers_.every(kTryAgainEvery, [this] { tryAgain(); });
    tell_ = timers_.after(kTellWaitAfter, [this] {
        told_ = true;
        if (onTell) onTell(cause());
    });
}

void StoreOpening::attempt() {
    error_ = StoreError();
    store_.reset();
    pathProblem_ = false;
    const std::string folder = store_detail::folderOf(path_);
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) {
        problem_ = folderMakeProblem(folder, made.value());
        return;
    }
    // Opening a folder or a pipe only says "disk I/O error".
    problem_ = storePathProblem(path_);
    pathProblem_ = !problem_.empty();
    if (pathProblem_) return;
    store_ = NoteStoreContainer::open(path_, &error_, NoteStoreAccess::kBusyWaitMs);
    // Another process's lock is told as such; files that cannot be opened
    // yet are told by the one file or folder at fault.
    problem_ = store_ || error_.busy() || !error_.canPass() ? std::string() : storeWriteProblem(path_);
    // A disk with a little room left may still lack the room SQLite asked
    // for.
    if (!store_ && problem_.empty() && error_.fault == StoreFault::Full) problem_ = describeStoreFault(error_, path_);
}

void StoreOpening::tryAgain() {
    attempt();
    if (worthWaiting()) {
        if (told_ && onTell) onTell(cause());
        return;
    }
    tryAgain_.reset();
    tell_.reset();
    if (onEnded) onEnded();
}

void StoreOpening::stop() {
    tryAgain_.reset();
    tell_.reset();
    store_.reset();
}

QString StoreOpening::cause() const {
    QString told = problem_.empty()
                       ? QString::fromStdString(storeBusyMessage(path_)) + "\nThe notes open as soon as it lets go."
                       : QString::fromStdString(problem_) + (pathProblem_ ? "\nThe notes open as soon as that is done."
                                                                         : "\nThe notes open as soon as it can be written.");
    // Notes an earlier run could not write at the path (beside a link to a
    // drive not mounted now) are where the person can reach them meanwhile.
    return told + keptWhileWaitingWords(KeptCopies::of(path_));
}
