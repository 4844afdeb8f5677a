#include "store/store_file_identity.h"

#include "store/held_locks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace store_detail {

namespace {

FileId statxOf(int folder, const char* path, int flags) {
    struct statx file {};
    if (::statx(folder, path, flags, STATX_INO | STATX_BTIME, &file) != 0) return {};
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

}  // namespace

FileId FileId::of(const std::string& path) { return statxOf(AT_FDCWD, path.c_str(), 0); }

FileId FileId::ofDescriptor(int descriptor) { return statxOf(descriptor, "", AT_EMPTY_PATH); }

std::string FileId::text() const {
    if (!exists) return "none";
    return std::to_string(device) + ":" + std::to_string(inode) + ":" + std::to_string(bornSeconds) + "." +
           std::to_string(bornNanoseconds);
}

void StoreFileIdentity::remember(const std::string& path) {
    path_ = path;
    store_ = FileId::of(path);
    log_ = FileId::of(path + "-wal");
    index_ = FileId::of(path + "-shm");
}

bool StoreFileIdentity::removeRememberedLogFiles() const {
    const bool log = FileId::of(path_ + "-wal").same(log_), index = FileId::of(path_ + "-shm").same(index_);
    if (index && indexHeldByAnotherProcess(path_ + "-shm")) return false;
    if (log) ::unlink((path_ + "-wal").c_str());
    if (index) ::unlink((path_ + "-shm").c_str());
    return true;
}

namespace {

// Every connection to a store in WAL mode holds a read lock on this byte of
// the -shm file while it is open (SQLite's "dead man switch").
constexpr off_t kOpenConnectionsByte = 128;

}  // namespace

int openedDescriptor(const FileId& file, int except) {
    if (!file.exists) return -1;
    DIR* descriptors = ::opendir("/proc/self/fd");
    if (!descriptors) return -1;
    int found = -1;
    while (const dirent* entry = ::readdir(descriptors)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == ::dirfd(descriptors) || fd == except) continue;
        struct stat opened {};
        if (::fstat(static_cast<int>(fd), &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == file.device &&
            opened.st_ino == file.inode) {
            found = static_cast<int>(fd);
            break;
        }
    }
    ::closedir(descriptors);
    return found;
}

std::string openedHere(const FileId& file) {
    const int fd = openedDescriptor(file);
    return fd < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd);
}

bool indexHeldByAnotherProcess(const std::string& index) {
    const FileId file = FileId::of(index);
    const int fd = openedDescriptor(file);
    if (fd < 0) {
        // None here: asked of the kernel's table, never through a
        // descriptor opened and closed here (held_locks.h).
        if (const std::optional<bool> held = lockedByAnotherProcess(file, kOpenConnectionsByte)) return *held;
        return file.exists;  // the table unreadable: waited for, never taken
    }
    // F_GETLK reports only another process's lock, never this one's.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kOpenConnectionsByte;
    lock.l_len = 1;
    return ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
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
