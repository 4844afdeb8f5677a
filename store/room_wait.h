#pragma once
#include "platform/clock.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace store_detail {

// After a store could not be written in its folders for want of room, says
// when trying again is worth a whole copy: one of the folders changed (a
// file removed, made or moved), the disk of one that lacked room has room
// for it now, or a wait that doubles from 5 s to 5 minutes ran out. A full
// disk is never copied to at every check. The waits are read on `clock`,
// the room on the disks with `free`.
class RoomWait {
public:
    using FreeBytes = std::function<std::optional<std::uint64_t>(const std::string& path)>;
    explicit RoomWait(const platform::Clock& clock = platform::SystemClock::instance(),
                      FreeBytes free = &RoomWait::freeBytes)
        : clock_(clock), free_(std::move(free)) {}

    // A copy of `needed` bytes into `folders` (each tried in turn) failed.
    void failed(const std::vector<std::string>& folders, std::uint64_t needed);
    bool worthTrying(const std::vector<std::string>& folders) const;
    void failed(const std::string& folder, std::uint64_t needed) { failed(std::vector{folder}, needed); }
    bool worthTrying(const std::string& folder) const { return worthTrying(std::vector{folder}); }
    void clear() { last_.reset(); }
    // This program itself made and removed files in `folders` (copies it
    // tried there): their state now is no change worth trying again for.
    // Two waits over one folder would otherwise take each other's attempts
    // for changes, and try again at every look on a full disk. A change
    // another program made meanwhile is taken with it: a copy was tried
    // there after it, and the room on the disk is still watched.
    void ownChangesIn(const std::vector<std::string>& folders);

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
    struct Folder {
        std::string path;
        std::optional<FolderState> state;
        bool hadRoom = false;  // failed for another cause: its room says nothing
    };
    struct Failure {
        std::vector<Folder> folders;
        std::uint64_t needed = 0;
        double retryAt = 0;  // monotonic seconds
        double wait = 0;
    };
    bool sameFolders(const std::vector<std::string>& folders) const;
    const platform::Clock& clock_;
    FreeBytes free_;
    std::optional<Failure> last_;
};

}  // namespace store_detail
