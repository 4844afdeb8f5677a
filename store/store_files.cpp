/*
 * Wraps a few POSIX file calls and path questions, telling failures as store errors that keep both
 * the SQLite code and the errno.
 */
#include "store/store_files.h"

#include "store/store_fault.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

namespace store_detail {

StoreError fileError(const std::string& what, const std::string& path, int cause) {
    return {what + ": " + std::strerror(cause), "{path = \"" + path + "\"}", sortStoreFault(SQLITE_CANTOPEN, cause),
            SQLITE_CANTOPEN, cause};
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

StoreError logStillRead(const std::string& path) {
    return {"its log could not be copied into it yet (another program reads it)", "{path = \"" + path + "\"}",
            StoreFault::Busy};
}

bool isFolder(const std::string& path) {
    // stat follows links, so a link to a folder counts as one; a path that cannot be read does
    // not.
    struct stat file {};
    return ::stat(path.c_str(), &file) == 0 && S_ISDIR(file.st_mode);
}

void removeWithLogs(const std::string& path) {
    // The empty suffix removes the file itself; names that are absent just fail to unlink.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ::unlink((path + suffix).c_str());
}

}  // namespace store_detail
