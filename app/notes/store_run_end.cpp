#include "app/notes/store_run_end.h"

#include "app/notes/store_file_watcher.h"
#include "platform/log.h"
#include "store/note_store_container.h"

void StoreRunEnd::lookOnceMore() {
    watcher_.check();
    if (!store_.followStepUnderWay()) return;
    store_.waitForFollowStep();
    watcher_.check();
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
