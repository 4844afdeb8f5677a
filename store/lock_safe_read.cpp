/*
 * Reads a file by one of two routes, chosen once in open: a borrowed descriptor with fstat and
 * pread, or SQLite's default VFS with its own file methods. Both report failure through errno, so
 * callers need not know which route they got.
 */
#include "store/lock_safe_read.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace store_detail {

std::unique_ptr<LockSafeRead> LockSafeRead::open(const std::string& path) {
    std::unique_ptr<LockSafeRead> read(new LockSafeRead);
    static const std::string kOwnDescriptors = "/proc/self/fd/";
    if (path.starts_with(kOwnDescriptors)) {
        char* end = nullptr;
        const long fd = std::strtol(path.c_str() + kOwnDescriptors.size(), &end, 10);
        struct stat file {};
        // "/proc/self/fd/7" gives 7; no digits, trailing text as in "7x", a negative number or a
        // descriptor that is not open all end as ENOENT.
        if (end == path.c_str() + kOwnDescriptors.size() || *end != '\0' || fd < 0 ||
            ::fstat(static_cast<int>(fd), &file) != 0) {
            errno = ENOENT;
            return nullptr;
        }
        read->borrowed_ = static_cast<int>(fd);
        return read;
    }
    sqlite3_vfs* files = sqlite3_vfs_find(nullptr);
    if (!files) {
        errno = ENOSYS;
        return nullptr;
    }
    // The VFS says how large its file object is. The zeroed buffer leaves pMethods null until
    // xOpen sets it.
    read->sqliteFile_ = std::make_unique<char[]>(static_cast<std::size_t>(files->szOsFile));
    // Opened as a main database: only those share the record of the file
    // with the connections that have it open.
    int flags = 0;
    errno = 0;
    const int opened =
        files->xOpen(files, path.c_str(), read->file(), SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags);
    // xOpen may set pMethods even when it fails, and xClose is then still owed.
    if (read->file()->pMethods) read->opened_ = true;
    if (opened != SQLITE_OK) {
        // Saved first, since the reset may run xClose and change errno.
        const int cause = errno ? errno : EIO;
        read.reset();
        errno = cause;
        return nullptr;
    }
    return read;
}

LockSafeRead::~LockSafeRead() {
    if (opened_) file()->pMethods->xClose(file());
}

sqlite3_file* LockSafeRead::file() const { return reinterpret_cast<sqlite3_file*>(sqliteFile_.get()); }

std::int64_t LockSafeRead::size() {
    if (borrowed_ >= 0) {
        struct stat status {};
        return ::fstat(borrowed_, &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
    }
    sqlite3_int64 bytes = 0;
    errno = 0;
    if (file()->pMethods->xFileSize(file(), &bytes) != SQLITE_OK) {
        if (errno == 0) errno = EIO;
        return -1;
    }
    return bytes;
}

bool LockSafeRead::read(void* into, int length, std::int64_t offset) {
    if (borrowed_ >= 0) {
        // pread leaves the descriptor's offset, which SQLite may use, alone.
        for (int done = 0; done < length;) {
            // A short pread goes on where it stopped: 60 of 100 bytes read leaves 40 to ask for at
            // offset + 60.
            const ssize_t got = ::pread(borrowed_, static_cast<char*>(into) + done, static_cast<size_t>(length - done),
                                        static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                // End of file is no error to pread and sets no errno.
                if (got == 0) errno = EIO;
                return false;
            }
            done += static_cast<int>(got);
        }
        return true;
    }
    errno = 0;
    const int rc = file()->pMethods->xRead(file(), into, length, offset);
    if (rc == SQLITE_OK) return true;
    // A short read means the file ended early, so EIO replaces whatever errno holds.
    if (rc == SQLITE_IOERR_SHORT_READ || errno == 0) errno = EIO;
    return false;
}

}  // namespace store_detail
