/*
 * Remembers the last failed write and judges whether another try could go better. failed notes
 * each folder's state and room and a time to retry, worthTrying compares them with the present,
 * and ownChangesIn renews the states alone. One failure is held, so another list of folders, even
 * the same ones reordered, starts afresh.
 */
#include "store/room_wait.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>

namespace store_detail {

namespace {
constexpr double kFirstWait = 5;
// The waits run 5, 10, 20, 40, 80, 160, then 300 seconds, as 320 is capped.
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
    // A folder's modification time moves when an entry is added, removed or renamed, not when a
    // file in it grows.
    return FolderState{entry.st_dev, entry.st_ino, std::int64_t(entry.st_mtim.tv_sec) * 1000000000 + entry.st_mtim.tv_nsec};
}

bool RoomWait::sameFolders(const std::vector<std::string>& folders) const {
    return last_ && std::equal(folders.begin(), folders.end(), last_->folders.begin(), last_->folders.end(),
                               [](const std::string& path, const Folder& folder) { return path == folder.path; });
}

void RoomWait::failed(const std::vector<std::string>& folders, std::uint64_t needed) {
    // The same folders failing again wait twice as long.
    const double wait = sameFolders(folders) ? std::min(last_->wait * 2, kLongestWait) : kFirstWait;
    Failure failure{{}, needed, clock_.monotonicSeconds() + wait, wait};
    for (const std::string& path : folders) {
        const std::optional<std::uint64_t> free = free_(path);
        // Unknown room counts as lacking, so worthTrying goes on asking for it.
        failure.folders.push_back({path, stateOf(path), free && *free >= needed});
    }
    last_ = std::move(failure);
}

void RoomWait::ownChangesIn(const std::vector<std::string>& folders) {
    if (!last_) return;
    for (Folder& folder : last_->folders)
        if (std::find(folders.begin(), folders.end(), folder.path) != folders.end()) folder.state = stateOf(folder.path);
}

bool RoomWait::worthTrying(const std::vector<std::string>& folders) const {
    // With no failure held sameFolders is false, so last_ is not read.
    if (!sameFolders(folders) || clock_.monotonicSeconds() >= last_->retryAt) return true;
    return std::any_of(last_->folders.begin(), last_->folders.end(), [&](const Folder& folder) {
        if (stateOf(folder.path) != folder.state) return true;
        const std::optional<std::uint64_t> free = folder.hadRoom ? std::nullopt : free_(folder.path);
        return free && *free >= last_->needed;
    });
}

}  // namespace store_detail
