#pragma once
#include "store/store_file_identity.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace store_detail {

class Connection;

// Listed in note_upkeep by a repair of the tables made from the notes until
// its copy of the file without the pages they left ends
// (derived_tables.h): the repair's to finish, never this upkeep's.
inline constexpr const char* kReclaimPagesTask = "reclaim pages";

// Work an upgrade of the file leaves behind, done on a thread and a
// connection of its own while the program runs, so that opening the store
// never waits for it: the list lines of rows written before they were kept
// (until then a fetch works them out of the body), and the folded search
// copies made by an older folding. note_upkeep lists each task with the
// last row done; it goes on from there at the next start should the program
// end first. Short steps, each one transaction, so a save waits little.
class StoreUpkeep {
public:
    // A running upkeep when `connection`'s file lists work, else null. It
    // works on `file`, the one the connection reads, while it is at the
    // path: no other.
    static std::unique_ptr<StoreUpkeep> startIfNeeded(Connection& connection, const FileId& file);
    // Ends after the step in progress.
    ~StoreUpkeep();
    StoreUpkeep(const StoreUpkeep&) = delete;
    StoreUpkeep& operator=(const StoreUpkeep&) = delete;

private:
    StoreUpkeep(std::string path, const FileId& file);
    void run();
    // Waits, unless stopping; false when stopping.
    bool pause(int milliseconds);

    std::string path_;
    FileId file_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

// One step of the listed work: true while some is left.
bool runUpkeepStep(Connection& connection, bool* failed);

}  // namespace store_detail
