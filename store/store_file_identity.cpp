#include "store/store_file_identity.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace store_detail {

StoreFileIdentity::Id StoreFileIdentity::of(const std::string& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) return {};
    return {file.st_dev, file.st_ino, true};
}

void StoreFileIdentity::remember(const std::string& path) {
    path_ = path;
    store_ = of(path);
    log_ = of(path + "-wal");
    index_ = of(path + "-shm");
}

void StoreFileIdentity::removeRememberedLogFiles() const {
    const auto same = [](const Id& a, const Id& b) { return a.exists && b.exists && a.device == b.device && a.inode == b.inode; };
    if (same(of(path_ + "-wal"), log_)) ::unlink((path_ + "-wal").c_str());
    if (same(of(path_ + "-shm"), index_)) ::unlink((path_ + "-shm").c_str());
}

std::string StoreFileIdentity::openFileName() const {
    if (!store_.exists) return {};
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (!descriptors) return {};
    std::string name;
    while (const dirent* entry = ::readdir(descriptors)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(descriptors)) continue;
        struct stat file {};
        if (::fstat(static_cast<int>(fd), &file) == 0 && S_ISREG(file.st_mode) && file.st_dev == store_.device &&
            file.st_ino == store_.inode) {
            name = "/proc/self/fd/" + std::to_string(fd);
            break;
        }
    }
    ::closedir(descriptors);
    return name;
}

StoreFileChange StoreFileIdentity::check() const {
    if (!store_.exists) return StoreFileChange::None;  // nothing was known
    const Id store = of(path_);
    if (!store.exists) return StoreFileChange::Removed;
    if (store.device != store_.device || store.inode != store_.inode) return StoreFileChange::Replaced;
    // SQLite removes the log only when the last connection closes, and this
    // one is open: a log that went, or came back as another file, was removed.
    const Id log = of(path_ + "-wal");
    if (log_.exists && (!log.exists || log.device != log_.device || log.inode != log_.inode))
        return StoreFileChange::LogRemoved;
    return StoreFileChange::None;
}

}  // namespace store_detail
