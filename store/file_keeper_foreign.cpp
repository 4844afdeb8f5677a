// The keeper's step for a file at the path that is no note store: moved
// aside untouched, and the notes written again at the path.
#include "store/store_file_keeper.h"

#include "platform/log.h"
#include "store/kept_aside_file.h"

#include <cerrno>
#include <cstring>

bool NoteStoreContainer::FileKeeper::moveForeignAside(const std::string& at, const store_detail::StoreFileIdentity& judged,
                                                      const std::string& what, FileEvent& event, StoreError* failure) {
    // Kept as it is, and the notes written again at the path.
    const std::optional<std::string> kept = store_detail::moveAsideUnderFreeName(at, at, "not a note store");
    if (!kept) {
        *failure = store_detail::fileError("The file put at the note store's path could not be moved aside", at, errno);
        return false;
    }
    // Only the file judged: one that took the path meanwhile (the
    // helper's store, made there) goes back and is judged in turn.
    store_detail::StoreFileIdentity moved;
    moved.remember(*kept);
    if (!moved.sameStoreFile(judged)) {
        if (!store_detail::moveWithLogs(*kept, at))
            platform::logWarning("A file that took the note store's path while another was judged there is "
                                 "kept in " + *kept + ": " + std::strerror(errno));
        return true;
    }
    event.kind = FileEvent::Foreign;
    event.foreign = what;
    event.foreignKeptAt = *kept;
    return true;
}
