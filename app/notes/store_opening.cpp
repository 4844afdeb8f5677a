#include "app/notes/store_opening.h"

#include "store/store_fault.h"

#include <filesystem>
#include <system_error>

namespace {

// Failures an open waits out besides another process's lock: files it
// cannot open for reading or writing yet.
bool openCanWait(const StoreError& error) {
    return error.fault == StoreFault::ReadOnly || error.fault == StoreFault::CannotOpen;
}

}  // namespace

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
    const std::string folder = path_.substr(0, path_.rfind('/'));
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
    store_ = NoteStoreContainer::open(path_, &error_, kBusyWaitMs);
    problem_ = store_ || error_.busy() || !openCanWait(error_) ? std::string() : storeWriteProblem(path_);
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
    if (problem_.empty())
        return QString::fromStdString(storeBusyMessage(path_)) + "\nThe notes open as soon as it lets go.";
    return QString::fromStdString(problem_) +
           (pathProblem_ ? "\nThe notes open as soon as that is done." : "\nThe notes open as soon as it can be written.");
}
