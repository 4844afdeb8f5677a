#include "store/whole_new_store.h"

#include "store/kept_aside_file.h"
#include "store/note_schema.h"
#include "store/sqlite_db.h"
#include "store/store_copy_record.h"
#include "store/store_fault.h"
#include "store/store_files.h"

#include <QByteArray>
#include <sqlite3.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

namespace store_detail {
namespace {

// The bytes of a new note store, as a file the opening leaves in
// write-ahead log mode.
std::optional<QByteArray> newStoreBytes(StoreError* error) {
    const std::unique_ptr<Connection> memory = Connection::inMemory(error);
    if (!memory || !createNoteSchema(*memory, error)) return std::nullopt;
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(memory->handle(), "main", &size, 0);
    if (!bytes) {
        if (error) *error = memory->lastError("the bytes of a new note store");
        return std::nullopt;
    }
    QByteArray image(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    sqlite3_free(bytes);
    // A database in memory cannot take write-ahead logging: the file's read
    // and write versions say it, as "PRAGMA journal_mode=WAL" writes them,
    // so that no opening has to switch a file another program reads.
    image[18] = image[19] = 2;
    return image;
}

bool writeAll(int file, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(file, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote < 0) return false;
        done += wrote;
    }
    return ::fdatasync(file) == 0;
}

// A new file beside `at`: one with no name, or one under a name no other
// file has. Its name (empty: none); -1 with errno.
int newFileBeside(const std::string& at, NewFileName how, std::string* name) {
    if (how == NewFileName::None) return ::open(folderOf(at).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
    for (int n = 0; n < 100; ++n) {
        *name = at + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(n);
        const int file = ::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file >= 0 || errno != EEXIST) return file;
    }
    return -1;
}

// Gives the written file the name `at`, unless a file has it.
bool takeName(int file, const std::string& name, const std::string& at) {
    if (name.empty())
        return ::linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(file)).c_str(), AT_FDCWD, at.c_str(),
                        AT_SYMLINK_FOLLOW) == 0;
    if (::renameat2(AT_FDCWD, name.c_str(), AT_FDCWD, at.c_str(), RENAME_NOREPLACE) == 0) return true;
    // A file system that cannot rename without replacing still links so.
    if (errno != EINVAL || ::link(name.c_str(), at.c_str()) != 0) return false;
    ::unlink(name.c_str());
    return true;
}

bool unnamedFilesMissing(int cause) { return cause == EOPNOTSUPP || cause == EISDIR || cause == EINVAL; }

}  // namespace

bool makeWholeStoreAt(const std::string& path, StoreError* error, NewFileName first) {
    const std::string at = linkTarget(path);
    const std::optional<QByteArray> bytes = newStoreBytes(error);
    if (!bytes) return false;
    std::string name;
    int file = newFileBeside(at, first, &name);
    if (file < 0 && first == NewFileName::None && unnamedFilesMissing(errno))
        file = newFileBeside(at, NewFileName::Temporary, &name);
    if (file < 0) {
        if (error) *error = fileError("The note store could not be made", at, errno);
        return false;
    }
    int cause = writeAll(file, *bytes) ? 0 : errno;
    bool taken = false;
    if (cause == 0 && takeName(file, name, at)) {
        taken = true;
        syncFolderOf(at);
    } else if (cause == 0 && errno != EEXIST) {
        cause = errno;
    }
    // Not taken for a file that took the path first: that one is opened
    // as it is.
    if (!taken && !name.empty()) ::unlink(name.c_str());
    ::close(file);
    if (cause == 0) return true;
    if (error) {
        *error = fileError("The note store could not be made", at, cause);
        if (cause == ENOSPC || cause == EDQUOT) error->fault = StoreFault::Full;
    }
    return false;
}

}  // namespace store_detail
