// The keeper's step for a removed store: written again where it was, or,
// where a link at the path leads cannot be written, kept beside the link.
#include "store/store_file_keeper.h"

#include "platform/paths.h"
#include "store/store_at_path.h"
#include "store/store_fault.h"

#include <unistd.h>

#include <cerrno>
#include <limits>

using store_detail::fileError;
using store_detail::folderOf;

bool NoteStoreContainer::FileKeeper::writeAgain(Copy& copy, const Step& step, Outcome& out, StoreError* failure) {
    FileEvent& event = out.event;
    const std::string& at = step.at;
    // Written again where it was: its folder made again first.
    const std::string folder = folderOf(at);
    if (!store_detail::isFolder(folder)) {
        if (platform::makePath(folder)) {
            event.folderMade = true;
        } else {
            const int cause = errno;
            *failure = fileError(folderMakeProblem(folder, cause), folder, cause);
        }
    }
    if (failure->description.empty() && ::access(folder.c_str(), W_OK) != 0)
        *failure = fileError("The note store could not be made again", folder, errno);
    if (failure->description.empty() && make(copy, step, failure)) {
        // Linked in only while nothing is there: a file another
        // program made meanwhile is never overwritten.
        const store_detail::StoreFileIdentity made = copy.identity();
        if (copy.linkIn()) {
            if (event.kind == FileEvent::None) event.kind = FileEvent::Removed;
            // Opened only while the copy is what stands at the path:
            // one moved over it since leaves the open file the only
            // copy, and the next look follows again.
            out.fresh = store_detail::openRememberingAt(step.path, step.busyWait, &out.identity, failure, &made);
            return out.fresh != nullptr;
        }
        if (errno == EEXIST) return true;
        *failure = fileError("The note store could not be made again", at, errno);
    }
    // Waited out: no room (tried again once there is), another
    // program's lock, or the store's own folder.
    if (at == step.path || failure->fault == StoreFault::Full || failure->busy()) {
        if (failure->fault != StoreFault::Full && !failure->busy())
            failed(folder, std::numeric_limits<std::uint64_t>::max(), *failure);
        return false;
    }
    return keepBesideLink(step, out, failure);
}

bool NoteStoreContainer::FileKeeper::keepBesideLink(const Step& step, Outcome& out, StoreError* failure) {
    // Where a link leads cannot be written: the notes are kept beside
    // the link, and saved there from now on.
    Copy beside(step.source, step.path);
    std::optional<std::string> kept;
    StoreError keptFailure;
    if (make(beside, step, &keptFailure)) kept = beside.keepAside("kept beside the link", true);
    if (!kept) {
        if (beside.made()) keptFailure = fileError("The notes could not be kept beside the link", step.path, errno);
        *failure = keptFailure;
        return false;
    }
    out.fresh = store_detail::openPreparedAt(*kept, step.busyWait, &keptFailure);
    if (!out.fresh) {
        *failure = keptFailure;
        return false;
    }
    out.event.kind = FileEvent::KeptBesideLink;
    out.event.keptAside = *kept;
    out.event.cause = failure->description;
    return true;
}
