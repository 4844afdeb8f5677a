#include "store/left_log_files.h"

#include "platform/log.h"
#include "store/kept_aside_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store_detail {
namespace {

// Every connection to a store in WAL mode holds a read lock on this byte of
// the -shm file while it is open (SQLite's "dead man switch").
constexpr off_t kOpenConnectionsByte = 128;

bool exists(const std::string& path) {
    struct stat file {};
    return ::lstat(path.c_str(), &file) == 0;
}

// Whether another process has the index open: it holds that byte.
bool heldByAnotherProcess(const std::string& index) {
    const int fd = ::open(index.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kOpenConnectionsByte;
    lock.l_len = 1;
    const bool held = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

}  // namespace

bool clearLogsOfRemovedStore(const std::string& path, StoreError* error) {
    const std::string log = path + "-wal", index = path + "-shm";
    if (exists(path) || (!exists(log) && !exists(index))) return true;
    if (heldByAnotherProcess(index)) {
        if (error)
            *error = {"The note store " + path + " was removed while another program still has it open; it is "
                      "written again there shortly",
                      "{path = \"" + path + "\"}", StoreFault::Busy};
        return false;
    }
    if (exists(log)) {
        const std::optional<std::string> kept = moveAsideUnderFreeName(log, path, "log of a removed store");
        if (!kept) {
            const int cause = errno;
            if (error)
                *error = {"The log left by a removed note store could not be moved aside: " +
                              std::string(std::strerror(cause)),
                          "{path = \"" + log + "\"}", StoreFault::CannotOpen, 0, cause};
            return false;
        }
        platform::logWarning("The note store " + path + " was removed without its log; the log is kept in " + *kept +
                             " so that a new store there does not take it for its own.");
    }
    ::unlink(index.c_str());
    return true;
}

}  // namespace store_detail
