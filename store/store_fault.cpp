#include "store/store_fault.h"

#include "platform/log.h"
#include "store/kept_aside_file.h"
#include "store/store_files.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using store_detail::folderOf;

namespace {

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool writable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0 || errno == ENOENT; }

// Less than this is as good as full: a save needs room for its log pages.
constexpr unsigned long long kLeastFreeBytes = 64 * 1024;

// The disk under `folder` read-only or full, in words; empty otherwise.
std::string diskProblem(const std::string& folder) {
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) != 0) return {};
    if (disk.f_flag & ST_RDONLY) return "The disk is read-only: " + folder;
    if (static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kLeastFreeBytes)
        return "The disk is full: " + folder;
    return {};
}

// "no such table: note_search": one of the store's own tables (an attached
// file's are named with it, "kept.note") is gone from its schema, as a
// repair cut by an older version left it.
bool isOwnTableMissing(const std::string& message) {
    const std::string missing = "no such table: ";
    return message.starts_with(missing) && message.find('.', missing.size()) == std::string::npos;
}

}  // namespace

std::string storeWriteProblem(const std::string& storePath) {
    // Where a link at the path leads is what must take the writes.
    const std::string path = store_detail::linkTarget(storePath);
    const std::string folder = folderOf(path);
    if (path != storePath && !exists(folder))
        return "The folder " + folder + ", where the link " + storePath + " leads, does not exist";
    if (const std::string disk = diskProblem(folder); !disk.empty()) return disk;
    // One file is enough to act on: the store itself first, else the first
    // of its log files.
    for (const char* suffix : {"", "-wal", "-shm"})
        if (!writable(path + suffix)) return "The note store is read-only: " + path + suffix;
    // The log files are made next to the store: the folder must take them.
    if (::access(folder.c_str(), W_OK) != 0 && (!exists(path + "-wal") || !exists(path + "-shm")))
        return "The folder is read-only: " + folder;
    return {};
}

std::string storePathProblem(const std::string& path) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) return {};
    const std::string belongs = path + ", where the note store file belongs. ";
    if (S_ISDIR(file.st_mode)) return "There is a folder at " + belongs + "Move or rename that folder.";
    if (S_ISFIFO(file.st_mode)) return "There is a named pipe at " + belongs + "Remove it or move it elsewhere.";
    if (!S_ISREG(file.st_mode))
        return "There is a special file (not a note store) at " + belongs + "Remove it or move it elsewhere.";
    if (::access(path.c_str(), R_OK | W_OK) != 0 && ::access(path.c_str(), R_OK) != 0)
        return "The note store file " + path + " cannot be read: its permissions do not allow it. Give yourself "
               "read and write permission (chmod u+rw \"" + path + "\") or move the file aside.";
    return {};
}

StoreFault sortStoreFault(int code, int systemErrno, const std::string& message) {
    // The lock file's pages are written before they are used: it fails only
    // when its disk has no room for them (SQLite keeps no errno for it).
    if (code == SQLITE_IOERR_SHMSIZE) return StoreFault::Full;
    switch (code & 0xff) {
    case SQLITE_ERROR:
        return isOwnTableMissing(message) ? StoreFault::Damaged : StoreFault::Other;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return StoreFault::Busy;
    case SQLITE_READONLY:
        return StoreFault::ReadOnly;
    case SQLITE_FULL:
        return StoreFault::Full;
    case SQLITE_CANTOPEN:
        return StoreFault::CannotOpen;
    case SQLITE_IOERR:
        // A log or lock file that cannot grow fails as an I/O error.
        return systemErrno == ENOSPC || systemErrno == EDQUOT ? StoreFault::Full : StoreFault::Io;
    case SQLITE_CORRUPT:
        return StoreFault::Damaged;
    case SQLITE_NOTADB:
        return StoreFault::NotADatabase;
    default:
        return StoreFault::Other;
    }
}

bool isDamage(const StoreError& error) {
    return error.fault == StoreFault::Damaged || error.fault == StoreFault::NotADatabase;
}

std::string damagedStoreMessage(const std::string& path, const StoreError& error) {
    return "The note store " + path + " is damaged: its list of notes cannot be read (" + error.description +
           "). Move the file elsewhere and keep it, since what it still holds may be recovered from it; Quillarium "
           "then starts with a new, empty note store.";
}

std::string describeStoreFault(const StoreError& error, const std::string& path) {
    std::string problem = storeWriteProblem(path);
    if (!problem.empty()) return problem;
    // SQLite keeps the errno of its last failed open or I/O: an open that
    // found no room fails as "cannot open".
    if (error.fault == StoreFault::Full || error.systemErrno == ENOSPC || error.systemErrno == EDQUOT)
        return "The disk is full: " + folderOf(path);
    if (error.fault == StoreFault::ReadOnly) return "The note store is read-only: " + path;
    return "The note store could not be written (" + error.description + "): " + path;
}

std::string describeStepFault(const StoreError& error, const std::string& path) {
    // A file error of our own carries SQLITE_CANTOPEN with its errno.
    const int primary = error.code & 0xff;
    const bool sqlitesOwn = primary != SQLITE_OK && primary != SQLITE_CANTOPEN;
    if (sqlitesOwn && (error.fault == StoreFault::Full || error.fault == StoreFault::ReadOnly))
        return describeStoreFault(error, path);
    return error.description;
}

std::string storeBusyMessage(const std::string& path) {
    return "Another program is using the note store: " + path;
}

std::string folderMakeProblem(const std::string& folder, int error) {
    // The nearest folder that is there is the one that blocks; a link on
    // the way that leads nowhere (a drive not mounted) is said as such.
    std::string nearest = folder;
    while (!nearest.empty() && !exists(nearest)) {
        if (const std::string target = store_detail::linkTarget(nearest); target != nearest)
            return "The folder " + target + folder.substr(nearest.size()) + ", where the link " + nearest +
                   " leads, does not exist";
        nearest = folderOf(nearest);
    }
    const std::string blocking = nearest.empty() ? std::string("/") : nearest;
    if (const std::string disk = diskProblem(blocking); !disk.empty()) return disk;
    if (::access(blocking.c_str(), W_OK) != 0) return "The folder is read-only: " + blocking;
    return "The folder cannot be made (" + std::string(std::strerror(error)) + "): " + folder;
}

bool matchLogFileModes(const std::string& path) {
    struct stat store {};
    if (::stat(path.c_str(), &store) != 0 || ::access(path.c_str(), W_OK) != 0) return false;
    bool changed = false;
    for (const char* suffix : {"-wal", "-shm"}) {
        const std::string file = path + suffix;
        struct stat log {};
        if (::stat(file.c_str(), &log) != 0 || log.st_uid != ::geteuid()) continue;
        const mode_t wanted = store.st_mode & 07777;
        if ((log.st_mode & 07777) == wanted || ::access(file.c_str(), W_OK) == 0) continue;
        if (::chmod(file.c_str(), wanted) == 0) {
            platform::logInfo("The note store's log file " + file + " was read-only; it now has the store's mode.");
            changed = true;
        }
    }
    return changed;
}
