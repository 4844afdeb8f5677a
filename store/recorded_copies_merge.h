#pragma once
#include <atomic>
#include <string>

namespace store_detail {

class Connection;

// What a start finishes of the copies recorded by earlier runs
// (store/store_copy_record.h), oldest first: a whole copy is merged into
// the store `into` has open at `storePath` and removed; a copy cut short
// (the run killed while it wrote it) has every note it can still read
// merged, and is removed with what was read; one that cannot be read at all
// is kept beside the store under a name that says what it holds. A log a
// removed store left at the path is read with the store's file
// (kept_log_read.h): its notes merged and the log removed, or, when its
// saves do not read whole with that file, kept with words that say so. A copy
// whose notes do not read back is kept as "(not merged …)"; one that cannot
// be merged now (a full disk, another program's lock) stays recorded for
// the next start. Nothing is merged or removed that no record names, save
// the folders where a run that ended read a kept log. What
// was done, in words for the window (empty: nothing was found). `stop` set
// ends it, what was not finished left for the next start.
std::string mergeRecordedCopies(Connection& into, const std::string& storePath,
                                const std::atomic<bool>* stop = nullptr);

}  // namespace store_detail
