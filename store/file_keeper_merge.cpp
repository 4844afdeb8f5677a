// The keeper's step for a note store found at the path: every note of the
// open file merged into it.
#include "store/store_file_keeper.h"

#include "store/notes_merge.h"
#include "store/store_at_path.h"
#include "store/store_fault.h"

#include <cerrno>
#include <limits>

using store_detail::fileError;
using store_detail::folderOf;

bool NoteStoreContainer::FileKeeper::mergeInto(Copy& copy, const Step& step, Outcome& out, StoreError* failure) {
    const std::string& at = step.at;
    FileEvent& event = out.event;
    merging_ = true;
    out.fresh = store_detail::openRememberingAt(step.path, step.busyWait, &out.identity, failure);
    if (!out.fresh) return false;
    if (!make(copy, step, failure)) return false;
    // Whatever store stands there (one the helper made after a removal,
    // or a copy of this one put back, such as a backup), every note of
    // the open file is merged into it, both ways: nothing of either is
    // deleted, the later text of a note both hold kept and the other
    // made a note of its own. The copy goes only once they read back.
    // Under the rows they have here: the window goes on with the notes
    // it holds, and reads anew only those the store changed.
    store_detail::MergeCount count;
    const store_detail::MergeOutcome merged =
        store_detail::mergeNotesFrom(*out.fresh, copy.name(), &count, failure, store_detail::Rows::KeepThose);
    if (merged == store_detail::MergeOutcome::NotDone) {
        // Tried again once something changed there, not at every check.
        failed(folderOf(at),
               failure->fault == StoreFault::Full ? step.bytes : std::numeric_limits<std::uint64_t>::max(), *failure);
        return false;
    }
    if (merged == store_detail::MergeOutcome::NotReadBack) {
        const std::optional<std::string> kept = copy.keepAside("not merged");
        if (!kept) {
            *failure = fileError("The notes that did not read back could not be kept aside", at, errno);
            return false;
        }
        event.keptAside = *kept;
        event.cause = failure->description;
    }
    event.kind = FileEvent::Merged;
    event.merged = count.added;
    event.sharedNotes = count.shared > 0;
    return true;
}
