#include "store/store_file_identity.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace store_detail {

FileId FileId::of(const std::string& path) {
    struct statx file {};
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_INO | STATX_BTIME, &file) != 0) return {};
    FileId id;
    id.device = ::makedev(file.stx_dev_major, file.stx_dev_minor);
    id.inode = file.stx_ino;
    if (file.stx_mask & STATX_BTIME) {
        id.bornSeconds = file.stx_btime.tv_sec;
        id.bornNanoseconds = file.stx_btime.tv_nsec;
    }
    id.exists = true;
    return id;
}

void StoreFileIdentity::remember(const std::string& path) {
    path_ = path;
    store_ = FileId::of(path);
    log_ = FileId::of(path + "-wal");
    index_ = FileId::of(path + "-shm");
}

void StoreFileIdentity::removeRememberedLogFiles() const {
    if (FileId::of(path_ + "-wal").same(log_)) ::unlink((path_ + "-wal").c_str());
    if (FileId::of(path_ + "-shm").same(index_)) ::unlink((path_ + "-shm").c_str());
}

std::string openedHere(const FileId& file) {
    if (!file.exists) return {};
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (!descriptors) return {};
    std::string name;
    while (const dirent* entry = ::readdir(descriptors)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(descriptors)) continue;
        struct stat opened {};
        if (::fstat(static_cast<int>(fd), &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == file.device &&
            opened.st_ino == file.inode) {
            name = "/proc/self/fd/" + std::to_string(fd);
            break;
        }
    }
    ::closedir(descriptors);
    return name;
}

StoreFileChange StoreFileIdentity::check() const {
    if (!store_.exists) return StoreFileChange::None;  // nothing was known
    const FileId store = FileId::of(path_);
    if (!store.exists) return StoreFileChange::Removed;
    if (!store.same(store_)) return StoreFileChange::Replaced;
    // SQLite removes the log only when the last connection closes, and this
    // one is open: a log that went, or came back as another file, was removed.
    if (log_.exists && !FileId::of(path_ + "-wal").same(log_))
        return StoreFileChange::LogRemoved;
    return StoreFileChange::None;
}

}  // namespace store_detail
