/*
 * Puts a wrapper in place of SQLite's fstat that notes each regular file looked at in a
 * thread-local slot, which the newest live object points at its own field.
 */
#include "store/sqlite_opened_file.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <mutex>

namespace store_detail {
namespace {

using Fstat = int (*)(int, struct stat*);

Fstat realFstat = nullptr;
thread_local FileId* noting = nullptr;

int fstatNoted(int descriptor, struct stat* file) {
    const int result = realFstat(descriptor, file);
    // A later look overwrites an earlier one; failed calls and directories change nothing.
    if (result == 0 && noting && S_ISREG(file->st_mode)) *noting = FileId::ofDescriptor(descriptor);
    return result;
}

// Once for the process: the unix files' system calls are shared by all.
void noteSqliteLooks() {
    static std::once_flag once;
    std::call_once(once, [] {
        sqlite3_vfs* files = sqlite3_vfs_find(nullptr);
        if (!files || files->iVersion < 3 || !files->xGetSystemCall) return;
        // Stored before the wrapper goes in, which calls it unchecked.
        realFstat = reinterpret_cast<Fstat>(files->xGetSystemCall(files, "fstat"));
        if (realFstat) files->xSetSystemCall(files, "fstat", reinterpret_cast<sqlite3_syscall_ptr>(&fstatNoted));
    });
}

}  // namespace

SqliteOpenedFile::SqliteOpenedFile() : outer_(noting) {
    noteSqliteLooks();
    noting = &file_;
}

// Nested objects must end in reverse order, on their own thread.
SqliteOpenedFile::~SqliteOpenedFile() { noting = outer_; }

}  // namespace store_detail
