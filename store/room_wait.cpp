#include "store/room_wait.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>

namespace store_detail {

namespace {
constexpr double kFirstWait = 5;
constexpr double kLongestWait = 5 * 60;
}  // namespace

std::optional<std::uint64_t> RoomWait::freeBytes(const std::string& path) {
    struct statvfs disk {};
    if (::statvfs(path.c_str(), &disk) != 0) return std::nullopt;
    return std::uint64_t(disk.f_bavail) * disk.f_frsize;
}

std::optional<RoomWait::FolderState> RoomWait::stateOf(const std::string& folder) {
    struct stat entry {};
    if (::stat(folder.c_str(), &entry) != 0) return std::nullopt;
    return FolderState{entry.st_dev, entry.st_ino, std::int64_t(entry.st_mtim.tv_sec) * 1000000000 + entry.st_mtim.tv_nsec};
}

void RoomWait::failed(const std::string& folder, std::uint64_t needed) {
    // The same folder failing again waits twice as long.
    const double wait =
        last_ && last_->folder == folder ? std::min(last_->wait * 2, kLongestWait) : kFirstWait;
    last_ = Failure{folder, stateOf(folder), needed, clock_.monotonicSeconds() + wait, wait};
}

bool RoomWait::worthTrying(const std::string& folder) const {
    if (!last_ || last_->folder != folder || clock_.monotonicSeconds() >= last_->retryAt) return true;
    if (stateOf(folder) != last_->state) return true;
    const std::optional<std::uint64_t> free = freeBytes(folder);
    return free && *free >= last_->needed;
}

}  // namespace store_detail
