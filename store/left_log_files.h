#pragma once
#include "store/store_error.h"
#include "store/store_copy_record.h"
#include "store/store_file_identity.h"

#include <functional>
#include <optional>
#include <string>

namespace store_detail {

// SQLite reads the -wal and -shm beside a path as the log of whatever file
// stands at that path when a connection opens it. A file put there (a
// backup moved back, a file manager's undo, a store made after "rm
// Quillarium.sqlite") would take another file's log for its own and read
// its pages: damage. So every connection of these programs records whose
// log files they are ("<path>-logowner": the file, and the log files it
// made or took), and before a store is opened at a path the log files there
// are looked at.

// The log files beside the store at `path` (a link followed), as found at
// one moment.
struct LogFiles {
    FileId log, index;
    static LogFiles beside(const std::string& path);
    bool same(const LogFiles& other) const;
};

// Records that the log files now beside `path` are those of `file`.
void recordLogOwner(const std::string& path, const FileId& file);

// Records that the log files `seen` beside `path` when `file` was looked at
// are its own, only while the path still holds that file and those very log
// files: a file put there meanwhile, opened by another program, has log
// files of its own, never to be named as `file`'s.
void recordLogOwnerIfUnchanged(const std::string& path, const FileId& file, const LogFiles& seen);

// The record speaks for no log once SQLite removed them (the last
// connection closed): it goes then, and leaves the folder as it was.
void forgetLogOwnerOnceLogsWent(const std::string& path);

// Before a store is opened at `path` whose file is `file` (none: the
// opening makes one there): log files that are not that file's are never
// read with it. While a connection (of this process too) has them open,
// the opening waits (false, *error says busy); left by no one, the log is
// kept aside under a free name ("log of a removed store"), its index
// removed. Log files that no record speaks for (made by another SQLite
// program) are taken for the file's own, as SQLite does, while a file is
// there. An index the record names beside a log that is gone (removed by
// hand under a live connection) is never opened while anyone maps it: it
// may count saves that are only in the removed log. `keepAside` moves the
// log (StoreCopyRecord::keepLogAside; a test puts another program's step
// before it).
using KeepLogAside = std::function<std::optional<std::string>(const std::string& storePath, const std::string& at,
                                                              const std::string& log, const std::string& of)>;
bool clearLogsNotOf(const std::string& path, const FileId& file, StoreError* error,
                    const KeepLogAside& keepAside = StoreCopyRecord::keepLogAside);

}  // namespace store_detail
