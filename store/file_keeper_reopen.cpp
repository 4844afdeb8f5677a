// The keeper's step after the open file's log was removed under it, or an
// I/O fault: what only the removed log holds copied into the file, then the
// file opened again, both off the thread that hands it over.
#include "store/store_file_keeper.h"

#include "store/log_checkpointer.h"
#include "store/removed_log.h"
#include "store/store_at_path.h"

NoteStoreContainer::FileKeeper::Outcome NoteStoreContainer::FileKeeper::reopen(const Step& step) {
    Outcome out;
    // Through the log copier's connection, opened before the log went and
    // reading it still; no other opens before it is emptied (removed_log.h).
    // None: the handing thread emptied it already.
    if (step.log &&
        !store_detail::emptyLogBeforeReopening([&] { return step.log->emptyWhole(step.busyWait); }, step.opened,
                                               step.path, &out.error))
        return out;
    std::unique_ptr<store_detail::Connection> fresh =
        store_detail::openRememberingAt(step.path, step.busyWait, &out.identity, &out.error);
    if (!fresh) return out;
    // The log started here, so that the window's first save into it does
    // not wait for its header to reach the disk.
    store_detail::startLogAnew(*fresh);
    out.fresh = std::move(fresh);
    out.event.kind = FileEvent::LogRemoved;
    return out;
}
