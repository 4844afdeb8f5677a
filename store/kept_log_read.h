#pragma once
#include "store/store_error.h"

#include <QTemporaryDir>
#include <atomic>
#include <memory>
#include <string>

namespace store_detail {

// A log kept aside (StoreCopyRecord::keepLogAside) holds the last saves of
// a file no longer at the store's path, as pages of that file: it reads
// only with that file. Its record names that file, which is read with it
// wherever it still stands (log_made_with.h): a file at the path that is
// not it may take the log's pages into a mix that checks whole and holds
// the wrong notes. Gone (another file moved over it), a backup of the same
// store put back is often that file as it was when the log began; so the
// log is then read with the store file now at the path. Either is copied
// with the log to a folder of its own beside the store, where SQLite
// replays the log onto the copy, and the result counts only when every
// table and index of it checks whole. A log read with a file it does not
// belong to makes damage there, never in the store.
class KeptLogReading {
public:
    // Nothing when they do not read as one whole store (*error says why,
    // as damage), or when they could not be copied (a full disk: a cause
    // that can pass) or `stop` was set.
    // `logOf`: the file the log was made with, as its record names it.
    static std::unique_ptr<KeptLogReading> read(const std::string& storePath, const std::string& log,
                                                const std::string& logOf, StoreError* error,
                                                const std::atomic<bool>* stop = nullptr);
    // The store's file with the log's saves in it.
    const std::string& path() const { return path_; }
    // Removes the folders that readings of runs no longer running left
    // beside the store at `storePath` (a start killed while it read), with
    // the copies in them; never a folder holding anything else.
    static void removeLeftByEndedRuns(const std::string& storePath);

private:
    explicit KeptLogReading(const QString& pattern) : folder_(pattern) {}
    QTemporaryDir folder_;  // removed with what is in it
    std::string path_;
};

}  // namespace store_detail
