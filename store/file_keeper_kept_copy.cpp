// After each step of the keeper: while the store cannot be written at its
// path, a whole copy of the open file kept at once where the next start
// finds it, and let go of once the store is there again.
#include "store/store_file_keeper.h"

#include "platform/log.h"
#include "store/left_store_copies.h"

#include <sys/stat.h>

#include <utility>
#include <vector>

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
