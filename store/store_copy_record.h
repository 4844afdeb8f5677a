#pragma once
#include "store/store_error.h"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace store_detail {

// What a start must finish of a copy of the note store that a run makes
// outside the store's file is found by a record in the state folder
// ("<state>/Kept copies/<tag>.json"), written before the first byte of the
// copy: never by a file's name, which a person may give a file of their own,
// and never only in a folder that a start with another TMPDIR does not look
// in. The copy's bytes go to a name no start takes ("cut"), are synced, and
// only then renamed to a name the record lists beforehand ("whole"), its
// folder synced. So a start that finds the cut name finds a copy cut short,
// and one that finds a whole name finds every byte.
class StoreCopyRecord {
public:
    // Records a copy of the store at `storePath` about to be written in
    // `folder`. Without a state folder that takes the record the copy is
    // still made (the notes matter more), and `recorded()` is false.
    static StoreCopyRecord begin(const std::string& storePath, const std::string& folder);
    StoreCopyRecord(StoreCopyRecord&&) noexcept;
    StoreCopyRecord& operator=(StoreCopyRecord&&) noexcept;
    StoreCopyRecord(const StoreCopyRecord&) = delete;
    StoreCopyRecord& operator=(const StoreCopyRecord&) = delete;
    ~StoreCopyRecord();

    // Where the bytes are written: a name no start takes.
    const std::string& cut() const { return cut_; }
    // Where the whole copy is now (empty before it is whole).
    const std::string& whole() const { return whole_; }
    bool recorded() const { return !file_.empty(); }
    // "<pid>-<random>": a tag no run used before, for the copy's names.
    const std::string& tag() const { return tag_; }

    // The bytes at cut() are on the disk: renamed to the first of `names`
    // still free (all listed in the record first), its folder synced. The
    // name it took; nothing (errno set) when it could not be renamed.
    std::optional<std::string> becameWhole(const std::vector<std::string>& names);
    // Moves the whole copy (with its logs) to the first free
    // "<base> (<why> <date time>)", listed in the record first: with
    // `forNextStart` as names of the copy, for the next start to merge;
    // without, as names it is kept under with words that say what it
    // holds, which a start leaves as they are (the run drops the record
    // once it moved). Killed before the move, the copy is merged as any.
    std::optional<std::string> moveAside(const std::string& base, const std::string& why, bool forNextStart);
    // A log left beside the store at `storePath` (`at`: where its file
    // stands) by a file no longer there, moved to the first free "<at> (log
    // of a removed store <date time>)" under a record naming the file it was
    // made with (`of`: its device, inode and birth time), for a start to
    // read it (kept_log_read.h). Without a state folder it is still moved.
    // The record says too whether its index (the -shm beside `at`, still
    // there) counted every save of it as written into that file.
    // The name it took; nothing (errno set) when it could not be moved.
    static std::optional<std::string> keepLogAside(const std::string& storePath, const std::string& at,
                                                   const std::string& log, const std::string& of);
    // The copy is needed no more (its notes are in the store at its path,
    // or this run, which holds them, lets go of it): said before it is
    // unlinked, so that a start finding it gone knows nobody else removed it.
    void markNotNeeded();
    // Nothing is left for a start to finish: the copy was linked in,
    // merged, removed, or kept aside with words that say what it holds.
    void finish();

private:
    StoreCopyRecord() = default;
    bool write(const std::vector<std::string>& wholeNames, const std::vector<std::string>& keptAsideNames = {});

    std::string file_;  // the record; empty when none could be written
    std::string store_;
    std::string cut_;
    std::string whole_;
    std::string tag_;
    std::string logOf_;  // a log kept aside: the file it was made with
    bool logAllInItsFile_ = false;  // every save of it was in that file
    bool notNeeded_ = false;
};

// A copy a start found recorded, its writer gone: at most one of `cut` and
// `whole` names a file that is there (both empty: nothing is left of it).
struct RecordedCopy {
    std::string record;
    std::string cut;    // a copy cut short: only what it can read is there
    std::string whole;  // every byte of the copy
    // Not empty: `whole` is a log kept aside, made with this file (as the
    // log's owner record describes it).
    std::string logOf;
    // The log's index counted every save of it as copied into that file
    // before it was kept aside: it holds none that file lacked.
    bool logAllInItsFile = false;
    // Not empty: the copy kept aside by a run that ended before it dropped
    // the record; kept as it is, with words.
    std::string keptAside;
    // Not empty: where a whole copy was that is there no more, while its
    // record still said it was needed. Someone else removed it (a person,
    // a cleaner of the temporary folder), with whatever it held.
    std::string missing;
};
// The recorded copies of the store at `storePath` whose writing run has
// ended, oldest first. A record a StoreCopyRecord of this process still
// holds is being written, whichever thread asks.
std::vector<RecordedCopy> recordedCopies(const std::string& storePath);
// Every name a record of the store at `storePath` gives a copy, whether a
// file is there or not, its writer gone or not.
std::vector<std::string> namesRecordedFor(const std::string& storePath);
// Lets go of a record once what it names is finished.
void dropRecord(const RecordedCopy& copy);
// As StoreCopyRecord::markNotNeeded, for a copy a start finishes.
void markNotNeeded(const RecordedCopy& copy);

// When process `pid` started (clock ticks after boot; empty when no such
// process runs): with its id, it names one run, where an id alone may name
// a later process that took it over.
std::string processStart(pid_t pid);

// Syncs the folder holding `path`, so that a rename in it reaches the disk.
void syncFolderOf(const std::string& path);

}  // namespace store_detail
