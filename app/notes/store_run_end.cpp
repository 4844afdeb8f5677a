#include "app/notes/store_run_end.h"

#include "app/notes/busy_wait_for.h"
#include "app/notes/pending_saves.h"
#include "app/notes/store_file_watcher.h"
#include "platform/log.h"
#include "store/note_store_container.h"
#include "store/store_retry.h"

#include <QEventLoop>
#include <QTimer>

bool StoreRunEnd::storeAway() const { return watcher_.notFollowed().has_value() && !storeKept_; }

bool StoreRunEnd::savesWait() const { return !pending_.empty() || storeAway(); }

void StoreRunEnd::quitting() {
    if (!savesWait()) return;
    // A quit signal already ended the run: a save made after that (a key
    // still queued) is tried once and kept, never waited for on a store
    // that may not take it for good.
    if (ended_) endNow();
    else waitForPendingSaves();
    // Closed at the user's word while the store is away: ended as the
    // Close alert said, never windowless until the disk frees up.
    if (savesWait()) endNow();
}

void StoreRunEnd::waitForPendingSaves() {
    if (!savesWait()) return;
    platform::logInfo("Waiting for the last changes to be saved.");
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        // Left at the user's word: only a step of the keeper under way is
        // waited for (the alert said the program ends once it is done).
        if (!savesWait() || (closedAnyway_ && !store_.followStepUnderWay())) loop.quit();
    });
    check.start(50);
    loop.exec();
}

void StoreRunEnd::endNow() {
    ended_ = true;
    // The file at the path may have changed within the last second: what a
    // backup put back replaced is kept, and what waits written into it.
    lookOnceMore();
    if (!savesWait()) return;
    BusyWaitFor wait(store_, busyWaitMs_);
    tryPending();
    // Saved after all: the file goes now, not once the writer's thread
    // gets to it.
    if (!savesWait()) pending_.keepNow(false);
    // Nothing else can keep them now: a folder that lasts at least until
    // the computer restarts.
    stopWaiting(pending_.empty() ? "Ending while the notes shown are not in the note store at its path"
                                 : "Ending with changes the note store has not taken",
                true);
    keepStoreForNextStart();
}

void StoreRunEnd::closeAnyway(const std::string& why) {
    closedAnyway_ = true;
    stopWaiting(why, true);
}

void StoreRunEnd::stopWaiting(const std::string& why, bool lastResort) {
    if (!savesWait()) return;
    // None waiting (left at Close, or only the store away): the file as it
    // is holds them.
    if (!pending_.empty()) pending_.keepNow(lastResort);
    const UnsavedChangesFile& kept = pending_.kept();
    // Nothing typed waits: the notes are those of a store not at its path,
    // kept whole at the end (keepStoreForNextStart).
    platform::logWarning(why + (!kept.why().isEmpty() ? "; they could not be kept in a file: " + kept.why().toStdString()
                                : kept.path().isEmpty()
                                    ? "; nothing typed waits beyond them"
                                    : "; they are kept in " + kept.path().toStdString() +
                                          (kept.isTemporary() ? ", a folder emptied when the computer restarts," : "") +
                                          " and saved at the next start."));
    pending_.clear();
    retry_.cancel();
    statusChanged();
}

void StoreRunEnd::lookOnceMore() {
    watcher_.check();
    if (!store_.followStepUnderWay()) return;
    store_.waitForFollowStep();
    watcher_.check();
}

void StoreRunEnd::keepStoreForNextStart() {
    lookOnceMore();
    if (!storeAway()) return;
    keepStore();
    statusChanged();
}

void StoreRunEnd::keepStore() {
    if (!watcher_.notFollowed() || storeKept_) return;
    const StoreError why = *watcher_.notFollowed();
    storeKept_ = true;
    StoreError failure;
    const std::optional<std::string> copy = store_.keepWholeCopy(&failure);
    if (!copy) {
        platform::logWarning("The note store " + store_.path() + " could not be written at its path (" +
                             why.description + "), and no copy of its notes could be kept anywhere (" +
                             failure.description + "); they are lost when Quillarium ends.");
        return;
    }
    platform::logWarning("The note store " + store_.path() + " could not be written at its path (" + why.description +
                         "): every note shown is kept in " + *copy +
                         ", and the next start of Quillarium adds them to the note store.");
}
