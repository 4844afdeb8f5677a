#include "store/removed_log.h"

#include "store/left_log_files.h"
#include "store/store_fault.h"

namespace store_detail {

bool emptyLogBeforeReopening(const std::function<bool()>& emptyLog, const StoreFileIdentity& opened,
                             const std::string& path, StoreError* error) {
    const bool removed = opened.check() == StoreFileChange::LogRemoved;
    // Taken with the look: the checkpoint may wait seconds for a reader,
    // while another file takes the path and makes log files of its own.
    const LogFiles seen = LogFiles::beside(path);
    if (emptyLog()) {
        // The index counts nothing now: recorded with no log, any
        // connection may open with it (left_log_files.h).
        if (removed) recordLogOwnerIfUnchanged(path, opened.storeFile(), seen);
        return true;
    }
    if (!removed) return true;
    if (error)
        *error = {"its removed log could not be copied into it yet (another program reads it)",
                  "{path = \"" + path + "\"}", StoreFault::Busy};
    return false;
}

}  // namespace store_detail
