#include "store/store_file_copy.h"

#include "store/lock_safe_read.h"
#include "store/sqlite_db.h"
#include "store/store_fault.h"
#include "store/room_wait.h"
#include "store/store_files.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>
#include <vector>

namespace store_detail {

namespace {

std::atomic<unsigned> tried = 0;

// Copies `length` bytes of `in` to `out` and has them on the disk: 0, or the
// cause. Only reads, writes and a sync, so that a forked child may run it.
int copyBytes(LockSafeRead& in, int out, std::int64_t length, std::vector<char>& buffer) {
    for (std::int64_t done = 0; done < length;) {
        const int part = static_cast<int>(std::min<std::int64_t>(length - done, static_cast<std::int64_t>(buffer.size())));
        if (!in.read(buffer.data(), part, done)) return errno;
        for (int written = 0; written < part;) {
            const ssize_t wrote = ::write(out, buffer.data() + written, static_cast<size_t>(part - written));
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote < 0) return errno;
            written += static_cast<int>(wrote);
        }
        done += part;
    }
    // The copy becomes the store: on the disk before it is linked in.
    return ::fdatasync(out) != 0 ? errno : 0;
}

// A file removed from its path lives only while this process holds it: a
// kill now would take every note of it with it. So a child of its own makes
// the copy, which a kill of this process does not end; it holds nothing else
// open (not this process's bus or X connection), and its lock on the copy
// (flock, shared with this process) tells a start that the copy still grows.
// The child shares this process's memory (vfork: only this thread waits for
// it), since a fork's copy-on-write of a large store's rows made every
// page the window's thread wrote meanwhile a fault of its own.
int copyBytesInChild(LockSafeRead& in, int out, std::int64_t length, std::vector<char>& buffer) {
    if (::flock(out, LOCK_EX | LOCK_NB) != 0) return copyBytes(in, out, length, buffer);
    // No handler of this process runs in the child, in its memory: a signal
    // to the whole process group (a logout) waits until the copy is done.
    sigset_t every, before;
    ::sigfillset(&every);
    ::pthread_sigmask(SIG_BLOCK, &every, &before);
    const pid_t child = ::vfork();
    if (child != 0) ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (child < 0) return copyBytes(in, out, length, buffer);
    if (child == 0) {
        const unsigned low = static_cast<unsigned>(std::min(in.descriptor(), out));
        const unsigned high = static_cast<unsigned>(std::max(in.descriptor(), out));
        if (low > 0) ::close_range(0, low - 1, 0);
        if (high > low + 1) ::close_range(low + 1, high - 1, 0);
        ::close_range(high + 1, ~0U, 0);
        ::_exit(copyBytes(in, out, length, buffer));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return errno;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : EIO;
}

}  // namespace

unsigned copiesTried() { return tried.load(); }

bool copyFileBytes(const std::string& from, const std::string& to, StoreError* error) {
    ++tried;
    // Read through SQLite: the file is the open store's, and a descriptor of
    // it closed here would drop the locks its connection holds.
    const std::unique_ptr<LockSafeRead> in = LockSafeRead::open(from);
    const std::int64_t length = in ? in->size() : -1;
    if (length < 0) {
        if (error) *error = fileError("The open note store could not be read", from, errno);
        return false;
    }
    // A copy that cannot fit is not begun: the next place to keep it is
    // tried at once, rather than after a copy of seconds that a kill could
    // end while the only other copy is a removed file's descriptor.
    const std::optional<std::uint64_t> room = RoomWait::freeBytes(folderOf(to));
    if (room && *room < static_cast<std::uint64_t>(length)) {
        if (error) {
            *error = fileError("The note store could not be copied", to, ENOSPC);
            error->fault = StoreFault::Full;
        }
        return false;
    }
    struct stat source {};
    const mode_t mode = ::stat(from.c_str(), &source) == 0 ? (source.st_mode & 0666) | 0600 : 0600;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (out < 0) {
        if (error) *error = fileError("The note store could not be copied", to, errno);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    int cause = in->descriptor() >= 0 ? copyBytesInChild(*in, out, length, buffer) : copyBytes(*in, out, length, buffer);
    if (::close(out) != 0 && cause == 0) cause = errno;
    if (cause == 0) return true;
    ::unlink(to.c_str());
    if (error) {
        *error = fileError("The note store could not be copied", to, cause);
        if (cause == ENOSPC || cause == EDQUOT) error->fault = StoreFault::Full;
    }
    return false;
}
bool vacuumInto(Connection& from, const std::string& to, StoreError* error) {
    Statement vacuum(from, "VACUUM INTO ?1", error);
    if (!vacuum.ok()) return false;
    vacuum.bind(1, QByteArray::fromStdString(to));
    int cause = 0;
    if (!vacuum.step(error)) {
        cause = -1;
    } else if (const int file = ::open(to.c_str(), O_RDONLY | O_CLOEXEC); file < 0 || ::fdatasync(file) != 0) {
        cause = errno;
        if (file >= 0) ::close(file);
    } else {
        ::close(file);
    }
    if (cause == 0) return true;
    ::unlink(to.c_str());
    if (cause > 0 && error) *error = fileError("The note store could not be copied", to, cause);
    return false;
}

}  // namespace store_detail
