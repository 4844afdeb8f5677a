#pragma once
#include "platform/clock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>

namespace store_detail {

// After a store could not be written in a folder for want of room, says
// when trying again is worth a whole copy: the disk has room for it now,
// the folder changed (a file removed, made or moved), or a wait that
// doubles from 5 s to 5 minutes ran out. A full disk is never copied to at
// every check. The waits are read on `clock`.
class RoomWait {
public:
    explicit RoomWait(const platform::Clock& clock = platform::SystemClock::instance()) : clock_(clock) {}

    // A copy of `needed` bytes into `folder` failed for want of room.
    void failed(const std::string& folder, std::uint64_t needed);
    bool worthTrying(const std::string& folder) const;
    void clear() { last_.reset(); }

    // Free bytes for this user on the disk of `path`; nothing when unknown.
    static std::optional<std::uint64_t> freeBytes(const std::string& path);

private:
    struct FolderState {
        dev_t device = 0;
        ino_t inode = 0;
        std::int64_t changedNs = 0;
        bool operator==(const FolderState&) const = default;
    };
    static std::optional<FolderState> stateOf(const std::string& folder);
    struct Failure {
        std::string folder;
        std::optional<FolderState> state;
        std::uint64_t needed = 0;
        double retryAt = 0;  // monotonic seconds
        double wait = 0;
    };
    const platform::Clock& clock_;
    std::optional<Failure> last_;
};

}  // namespace store_detail
