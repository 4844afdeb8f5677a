#pragma once
#include "store/store_file_identity.h"

#include <chrono>
#include <condition_variable>
#include <functional>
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

// How long the upkeep waits, and for whom. An opening or a step that fails
// (the store busy, its disk full, its file away for a moment) is tried
// again after `retry`, twice as long after each failure in a row up to
// `retryAtMost`: a moment passes, and a lasting failure costs a try a
// minute, never a busy loop.
struct UpkeepWaits {
    using Ms = std::chrono::milliseconds;
    Ms first{500};  // the start of the program reads the file first
    Ms between{20};  // room for the program's own saves between two steps
    Ms retry{500};
    Ms retryAtMost{60000};
    int busyWait = 5000;  // a step's wait for another process's lock
    // Told before each wait, whether it follows a failure (for tests).
    std::function<void(bool afterFailure, Ms wait)> beforeWait;
};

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
    static std::unique_ptr<StoreUpkeep> startIfNeeded(Connection& connection, const FileId& file,
                                                      UpkeepWaits waits = {});
    // Ends after the step in progress.
    ~StoreUpkeep();
    StoreUpkeep(const StoreUpkeep&) = delete;
    StoreUpkeep& operator=(const StoreUpkeep&) = delete;

private:
    StoreUpkeep(std::string path, const FileId& file, UpkeepWaits waits);
    void run();
    std::unique_ptr<Connection> open() const;
    // Waits, unless stopping; false when stopping.
    bool pause(UpkeepWaits::Ms wait);

    std::string path_;
    FileId file_;
    UpkeepWaits waits_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

// One step of the listed work: true while some is left.
bool runUpkeepStep(Connection& connection, bool* failed);

}  // namespace store_detail
