#include "store/store_fault.h"

#include "platform/log.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

bool writable(const std::string& path) { return ::access(path.c_str(), W_OK) == 0 || errno == ENOENT; }

// Less than this is as good as full: a save needs room for its log pages.
constexpr unsigned long long kLeastFreeBytes = 64 * 1024;

}  // namespace

std::string storeWriteProblem(const std::string& path) {
    const std::string folder = folderOf(path);
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) == 0) {
        if (disk.f_flag & ST_RDONLY) return "The disk holding the folder " + folder + " is read-only.";
        if (static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < kLeastFreeBytes)
            return "The disk holding the folder " + folder + " is full.";
    }
    std::vector<std::string> readOnly;
    for (const char* suffix : {"", "-wal", "-shm"})
        if (!writable(path + suffix)) readOnly.push_back(path + suffix);
    if (!readOnly.empty()) {
        std::string files;
        for (size_t i = 0; i < readOnly.size(); ++i)
            files += (i == 0 ? "" : i + 1 == readOnly.size() ? " and " : ", ") + readOnly[i];
        return "The note store file " + files + (readOnly.size() == 1 ? " is" : " are") + " read-only.";
    }
    // The log files are made next to the store: the folder must take them.
    if (::access(folder.c_str(), W_OK) != 0 && (!exists(path + "-wal") || !exists(path + "-shm")))
        return "The folder " + folder + " is read-only.";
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

bool isDamage(const StoreError& error) {
    const int primary = error.code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

std::string damagedStoreMessage(const std::string& path, const StoreError& error) {
    return "The note store " + path + " is damaged: its list of notes cannot be read (" + error.description +
           "). Move the file elsewhere and keep it, since what it still holds may be recovered from it; Quillarium "
           "then starts with a new, empty note store.";
}

std::string describeStoreFault(const StoreError& error, const std::string& path) {
    std::string problem = storeWriteProblem(path);
    if (!problem.empty()) return problem;
    if ((error.code & 0xff) == SQLITE_FULL || error.systemErrno == ENOSPC || error.systemErrno == EDQUOT)
        return "The disk holding the folder " + folderOf(path) + " is full.";
    if ((error.code & 0xff) == SQLITE_READONLY) return "The note store " + path + " is read-only.";
    return "The note store " + path + " could not be written: " + error.description;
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
